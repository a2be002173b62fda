/*
 * Turns the clock report's spans into pixel marks over the seek slider's time window, and into
 * hover text. columns_of maps one span to a pixel range clipped to the window. layout runs it for
 * each kind in turn, sorts the ranges and merges those that touch. describe lists every span whose
 * range holds a given column. Both take the same window and width, so the text matches the mark
 * under the cursor.
 */
#include "player/model/clock_marks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player/model/device_time.h"

namespace player::model {

namespace {

constexpr int64_t kUs = 1000000;

struct Columns {
    int x0 = 0;
    int x1 = 0;
};

// The span's columns inside the window, false when it lies outside.
bool columns_of(const ClockSpan& s, uint32_t start, uint32_t end, int width, Columns* c)
{
    if (width <= 0 || end <= start)
        return false;
    // The window bounds become microseconds in 64 bits, so they compare directly with span times
    // without overflow.
    const int64_t w0 = int64_t(start) * kUs, w1 = int64_t(end) * kUs;
    if (s.to_us < w0 || s.from_us > w1)
        return false;
    const double scale = double(width) / double(w1 - w0);
    const int64_t a = std::max(s.from_us, w0), b = std::min(s.to_us, w1);
    c->x0 = std::clamp(int(std::floor(double(a - w0) * scale)), 0, width - 1);
    // x0 is floored and x1 ceiled with x1 at least x0 + 1, so a span inside the window is never
    // zero wide. Take a window of 100..110 s, a width of 200 px and a span of 102.0..102.01 s: x0
    // = floor(40) = 40 and x1 = ceil(40.2) = 41.
    c->x1 = std::clamp(int(std::ceil(double(b - w0) * scale)), c->x0 + 1, width);
    return true;
}

std::string clock_text(int64_t us)
{
    // Negative times show as second 0, and seconds past the 32-bit range are capped, so label_text
    // gets a value it can format.
    const int64_t s = us >= 0 ? us / kUs : 0;
    return label_text(uint32_t(std::min<int64_t>(s, UINT32_MAX)));
}

}  // namespace

std::vector<ClockMark> ClockMarks::layout(uint32_t start, uint32_t end, int width) const
{
    std::vector<ClockMark> out;
    for (ClockMarkKind kind : {ClockMarkKind::kGap, ClockMarkKind::kBackward}) {
        std::vector<Columns> cols;
        for (const ClockSpan& s : spans_) {
            Columns c;
            if (s.kind == kind && columns_of(s, start, end, width, &c))
                cols.push_back(c);
        }
        std::sort(cols.begin(), cols.end(), [](const Columns& a, const Columns& b) { return a.x0 < b.x0; });
        // first marks where this kind's marks begin, so a gap never merges into a backward mark.
        const size_t first = out.size();
        for (const Columns& c : cols) {
            // With the ranges sorted by x0, one that starts at or before the last mark's end joins
            // it: [10,20) and [20,25) become [10,25).
            if (out.size() > first && c.x0 <= out.back().x1)
                out.back().x1 = std::max(out.back().x1, c.x1);
            else
                out.push_back({kind, c.x0, c.x1});
        }
    }
    return out;
}

std::string ClockMarks::describe(int x, uint32_t start, uint32_t end, int width) const
{
    std::string text;
    for (const ClockSpan& s : spans_) {
        Columns c;
        if (!columns_of(s, start, end, width, &c) || x < c.x0 || x >= c.x1)
            continue;
        char line[160];
        const double seconds = double(s.to_us - s.from_us) / double(kUs);
        std::snprintf(line, sizeof line, "CH %u: %s %s - %s (%.0f s)\n", s.channel + 1,
                      s.kind == ClockMarkKind::kGap ? "no recording" : "clock set back, recorded twice",
                      clock_text(s.from_us).c_str(), clock_text(s.to_us).c_str(), seconds);
        text += line;
    }
    // Drops the final newline, so one span gives a single line with no trailing break.
    if (!text.empty())
        text.pop_back();
    return text;
}

const char* clock_marks_legend()
{
    return "Dark grey: no recording for more than 2 s. Green: the recorder's clock was set back (time recorded "
           "twice).";
}

}  // namespace player::model
