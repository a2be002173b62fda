/*
 * Checks parse_launch_options, which turns a command line into LaunchOptions. It takes one file
 * path or --drive, a start time, a layout, a speed with its direction, a screenshot with a delay,
 * and comma-separated --search, --snapshot and --export requests. Times are accepted either as
 * seconds or in calendar form. Every refusal returns false and gives a non-empty reason.
 */
#include "player/model/launch_options.h"

#include <gtest/gtest.h>

using player::model::LaunchOptions;

namespace {

// why defaults to null for calls that do not look at the reason.
bool parse(std::vector<std::string> args, LaunchOptions* o, std::string* why = nullptr)
{
    return player::model::parse_launch_options(args, o, why);
}

TEST(LaunchOptions, FullCommandLine)
{
    LaunchOptions o;
    ASSERT_TRUE(parse({"demo.dd", "--at", "2026-12-12T10:00:30", "--layout", "4", "--speed", "0.25x", "--screenshot",
                       "out.png", "--after", "1.5"},
                      &o));
    EXPECT_EQ(o.path, "demo.dd");
    // With a path and no --drive, drive stays -1.
    EXPECT_EQ(o.drive, -1);
    EXPECT_TRUE(o.has_at);
    EXPECT_EQ(o.at, 1797069630u);
    // The layout is stored as an index rather than a box count: 4 becomes 1 here, and 16 becomes 3
    // below.
    EXPECT_EQ(o.layout, 1);
    // 0.25x becomes speed index 2 played forward; below, -16000 becomes index 8 played backward,
    // its sign setting the direction.
    EXPECT_EQ(o.speed_index, 2u);
    EXPECT_EQ(o.direction, 1);
    EXPECT_EQ(o.screenshot, "out.png");
    EXPECT_DOUBLE_EQ(o.after_seconds, 1.5);

    ASSERT_TRUE(parse({"--drive", "3", "--speed", "-16000", "--layout", "16"}, &o));
    EXPECT_EQ(o.drive, 3);
    EXPECT_EQ(o.speed_index, 8u);
    EXPECT_EQ(o.direction, -1);
    EXPECT_EQ(o.layout, 3);
    // The earlier 1.5 does not carry over into this parse; with no --after given, after_seconds
    // reads 3.0.
    EXPECT_DOUBLE_EQ(o.after_seconds, 3.0);

    ASSERT_TRUE(parse({}, &o));  // the window alone, nothing opened
    EXPECT_TRUE(o.path.empty());
}

TEST(LaunchOptions, SearchAndSnapshot)
{
    LaunchOptions o;
    ASSERT_TRUE(parse({"demo.avr", "--search", "2026-12-12T10:00:00,1797070000,all,0x5", "--snapshot",
                       "3,2026-12-12T10:00:30,/tmp/shots/a,b.jpg"},
                      &o));
    EXPECT_TRUE(o.search.given);
    EXPECT_EQ(o.search.from, 1797069600u);
    EXPECT_EQ(o.search.to, 1797070000u);
    // "all" becomes camera 16, and the mask 0x5 is read as hexadecimal.
    EXPECT_EQ(o.search.camera, 16);
    EXPECT_EQ(o.search.mask, 5u);
    EXPECT_TRUE(o.snapshot.given);
    EXPECT_EQ(o.snapshot.channel, 3);
    EXPECT_EQ(o.snapshot.at, 1797069630u);
    EXPECT_EQ(o.snapshot.file, "/tmp/shots/a,b.jpg");  // the file takes the rest, commas and all

    ASSERT_TRUE(parse({"--drive", "0", "--search", "100,200,15,8"}, &o));
    EXPECT_EQ(o.search.camera, 15);
    EXPECT_EQ(o.search.mask, 8u);
    EXPECT_FALSE(o.snapshot.given);
    // Requests from the earlier parse into the same object are not kept.
    EXPECT_FALSE(o.exported.given);
}

TEST(LaunchOptions, Export)
{
    LaunchOptions o;
    ASSERT_TRUE(parse({"demo.avr", "--export", "2,2026-12-12T10:00:00,1797069630,/tmp/out/a,b.mkv"}, &o));
    EXPECT_TRUE(o.exported.given);
    EXPECT_EQ(o.exported.channel, 2);
    EXPECT_EQ(o.exported.from, 1797069600u);
    EXPECT_EQ(o.exported.to, 1797069630u);
    EXPECT_EQ(o.exported.file, "/tmp/out/a,b.mkv");
}

TEST(LaunchOptions, RefusesWhatItCannotDo)
{
    // Each line fails for its own reason: two paths, a path with --drive, a value out of range or
    // unreadable, --after without --screenshot, a request with no file to work on, or a missing or
    // empty file field.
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
        {"a.avr", "--search", "100,200,all"},     // no mask
        {"a.avr", "--search", "200,100,all,15"},  // FROM after TO
        {"a.avr", "--search", "100,100,all,15"},
        {"a.avr", "--search", "100,200,16,15"},   // channels are 0-15 or all
        {"a.avr", "--search", "100,200,all,16"},  // four kinds
        {"a.avr", "--search", "100,200,all,-1"},
        {"a.avr", "--search", "x,200,all,1"},
        {"--search", "100,200,all,15"},  // nothing to search
        {"a.avr", "--snapshot", "16,100,a.jpg"},
        {"a.avr", "--snapshot", "1,100,"},
        {"a.avr", "--snapshot", "1,100"},
        {"a.avr", "--snapshot", "1,noon,a.jpg"},
        {"--snapshot", "1,100,a.jpg"},
        {"a.avr", "--export", "1,200,100,a.avi"},  // FROM after TO
        {"a.avr", "--export", "16,100,200,a.avi"},
        {"a.avr", "--export", "1,100,200,"},
        {"a.avr", "--export", "1,100,200"},
        {"--export", "1,100,200,a.avi"},  // nothing to export
    };
    for (const auto& args : bad) {
        LaunchOptions o;
        std::string why;
        // args[0] names the failing case in the message.
        EXPECT_FALSE(parse(args, &o, &why)) << args[0];
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
