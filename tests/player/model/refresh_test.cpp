/*
 * Checks refresh_view, which takes one playback time sample and decides whether the time picker
 * and the slider move, paging the Timeline when the time leaves its window. The first test covers
 * the cases that move nothing: time 3072, where 3073 already moves, a failed position read, and
 * not playing. The second covers the follow flag and paging.
 */
#include "player/model/refresh.h"

#include <gtest/gtest.h>

using player::model::RefreshSample;

namespace {

// ok false marks a failed position read while the time field still holds a value, so only
// have_time can stop the move.
RefreshSample at(uint32_t time, bool ok = true)
{
    RefreshSample s;
    s.have_time = ok;
    s.time = time;
    return s;
}

TEST(Refresh, LeavesPickerAndSliderAloneBeforeTheFirstRecordingTime)
{
    player::model::Timeline t;
    t.set_range(1000, 90000);
    const struct {
        RefreshSample sample;
        bool playing;
        bool moves;
    } cases[] = {
        {at(3072), true, false},
        {at(3073), true, true},
        {at(50000, false), true, false},  // GetPos failed
        {at(50000), false, false},        // STOP or PAUSE
    };
    for (const auto& c : cases) {
        const auto v = player::model::refresh_view(c.sample, c.playing, true, &t);
        EXPECT_EQ(v.set_picker, c.moves) << c.sample.time;
        EXPECT_EQ(v.move_slider, c.moves) << c.sample.time;
    }
}

TEST(Refresh, PickerFollowsOnlyWhenAskedAndSliderPages)
{
    player::model::Timeline t;
    t.set_range(10000, 100000);
    t.zoom(10040, -1);  // level 3: [10000, 10120]
    auto v = player::model::refresh_view(at(10060), true, false, &t);
    EXPECT_FALSE(v.set_picker);
    EXPECT_FALSE(v.window_moved);
    // 10060 is 60 s into the 120 s window [10000, 10120], and 60 * 1000 / 120 = 500.
    EXPECT_EQ(v.slider_position, 500);
    v = player::model::refresh_view(at(10130), true, true, &t);
    EXPECT_TRUE(v.set_picker);
    EXPECT_EQ(v.picker_time, 10130u);
    EXPECT_TRUE(v.window_moved);
    EXPECT_EQ(t.window_start(), 10120u);
    // 10130 is past 10120, so the window pages to [10120, 10240]; 10 * 1000 / 120 = 83.3 truncates
    // to 83.
    EXPECT_EQ(v.slider_position, 83);
}

}  // namespace
