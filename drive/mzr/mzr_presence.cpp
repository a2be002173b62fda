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

#include "drive/mzr/mzr.h"

using namespace mzr;

namespace {

constexpr uint32_t kSeedSeconds = 1;    // how far from the cursor a picture counts
constexpr int32_t kSeedEntries = 4096;  // and how many entries are looked at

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
    if (!tracking_)
        return;
    // The pictures next in the direction of play, within a second of the
    // first of them.
    const TrackSet& a = sets_[active_];
    const int32_t step = dir < 1 ? -1 : 1;
    uint32_t channels = 0;
    bool first = true;
    uint32_t from = 0;
    for (int32_t i = cur_88M + step, n = 0; i >= start_88M && i <= end_88M && n < kSeedEntries; i += step, ++n) {
        MediaEntry e;
        if (!entry_at(a, i, &e) || !entry_usable(e) || (e.type != kTypeIFrame && e.type != kTypePFrame))
            continue;
        if (first) {
            from = e.time;
            first = false;
        }
        if ((e.time > from ? e.time - from : from - e.time) > kSeedSeconds)
            break;
        channels |= 1u << (e.channel & 15);
    }
    const uint8_t count = static_cast<uint8_t>(__builtin_popcount(channels));
    for (int c = 0; c < 16; ++c)
        if (channels & (1u << c))
            presence_[c] = counter_for(count);
    seen_ = count;
}
