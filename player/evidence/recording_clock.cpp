#include "player/evidence/recording_clock.h"

namespace evidence {

namespace {

constexpr int64_t kUs = 1000000;

// The PTS counts 90 kHz ticks, which the reader hands on in microseconds,
// rounded: 40 ms of pictures can read as 39.999 ms. The recording clock
// counts milliseconds, so the PTS's pace is taken to the nearest one.
int64_t round_ms(int64_t us) { return (us >= 0 ? us + 500 : us - 500) / 1000 * 1000; }

}  // namespace

int64_t RecordingClock::time_us(const lumbra::UnitHeader& h)
{
    const int64_t rec_us = int64_t(h.seconds) * kUs;
    if (!mzr_)
        return rec_us + int64_t(h.sub_second % 10000000u) / 10;
    if (h.channel >= 16)
        return rec_us;
    const int64_t pts_us = int64_t(h.time_seconds) * kUs + int64_t(h.sub_second % kUs);
    Anchor& a = anchors_[h.channel];
    if (a.set) {
        const int64_t t = a.rec_us + round_ms(pts_us - a.pts_us);
        // The anchor's second starts at .000 while the unit may lie anywhere
        // in it, so up to a second either way is the same clock.
        if (t >= rec_us - kUs && t < rec_us + 2 * kUs)
            return t;
    }
    a = Anchor{true, rec_us, pts_us};
    return rec_us;
}

int64_t RecordingClock::audio_time_us(const lumbra::UnitHeader& h, uint32_t channel, int64_t fallback) const
{
    const int64_t at = int64_t(h.time_seconds) * kUs;
    if (!mzr_)
        return at + int64_t(h.sub_second % 10000000u) / 10;
    if (channel >= 16 || !anchors_[channel].set)
        return fallback;
    const Anchor& a = anchors_[channel];
    return a.rec_us + round_ms(at + int64_t(h.sub_second % kUs) - a.pts_us);
}

}  // namespace evidence
