#include <gtest/gtest.h>

#include "lumbra/hv_source_filter.h"
#include "lumbra/unit_header.h"
#include "tests/filter/engine_fixture.h"
#include "tests/filter/pin_harness.h"

namespace lvt::testing {
namespace {

using PlaybackTest = EngineTest;

std::vector<FakeUnit> round_robin(int channels, int rounds, uint32_t present, bool advance_seconds = false)
{
    std::vector<FakeUnit> units;
    for (int r = 0; r < rounds; ++r) {
        for (int c = 0; c < channels; ++c) {
            FakeUnit u;
            u.channel = uint8_t(c);
            u.kind = r == 0 ? 0x81 : 0x82;
            u.seconds = 1000 + (advance_seconds ? uint32_t(r) : 0);
            u.remainder = advance_seconds ? 0 : uint32_t(r) * 400'000;
            u.present = present;
            units.push_back(u);
        }
    }
    return units;
}

// Waits (bounded) until cond holds, looking every few milliseconds.
template <class Cond>
bool eventually(Cond cond, uint32_t timeout_ms = 3000)
{
    platform::Event never(true, false);
    for (uint32_t waited = 0; waited < timeout_ms; waited += 5) {
        if (cond())
            return true;
        platform::wait_for(never, 5);
    }
    return cond();
}

size_t count_pin(const std::vector<Delivered>& d, int pin, bool description)
{
    size_t n = 0;
    for (const auto& x : d)
        if (x.pin == pin && x.fill.deliver && (x.tag == lumbra::kStreamDescriptionTag) == description)
            ++n;
    return n;
}

// Four channels record seconds 1000-1003, an I-frame each second; the
// reader learns of a channel as its first unit comes, as a ZUZ reader does
// after every start and seek. The absent channels get a blue picture from
// the flush and after every I-frame once the first two seconds have shown
// every recording channel. A recording channel never gets one when the
// reader names it near the position; one it does not name gets the flush's.
class BluePictureTest : public EngineTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(BluePictureTest, AbsentChannelsGetABluePictureAfterEveryIFrame)
{
    const uint32_t near = GetParam();
    open([near](FakeReader& r) {
        uint32_t seen = 0;
        for (uint32_t second = 0; second < 4; ++second)
            for (uint8_t c = 0; c < 4; ++c) {
                FakeUnit u;
                u.channel = c;
                u.kind = 0x81;
                u.seconds = 1000 + second;
                u.present = seen |= 1u << c;
                r.units.push_back(u);
            }
        r.set_near(near);
    });
    PinHarness pins(engine);
    engine.SetActivePins(0xFFFF);
    ASSERT_EQ(engine.active(), HDA_OK);
    // The flush units (the audio pin's and one per channel not near),
    // 16 units, and 12 blue pictures after each of the 8 I-frames of
    // seconds 1002 and 1003.
    const size_t flush = 1 + 16 - size_t(__builtin_popcount(near));
    ASSERT_TRUE(pins.wait_count(flush + 16 + 8 * 12));
    EXPECT_FALSE(pins.wait_count(flush + 16 + 8 * 12 + 1, 100));
    engine.inactive();
    const auto d = pins.delivered();
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(count_pin(d, ch, false), 4u) << ch;
        EXPECT_EQ(count_pin(d, ch, true), near ? 0u : 1u) << ch;
    }
    for (int ch = 4; ch < 16; ++ch)
        EXPECT_EQ(count_pin(d, ch, true), 1u + 8u) << ch;
}

INSTANTIATE_TEST_SUITE_P(NearOrNot, BluePictureTest, ::testing::Values(0xFu, 0u));

TEST_F(PlaybackTest, ASecondStartWhileStreamingDoesNotEndPlayback)
{
    open([](FakeReader& r) {
        r.units = round_robin(2, 50, 0x3);
        r.loop = true;
    });
    PinHarness pins(engine, 0x3);
    engine.SetActivePins(0xFFFF);
    ASSERT_EQ(engine.active(), HDA_OK);
    ASSERT_EQ(engine.active(), HDA_OK);  // a graph that pauses again before running
    ASSERT_TRUE(pins.wait_count(2 + 200));
    engine.inactive();
}

TEST_F(PlaybackTest, InactiveAndUnconnectedPinsAreSkippedWithoutStalling)
{
    open([](FakeReader& r) { r.units = round_robin(3, 4, 0x7); });
    PinHarness pins(engine, 1u << 0 | 1u << 1);  // pins 0 and 1 only, no audio
    engine.SetActivePins(0x5);                   // channel 1 inactive, 2 unconnected
    ASSERT_EQ(engine.active(), HDA_OK);
    ASSERT_TRUE(eventually([&] { return reader->delv_calls.load() >= 12; }));
    ASSERT_TRUE(pins.wait_count(2 + 4));
    engine.inactive();
    const auto d = pins.delivered();
    EXPECT_EQ(count_pin(d, 0, false), 4u);
    EXPECT_EQ(count_pin(d, 1, false), 0u);
    EXPECT_GE(reader->drops.load(), 8);
}

TEST_F(PlaybackTest, UnreadableUnitsAreSkippedAndPlaybackGoesOn)
{
    open([](FakeReader& r) {
        r.units = round_robin(1, 6, 0x1);
        r.units[2].fail_read = true;
        r.units[3].size = 300'000;  // larger than a sample: never read into it
    });
    PinHarness pins(engine, 1u << 0);
    engine.SetActivePins(0x1);
    ASSERT_EQ(engine.active(), HDA_OK);
    ASSERT_TRUE(pins.wait_count(1 + 6));
    engine.inactive();
    const auto d = pins.delivered();
    EXPECT_EQ(count_pin(d, 0, false), 4u);
    EXPECT_EQ(reader->video_reads.load(), 5);  // the big frame was dropped unread
}

TEST_F(PlaybackTest, SingleStepShowsTheNextPictureOfEveryChannel)
{
    open([](FakeReader& r) {
        r.units = round_robin(3, 8, 0x7);
        for (auto& u : r.units)
            u.kind = 0x82;  // no blue pictures in between
    });
    PinHarness pins(engine, 0x7);
    engine.SetActivePins(0xFFFF);
    engine.shared().ch_exist = 0x7;
    engine.SetSingleStep(1);
    ASSERT_EQ(engine.active(), HDA_OK);
    // Channels 0, 1 and 2; channel 0's next unit is taken from the reader
    // and kept for the next step.
    ASSERT_TRUE(pins.wait_count(3 + 3));
    ASSERT_TRUE(eventually([&] { return reader->delv_calls.load() == 4; }));
    EXPECT_FALSE(pins.wait_count(3 + 4, 100));
    uint32_t shown = 0;
    ASSERT_TRUE(eventually([&] { return engine.GetInfo(kHVInfoStepShown, &shown) == 0 && shown != 0; }));
    EXPECT_EQ(shown, kHVStepOver | 0x7u);
    engine.SetSingleStep(1);
    ASSERT_TRUE(pins.wait_count(3 + 6));
    EXPECT_FALSE(pins.wait_count(3 + 7, 100));
    const auto d = pins.delivered();
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(count_pin(d, ch, false), 2u) << ch;
    for (const auto& x : pins.delivered())
        EXPECT_FALSE(x.fill.timed);  // stepped samples are shown at once
    // Stop while the worker waits for the next step.
    const uint32_t t0 = platform::tick_count();
    engine.inactive();
    EXPECT_LT(platform::tick_count() - t0, 1000u);
}

// Sound units and units of channels without a window show nothing and do
// not end a step; a slow channel shows in the step its unit falls in.
TEST_F(PlaybackTest, SingleStepSkipsSoundAndWindowlessChannels)
{
    open([](FakeReader& r) {
        const struct {
            uint8_t channel, kind;
        } units[] = {{0, 0x82}, {5, 0x84}, {3, 0x82}, {1, 0x82}, {0, 0x82}, {0, 0x82}, {1, 0x82}};
        for (const auto& u : units) {
            FakeUnit f;
            f.channel = u.channel;
            f.kind = u.kind;
            f.present = 0xB;
            r.units.push_back(f);
        }
    });
    PinHarness pins(engine, 0x3);
    engine.SetActivePins(0x3);  // channel 3 records but has no window
    engine.SetSingleStep(1);
    ASSERT_EQ(engine.active(), HDA_OK);
    ASSERT_TRUE(pins.wait_count(2 + 2));  // the flush, then channels 0 and 1
    EXPECT_FALSE(pins.wait_count(2 + 3, 100));
    engine.SetSingleStep(1);
    ASSERT_TRUE(pins.wait_count(2 + 3));  // channel 0 only: its next unit comes first
    EXPECT_FALSE(pins.wait_count(2 + 4, 100));
    uint32_t shown = 0;
    ASSERT_TRUE(eventually([&] { return engine.GetInfo(kHVInfoStepShown, &shown) == 0 && shown != 0; }));
    EXPECT_EQ(shown, kHVStepOver | 0x1u);
    engine.inactive();
}

TEST_F(PlaybackTest, StopWhileAudioWaitsForTheGapJoinsIt)
{
    open([](FakeReader& r) {
        r.set_audio(6);
        r.units = round_robin(1, 4, 0x1);
        r.loop = true;  // the video never gets near the audio
        r.feed_results = {3000};
    });
    PinHarness pins(engine);
    engine.SetActivePins(0x1);
    // The audio waits for a point 3 s after the latest video frame.
    engine.shared().latest_time = MediaTime{1000, 0}.pack();
    ASSERT_EQ(engine.active(), HDA_OK);
    ASSERT_TRUE(eventually([&] { return engine.shared().gap_wait.load(); }));
    const uint32_t t0 = platform::tick_count();
    engine.inactive();
    EXPECT_LT(platform::tick_count() - t0, 1000u);
    EXPECT_FALSE(engine.shared().gap_wait.load());
}

TEST_F(PlaybackTest, VideoCatchingUpWakesTheWaitingAudio)
{
    open([](FakeReader& r) {
        r.set_audio(6);
        // One second per unit, and enough of them that the video is still
        // coming when a late-starting audio thread begins its wait.
        r.units = round_robin(1, 100000, 0x1, true);
        r.feed_results = {3000, 100};
    });
    PinHarness pins(engine);
    engine.SetActivePins(0x1);
    engine.shared().latest_time = MediaTime{1000, 0}.pack();
    ASSERT_EQ(engine.active(), HDA_OK);
    // The audio thread reads before it clears its gap mark, so wait for both.
    EXPECT_TRUE(eventually([&] { return reader->audio_reads.load() >= 1 && !engine.shared().gap_wait.load(); }));
    engine.inactive();
}

// At the end of the recording the worker delivers nothing more and asks the
// reader no more, so the windows keep their last pictures, and GetInfo says
// so. A seek (or a turn) makes it ask again: the reader has units again after
// the seek and playback goes on; after the turn this one has none.
TEST_F(PlaybackTest, EndOfRecordingStandsStillUntilTheReaderMoves)
{
    open([](FakeReader& r) {
        r.units = round_robin(2, 3, 0x3);
        r.seek_rewinds = true;
    });
    PinHarness pins(engine, 0x3);
    engine.SetActivePins(0xFFFF);
    auto at_end = [&] {
        uint32_t v = 9;
        EXPECT_EQ(engine.GetInfo(kHVInfoAtEnd, &v), 0u);
        return v;
    };
    EXPECT_EQ(at_end(), 0u);
    ASSERT_EQ(engine.active(), HDA_OK);
    ASSERT_TRUE(pins.wait_count(2 + 6));
    ASSERT_TRUE(eventually([&] { return at_end() == 1; }));
    const int calls = reader->delv_calls.load();
    EXPECT_FALSE(pins.wait_count(2 + 7, 200));
    EXPECT_EQ(reader->delv_calls.load(), calls);
    EXPECT_EQ(reader->drops.load(), 0);

    ASSERT_EQ(engine.SeekTime(1000), HDA_OK);
    ASSERT_TRUE(pins.wait_count(2 + 12));
    ASSERT_TRUE(eventually([&] { return at_end() == 1; }));
    const int after_seek = reader->delv_calls.load();
    ASSERT_EQ(engine.SetSpeed(1000, -1, 1), HDA_OK);
    ASSERT_TRUE(eventually([&] { return reader->delv_calls.load() > after_seek && at_end() == 1; }));
    EXPECT_EQ(pins.delivered().size(), 2u + 12);
    const uint32_t t0 = platform::tick_count();
    engine.inactive();
    EXPECT_LT(platform::tick_count() - t0, 1000u);
}

// feed_audio's 0 is a unit held right at the track time, not "nothing".
TEST_F(PlaybackTest, AudioWithNoLeadIsDelivered)
{
    open([](FakeReader& r) {
        r.set_audio(6);
        r.units = round_robin(1, 4, 0x1);
        r.loop = true;
        r.feed_results = {0};
    });
    PinHarness pins(engine);
    engine.SetActivePins(0x1);
    ASSERT_EQ(engine.active(), HDA_OK);
    EXPECT_TRUE(eventually([&] { return reader->audio_reads.load() >= 1; }));
    engine.inactive();
}

TEST_F(PlaybackTest, ArchiveModeWalksOneChannelWithoutFlushOrAudioThread)
{
    open([](FakeReader& r) {
        r.units = round_robin(2, 3, 0x3);
        r.set_archive(5000, 1);
    });
    PinHarness pins(engine);
    uint8_t frame[64] = {};
    ASSERT_EQ(engine.ArchiveChannel(frame, 1), HDA_OK);
    ASSERT_EQ(engine.active(), HDA_OK);
    ASSERT_TRUE(pins.wait_count(6));
    engine.inactive();
    for (const auto& x : pins.delivered())
        EXPECT_NE(x.tag, lumbra::kStreamDescriptionTag);  // no flush
    EXPECT_EQ(reader->feeds.load(), 0);
}

TEST_F(PlaybackTest, RepeatedRunsAndACloseWhileRunningAlwaysReturn)
{
    open([](FakeReader& r) {
        r.set_audio(6);
        r.units = round_robin(4, 10, 0xF);
        r.loop = true;
    });
    PinHarness pins(engine);
    engine.SetActivePins(0xFFFF);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(engine.active(), HDA_OK);
        const size_t before = pins.delivered().size();
        ASSERT_TRUE(pins.wait_count(before + 40));
        ASSERT_EQ(engine.SeekTime(1000 + i), HDA_OK);
        ASSERT_EQ(engine.SetSpeed(i % 2 ? 2000 : 1000, 1, 1), HDA_OK);
        engine.inactive();
    }
    ASSERT_EQ(engine.active(), HDA_OK);
    ASSERT_TRUE(pins.wait_count(pins.delivered().size() + 10));
    const uint32_t t0 = platform::tick_count();
    EXPECT_EQ(engine.drive_close(), HDA_OK);  // without a stop first
    EXPECT_LT(platform::tick_count() - t0, 1000u);
    EXPECT_EQ(engine.reader(), nullptr);
}

}  // namespace
}  // namespace lvt::testing
