/*
 * Turns one position reading into refresh actions. An idle player, a failed reading or a too-early
 * time turns every action off.
 */
#include "player/model/refresh.h"

namespace player::model {

RefreshView refresh_view(const RefreshSample& sample, bool playing, bool picker_follows, Timeline* timeline)
{
    RefreshView v;
    if (!playing || !sample.have_time || sample.time < kFirstRecordingTime)
        return v;
    if (picker_follows) {
        v.set_picker = true;
        v.picker_time = sample.time;
    }
    if (timeline) {
        // The timeline is paged first, so position_of measures against the window that now holds
        // the time.
        v.window_moved = timeline->keep_in_window(sample.time);
        v.move_slider = true;
        v.slider_position = timeline->position_of(sample.time);
    }
    return v;
}

}  // namespace player::model
