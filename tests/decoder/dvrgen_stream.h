// One channel of a KTRA recorder as dvrgen records it, frame by frame, for
// the benchmarks and graph tests that feed the decoder realistic units.
#pragma once

#include <cstdint>
#include <vector>

struct RecordedFrame {
    std::vector<uint8_t> es;    // the frame's elementary stream
    std::vector<uint8_t> unit;  // the same behind the 64-byte header the video pin delivers
    int64_t ms = 0;             // recording time since the first frame
    bool key = false;
};

inline constexpr uint32_t kDvrgenStart = 1'700'000'000;  // device seconds of the first frame

// seconds of channel at fps (one I-frame a second), width x height.
std::vector<RecordedFrame> dvrgen_channel(int channel, int width, int height, int fps, int seconds);
