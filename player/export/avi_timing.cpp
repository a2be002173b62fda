#include "player/export/avi_timing.h"

namespace player {

uint32_t AviTiming::frame(int64_t time_ms)
{
    jumped_ = reduced_ = false;
    // The first frame starts the stream; a time running backwards (a reset
    // clock, a wrapped time stamp) adds nothing.
    const int64_t interval = started_ && time_ms > last_time_ms_ ? time_ms - last_time_ms_ : 0;
    started_ = true;
    last_time_ms_ = time_ms;
    target_ms_ += interval;

    const int64_t frame_ms = 1000 / fps_;
    int64_t written = written_ms();
    if (written < target_ms_ && target_ms_ - written > kMaxJumpMs) {
        jumped_ = true;
        target_ms_ = written + kMaxJumpMs;
    } else if (target_ms_ < written && written - target_ms_ > frame_ms) {
        reduced_ = true;
        --clock_frames_;
    }
    uint32_t dummies = 0;
    while (written_ms() < target_ms_ - 1) {
        ++clock_frames_;
        ++dummies;
    }
    ++clock_frames_;
    return dummies;
}

}  // namespace player
