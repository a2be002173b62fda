#include "player/model/timeline.h"

#include <algorithm>

namespace player::model {

namespace {

struct ZoomWindow {
    int64_t before;  // seconds before the time the window is centred on
    int64_t after;   // seconds after it
    int64_t page;
};

constexpr ZoomWindow kZoom[kZoomLevels] = {
    {0, 0, 0},
    {12 * 3600, 18 * 3600, 28 * 3600},
    {20 * 60, 40 * 60, 3600},
    {40, 80, 120},
};

}  // namespace

void Timeline::set_range(uint32_t earliest, uint32_t latest)
{
    earliest_ = earliest;
    latest_ = std::max(earliest, latest);
    start_ = earliest_;
    end_ = latest_;
    level_ = 0;
    pos_ = 0;
}

int Timeline::position_of(uint32_t time) const { return time == 0 ? pos_ : place(time); }

int Timeline::place(uint32_t time) const
{
    if (end_ <= start_)
        return kSliderMin;
    const double offset = static_cast<double>(static_cast<int64_t>(time) - start_);
    const double p = offset * (kSliderMax - kSliderMin) / static_cast<double>(end_ - start_) + kSliderMin;
    return static_cast<int>(std::clamp(p, double(kSliderMin), double(kSliderMax)));
}

uint32_t Timeline::time_at(int position) const
{
    const int p = std::clamp(position, kSliderMin, kSliderMax);
    const uint64_t offset = static_cast<uint64_t>(end_ - start_) * (p - kSliderMin) / (kSliderMax - kSliderMin);
    return start_ + static_cast<uint32_t>(offset);
}

// Start and end inside the recording, the end never before the start.
void Timeline::clamp(int64_t start, int64_t end)
{
    start = std::clamp<int64_t>(start, earliest_, latest_);
    end = std::clamp<int64_t>(end, start, latest_);
    start_ = static_cast<uint32_t>(start);
    end_ = static_cast<uint32_t>(end);
}

void Timeline::centre_on(uint32_t time)
{
    if (level_ == 0) {
        start_ = earliest_;
        end_ = latest_;
    } else {
        // A time outside the recording (none yet, below 3073, or a stale
        // one) would give a window that ends before the recording starts:
        // the window goes round the nearest recorded time instead.
        const int64_t t = std::clamp<int64_t>(time, earliest_, latest_);
        clamp(t - kZoom[level_].before, t + kZoom[level_].after);
    }
    pos_ = place(time);
}

void Timeline::zoom(uint32_t time, int step)
{
    if (empty_range())
        return;
    level_ = ((level_ + step) % kZoomLevels + kZoomLevels) % kZoomLevels;
    centre_on(time);
}

void Timeline::page(int step)
{
    if (empty_range() || level_ == 0)
        return;
    const int64_t p = kZoom[level_].page;
    int64_t start = start_;
    if (step > 0) {
        // A page that would start at the very end would leave a window of no
        // length: the start stays, and the end is clamped.
        if (start + p < latest_)
            start += p;
    } else {
        start = std::max<int64_t>(start - p, earliest_);
    }
    clamp(start, start + p);
    pos_ = 0;
}

bool Timeline::keep_in_window(uint32_t time)
{
    if (empty_range() || (time >= start_ && time <= end_))
        return false;
    const uint32_t old_start = start_, old_end = end_;
    page(time > end_ ? 1 : -1);
    if (time < start_ || time > end_)
        centre_on(time);
    return start_ != old_start || end_ != old_end;
}

SliderButtons Timeline::buttons() const
{
    SliderButtons b;
    if (empty_range())
        return b;
    b.page_back = start_ > earliest_;
    b.page_forward = end_ < latest_;
    b.zoom_out = start_ != earliest_ || end_ != latest_;
    // A window no wider than the finest one shows all there is to see: on a
    // short recording every level is the whole of it, and zooming in would
    // only lead to the finest level with every button off.
    const ZoomWindow& finest = kZoom[kZoomLevels - 1];
    b.zoom_in = level_ != kZoomLevels - 1 && end_ - start_ > finest.before + finest.after;
    return b;
}

}  // namespace player::model
