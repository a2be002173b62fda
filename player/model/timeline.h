// The time window the seek slider shows, in device seconds: the whole
// recording (zoom level 0) or one of three finer windows around a time
// (30 h, 1 h, 2 min), paged by 28 h, 1 h or 2 min. Slider positions run
// 0..1000 across the window.
//
// Times read from the recording are untrusted: a range whose earliest time
// equals (or passes) its latest leaves the window as it is, a window never
// runs backward, and no computation divides by a window of no length.
//
// Window thread only.
#pragma once

#include <cstdint>

namespace player::model {

inline constexpr int kSliderMin = 0;
inline constexpr int kSliderMax = 1000;
inline constexpr int kZoomLevels = 4;

// Which of the slider's four buttons may be pressed.
struct SliderButtons {
    bool page_back = false;     // the window starts after the recording does
    bool page_forward = false;  // the window ends before the recording does
    bool zoom_out = false;      // the window is not the whole recording
    bool zoom_in = false;       // a finer level is left, and the window is
                                // wider than the finest level's 2 minutes
};

class Timeline {
public:
    // After every open: the window is the whole recording, level 0.
    void set_range(uint32_t earliest, uint32_t latest);
    void clear() { set_range(0, 0); }

    uint32_t earliest() const { return earliest_; }
    uint32_t latest() const { return latest_; }
    uint32_t window_start() const { return start_; }
    uint32_t window_end() const { return end_; }
    int zoom_level() const { return level_; }
    bool zoomed() const { return level_ != 0; }
    // The position that goes with the window after a zoom or page (0 after
    // a page).
    int position() const { return pos_; }

    // 0..1000 across the window, clamped; a time of 0 (none) gives
    // position().
    int position_of(uint32_t time) const;
    // The time under a position (clamped to 0..1000).
    uint32_t time_at(int position) const;

    // One zoom step (+1 in, -1 out, wrapping over the four levels) around
    // time (a time outside the recording: around its nearest end).
    void zoom(uint32_t time, int step);
    // One page forward (step > 0) or back; nothing at level 0.
    void page(int step);
    // The refresh's rule: a time past the window's end pages forward, one
    // before its start pages back; a time a page does not reach (after a
    // seek far away) centres the window on it. True when the window moved.
    bool keep_in_window(uint32_t time);

    // Nothing can be pressed for a recording of no length.
    SliderButtons buttons() const;

private:
    bool empty_range() const { return latest_ <= earliest_; }
    int place(uint32_t time) const;
    void centre_on(uint32_t time);
    void clamp(int64_t start, int64_t end);

    uint32_t earliest_ = 0;
    uint32_t latest_ = 0;
    uint32_t start_ = 0;
    uint32_t end_ = 0;
    int level_ = 0;
    int pos_ = 0;
};

}  // namespace player::model
