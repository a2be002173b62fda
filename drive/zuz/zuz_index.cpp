#include "drive/zuz/zuz_index.h"

#include <algorithm>
#include <unordered_map>

#include "drive/zuz/zuz_log.h"

namespace zuz {

RoundScan scan_rounds(const uint8_t* table, size_t entries, Order order)
{
    RoundScan scan;
    bool have_prev = false;
    uint32_t prev = 0;
    for (size_t i = 0; i < entries; ++i) {
        Entry e = parse_entry(table + i * kEntrySize, kEntrySize, order);
        if (!e.is_video())
            continue;
        if (!have_prev || e.round != prev) {
            zlog(3, "ZUZ recover_mini() ---- new round %d start at block %d", e.round, static_cast<int>(i));
            if (e.round < scan.min_round) {
                scan.min_round = e.round;
                zlog(3, "ZUZ recover_mini() ---- min round %d start at block %d", e.round, static_cast<int>(i));
            }
            if (e.round > scan.max_round) {
                scan.max_round = e.round;
                zlog(3, "ZUZ recover_mini() ---- max round %d start at block %d", e.round, static_cast<int>(i));
            }
            prev = e.round;
            have_prev = true;
        }
        if (e.round == scan.max_round) {
            scan.latest = static_cast<int64_t>(i);
            zlog(9, "ZUZ recover_mini() ---- latest block = %d", static_cast<int>(i));
        }
    }
    if (scan.latest >= 0 && static_cast<size_t>(scan.latest) + 1 < entries)
        scan.oldest = static_cast<uint32_t>(scan.latest + 1);
    else
        scan.oldest = 0;
    zlog(3, "ZUZ recover_mini() ---- oldest block = %d", scan.oldest);
    return scan;
}

void widen_rounds(RoundScan& scan, uint32_t round)
{
    if (round < scan.min_round) {
        scan.min_round = round;
        zlog(3, "ZUZ recover_mini() ---- min round changed again to %d", round);
    }
    if (round > scan.max_round) {
        scan.max_round = round;
        zlog(3, "ZUZ recover_mini() ---- max round changed again to %d", round);
    }
}

namespace {

// The recorder keeps one list per round and one per channel, allocated when
// first needed and grown in steps, and logs each allocation. The index is
// built with vectors; these counters say where the recorder's lists would
// have been allocated and grown, so the log shows the same lines.
constexpr uint32_t kRoundGrowth = 512;
constexpr uint32_t kChannelGrowth = 128;

// True when a list that started with `first` entries and grows by `step` is
// full at `count` entries.
bool list_full(uint32_t count, uint32_t first, uint32_t step) { return count >= first && (count - first) % step == 0; }

class RoundSlotLog {
public:
    explicit RoundSlotLog(size_t entries)
        : entries_(static_cast<int>(entries)),
          first_(entries / 16 > 0 ? static_cast<uint32_t>(entries / 16) : 1)
    {
    }

