#include "tools/dvrgen/zuz/zuz_recorder.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>

#include "tools/dvrgen/zuz/zuz_block.h"
#include "tools/dvrgen/zuz/zuz_frame_source.h"
#include "tools/dvrgen/zuz/zuz_layout.h"

namespace dvrgen {

namespace {

struct Slot {
    bool used = false;
    uint64_t order = 0;  // write sequence number
    BlockInfo info;
    std::vector<FrameInfo> frames;
};

class Recorder {
public:
    Recorder(const ZuzRecording& rec, const DriveLayout& layout, OutputFile& out)
        : rec_(rec),
          layout_(layout),
          out_(out),
          slots_(layout.slots),
          table_(layout.slots)
    {
    }

    int run(ZuzManifest* m);

private:
    int open_channels();
    int step();
    int close_block(ZuzBlock& b);
    void place(uint32_t* slot, uint32_t* round) const;
    void note_written(uint32_t slot, const BlockInfo& info, const std::vector<FrameInfo>& frames);
    int extend_table();
    void attach_events(int ch, ZuzBlock& b, uint32_t sec);
    void fill_manifest(ZuzManifest* m) const;

    const ZuzRecording& rec_;
    const DriveLayout& layout_;
    OutputFile& out_;
    std::vector<std::unique_ptr<FrameSource>> sources_;
    std::vector<std::unique_ptr<ZuzBlock>> blocks_;
    std::vector<std::deque<EventPlan>> events_;
    std::vector<Slot> slots_;
    std::vector<TableEntry> table_;                       // the recorder's table, current
    std::deque<std::pair<uint32_t, TableEntry>> recent_;  // last writes: slot, entry before
    uint64_t written_ = 0;
    std::array<TableEntry, 16> last_{};  // each channel's last block written (type 0: none yet)
    FrameData frame_;
};

int Recorder::open_channels()
{
    bool priv = zuz_product_tag(rec_.product, rec_.sub_product) == "KTRA" ||
                zuz_product_tag(rec_.product, rec_.sub_product) == "M2VD";
    for (const ChannelPlan& plan : rec_.channels) {
        auto src = std::make_unique<FrameSource>();
        if (int rc = src->open(rec_, plan); rc != GEN_OK)
            return rc;
        sources_.push_back(std::move(src));
        blocks_.push_back(std::make_unique<ZuzBlock>(rec_.block_size, rec_.big_endian, priv, rec_.width, rec_.height));
        std::vector<EventPlan> ev = plan.events;
        std::stable_sort(ev.begin(), ev.end(), [](auto& a, auto& b) { return a.time < b.time; });
        events_.emplace_back(ev.begin(), ev.end());
    }
    return GEN_OK;
}

// Moves the frame due next (earliest time, then lowest channel) into its block.
int Recorder::step()
{
    size_t best = sources_.size();
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i]->done())
            continue;
        if (best == sources_.size() || sources_[i]->next_ms() < sources_[best]->next_ms())
            best = i;
    }
    if (best == sources_.size())
        return 1;
    if (int rc = sources_[best]->next(&frame_); rc != GEN_OK)
        return rc;
    ZuzBlock& b = *blocks_[best];
    if (frame_.segment_start && !b.empty())
        if (int rc = close_block(b); rc != GEN_OK)
            return rc;
    if (!b.add(frame_)) {
        if (b.empty())
            return GEN_E_ARG;  // one frame larger than a block
        if (int rc = close_block(b); rc != GEN_OK)
            return rc;
        if (!b.add(frame_))
            return GEN_E_ARG;
    }
    attach_events(int(best), b, frame_.sec);
    return GEN_OK;
}

// Events are recorded by the block that holds the frames of their second;
// one that falls into a gap of the schedule is not recorded.
void Recorder::attach_events(int ch, ZuzBlock& b, uint32_t sec)
{
    std::deque<EventPlan>& q = events_[size_t(ch)];
    while (!q.empty() && q.front().time <= sec) {
        b.add_event(q.front());
        q.pop_front();
    }
}

// Where the next block goes: slots round-robin from the first one written,
// the round raised at every wrap.
void Recorder::place(uint32_t* slot, uint32_t* round) const
{
    uint64_t pos = uint64_t(rec_.start_slot) + written_;
    *slot = uint32_t(pos % layout_.slots);
    *round = rec_.start_round + uint32_t(pos / layout_.slots);
}

void Recorder::note_written(uint32_t slot, const BlockInfo& info, const std::vector<FrameInfo>& frames)
{
    recent_.emplace_back(slot, table_[slot]);
    if (recent_.size() > 32)
        recent_.pop_front();
    table_[slot] = info.entry;
    last_[info.entry.camera] = info.entry;

    Slot& s = slots_[slot];
    s.used = true;
    s.order = written_++;
    s.info = info;
    s.info.block = slot;
    s.frames = frames;
    for (FrameInfo& f : s.frames)
        f.block = slot;
}

