#include "player/model/launch_options.h"

#include <gtest/gtest.h>

using player::model::LaunchOptions;

namespace {

bool parse(std::vector<std::string> args, LaunchOptions* o, std::string* why = nullptr)
{
    return player::model::parse_launch_options(args, o, why);
}

TEST(LaunchOptions, FullCommandLine)
{
    LaunchOptions o;
    ASSERT_TRUE(parse({"demo.dd", "--at", "2026-12-12T10:00:30", "--layout", "4", "--speed", "0.25x",
                       "--screenshot", "out.png", "--after", "1.5"},
                      &o));
    EXPECT_EQ(o.path, "demo.dd");
    EXPECT_EQ(o.drive, -1);
    EXPECT_TRUE(o.has_at);
    EXPECT_EQ(o.at, 1797069630u);
    EXPECT_EQ(o.layout, 1);
    EXPECT_EQ(o.speed_index, 2u);
    EXPECT_EQ(o.direction, 1);
    EXPECT_EQ(o.screenshot, "out.png");
    EXPECT_DOUBLE_EQ(o.after_seconds, 1.5);

    ASSERT_TRUE(parse({"--drive", "3", "--speed", "-16000", "--layout", "16"}, &o));
    EXPECT_EQ(o.drive, 3);
    EXPECT_EQ(o.speed_index, 8u);
    EXPECT_EQ(o.direction, -1);
    EXPECT_EQ(o.layout, 3);
    EXPECT_DOUBLE_EQ(o.after_seconds, 3.0);

    ASSERT_TRUE(parse({}, &o));  // the window alone, nothing opened
    EXPECT_TRUE(o.path.empty());
}

TEST(LaunchOptions, RefusesWhatItCannotDo)
{
    const std::vector<std::vector<std::string>> bad = {
        {"a.dd", "b.dd"},
        {"a.dd", "--drive", "1"},
        {"--drive", "16"},
        {"--drive", "x"},
        {"--layout", "8"},
        {"--speed", "300"},
        {"--speed", "3x"},
        {"--at", "yesterday"},
        {"--after", "2"},  // without --screenshot
        {"--screenshot"},  // no value
        {"--bogus", "1"},
    };
    for (const auto& args : bad) {
        LaunchOptions o;
        std::string why;
        EXPECT_FALSE(parse(args, &o, &why)) << args[0];
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
