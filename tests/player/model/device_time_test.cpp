/*
 * Checks the device-time helpers. picker_text and label_text format seconds as UTC whatever TZ
 * names. parse_device_time accepts a decimal second count, or a calendar time with T or a space
 * and an optional Z, and reports success only for values that fit an unsigned 32-bit second count
 * from 1970.
 */
#include "player/model/device_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DeviceTime, TextsAreUtcWhateverTheTimeZone)
{
    // A zone other than UTC makes any use of local time show up as a wrong hour.
    setenv("TZ", "America/New_York", 1);
    EXPECT_EQ(player::model::picker_text(1797069630), "2026/12/12 10:00:30");
    EXPECT_EQ(player::model::label_text(1797069630), "12/12 10:00:30");
    EXPECT_EQ(player::model::picker_text(0), "1970/01/01 00:00:00");
    // TZ is removed again so later tests run under the process default.
    unsetenv("TZ");
}

TEST(DeviceTime, ParsesSecondsAndCalendarTimes)
{
    const struct {
        const char* text;
        bool ok;
        uint32_t seconds;
    } cases[] = {
        {"1797069630", true, 1797069630},
        {"2026-12-12T10:00:30", true, 1797069630},
        {"2026-12-12 10:00:30", true, 1797069630},
        {"2026-12-12T10:00:30Z", true, 1797069630},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"2026-12-12T10:00:30+01", false, 0},
        {"2026-13-12T10:00:30", false, 0},
        {"1969-12-31T23:59:59", false, 0},
        {"2106-02-07T06:28:16", false, 0},  // one past the last u32 second
        {"", false, 0},
        {"-5", false, 0},
        {"12:00", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t s = 0;
        EXPECT_EQ(player::model::parse_device_time(c.text, &s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s, c.seconds) << c.text;
        }
    }
    // A null output pointer is refused even for a text that would parse.
    EXPECT_FALSE(player::model::parse_device_time("5", nullptr));
}

}  // namespace