int Recorder::close_block(ZuzBlock& b)
{
    uint32_t slot, round;
    place(&slot, &round);
    b.finish(round);
    uint64_t base = layout_.v_start + uint64_t(slot) * rec_.block_size;
    const uint8_t* d = b.data().data();
    if (out_.write_at(base, d, b.used()) != 0 ||
        out_.write_at(base + b.tail_offset(), d + b.tail_offset(), rec_.block_size - b.tail_offset()) != 0)
        return GEN_E_FILE;
    BlockInfo info = b.info();
    info.entry = b.entry(round);
    note_written(slot, info, b.frames());
    b.reset();
    return GEN_OK;
}

// The blocks rec.table_blocks asks for beyond the recording: the channels
// that recorded go on in turn, each block starting a second after that
// channel's last one ended and lasting as long; only the trailer is written,
// so these blocks read as empty.
int Recorder::extend_table()
{
    std::vector<TableEntry> next;
    for (const TableEntry& e : last_)
        if (e.type == zuz::kTypeVideo)
            next.push_back(e);
    uint8_t trl[zuz::kSector];
    const std::vector<FrameInfo> no_frames;
    for (size_t k = 0; !next.empty() && written_ < rec_.table_blocks; ++k) {
        TableEntry& e = next[k % next.size()];
        const uint32_t span = e.end - e.start;
        e.start = e.end + 1;
        e.end = e.start + span;
        e.flag = 0;  // no frames: neither audio nor events
        uint32_t slot;
        place(&slot, &e.round);
        ZuzBlock::put_trailer(trl, e, 0, 0, 0, rec_.big_endian);
        uint64_t base = layout_.v_start + uint64_t(slot) * rec_.block_size;
        if (out_.write_at(base + rec_.block_size - zuz::kSector, trl, zuz::kSector) != 0)
            return GEN_E_FILE;
        // A slot written before still holds frames: an empty record first
        // ends them, so the block reads as empty as its trailer says.
        static const uint8_t kEmptyRecord[32] = {};
        if (slots_[slot].used && out_.write_at(base, kEmptyRecord, sizeof kEmptyRecord) != 0)
            return GEN_E_FILE;
        BlockInfo info;
        info.entry = e;
        note_written(slot, info, no_frames);
    }
    return GEN_OK;
}

void Recorder::fill_manifest(ZuzManifest* m) const
{
    m->table_true = table_;
    m->table_on_disk = table_;
    uint32_t stale = std::min<uint32_t>(rec_.stale_blocks, uint32_t(recent_.size()));
    for (uint32_t i = 0; i < stale; ++i) {
        const auto& w = recent_[recent_.size() - 1 - i];
        m->table_on_disk[w.first] = w.second;
    }

    std::vector<const Slot*> order;
    for (const Slot& s : slots_)
        if (s.used)
            order.push_back(&s);
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->order < b->order; });

    m->blocks_written.clear();
    for (const Slot& s : slots_)
        if (s.used)
            m->blocks_written.push_back(s.info);

    std::array<ChannelManifest, 16> ch;
    std::array<bool, 16> seen{};
    std::array<uint32_t, 16> last_sec{};  // of each channel's previous block: its last frame, or its end
    m->min_round = UINT32_MAX;
    m->max_round = 0;
    m->ts = UINT32_MAX;
    m->te = 0;
    for (const Slot* s : order) {
        const TableEntry& e = s->info.entry;
        ChannelManifest& c = ch[e.camera];
        c.channel = e.camera;
        if (c.blocks.empty() || e.start - last_sec[e.camera] > 2)
            ++c.segments;
        last_sec[e.camera] = s->frames.empty() ? e.end : s->frames.back().sec;
        seen[e.camera] = true;
        c.blocks.push_back(s->info.block);
        c.frames.insert(c.frames.end(), s->frames.begin(), s->frames.end());
        c.events.insert(c.events.end(), s->info.events.begin(), s->info.events.end());
        m->min_round = std::min(m->min_round, e.round);
        m->max_round = std::max(m->max_round, e.round);
        m->ts = std::min(m->ts, e.start);
        m->te = std::max(m->te, e.end);
    }
    m->channels.clear();
    for (int i = 0; i < 16; ++i)
        if (seen[size_t(i)])
            m->channels.push_back(ch[size_t(i)]);
    if (order.empty())
        m->min_round = m->max_round = m->ts = m->te = 0;
}

int Recorder::run(ZuzManifest* m)
{
    if (int rc = open_channels(); rc != GEN_OK)
        return rc;
    for (;;) {
        int rc = step();
        if (rc == 1)
            break;
        if (rc != GEN_OK)
            return rc;
    }
    // The recorder flushes the open blocks when it stops, oldest first.
    std::vector<ZuzBlock*> open;
    for (auto& b : blocks_)
        if (!b->empty())
            open.push_back(b.get());
    std::sort(open.begin(), open.end(), [](auto* a, auto* b) { return a->last_ms() < b->last_ms(); });
    for (ZuzBlock* b : open)
        if (int rc = close_block(*b); rc != GEN_OK)
            return rc;
    if (int rc = extend_table(); rc != GEN_OK)
        return rc;
    fill_manifest(m);
    return GEN_OK;
}

}  // namespace

int record_blocks(const ZuzRecording& rec, const DriveLayout& layout, OutputFile& out, ZuzManifest* m)
{
    Recorder r(rec, layout, out);
    return r.run(m);
}

}  // namespace dvrgen
