// The recorder's wall-clock time of each video unit, in microseconds of
// device time, as the clock report and the lossless export take it.
//
// ZUZ units carry it whole: seconds at byte 4 and the sub-second part in
// 100-ns units at byte 24. MZR units carry the recording time in whole
// seconds only, and beside it a presentation time stamp on the recorder's
// PTS clock, which runs at the true pace but from an arbitrary origin. A
// channel's times are therefore the recording second of an anchor unit plus
// the PTS elapsed since it; the anchor is taken again whenever that strays
// more than a second from the unit's own recording second (a gap, a clock
// that was set, a PTS clock that restarted), so the result follows the
// recording clock and keeps the PTS's pace in between.
#pragma once

#include <cstdint>

#include "lumbra/unit_header.h"

namespace evidence {

class RecordingClock {
public:
    explicit RecordingClock(bool mzr)
        : mzr_(mzr)
    {
    }

    // The time of a video unit of channel h.channel (0-15; others give the
    // recording second alone). Units of one channel come in recording order.
    int64_t time_us(const lumbra::UnitHeader& h);
    // The time of an audio unit that came with channel's pictures: ZUZ
    // units carry it as video units do (bytes 20 and 24); MZR units only a
    // PTS, placed by that channel's anchor. fallback when there is none.
    int64_t audio_time_us(const lumbra::UnitHeader& h, uint32_t channel, int64_t fallback) const;

private:
    struct Anchor {
        bool set = false;
        int64_t rec_us = 0;
        int64_t pts_us = 0;
    };
    bool mzr_;
    Anchor anchors_[16];
};

}  // namespace evidence
