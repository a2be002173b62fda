// Unit times: ZUZ carries them whole, MZR as recording seconds paced by the
// PTS clock.
#include "player/evidence/recording_clock.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kS = 1000000;

// seconds is the recording's whole second; time_seconds and sub_second are the PTS pair.
lumbra::UnitHeader unit(uint8_t channel, uint32_t seconds, uint32_t pts_sec, uint32_t pts_us)
{
    lumbra::UnitHeader h;
    h.channel = channel;
    h.seconds = seconds;
    h.time_seconds = pts_sec;
    h.sub_second = pts_us;
    return h;
}

}  // namespace

TEST(RecordingClock, ZuzTimesAreWhole)
{
    // false picks ZUZ. 400000 in 100-ns units is 40000 µs, added to 1000 whole seconds.
    evidence::RecordingClock clock(false);
    lumbra::UnitHeader h = unit(0, 1000, 1000, 400000);  // 40 ms in 100-ns units
    EXPECT_EQ(clock.time_us(h), 1000 * kS + 40000);
    EXPECT_EQ(clock.audio_time_us(h, 0, 0), 1000 * kS + 40000);
}

TEST(RecordingClock, MzrFollowsThePtsBetweenWholeSeconds)
{
    const struct {
        const char* what;
        uint32_t seconds, pts_sec, pts_us;
        int64_t expected;
    } rows[] = {
        {"the first unit anchors", 100000, 50, 300000, 100000 * kS},
        {"40 ms later", 100000, 50, 340000, 100000 * kS + 40000},
        {"into the next second", 100001, 51, 310000, 100001 * kS + 10000},
        {"a gap of 10 s keeps the pace", 100011, 61, 310000, 100011 * kS + 10000},
        {"the clock set back an hour re-anchors", 100011 - 3600, 61, 350000, (100011 - 3600) * kS},
        {"and goes on from there", 100011 - 3600, 61, 390000, (100011 - 3600) * kS + 40000},
        {"a PTS restart re-anchors", 100011 - 3600, 2, 0, (100011 - 3600) * kS},
    };
    // The first unit anchors at 100000 s while its PTS is 50.30. Later times add the PTS distance:
    // 51.31 is 1.01 s on, giving 100001.01 s. When the seconds drop an hour, or the PTS falls from
    // 61 to 2, the clock re-anchors at the unit's whole second.
    evidence::RecordingClock clock(true);
    for (const auto& row : rows)
        EXPECT_EQ(clock.time_us(unit(2, row.seconds, row.pts_sec, row.pts_us)), row.expected) << row.what;
    // Sound on the same PTS clock lands beside the pictures of its channel.
    EXPECT_EQ(clock.audio_time_us(unit(0, 0, 2, 20000), 2, -1), (100011 - 3600) * kS + 20000);
    EXPECT_EQ(clock.audio_time_us(unit(0, 0, 2, 20000), 5, -1), -1) << "no pictures of that channel yet";
}
