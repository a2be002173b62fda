/*
 * Tests AviTiming, which is given each frame's recording time in milliseconds and returns how many
 * empty frames to write before that frame. feed() runs one list of times through a single
 * AviTiming and totals the returned counts together with the jumped() and reduced() flags.
 * steady() and join() build those time lists. The cases cover steady rates, pauses, time running
 * backwards, a large first time and frames arriving faster than the declared rate.
 */
#include "player/export/avi_timing.h"

#include <gtest/gtest.h>

#include <vector>

using player::AviTiming;

namespace {

struct Repair {
    uint32_t dummies = 0;
    int jumps = 0;
    int reductions = 0;
    uint32_t frames = 0;
};

// Feeds the frame times; counts what the repair did.
Repair feed(uint32_t fps, const std::vector<int64_t>& times)
{
    AviTiming t(fps);
    Repair r;
    for (int64_t ms : times) {
        r.dummies += t.frame(ms);
        r.jumps += t.jumped();
        r.reductions += t.reduced();
        ++r.frames;
    }
    return r;
}

// The cast truncates, so at 6 fps the times are 0, 166, 333, 500 and so on; the cases that must
// not drift check that 2000 frames of this rounding add no empty frames.
std::vector<int64_t> steady(int64_t from, int n, double interval_ms)
{
    std::vector<int64_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(from + int64_t(i * interval_ms));
    return v;
}

std::vector<int64_t> join(std::vector<int64_t> a, const std::vector<int64_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(AviTiming, FillsPausesAndShrinksLongOnes)
{
    struct Case {
        const char* name;
        uint32_t fps;
        std::vector<int64_t> times;
        uint32_t dummies;
        int jumps;
    };
    // For the 1 s pause, the last frame before it is at 960 and the next at 1960; (1960 - 960) /
    // 40 - 1 gives 24 missing frames. For the 5 s pause the expected count is 75, which is 3 s at
    // 25 fps, with one jump.
    const Case cases[] = {
        {"steady 25 fps", 25, steady(5000, 250, 40), 0, 0},
        {"steady 6 fps does not drift", 6, steady(0, 2000, 1000.0 / 6), 0, 0},
        {"steady 7 fps does not drift", 7, steady(0, 2000, 1000.0 / 7), 0, 0},
        {"1 s pause at 25 fps", 25, join(steady(0, 25, 40), steady(1960, 25, 40)), 24, 0},
        {"5 s pause shrinks to 3 s", 25, join(steady(0, 25, 40), steady(5960, 25, 40)), 75, 1},
        {"time running backwards adds nothing", 25, join(steady(10'000, 10, 40), steady(0, 10, 40)), 0, 0},
        {"the first frame starts the clock", 10, steady(123'456'789, 5, 100), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Repair r = feed(c.fps, c.times);
        EXPECT_EQ(r.dummies, c.dummies);
        EXPECT_EQ(r.jumps, c.jumps);
    }
}

// Frames twice as fast as declared: the clock runs ahead, and each frame
// holds it back by one frame; no empty frames come of it.
TEST(AviTiming, FramesFasterThanTheRateHoldTheClockBack)
{
    const Repair r = feed(10, steady(0, 50, 50));
    EXPECT_EQ(r.dummies, 0u);
    EXPECT_GT(r.reductions, 20);
}

// The written frames follow the recording within one frame interval.
TEST(AviTiming, WrittenTimeFollowsTheRecording)
{
    AviTiming t(25);
    std::vector<int64_t> times = join(steady(0, 30, 40), steady(1500, 30, 41));
    int64_t frames = 0;
    for (int64_t ms : times) {
        frames += t.frame(ms);
        // The count of empty and written frames times 40 ms is the written position. It must stay
        // within one interval of the recording time, including after the pause from 1160 to 1500
        // and across the 41 ms spacing that follows.
        EXPECT_LE(std::abs(frames * 40 - ms), 40) << "frame at " << ms;
        ++frames;
    }
}

}  // namespace
