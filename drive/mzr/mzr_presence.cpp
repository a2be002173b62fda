// Which channels the MZR reader reports present (the mask track_delv
// writes): a channel with recordings now gets its own pictures, one without
// gets the absent-channel picture after every I-frame.
//
// A channel's counter is set at each of its I-frames and every I-frame of
// any channel counts all counters down, so a channel stays present for
// about 32 I-frames of each channel seen lately. Two things made a recorded
// channel blue for about a second after a start and after every seek: the
// first channel after a clear got a counter of 2 (no channel seen yet) and
// dropped out at the next channel's I-frame, until its own next I-frame;
// and every other channel stayed absent until its first I-frame came. A
// clear therefore counts the channels the block holds pictures of around
// the cursor, and a counter is set from at least one channel seen.
#include <algorithm>
#include <vector>

#include "drive/mzr/mzr.h"

using namespace mzr;

namespace {

constexpr uint32_t kSeedSeconds = 1;    // how far from the cursor a picture counts
constexpr int32_t kSeedEntries = 4096;  // and how many entries are looked at

constexpr int32_t kNearBlocks = 4;  // and how many blocks beyond the cursor's

// The channels of pictures within kSeedSeconds of the first picture seen.
struct NearScan {
    uint32_t channels = 0;
    bool first = true;
    bool done = false;
    uint32_t from = 0;
    int32_t entries = 0;

    bool more() const { return !done && entries < kSeedEntries; }
    void take(const MediaEntry& e)
    {
        ++entries;
        if (!entry_usable(e) || (e.type != kTypeIFrame && e.type != kTypePFrame))
            return;
        if (first) {
            from = e.time;
            first = false;
        }
        if ((e.time > from ? e.time - from : from - e.time) > kSeedSeconds)
            done = true;
        else
            channels |= 1u << (e.channel & 15);
    }
};

uint16_t counter_for(uint8_t seen) { return static_cast<uint16_t>(std::max<uint8_t>(seen, 1) * 32 + 2); }

}  // namespace

void CHV_MZR::note_iframe_locked(uint8_t channel)
{
    presence_[channel & 15] = counter_for(seen_);
    seen_ = 0;
    for (uint16_t& p : presence_) {
        if (p) {
            --p;
            ++seen_;
        }
    }
}

uint32_t CHV_MZR::presence_mask_locked() const
{
    uint32_t mask = 0;
    for (int i = 0; i < 16; ++i)
        if (presence_[i])
            mask |= 1u << i;
    return mask;
}

void CHV_MZR::clear_presence_locked()
{
    std::fill(std::begin(presence_), std::end(presence_), 0);
    seen_ = 0;
    const uint32_t channels = channels_near_cursor_locked();
    const uint8_t count = static_cast<uint8_t>(__builtin_popcount(channels));
    for (int c = 0; c < 16; ++c)
        if (channels & (1u << c))
            presence_[c] = counter_for(count);
    seen_ = count;
}

uint32_t CHV_MZR::channels_near_position()
{
    platform::ScopedLock lock(hda_lock);
    return channels_near_cursor_locked();
}

// The channels of the pictures next in the direction of play, within a
// second of the first of them. A block may hold less than that second (a
// 1 MB block is about a second of 16 busy channels): the scan goes on into
// the neighbouring blocks of the segment, a few at most.
uint32_t CHV_MZR::channels_near_cursor_locked()
{
    if (!tracking_)
        return 0;
    const TrackSet& a = sets_[active_];
    const NearAt at{a.seg, a.blk, cur_88M, dir};
    if (near_known_ && at == near_at_)
        return near_mask_;
    const int32_t step = dir < 1 ? -1 : 1;
    NearScan scan;
    for (int32_t i = cur_88M + step; i >= start_88M && i <= end_88M && scan.more(); i += step) {
        MediaEntry e;
        if (entry_at(a, i, &e))
            scan.take(e);
    }
    std::vector<uint8_t> index;
    for (int32_t b = int32_t(a.blk) + step, n = 0; b >= start_01M && b <= end_01M && n < kNearBlocks && scan.more();
         b += step, ++n) {
        index.resize(kIndexBytes);
        Range mc;
        if (!read_block_entries(a.pos, a.seg, uint32_t(b), index.data(), &mc))
            break;
        for (int32_t i = step > 0 ? mc.first : mc.last; i >= mc.first && i <= mc.last && scan.more(); i += step) {
            MediaEntry e;
            if (parse_entry(index.data(), kIndexBytes, uint32_t(i), &e))
                scan.take(e);
        }
    }
    near_at_ = at;
    near_mask_ = scan.channels;
    near_known_ = true;
    return scan.channels;
}