    // An entry of this round is about to be added to its list.
    void add(uint32_t round)
    {
        // Rounds come in runs in table order; only a change of round looks
        // the count up.
        if (!count_ || round != round_) {
            round_ = round;
            count_ = &counts_[round];
        }
        if (*count_ == 0)
            zlog(3, "ZUZ rlist() ---- rlist[%d] alloc to %d, max block = %d", round, first_, entries_);
        else if (list_full(*count_, first_, kRoundGrowth))
            zlog(9, "ZUZ rlist() ---- rlist[%d] realloc to %d, max block = %d", round, *count_ + kRoundGrowth,
                 entries_);
        ++*count_;
    }

private:
    int entries_;
    uint32_t first_;
    uint32_t round_ = 0;
    uint32_t* count_ = nullptr;
    std::unordered_map<uint32_t, uint32_t> counts_;
};

}  // namespace

std::vector<Ranked> round_list(const uint8_t* table, size_t entries, Order order, const RoundScan& scan, Index& out)
{
    // A stable sort by round stands in for one list per round number: the
    // order is the same, and a corrupt round far beyond the table costs
    // nothing.
    std::vector<Ranked> ranked;
    ranked.reserve(entries);
    RoundSlotLog slots(entries);
    for (size_t i = 0; i < entries; ++i) {
        Entry e = parse_entry(table + i * kEntrySize, kEntrySize, order);
        if (!e.is_video() || e.round < scan.min_round || e.round > scan.max_round)
            continue;
        if (e.camera >= kChannels) {
            zlog(3, "ZUZ rlist() ---- block %d bad camera = %d, skipped", static_cast<int>(i), e.camera);
            out.bad_camera.push_back(static_cast<uint32_t>(i));
            continue;
        }
        if (e.has_audio())
            out.audio_seen = true;
        slots.add(e.round);
        zlog(9, "ZUZ rlist() ---- block %d correct round number = %u, ch = %d, type = %d, flag = %d, start/end = %d-%d",
             static_cast<int>(i), e.round, e.camera, e.type, e.flag, e.start, e.end);
        const uint32_t round = e.round;
        e.round = static_cast<uint32_t>(i);
        ranked.push_back({round, e});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.round < b.round; });

    for (size_t k = 0; k < ranked.size(); ++k) {
        if (k == 0 || ranked[k].round != ranked[k - 1].round) {
            size_t count = 0;
            while (k + count < ranked.size() && ranked[k + count].round == ranked[k].round)
                ++count;
            zlog(3, "ZUZ rlist() ---- round[%d] block = %d time = %d/%d", ranked[k].round, static_cast<int>(count),
                 ranked[k].entry.start, ranked[k].entry.end);
        }
    }
    out.total_blocks = static_cast<uint32_t>(ranked.size());
    zlog(3, "ZUZ rlist() ---- latest round[%d] total block = %d\n", scan.max_round, out.total_blocks);
    return ranked;
}

static void append_block(ChannelList& c, int ch, const Entry& e, uint16_t event_mask)
{
    if (c.blocks.empty() || opens_segment(c.blocks.back().end, e.start))
        ++c.rec;
    if (e.flag & event_mask) {
        ++c.event;
        zlog(3, "ZUZ clist() ---- ch %2d find event %d type = %d block = %d\n", ch, c.event, e.flag & event_mask,
             e.round);
    }
    c.blocks.push_back(e);
}

// Fills chlist, the mask, the sums and each channel's start and end.
static void sum_channels(Index& out)
{
    out.nch = 0;
    for (int c = 0; c < kChannels; ++c) {
        ChannelList& cl = out.ch[c];
        if (cl.blocks.empty()) {
            zlog(3, "ZUZ clist() ---- ch %d has no video", c);
            continue;
        }
        out.chlist[out.nch++] = static_cast<uint8_t>(c);
        out.ch_mask |= 1u << c;
        cl.start = cl.blocks.front().start;
        cl.end = cl.blocks.back().end;
        out.segments += cl.rec;
        out.events += cl.event;
    }
}

static void log_channel_allocs(uint32_t first, int max_block)
{
    zlog(9, "ZUZ clist() ---- clist[ 0] alloc to %d, max block = %d", max_block, max_block);
    for (int c = 1; c < kChannels; ++c)
        zlog(9, "ZUZ clist() ---- clist[%2d] alloc to %d, max block = %d", c, static_cast<int>(first), max_block);
}

