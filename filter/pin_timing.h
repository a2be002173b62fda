// The time stamps of the samples the pins deliver. Each channel's samples
// are contiguous in stream time and last their own recorded frame interval,
// scaled by the speed factor (slow motion is made here, fast motion by the
// reader). The first sample of a run is due at once; a channel resuming
// after a pause in its own recording joins the timeline of the channel
// delivered last instead of waiting out the pause.
//
// Called on the pin's streaming thread while the worker waits for that pin,
// so one pin at a time updates the filter's last_stop and latest_time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/lvt_shared.h"

namespace lvt {

// A jump of more than 1.5 s in a channel's recording time is not a frame
// interval.
inline constexpr uint64_t kMaxFrameGap = 15'000'000;
// One thirtieth of a second: the frame interval assumed before one is known.
inline constexpr uint64_t kDefaultVideoStep = 333'333;

struct PinTiming {
    int64_t start = 0;
    int64_t stop = 0;
    uint32_t frame_count = 0;  // units timed since the pin started playing
    uint64_t prev_media = 0;   // recording times, 100-ns units
    uint64_t media = 0;
    uint64_t step = 0;  // duration before speed scaling
};

// The recording time in a unit's header: seconds at byte 20 and the
// sub-second field at byte 24 times scale. A remainder that is not below a
// second (a corrupt header) is clamped to just below it.
MediaTime unit_media_time(const uint8_t* unit, uint32_t scale);

bool is_stream_description(const uint8_t* unit, size_t length);

// step x speed_factor, truncated toward zero.
int64_t scaled_step(uint64_t step, double speed_factor);

void video_timing(PinTiming& t, LvtShared& s, int channel, const uint8_t* unit, size_t length);

// audio_type picks the first unit's duration (the drive's audio code).
void audio_timing(PinTiming& t, LvtShared& s, uint8_t audio_type, const uint8_t* unit, size_t length);

}  // namespace lvt
