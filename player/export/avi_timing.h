// The timing repair of the direct AVI writer. An AVI declares one frame rate,
// recorders do not keep one: frames come late, early, or not at all for a
// while. The repair keeps a clock of the time the written video frames cover
// (one frame = 1/fps s) in step with the recorded time of the stream:
//  - a pause of up to 3 s is filled with empty frames (the last picture
//    stays), a longer one shrinks to 3 s;
//  - frames faster than the declared rate hold the clock back one frame per
//    frame until it is within one frame of the recording again.
// The clock counts whole frames against fps exactly, so a rate such as 6 or
// 7 fps does not drift by the rounding of 1000 / fps.
#pragma once

#include <cstdint>

namespace player {

class AviTiming {
public:
    static constexpr int64_t kMaxJumpMs = 3000;

    explicit AviTiming(uint32_t fps)
        : fps_(fps ? fps : 1)
    {
    }

    // A video frame recorded at time_ms (any origin; only differences
    // count). Returns the number of empty frames to write before it; the
    // frame itself is then counted as written.
    uint32_t frame(int64_t time_ms);

    // What the last frame() did, for the log.
    bool jumped() const { return jumped_; }
    bool reduced() const { return reduced_; }
    int64_t target_ms() const { return target_ms_; }
    int64_t written_ms() const { return clock_frames_ * 1000 / fps_; }

private:
    uint32_t fps_;
    bool started_ = false;
    int64_t last_time_ms_ = 0;
    int64_t target_ms_ = 0;     // recorded time of the stream so far
    int64_t clock_frames_ = 0;  // frames the clock has counted
    bool jumped_ = false;
    bool reduced_ = false;
};

}  // namespace player
