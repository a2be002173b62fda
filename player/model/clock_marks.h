// What the recorder's clock did, as marks along the seek slider: the gaps
// (no unit of a channel for more than two seconds) and the steps backwards
// (a channel's clock set back, so that a stretch of time was recorded
// twice) of the clock report, laid out in pixels over the timeline's
// window.
//
// A gap covers the time from the last unit before it to the first after
// it; a backward step covers the stretch recorded twice, from the time the
// clock went back to up to the time it left. Marks of one kind that touch
// are one; every mark inside the window is at least one pixel wide.
//
// Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player::model {

enum class ClockMarkKind { kGap, kBackward };

struct ClockSpan {
    ClockMarkKind kind = ClockMarkKind::kGap;
    uint32_t channel = 0;  // 0-15
    int64_t from_us = 0;   // device time in microseconds, from_us <= to_us
    int64_t to_us = 0;
};

struct ClockMark {
    ClockMarkKind kind = ClockMarkKind::kGap;
    int x0 = 0;  // pixel columns [x0, x1) of a channel `width` pixels wide
    int x1 = 0;
    bool operator==(const ClockMark&) const = default;
};

class ClockMarks {
public:
    void set_spans(std::vector<ClockSpan> spans) { spans_ = std::move(spans); }
    void clear() { spans_.clear(); }
    const std::vector<ClockSpan>& spans() const { return spans_; }

    // The marks for the window [start, end] (device seconds) over a channel
    // width pixels wide: gaps first, then backward steps, each by x.
    std::vector<ClockMark> layout(uint32_t start, uint32_t end, int width) const;
    // What lies under pixel column x, one line per span ("" when nothing):
    // "CH 2: no recording 12/12 10:00:05 - 10:00:25 (20 s)".
    std::string describe(int x, uint32_t start, uint32_t end, int width) const;

private:
    std::vector<ClockSpan> spans_;
};

// The legend: which colour is what.
const char* clock_marks_legend();

}  // namespace player::model
