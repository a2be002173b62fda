#include "player/model/timeline.h"

#include <gtest/gtest.h>

using player::model::Timeline;

namespace {

constexpr uint32_t kStart = 1'800'000'000;

TEST(Timeline, WholeRangeMapsPositionsBothWays)
{
    Timeline t;
    t.set_range(kStart, kStart + 1000);
    EXPECT_EQ(t.window_start(), kStart);
    EXPECT_EQ(t.window_end(), kStart + 1000);
    const std::pair<uint32_t, int> cases[] = {
        {kStart, 0}, {kStart + 1, 1}, {kStart + 500, 500}, {kStart + 1000, 1000},
        {kStart - 50, 0}, {kStart + 5000, 1000},  // outside the window: clamped
    };
    for (auto [time, pos] : cases)
        EXPECT_EQ(t.position_of(time), pos) << time;
    EXPECT_EQ(t.time_at(0), kStart);
    EXPECT_EQ(t.time_at(1000), kStart + 1000);
    EXPECT_EQ(t.time_at(1500), kStart + 1000);
    EXPECT_EQ(t.time_at(-3), kStart);
}

TEST(Timeline, EmptyOrInvertedRangeNeverDividesByZero)
{
    Timeline t;
    t.set_range(kStart, kStart);
    EXPECT_EQ(t.position_of(kStart + 10), 0);
    EXPECT_EQ(t.time_at(700), kStart);
    t.zoom(kStart, 1);
    EXPECT_EQ(t.zoom_level(), 0);
    EXPECT_FALSE(t.keep_in_window(kStart + 99));
    t.set_range(kStart + 10, kStart);  // latest before earliest
    EXPECT_LE(t.window_start(), t.window_end());
    EXPECT_EQ(t.position_of(kStart), 0);
}

TEST(Timeline, ZoomWindowsAreClampedAndNeverInverted)
{
    Timeline t;
    t.set_range(kStart, kStart + 2 * 3600);  // two hours
    t.zoom(kStart + 3600, 1);
    EXPECT_EQ(t.zoom_level(), 1);
    EXPECT_EQ(t.window_start(), kStart);  // t - 12 h clamped
    EXPECT_EQ(t.window_end(), kStart + 2 * 3600);
    t.zoom(kStart + 3600, 1);
    EXPECT_EQ(t.window_start(), kStart + 3600 - 20 * 60);
    EXPECT_EQ(t.window_end(), kStart + 3600 + 40 * 60);
    t.zoom(kStart + 3600, 1);
    EXPECT_EQ(t.window_end() - t.window_start(), 120u);
    EXPECT_EQ(t.position(), 333);
    t.zoom(kStart, 1);  // wraps to the whole range
    EXPECT_EQ(t.zoom_level(), 0);
    EXPECT_EQ(t.window_start(), kStart);

    // A time near 0 (below 3073) can not invert the window.
    Timeline low;
    low.set_range(100, 5000);
    low.zoom(120, 3);
    EXPECT_EQ(low.zoom_level(), 3);
    EXPECT_EQ(low.window_start(), 100u);
    EXPECT_EQ(low.window_end(), 200u);
    low.zoom(10, -1);  // a time before the recording
    EXPECT_LE(low.window_start(), low.window_end());
    EXPECT_GE(low.window_start(), 100u);
}

TEST(Timeline, PagingMovesByThePageAndStopsAtTheEdges)
{
    Timeline t;
    t.set_range(kStart, kStart + 600);
    t.zoom(kStart + 60, -1);  // level 3: 2-minute window
    ASSERT_EQ(t.zoom_level(), 3);
    ASSERT_EQ(t.window_start(), kStart + 20);
    t.page(1);
    EXPECT_EQ(t.window_start(), kStart + 140);
    EXPECT_EQ(t.window_end(), kStart + 260);
    EXPECT_EQ(t.position(), 0);
    t.page(-1);
    t.page(-1);
    EXPECT_EQ(t.window_start(), kStart);
    EXPECT_EQ(t.window_end(), kStart + 120);
    for (int i = 0; i < 10; ++i)
        t.page(1);
    // start + page would pass the latest time: the start stays, the end is clamped
    EXPECT_EQ(t.window_start(), kStart + 480);
    EXPECT_EQ(t.window_end(), kStart + 600);
}

TEST(Timeline, RefreshKeepsTheTimeInsideTheWindow)
{
    Timeline t;
    t.set_range(kStart, kStart + 86400);
    t.zoom(kStart + 1000, -1);  // level 3: [960, 1080]
    EXPECT_FALSE(t.keep_in_window(kStart + 1000));
    EXPECT_TRUE(t.keep_in_window(kStart + 1081));  // one page on
    EXPECT_EQ(t.window_start(), kStart + 1080);
    EXPECT_TRUE(t.keep_in_window(kStart + 50000));  // far away: centred on it
    EXPECT_EQ(t.window_start(), kStart + 50000 - 40);
    EXPECT_TRUE(t.keep_in_window(kStart + 49900));  // just before: one page back
    EXPECT_EQ(t.window_start(), kStart + 50000 - 40 - 120);
    Timeline whole;
    whole.set_range(kStart, kStart + 100);
    EXPECT_FALSE(whole.keep_in_window(kStart + 200));  // level 0 never pages
}

}  // namespace
