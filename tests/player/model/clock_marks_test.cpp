#include "player/model/clock_marks.h"

#include <gtest/gtest.h>

using namespace player::model;

namespace {

constexpr int64_t kS = 1000000;
constexpr uint32_t kStart = 1797069600;  // 2026-12-12 10:00:00

ClockSpan gap(uint32_t ch, int64_t from_s, int64_t to_s)
{
    return {ClockMarkKind::kGap, ch, (kStart + from_s) * kS, (kStart + to_s) * kS};
}

TEST(ClockMarks, SpansLandOnTheirPixelsOfTheWindow)
{
    ClockMarks m;
    // A 100 s window over 200 pixels: 2 pixels a second.
    m.set_spans({
        gap(0, 10, 20),    // columns 20..40
        gap(1, 19, 30),    // touches the first: one mark
        gap(2, 60, 60),    // no width: still one pixel
        gap(3, -50, 5),    // clipped at the window's start
        gap(0, 95, 300),   // clipped at its end
        gap(0, 120, 130),  // after the window: none
        {ClockMarkKind::kBackward, 2, (kStart + 40) * kS, (kStart + 45) * kS + 250000},  // 80..91 (90.5 up)
    });
    const std::vector<ClockMark> want = {
        {ClockMarkKind::kGap, 0, 10},    {ClockMarkKind::kGap, 20, 60},      {ClockMarkKind::kGap, 120, 121},
        {ClockMarkKind::kGap, 190, 200}, {ClockMarkKind::kBackward, 80, 91},
    };
    EXPECT_EQ(m.layout(kStart, kStart + 100, 200), want);
    // Zoomed out, the same spans fill fewer pixels.
    EXPECT_EQ(m.layout(kStart, kStart + 1000, 100).front(), (ClockMark{ClockMarkKind::kGap, 0, 3}));
    // No width, no window: nothing.
    EXPECT_TRUE(m.layout(kStart, kStart + 100, 0).empty());
    EXPECT_TRUE(m.layout(kStart, kStart, 200).empty());
}

TEST(ClockMarks, TooltipSaysWhatLiesUnderThePixel)
{
    ClockMarks m;
    m.set_spans({gap(1, 5, 25), {ClockMarkKind::kBackward, 3, (kStart + 10) * kS, (kStart + 12) * kS}});
    EXPECT_EQ(m.describe(2, kStart, kStart + 100, 100), "");
    EXPECT_EQ(m.describe(6, kStart, kStart + 100, 100), "CH 2: no recording 12/12 10:00:05 - 12/12 10:00:25 (20 s)");
    EXPECT_EQ(m.describe(11, kStart, kStart + 100, 100),
              "CH 2: no recording 12/12 10:00:05 - 12/12 10:00:25 (20 s)\n"
              "CH 4: clock set back, recorded twice 12/12 10:00:10 - 12/12 10:00:12 (2 s)");
    m.clear();
    EXPECT_TRUE(m.layout(kStart, kStart + 100, 100).empty());
}

}  // namespace
