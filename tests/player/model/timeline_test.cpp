/*
 * Checks Timeline, which maps a recording's earliest to latest time onto a 0..1000 slider through
 * a window. zoom moves through levels 0 to 3 around a time, each window clamped to the recording.
 * Level 0 is the whole recording, level 2 is [t - 20 min, t + 40 min] and level 3 is [t - 40 s, t
 * + 80 s]. page shifts the window by its own width, and keep_in_window pages or re-centres it as
 * playback moves. position() and the four slider buttons are read back after each change.
 */
#include "player/model/timeline.h"

#include <gtest/gtest.h>

using player::model::SliderButtons;
using player::model::Timeline;

namespace {

constexpr uint32_t kStart = 1'800'000'000;
constexpr uint32_t kMidnight = 1'797'120'000;  // 2026-12-13 00:00:00

// One step on the slider: a zoom (+1 in, -1 out) around a time, or a page.
struct Step {
    // 'z' passes both step and time to zoom, while 'p' passes only step to page, so time is unused
    // there.
    char what;  // 'z' zoom, 'p' page
    int step;
    uint32_t time = 0;
};

// One row gives a range, the steps applied to a fresh Timeline, and the window, level, position
// and buttons expected afterwards.
struct Case {
    const char* name;
    uint32_t earliest, latest;
    std::vector<Step> steps;
    uint32_t start, end;
    int level, position;
    SliderButtons buttons;  // back, forward, out, in
};

TEST(Timeline, SliderCases)
{
    const uint32_t day = kMidnight - 86400;
    // Levels wrap: zoom -1 from level 0 lands on level 3, and +1 from level 3 returns to level 0.
    // Clamping moves only the edge that crosses the recording, so level 3 at the latest time gives
    // [7160, 7200] rather than a shifted 120 s window. The 100..5000 row ends at 180, as if time 0
    // were the earliest time 100.
    const Case cases[] = {
        {"after open: the whole recording",
         kStart,
         kStart + 7200,
         {},
         kStart,
         kStart + 7200,
         0,
         0,
         {false, false, false, true}},
        {"two hours, zoom in once: clamped to the recording, out stays off",
         kStart,
         kStart + 7200,
         {{'z', 1, kStart + 3600}},
         kStart,
         kStart + 7200,
         1,
         500,
         {false, false, false, true}},
        {"level 3 at the earliest time",
         kStart,
         kStart + 7200,
         {{'z', -1, kStart}},
         kStart,
         kStart + 80,
         3,
         0,
         {false, true, true, false}},
        {"level 3 at the latest time",
         kStart,
         kStart + 7200,
         {{'z', -1, kStart + 7200}},
         kStart + 7160,
         kStart + 7200,
         3,
         1000,
         {true, false, true, false}},
        {"level 2 in the middle",
         kStart,
         kStart + 7200,
         {{'z', 1, kStart + 3600}, {'z', 1, kStart + 3600}},
         kStart + 2400,
         kStart + 6000,
         2,
         333,
         {true, true, true, true}},
        {"level 2 paged forward across midnight",
         day,
         day + 2 * 86400,
         {{'z', 1, kMidnight - 1800}, {'z', 1, kMidnight - 1800}, {'p', 1}},
         kMidnight + 600,
         kMidnight + 4200,
         2,
         0,
         {true, true, true, true}},
        {"level 1 paged back across midnight, stopped at the earliest time",
         day,
         day + 2 * 86400,
         {{'z', 1, kMidnight + 7200}, {'p', -1}},
         day,
         day + 28 * 3600,
         1,
         0,
         {false, true, true, true}},
        {"page forward past the end: start stays, end clamped",
         kStart,
         kStart + 600,
         {{'z', -1, kStart + 540}, {'p', 1}},
         kStart + 500,
         kStart + 600,
         3,
         0,
         {true, false, true, false}},
        {"a recording of two minutes: every level would show all of it",
         kStart,
         kStart + 120,
         {},
         kStart,
         kStart + 120,
         0,
         0,
         {false, false, false, false}},
        {"two and a half minutes: level 3 is narrower",
         kStart,
         kStart + 150,
         {{'z', 1, kStart + 100}, {'z', 1, kStart + 100}, {'z', 1, kStart + 100}},
         kStart + 60,
         kStart + 150,
         3,
         444,
         {true, false, true, false}},
        {"earliest = latest: zoom and page do nothing",
         kStart,
         kStart,
         {{'z', 1, kStart}, {'p', 1}},
         kStart,
         kStart,
         0,
         0,
         {false, false, false, false}},
        {"a time below 3073 never inverts the window",
         100,
         5000,
         {{'z', -1, 0}},
         100,
         180,
         3,
         0,
         {false, true, true, false}},
        {"zoom out of level 0 wraps to the finest level",
         kStart,
         kStart + 86400,
         {{'z', -1, kStart + 43200}},
         kStart + 43160,
         kStart + 43280,
         3,
         333,
         {true, true, true, false}},
        {"level 3 wraps in to the whole recording",
         kStart,
         kStart + 86400,
         {{'z', -1, kStart + 43200}, {'z', 1, kStart + 10}},
         kStart,
         kStart + 86400,
         0,
         0,
         {false, false, false, true}},
    };
    // Each row starts a fresh Timeline, so steps never carry over between rows.
    for (const Case& c : cases) {
        Timeline t;
        t.set_range(c.earliest, c.latest);
        for (const Step& s : c.steps) {
            if (s.what == 'z')
                t.zoom(s.time, s.step);
            else
                t.page(s.step);
        }
        EXPECT_EQ(t.window_start(), c.start) << c.name;
        EXPECT_EQ(t.window_end(), c.end) << c.name;
        EXPECT_LE(t.window_start(), t.window_end()) << c.name;
        EXPECT_EQ(t.zoom_level(), c.level) << c.name;
        // In these rows the position after a zoom is that of the zoom time, and after a page it is
        // 0. For the level 2 middle row, (3600 - 2400) * 1000 / 3600 = 333.
        EXPECT_EQ(t.position(), c.position) << c.name;
        const SliderButtons b = t.buttons();
        EXPECT_EQ(b.page_back, c.buttons.page_back) << c.name;
        EXPECT_EQ(b.page_forward, c.buttons.page_forward) << c.name;
        EXPECT_EQ(b.zoom_out, c.buttons.zoom_out) << c.name;
        EXPECT_EQ(b.zoom_in, c.buttons.zoom_in) << c.name;
    }
}

TEST(Timeline, WholeRangeMapsPositionsBothWays)
{
    Timeline t;
    t.set_range(kStart, kStart + 1000);
    EXPECT_EQ(t.window_start(), kStart);
    EXPECT_EQ(t.window_end(), kStart + 1000);
    // A 1000-second window maps one second to one slider step. Times outside it clamp to 0 or
    // 1000, and time_at clamps the same way.
    const std::pair<uint32_t, int> cases[] = {
        {kStart, 0},           {kStart + 1, 1},  {kStart + 500, 500},
        {kStart + 1000, 1000}, {kStart - 50, 0}, {kStart + 5000, 1000},  // outside the window: clamped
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
    // With a zero-width range, position_of returns 0 and time_at returns the start instead of
    // dividing by zero, and zoom stays at level 0.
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
    // Level 2 is a one-hour window, with a third before the time and two thirds after.
    EXPECT_EQ(t.window_start(), kStart + 3600 - 20 * 60);
    EXPECT_EQ(t.window_end(), kStart + 3600 + 40 * 60);
    t.zoom(kStart + 3600, 1);
    // Level 3 is 120 s wide, 40 s before the time and 80 s after, so the time sits at 40 * 1000 /
    // 120 = 333.
    EXPECT_EQ(t.window_end() - t.window_start(), 120u);
    EXPECT_EQ(t.position(), 333);
    t.zoom(kStart, 1);  // wraps to the whole range
    EXPECT_EQ(t.zoom_level(), 0);
    EXPECT_EQ(t.window_start(), kStart);

    // A time near 0 (below 3073) can not invert the window.
    Timeline low;
    low.set_range(100, 5000);
    // A step of 3 goes straight from level 0 to level 3. The window [80, 200] clamps its start to
    // 100 and keeps its end.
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
    // One page forward moves the window by its 120 s width.
    EXPECT_EQ(t.window_start(), kStart + 140);
    EXPECT_EQ(t.window_end(), kStart + 260);
    EXPECT_EQ(t.position(), 0);
    t.page(-1);
    t.page(-1);
    // The second page back would start 100 s before the recording, so the start clamps to kStart
    // and the window keeps its 120 s width.
    EXPECT_EQ(t.window_start(), kStart);
    EXPECT_EQ(t.window_end(), kStart + 120);
    // The pages land at starts 120, 240, 360 and 480. From 480, a further page would start at 600,
    // the latest time, so the remaining pages change nothing.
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
    // kStart + 1000 lies inside [960, 1080], so nothing moves.
    EXPECT_FALSE(t.keep_in_window(kStart + 1000));
    EXPECT_TRUE(t.keep_in_window(kStart + 1081));  // one page on
    EXPECT_EQ(t.window_start(), kStart + 1080);
    // The window is rebuilt as a level 3 zoom would build it, starting 40 s before the time.
    EXPECT_TRUE(t.keep_in_window(kStart + 50000));  // far away: centred on it
    EXPECT_EQ(t.window_start(), kStart + 50000 - 40);
    // 49900 lies before [49960, 50080], so the window pages back to start at 49840.
    EXPECT_TRUE(t.keep_in_window(kStart + 49900));  // just before: one page back
    EXPECT_EQ(t.window_start(), kStart + 50000 - 40 - 120);
    Timeline whole;
    whole.set_range(kStart, kStart + 100);
    EXPECT_FALSE(whole.keep_in_window(kStart + 200));  // level 0 never pages
}

}  // namespace
