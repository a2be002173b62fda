/*
 * Turns an ordered list of media records into a drive layout. pack fills logical blocks with
 * records, setting each record's byte offset and index. place maps each logical block to a ring
 * segment and block according to the wrap mode. plan_layout copies those positions into the
 * records, and then fill_segments and fill_events derive the segment, block and event lists. The
 * media vector is taken by value, changed in place and moved into the manifest.
 */
#include "tools/dvrgen/mzr/mzr_plan.h"

#include <algorithm>

#include "tools/dvrgen/mzr/mzr_layout.h"
#include "tools/dvrgen/mzr/mzr_record.h"

namespace dvrgen::mzr {

namespace {

// A block in record order before placement: it holds media[first_media, first_media + count), and
// data_bytes marks where its data ends.
struct Logical {
    uint32_t first_media = 0;
    uint32_t count = 0;
    uint32_t data_bytes = 0;
    uint16_t segment = 0;
    uint16_t block = 0;
};

// Rounds up to a multiple of 8, so 4133 becomes 4136.
uint32_t align_up(uint32_t v) { return (v + kRecordAlign - 1) & ~(kRecordAlign - 1); }

uint32_t record_bytes(const MediaInfo& m) { return static_cast<uint32_t>(kRecHeaderBytes) + m.size + m.trailer; }

// Whether logical block i will be the last block of its segment. For an
// inside wrap the newest blocks are placed later at segment 0's start, where
// this may flag a block that is not last; a smaller data area there is harmless.
bool logical_last(const Recording& rec, const Geometry& g, size_t i)
{
    // With 64 blocks a segment the inside-wrap shift is 32, so logical block 31 counts as block
    // 63, the last.
    const size_t shift = rec.wrap == Wrap::inside ? g.blk_per_seg / 2 : 0;
    return (i + shift) % g.blk_per_seg == g.blk_per_seg - 1;
}

std::vector<Logical> pack(const Recording& rec, const Geometry& g, std::vector<MediaInfo>& media)
{
    std::vector<Logical> blocks;
    uint32_t carry = 0;
    size_t i = 0;
    while (i < media.size()) {
        Logical b;
        b.first_media = static_cast<uint32_t>(i);
        const bool last = logical_last(rec, g, blocks.size());
        const uint32_t data_end = (last ? kLastIndexSector : kIndexSector) * kSectorBytes;
        uint32_t off = carry;
        carry = 0;
        // Each block starts after the bytes carried from a record that spilled out of the previous
        // block. It closes at the entry cap or at the start of its index.
        while (i < media.size() && b.count < rec.max_entries_per_block && off < data_end) {
            const uint32_t len = record_bytes(media[i]);
            if (off + len > data_end) {
                const bool final = i + 1 == media.size();
                // A record may run on into the next block only when this block is not a segment's
                // last, the record is not the final one, and the overrun is within the spill area.
                // For the final record, no later block would be made to hold the carry. Otherwise
                // the record opens the next block.
                if (last || final || off + len > data_end + kSpillBytes)
                    break;
                media[i].offset = off;
                media[i].index = static_cast<uint16_t>(b.count++);
                ++i;
                off += len;
                // For example, a record at 1,027,000 of 6032 bytes ends 4936 bytes past the index
                // at 1,028,096, so the next block's records start at offset 4936.
                carry = align_up(off - data_end);
                break;
            }
            media[i].offset = off;
            media[i].index = static_cast<uint16_t>(b.count++);
            ++i;
            off = align_up(off + len);
        }
        // After a spill this is the unaligned end of the spilling record, which lies past
        // data_end.
        b.data_bytes = off;
        blocks.push_back(b);
    }
    return blocks;
}

int place(const Recording& rec, const Geometry& g, std::vector<Logical>& blocks, const char** why)
{
    const uint32_t bps = g.blk_per_seg;
    const uint32_t ring = g.ring_segments();
    const size_t n = blocks.size();
    size_t before = 0;
    if (rec.wrap == Wrap::segments) {
        // Take 64 blocks a segment and 200 blocks: needed is 4 and before is 2. Blocks 0-127 fill
        // the ring's last two segments and 128-199 wrap into segments 0 and 1. A recording that
        // would not cross the ring's end, or that needs more than the ring, is rejected.
        const size_t needed = (n + bps - 1) / bps;
        before = std::max<size_t>(1, needed / 2);
        if (n <= before * bps || needed > ring) {
            *why = "recording too short or too long for a wrap across segments";
            return -1;
        }
    }
    const uint32_t half = bps / 2;
    if (rec.wrap == Wrap::inside && n < bps) {
        *why = "recording too short for a wrap inside a segment (needs a segment's blocks)";
        return -1;
    }
    for (size_t i = 0; i < n; ++i) {
        uint64_t seg = 0, blk = 0;
        if (rec.wrap == Wrap::none) {
            seg = rec.first_segment + i / bps;
            blk = i % bps;
        } else if (rec.wrap == Wrap::segments) {
            const uint64_t pos = (static_cast<uint64_t>(ring - before) * bps + i) % (static_cast<uint64_t>(ring) * bps);
            seg = pos / bps;
            blk = pos % bps;
        } else if (i < bps - half) {
            blk = half + i;
        } else if (i >= n - half) {
            blk = i - (n - half);
        } else {
            const size_t j = i - (bps - half);
            seg = 1 + j / bps;
            blk = j % bps;
        }
        // This refuses any block that would land in the last segment, which holds the device
        // header.
        if (seg >= ring) {
            *why = "recording too long for the drive";
            return -1;
        }
        blocks[i].segment = static_cast<uint16_t>(seg);
        blocks[i].block = static_cast<uint16_t>(blk);
    }
    return 0;
}

void fill_segments(const Recording& rec, const Geometry& g, const std::vector<Logical>& blocks, Manifest* out)
{
    for (const Logical& b : blocks) {
        const MediaInfo& first = out->media[b.first_media];
        const MediaInfo& last = out->media[b.first_media + b.count - 1];
        out->blocks.push_back(
            {b.segment, b.block, first.time, last.time, static_cast<uint16_t>(b.count), b.first_media, b.data_bytes});
        auto it = std::find_if(out->segments.begin(), out->segments.end(),
                               [&](const SegmentInfo& s) { return s.segment == b.segment; });
        // Segments are listed in the order blocks first reach them, and block_count is one past
        // the highest block seen.
        if (it == out->segments.end()) {
            out->segments.push_back({b.segment, first.time, last.time, static_cast<uint16_t>(b.block + 1)});
            continue;
        }
        it->end_time = last.time;
        it->block_count = std::max<uint16_t>(it->block_count, static_cast<uint16_t>(b.block + 1));
    }
    if (rec.wrap == Wrap::inside) {
        // Segment 0 was entered again: its header speaks of the new pass.
        SegmentInfo& s0 = out->segments.front();
        // tail is the first of the newest half-segment of blocks, the ones placed at segment 0's
        // start.
        const size_t tail = blocks.size() - g.blk_per_seg / 2;
        s0.start_time = out->blocks[tail].start_time;
        s0.end_time = out->blocks.back().end_time;
        s0.block_count = static_cast<uint16_t>(g.blk_per_seg);
    }
}

void fill_events(const Recording& rec, Manifest* out)
{
    std::vector<std::vector<EventInfo>> per(out->segments.size());
    auto segment_slot = [&](uint16_t seg) {
        for (size_t i = 0; i < out->segments.size(); ++i)
            if (out->segments[i].segment == seg)
                return i;
        return size_t{0};
    };
    // Stray events sit an hour before their segment's start, so they are flagged as outside.
    if (rec.stray_events)
        for (size_t i = 0; i < out->segments.size(); ++i)
            per[i].push_back({out->segments[i].start_time - 3600, 0x0f, 0, out->segments[i].segment, false});
    std::vector<Event> events = rec.events;
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    for (const Event& e : events) {
        if (e.time < out->first_time || e.time > out->last_time)
            continue;
        // The event goes to the last block starting at or before its time, and so to that block's
        // segment.
        auto it = std::upper_bound(out->blocks.begin(), out->blocks.end(), e.time,
                                   [](uint32_t t, const BlockInfo& b) { return t < b.start_time; });
        const BlockInfo& b = *(it == out->blocks.begin() ? it : it - 1);
        const size_t slot = segment_slot(b.segment);
        const SegmentInfo& s = out->segments[slot];
        // Under an inside wrap, segment 0's times describe the newest pass, so events from its
        // older pass are flagged as outside.
        per[slot].push_back({e.time, e.type, e.channel, s.segment, e.time >= s.start_time && e.time <= s.end_time});
    }
    for (auto& list : per) {
        // Past 256 per segment, the latest events are dropped. Stray events come first and count
        // towards the cap.
        if (list.size() > kMaxEventsPerSegment)
            list.resize(kMaxEventsPerSegment);
        out->events.insert(out->events.end(), list.begin(), list.end());
    }
}

}  // namespace

int plan_layout(const Recording& rec, std::vector<MediaInfo> media, Manifest* out, const char** why)
{
    *out = Manifest{};
    out->geometry = geometry_for(rec.total_sectors);
    if (media.empty()) {
        *why = "nothing recorded";
        return -1;
    }
    std::vector<Logical> blocks = pack(rec, out->geometry, media);
    if (place(rec, out->geometry, blocks, why) != 0)
        return -1;
    for (const Logical& b : blocks)
        for (uint32_t k = 0; k < b.count; ++k) {
            media[b.first_media + k].segment = b.segment;
            media[b.first_media + k].block = b.block;
        }
    out->media = std::move(media);
    fill_segments(rec, out->geometry, blocks, out);
    out->oldest_segment = blocks.front().segment;
    out->oldest_block = blocks.front().block;
    out->latest_segment = blocks.back().segment;
    out->latest_block = blocks.back().block;
    out->rec_segment = out->latest_segment;
    out->first_time = out->media.front().time;
    out->last_time = out->media.back().time;
    fill_events(rec, out);
    out->width = static_cast<uint16_t>(rec.width);
    out->height = static_cast<uint16_t>(rec.height);
    out->res = resolution_code(rec.width, rec.height);
    const bool has_audio =
        std::any_of(out->media.begin(), out->media.end(), [](const MediaInfo& m) { return m.type == kTypeAudio; });
    out->audio_type = !has_audio ? 0 : rec.audio == Audio::adpcm ? 2 : rec.pcm_type;
    out->frame_tag = frame_tag_of(rec.trailer);
    return 0;
}

}  // namespace dvrgen::mzr
