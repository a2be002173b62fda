/*
 * Decides which slider requests seek and turns a click in the channel into a slider position.
 */
#include "player/model/slider_request.h"

#include <algorithm>
#include <cstdint>

#include "player/model/timeline.h"

namespace player::model {

// Relies on the enum order: page left, page right, thumb position and thumb track are 2..5.
bool slider_request_seeks(int request) { return request >= kSliderPageLeft && request <= kSliderThumbTrack; }

int page_click_position(int x, int channel_left, int channel_width)
{
    if (channel_width < 1)
        return -1;
    const int64_t offset = static_cast<int64_t>(x) - channel_left;
    // Scaled in 64 bits, then clamped: channel_left 10, width 200, x 110 gives 100 * 1000 / 200 =
    // 500.
    const int64_t p = offset * (kSliderMax - kSliderMin) / channel_width + kSliderMin;
    return static_cast<int>(std::clamp<int64_t>(p, kSliderMin, kSliderMax));
}

}  // namespace player::model
