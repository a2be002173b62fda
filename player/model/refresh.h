// The 100 ms refresh: what the window does with one reading of the source
// filter's position. In RUN or STEP, from the first recording time on, the
// date-time picker follows the position (unless the user is editing it),
// the slider's window keeps the position inside it, and the slider moves to
// it. The information text is composed from the same reading.
#pragma once

#include <cstdint>

#include "player/model/timeline.h"

namespace player::model {

// A current time below this is no recording time yet (the reader has not
// positioned itself): the refresh then leaves the picker and the slider alone.
inline constexpr uint32_t kFirstRecordingTime = 3073;
inline constexpr uint32_t kRefreshPeriodMs = 100;

// One reading, taken off the window thread (RefreshSampler).
struct RefreshSample {
    bool have_time = false;      // GetPos succeeded
    uint32_t time = 0;           // device seconds
    uint32_t fps = 0;            // GetFrameRate of the active channel
    uint32_t resolution = 0xFF;  // GetInfo(10)
    uint64_t serial = 0;         // counts the readings of one sampler
};

struct RefreshView {
    bool set_picker = false;
    uint32_t picker_time = 0;
    bool window_moved = false;  // the range labels change
    bool move_slider = false;
    int slider_position = 0;
};

// playing: the play state is RUN or STEP. The timeline is paged when the
// time has left its window.
RefreshView refresh_view(const RefreshSample& sample, bool playing, bool picker_follows, Timeline* timeline);

}  // namespace player::model