void channel_lists(const std::vector<Ranked>& ordered, uint16_t header_channels, Index& out)
{
    // Channel 0's list is built in place over the table copy, so it has room
    // for every entry; the others start at an even share and grow.
    const uint32_t channels = header_channels ? header_channels : 4;
    const uint32_t first = out.total_blocks / channels ? out.total_blocks / channels : 2;
    const int max_block = static_cast<int>(out.total_blocks);
    log_channel_allocs(first, max_block);

    size_t in_round = 0;
    for (size_t k = 0; k < ordered.size(); ++k) {
        const Entry& e = ordered[k].entry;
        ++in_round;
        const uint32_t count = static_cast<uint32_t>(out.ch[e.camera].blocks.size());
        if (e.camera != 0 && list_full(count, first, kChannelGrowth))
            zlog(9, "ZUZ clist() ---- clist[%2d] realloc to %d, curr = %d max block = %d", e.camera,
                 static_cast<int>(count + kChannelGrowth), static_cast<int>(count), max_block);
        append_block(out.ch[e.camera], e.camera, e, kFlagDriveEvents);
        zlog(3, "ZUZ clist() ---- ch %2d block %2d in round[%d] start/end = %d-%d", e.camera, e.round, ordered[k].round,
             e.start, e.end);
        if (k + 1 == ordered.size() || ordered[k + 1].round != ordered[k].round) {
            zlog(3, "ZUZ clist() ---- %d blocks in round[%d] added to clist\n", static_cast<int>(in_round),
                 ordered[k].round);
            zlog(9, "ZUZ rlist_free() ---- rlist[%d] freed at %d\n", ordered[k].round, static_cast<int>(in_round));
            in_round = 0;
        }
    }
    sum_channels(out);
    for (int k = 0; k < out.nch; ++k) {
        const ChannelList& cl = out.ch[out.chlist[k]];
        if (out.ts == 0 || cl.start < out.ts)
            out.ts = cl.start;
        if (cl.end > out.te)
            out.te = cl.end;
        zlog(3, "ZUZ clist() ---- ch %d: ts/te = %d-%d, earlist block = %d, latest block = %d", out.chlist[k], cl.start,
             cl.end, cl.blocks.front().round, cl.blocks.back().round);
    }
    zlog(
        3,
        "ZUZ clist() ---- drive has total %d blocks, %d recording channels, records = %d, events = %d, ts/te = %d-%d\n",
        out.total_blocks, out.nch, out.segments, out.events, out.ts, out.te);
}

void archive_lists(const uint8_t* table, size_t entries, Order order, uint32_t header_ts, uint32_t header_te,
                   Index& out)
{
    // Every list has room for the whole table: none grows.
    log_channel_allocs(static_cast<uint32_t>(entries), static_cast<int>(entries));
    for (size_t i = 0; i < entries; ++i) {
        Entry e = parse_entry(table + i * kEntrySize, kEntrySize, order);
        if (!e.is_video())
            continue;
        if (e.camera >= kChannels) {
            zlog(3, "ZUZ clist() ---- block %d bad camera = %d, skipped", static_cast<int>(i), e.camera);
            out.bad_camera.push_back(static_cast<uint32_t>(i));
            continue;
        }
        if (e.has_audio())
            out.audio_seen = true;
        zlog(9, "ZUZ clist() ---- ch %2d block %2d in round[%d] start/end = %d-%d", e.camera, static_cast<int>(i),
             e.round, e.start, e.end);
        e.round = static_cast<uint32_t>(i);
        append_block(out.ch[e.camera], e.camera, e, kFlagArchiveEvents);
    }
    out.total_blocks = 0;
    sum_channels(out);
    // Only the time every channel covers can be played in step, so the range
    // narrows: the latest channel start, the earliest end after it.
    uint32_t latest_start = 0;
    out.ts = header_ts;
    out.te = header_te;
    for (int k = 0; k < out.nch; ++k) {
        const ChannelList& cl = out.ch[out.chlist[k]];
        out.total_blocks += static_cast<uint32_t>(cl.blocks.size());
        latest_start = std::max(latest_start, cl.start);
        if (cl.end > latest_start && (out.te == 0 || cl.end < out.te))
            out.te = cl.end;
    }
    out.ts = std::max(out.ts, latest_start);
    zlog(3,
         "ZUZ clist() ---- AVR has total %d blocks, %d recording channels, records = %d, events = %d, ts/te = %d-%d\n",
         out.total_blocks, out.nch, out.segments, out.events, out.ts, out.te);
}

}  // namespace zuz
