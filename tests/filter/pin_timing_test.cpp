/*
 * Checks how video_timing and audio_timing turn a unit header into start and stop times relative
 * to the run start. The header fields used are the tag at byte 0, the frame count at 12–13,
 * seconds at 20, remainder at 24 and length at 28. The fixture's clock stands 2,000,000 ticks past
 * run_start, which the fixture calls 0.2 s, so one second is 10,000,000 ticks. A first unit is
 * therefore due at 2,000,000. Each unit also publishes its stop and media time into LvtShared,
 * which the jump tests fake in order to stand in for other channels.
 */
#include "filter/pin_timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "lumbra/unit_header.h"

namespace lvt {
namespace {

// Stores v least significant byte first.
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Builds a 64-byte header followed by a zeroed payload of `length` bytes.
std::vector<uint8_t> unit(uint32_t seconds, uint32_t remainder, uint32_t length = 100, uint16_t frames = 0)
{
    std::vector<uint8_t> u(64 + length);
    put32(u.data(), lumbra::make_tag('M', '2', '6', '4'));
    u[12] = uint8_t(frames);
    u[13] = uint8_t(frames >> 8);
    put32(u.data() + 20, seconds);
    put32(u.data() + 24, remainder);
    put32(u.data() + 28, length);
    return u;
}

// A header-only unit with the stream description tag and every other field zero.
std::vector<uint8_t> description()
{
    std::vector<uint8_t> u(64);
    put32(u.data(), lumbra::kStreamDescriptionTag);
    return u;
}

struct Clock {
    uint64_t now = 0;
};

class PinTimingTest : public ::testing::Test {
protected:
    PinTimingTest()
    {
        // The lambda reads clock.now on each call, so a test can move the time simply by setting
        // clock.now.
        shared.now = [this] { return clock.now; };
        shared.run_start = 50 * kSecond;
        clock.now = 50 * kSecond + 2'000'000;  // 0.2 s into the run
        t.step = kDefaultVideoStep;
    }
    void video(const std::vector<uint8_t>& u, int channel = 0) { video_timing(t, shared, channel, u.data(), u.size()); }

