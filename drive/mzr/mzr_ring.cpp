// Ring positions: the recorded range as a cyclic sequence from the oldest
// segment to the latest, with the clipped block and media ranges of each.
#include <algorithm>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"

using namespace mzr;

void CHV_MZR::setup_ring(uint32_t oldest, uint32_t latest, bool split)
{
    split_ = split;
    if (is_image())
        ring_len_ = latest >= oldest ? latest - oldest + 1 : 0;
    else if (split)
        ring_len_ = ring_n_ + 1;
    else
        ring_len_ = ring_n_ ? (latest + ring_n_ - oldest % ring_n_) % ring_n_ + 1 : 0;
}

uint32_t CHV_MZR::ring_seg(uint32_t pos) const
{
    uint32_t oldest = dev_word(kDevOldestSeg);
    if (is_image() || ring_n_ == 0)
        return oldest + pos;
    return static_cast<uint32_t>((uint64_t(oldest) + pos) % ring_n_);
}

// Blocks a position may play: the oldest block bounds position 0, the
// latest block the last position; elsewhere the header's count decides.
CHV_MZR::Range CHV_MZR::pos_block_clip(uint32_t pos, const SegHeader& h) const
{
    Range r;
    if (blk_per_seg_ == 0)
        return r;
    int32_t top = static_cast<int32_t>(blk_per_seg_) - 1;
    r.first = pos == 0 ? static_cast<int32_t>(std::min<uint32_t>(dev_word(kDevOldestBlk), blk_per_seg_)) : 0;
    r.last = std::min<int32_t>(top, static_cast<int32_t>(h.block_count) - 1);
    if (pos + 1 == ring_len_)
        r.last = std::min<int32_t>(r.last, static_cast<int32_t>(std::min<uint32_t>(dev_word(kDevLatestBlk), top)));
    return r;
}

// Narrows the clipped range to its first and last valid block indexes.
CHV_MZR::Range CHV_MZR::valid_blocks(uint32_t pos, uint32_t seg, const SegHeader& h, uint8_t* scratch)
{
    Range clip = pos_block_clip(pos, h);
    Range r;
    for (int32_t b = clip.first; b <= clip.last; ++b) {
        if (read_index(seg, static_cast<uint32_t>(b), scratch).valid()) {
            r.first = b;
            break;
        }
    }
    if (r.first > clip.last || r.first < clip.first)
        return Range{};
    for (int32_t b = clip.last; b >= r.first; --b) {
        if (read_index(seg, static_cast<uint32_t>(b), scratch).valid()) {
            r.last = b;
            break;
        }
    }
    return r;
}

CHV_MZR::Range CHV_MZR::media_clip(uint32_t pos, uint32_t blk, uint16_t count) const
{
    Range r;
    if (count == 0 || count > kMaxEntries)
        return r;
    r.first = 0;
    r.last = count - 1;
    if (pos == 0 && blk == dev_word(kDevOldestBlk))
        r.first = static_cast<int32_t>(std::min<uint32_t>(dev_word(kDevStartMedia), kMaxEntries - 1));
    if (pos + 1 == ring_len_ && blk == dev_word(kDevLatestBlk))
        r.last = std::min<int32_t>(r.last,
                                   static_cast<int32_t>(std::min<uint32_t>(dev_word(kDevEndMedia), kMaxEntries - 1)));
    return r;
}

bool CHV_MZR::entry_at(const TrackSet& set, int32_t i, MediaEntry* e) const
{
    return i >= 0 && parse_entry(set.index, kIndexBytes, static_cast<uint32_t>(i), e);
}

// start_88M and end_88M of a loaded block: the clipped range narrowed to
// entries that carry the entry magic.
CHV_MZR::Range CHV_MZR::media_range(const TrackSet& set)
{
    BlockIndex idx = parse_block_index(set.index, kIndexBytes);
    Range clip = idx.valid() ? media_clip(set.pos, set.blk, idx.count) : Range{};
    Range r;
    MediaEntry e;
    int32_t i = clip.first;
    while (i <= clip.last && !(entry_at(set, i, &e) && e.magic == kEntryMagic))
        ++i;
    if (i > clip.last)
        return Range{};
    r.first = i;
    i = clip.last;
    while (i > r.first && !(entry_at(set, i, &e) && e.magic == kEntryMagic))
        --i;
    r.last = i;
    return r;
}

// The next position in direction dir_step that holds a valid segment header
// and at least one valid block. With wrap the positions are cyclic (the
// search for the ends of the range starts from the other end) and the search
// gives up after one lap, so a ring without any valid position ends instead
// of spinning; without wrap it gives up at the oldest or the latest position,
// past which the recording does not go on.
bool CHV_MZR::step_position(uint32_t pos, int dir_step, uint8_t* hdr, uint8_t* scratch, uint32_t* out_pos,
                            Range* blocks, bool wrap)
{
    if (ring_len_ == 0 || pos >= ring_len_)
        return false;
    int64_t step = dir_step < 1 ? -1 : 1;
    const uint32_t tries_max = wrap ? ring_len_ : step > 0 ? ring_len_ - 1 - pos : pos;
    for (uint32_t tries = 0; tries < tries_max; ++tries) {
        pos = static_cast<uint32_t>((int64_t(pos) + step + ring_len_) % ring_len_);
        uint32_t seg = ring_seg(pos);
        lvt_log().log(kTagReader, 5, "MZR track_reload ---- next_32M = %d", seg);
        SegHeader h = read_seg_header(seg, hdr);
        if (!h.valid())
            continue;
        Range r = valid_blocks(pos, seg, h, scratch);
        if (r.empty())
            continue;
        *out_pos = pos;
        *blocks = r;
        return true;
    }
    return false;
}
