// The clock report over sequences of unit times: gaps, backward steps,
// repeats and frame-rate changes.
#include "player/evidence/clock_report.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Microseconds in one second; every time in these tests is in microseconds.
constexpr int64_t kS = 1000000;

// fps frames a second from `from` (seconds) for `seconds` seconds.
std::vector<int64_t> run_of(int64_t from, int64_t seconds, int fps)
{
    // Times step by k*kS/fps with integer division, so at fps 12 frame 1 lands at 83333 µs. For
    // example, run_of(100, 5, 25) gives 125 times 40000 µs apart from 100 s.
    std::vector<int64_t> t;
    for (int64_t k = 0; k < seconds * fps; ++k)
        t.push_back(from * kS + k * kS / fps);
    return t;
}

// a is taken by value, so the caller's first vector stays unchanged and the joined copy is
// returned.
std::vector<int64_t> operator+(std::vector<int64_t> a, const std::vector<int64_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every time goes to channel 3, and exactly one channel is expected. If no channel comes back, the
// default ChannelClock is returned instead of indexing an empty list.
evidence::ChannelClock analyse(const std::vector<int64_t>& times)
{
    evidence::ClockAnalyzer a;
    for (int64_t t : times)
        a.add(3, t);
    const auto channels = a.channels();
    EXPECT_EQ(channels.size(), 1u);
    return channels.empty() ? evidence::ChannelClock{} : channels[0];
}

}  // namespace

TEST(ClockReport, WhatTheClockDid)
{
    // A gap of exactly 2 s is not counted, while 2 s plus 1 ms is. A single second at 9 fps
    // between runs at 10 is not a rate change, and neither are the partial seconds next to a gap.
    // For "25 then 12", fps reports 25.
    const struct {
        const char* what;
        std::vector<int64_t> times;
        size_t gaps, backward, repeats, rate_changes;
        uint32_t fps;
    } rows[] = {
        {"steady", run_of(100, 10, 25), 0, 0, 0, 0, 25},
        {"2 s apart is no gap", {100 * kS, 102 * kS}, 0, 0, 0, 0, 0},
        {"a little more is", {100 * kS, 102 * kS + 1000}, 1, 0, 0, 0, 0},
        {"a pause in a steady run", run_of(100, 5, 10) + run_of(108, 5, 10), 1, 0, 0, 0, 10},
        {"set back an hour", run_of(3700, 5, 10) + run_of(105, 5, 10), 0, 1, 0, 0, 10},
        {"a frame twice", {100 * kS, 100 * kS + 1, 100 * kS + 1, 100 * kS + 2}, 0, 0, 1, 0, 0},
        {"25 then 12", run_of(100, 5, 25) + run_of(105, 5, 12), 0, 0, 0, 1, 25},
        {"one odd second is no change", run_of(100, 4, 10) + run_of(104, 1, 9) + run_of(105, 4, 10), 0, 0, 0, 0, 10},
        {"partial seconds at a gap are no change", run_of(100, 5, 10) + run_of(110, 1, 3) + run_of(111, 5, 10), 1, 0, 0,
         0, 10},
    };
    for (const auto& row : rows) {
        const evidence::ChannelClock c = analyse(row.times);
        EXPECT_EQ(c.frames, row.times.size()) << row.what;
        EXPECT_EQ(c.gaps.size(), row.gaps) << row.what;
        EXPECT_EQ(c.backward.size(), row.backward) << row.what;
        EXPECT_EQ(c.repeats.size(), row.repeats) << row.what;
        EXPECT_EQ(c.rate_changes.size(), row.rate_changes) << row.what;
        EXPECT_EQ(c.fps, row.fps) << row.what;
    }
}

TEST(ClockReport, WhereAndHowMuch)
{
    // The first run ends at 3701.9 s. The step back goes from there to 105 s at frame 20, the
    // first frame of the second run counted from 0. The minimum and maximum follow the values, not
    // the order.
    const evidence::ChannelClock back = analyse(run_of(3700, 2, 10) + run_of(105, 2, 10));
    ASSERT_EQ(back.backward.size(), 1u);
    EXPECT_EQ(back.backward[0].from_us, 3701 * kS + 900000);
    EXPECT_EQ(back.backward[0].to_us, 105 * kS);
    EXPECT_EQ(back.backward[0].frame, 20u);
    EXPECT_EQ(back.first_us, 3700 * kS);
    EXPECT_EQ(back.last_us, 106 * kS + 900000);
    EXPECT_EQ(back.min_us, 105 * kS);
    EXPECT_EQ(back.max_us, back.backward[0].from_us);

    // Three frames at 6 s form one repeat starting at frame 1. The two frames at 7 s form a second
    // repeat.
    const evidence::ChannelClock rep = analyse({5 * kS, 6 * kS, 6 * kS, 6 * kS, 7 * kS, 7 * kS});
    ASSERT_EQ(rep.repeats.size(), 2u);
    EXPECT_EQ(rep.repeats[0].frame, 1u);
    EXPECT_EQ(rep.repeats[0].frames, 3u);
    EXPECT_EQ(rep.repeats[1].at_us, 7 * kS);
    EXPECT_EQ(rep.repeats[1].frames, 2u);

    const evidence::ChannelClock rate = analyse(run_of(100, 5, 25) + run_of(105, 5, 12));
    ASSERT_EQ(rate.rate_changes.size(), 1u);
    EXPECT_EQ(rate.rate_changes[0].at_us, 105 * kS);
    EXPECT_EQ(rate.rate_changes[0].from_fps, 25u);
    EXPECT_EQ(rate.rate_changes[0].to_fps, 12u);

    // Whole seconds are followed by milliseconds with three digits, so 40000 µs prints as .040.
    EXPECT_EQ(evidence::seconds_text(1797069600 * kS + 40000), "1797069600.040");
}