    Clock clock;
    LvtShared shared;
    PinTiming t;
};

TEST_F(PinTimingTest, FirstVideoUnitIsDueAtOnceAndLastsTheResetStep)
{
    video(unit(100, 0));
    EXPECT_EQ(t.start, 2'000'000);
    EXPECT_EQ(t.stop, 2'000'000 + int64_t(kDefaultVideoStep));
    EXPECT_EQ(t.frame_count, 1u);
}

TEST_F(PinTimingTest, FrameIntervalScaledBySpeedFactor)
{
    struct Case {
        double factor;
        int64_t duration;
    };
    // The remainder gap is 400,000, and the duration is that gap times the factor. For example, a
    // factor of 4.0 gives 1,600,000 and a factor of 0.5 gives 200,000.
    for (const Case c : {Case{1.0, 400'000}, Case{4.0, 1'600'000}, Case{0.5, 200'000}}) {
        SCOPED_TRACE(c.factor);
        // Resetting the timing makes each case begin again with a first unit.
        t = PinTiming{};
        shared.speed_factor = c.factor;
        video(unit(100, 0));
        const int64_t first_stop = t.stop;
        video(unit(100, 400'000));  // 40 ms later
        EXPECT_EQ(t.start, first_stop);
        EXPECT_EQ(t.stop - t.start, c.duration);
        // Other channels read these shared values to resynchronise after a jump.
        EXPECT_EQ(shared.last_stop.load(), t.stop);
        EXPECT_EQ(MediaTime::unpack(shared.latest_time.load()).seconds, 100u);
    }
}

// The new unit at 110 s lies 1 s after the other channel's latest frame at 109 s. Its start
// therefore takes that channel's stop of 77 s, its step becomes 1 s, and at speed 2.0 it lasts 2
// s.
TEST_F(PinTimingTest, JumpNearAnotherChannelResynchronisesToItsTimeline)
{
    shared.speed_factor = 2.0;
    video(unit(100, 0));
    video(unit(100, 400'000));
    // Another channel delivered a frame at 109.0 s that stops at 77 s.
    shared.latest_time = MediaTime{109, 0}.pack();
    shared.last_stop = 77 * kSecond;
    video(unit(110, 0));
    EXPECT_EQ(t.start, int64_t(77 * kSecond));
    EXPECT_EQ(t.step, kSecond);
    EXPECT_EQ(t.stop, int64_t(77 * kSecond + 2 * kSecond));
}

TEST_F(PinTimingTest, JumpFarFromEveryChannelContinuesWithThePreviousStep)
{
    video(unit(100, 0));
    video(unit(100, 400'000));
    const int64_t stop = t.stop;
    // The latest frame is this channel's own 100.04 s, so 110 s is near no channel. The start
    // carries on from the previous stop, and the step stays 400,000.
    shared.latest_time = MediaTime{100, 400'000}.pack();
    video(unit(110, 0));
    EXPECT_EQ(t.start, stop);
    EXPECT_EQ(t.step, 400'000u);
}

TEST_F(PinTimingTest, StreamDescriptionHasZeroTimesAndIsNotCounted)
{
    video(unit(100, 0));
    // A description gets zero times and leaves frame_count at 1.
    video(description());
    EXPECT_EQ(t.start, 0);
    EXPECT_EQ(t.stop, 0);
    EXPECT_EQ(t.frame_count, 1u);
}

TEST_F(PinTimingTest, SubSecondFieldIsScaledAndClamped)
{
    // With a scale of 10, a remainder of 40,000 becomes 400,000 ticks. A remainder of 0xFFFFFFFF
    // scales past a second and is held to kSecond - 1.
    shared.subsec_scale = 10;  // microseconds (MZR)
    video(unit(100, 0));
    video(unit(100, 40'000));  // 40 ms in microseconds
    EXPECT_EQ(t.step, 400'000u);
    auto bad = unit(1, 0xFFFFFFFF);
    EXPECT_EQ(unit_media_time(bad.data(), 10).remainder, kSecond - 1);
}

TEST_F(PinTimingTest, FirstAudioUnitDurationByCode)
{
    struct Case {
        uint8_t code;
        uint32_t length;
        uint16_t frames;
        uint64_t step;
    };
    // For code 6, 1056 bytes give (1056 - 32) / 8000 s = 0.128 s, which is 1,280,000 ticks. For
    // code 17, 5 frames at 400,000 ticks each make 2,000,000. For an unknown code the preset step
    // of 123 is kept.
    const Case cases[] = {
        {6, 1056, 0, 1'280'000},  // (1056 - 32) / 8000 s
        {7, 1056, 0, 1'280'000},
        {2, 4128, 0, 5'080'000},  // (4128 - 64) / 8000 s
        {17, 840, 5, 2'000'000},  // 5 frames of 1/25 s
        {68, 1280, 0, 800'000},   // two channels
        {20, 60, 0, (60 * kSecond / 48) >> 6},
        {99, 100, 0, 123},  // unknown: keeps its step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        PinTiming a;
        a.step = 123;
        shared.audio_ahead = 300;
        const auto u = unit(100, 0, c.length, c.frames);
        audio_timing(a, shared, c.code, u.data(), u.size());
        EXPECT_EQ(a.step, c.step);
        // A 300 ms lead adds 3,000,000 ticks to the 2,000,000 already elapsed in the run.
        EXPECT_EQ(a.start, 2'000'000 + 3'000'000);  // now - run start + 300 ms ahead
        EXPECT_EQ(a.stop, a.start + int64_t(c.step));
    }
}

TEST_F(PinTimingTest, AudioAfterAJumpIsAnchoredToTheVideo)
{
    PinTiming a;
    const auto first = unit(100, 0, 1056);
    audio_timing(a, shared, 6, first.data(), first.size());
    const uint64_t step = a.step;
    // The unit 3 s later; the latest video frame is 0.5 s before it.
    shared.latest_time = MediaTime{102, 5'000'000}.pack();
    // The video frame at 102.5 s stopped at 40 s. The audio unit at 103 s is 0.5 s later, so it
    // starts at 40 s + 5,000,000 ticks and keeps its step.
    shared.last_stop = 40 * kSecond;
    const auto later = unit(103, 0, 1056);
    audio_timing(a, shared, 6, later.data(), later.size());
    EXPECT_EQ(a.start, int64_t(40 * kSecond + 5'000'000));
    EXPECT_EQ(a.step, step);
}

TEST_F(PinTimingTest, AudioStreamDescriptionKeepsThePreviousStop)
{
    PinTiming a;
    const auto first = unit(100, 0, 1056);
    audio_timing(a, shared, 6, first.data(), first.size());
    const int64_t stop = a.stop;
    const auto d = description();
    audio_timing(a, shared, 6, d.data(), d.size());
    // The previous stop becomes both the start and the stop, and frame_count stays 1.
    EXPECT_EQ(a.start, stop);
    EXPECT_EQ(a.stop, stop);
    EXPECT_EQ(a.frame_count, 1u);
}

}  // namespace
}  // namespace lvt
