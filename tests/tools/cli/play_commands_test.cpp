// lumbra-cli play and snapshot on dvrgen recordings, through the real
// source filter, decoder and renderers.
#include "tools/cli/play_commands.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdio>
#include <regex>
#include <string>

#include "player/support/recordings.h"
#include "support/scratch.h"
#include "tools/cli/capture.h"
#include "tools/cli/small_recording.h"
#include "tools/dvrgen/picture.h"

namespace {

using cli_test::Captured;

// Runs the play and snapshot entry point on the given argument list through cli_test::run_command
// and returns the captured exit code, standard output and standard error.
Captured run(std::vector<std::string> args) { return cli_test::run_command(cli::run_play_command, std::move(args)); }

// One channel's row of the play report; the -1 defaults stay when the report had no row for that
// channel, so any count check on such a channel fails rather than passing by accident.
struct ChannelRow {
    long long frames = -1, blue = -1;
    // Kept as text because the report writes null for a channel that delivered no recorded
    // picture; the tests compare against "null" before calling stoll.
    std::string first, last;  // a number or "null"
};

// Fills a table of 16 rows, indexed by channel number, from every channel object the regex finds
// in the report.
std::vector<ChannelRow> channel_rows(const std::string& json)
{
    std::vector<ChannelRow> rows(16);
    // The keys must appear in exactly this order with no spaces, so a report written any other way
    // leaves every row at its defaults instead of half-parsing.
    const std::regex row(R"re(\{"channel":(\d+),"frames":(\d+),"blue":(\d+),"first":(null|\d+),"last":(null|\d+)\})re");
    for (std::sregex_iterator it(json.begin(), json.end(), row), end; it != end; ++it) {
        const int c = std::stoi((*it)[1]);
        // Rows for channel numbers outside 0 to 15 are dropped, which keeps the index inside the
        // table.
        if (c >= 0 && c < 16)
            rows[c] = {std::stoll((*it)[2]), std::stoll((*it)[3]), (*it)[4], (*it)[5]};
    }
    return rows;
}

long long field(const std::string& json, const std::string& name)
{
    std::smatch m;
    // Returns the digits after the first "name": anywhere in the text, or -1 when the key is
    // absent or its value is not a plain unsigned number such as null; a key used in several
    // objects yields only its earliest value.
    return std::regex_search(json, m, std::regex("\"" + name + "\":(\\d+)")) ? std::stoll(m[1]) : -1;
}

// Writes a ZUZ archive with default options and returns its path; EXPECT_TRUE only records a
// failure, so the caller goes on with whatever file exists.
std::string archive(const test_support::ScratchDir& dir)
{
    const std::string path = dir.file("four.avr");
    EXPECT_TRUE(player_test::write_zuz_archive(path, {}));
    return path;
}

// Seek target 12 s after the generator's standard start, shared by the first play test and the
// HvVf test.
const std::string kFrom = std::to_string(dvrgen::kStandardStart + 12);

}  // namespace

TEST(PlayCommand, ReportsWhatEveryChannelShowedAndTheAudio)
{
    test_support::ScratchDir dir;
    const std::string path = archive(dir);
    // Two seconds from kFrom, with the sound written to a WAV file so the audio object appears in
    // the report.
    const Captured r = run({"play", path, "--from", kFrom, "--seconds", "2", "--wav", dir.file("out.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto rows = channel_rows(r.out);
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(c);
        // Channels 0 to 3 hold recordings; channels 4 to 15 show only the absent-channel picture,
        // counted as blue.
        if (c < 4) {
            EXPECT_GT(rows[c].frames, 5);
            EXPECT_EQ(rows[c].blue, 0) << "a recording channel never shows the absent-channel picture";
            ASSERT_NE(rows[c].first, "null");
            // The + 1 allows the first picture to be stamped up to one second before the seek
            // target: a seek to S + 12 may first show a picture of S + 11.
            EXPECT_GE(std::stoll(rows[c].first) + 1, dvrgen::kStandardStart + 12);
            EXPECT_GE(std::stoll(rows[c].last), std::stoll(rows[c].first));
        } else {
            EXPECT_EQ(rows[c].frames, 0);
            EXPECT_GT(rows[c].blue, 0);
            EXPECT_EQ(rows[c].first, "null");
        }
    }
    // The trailing comma keeps a longer type code that starts with 20 from matching.
    EXPECT_NE(r.out.find("\"audio\":{\"type\":20,"), std::string::npos) << r.out;
    EXPECT_GT(field(r.out, "bytes"), 0);
    // The position reported after playing must not lie before the seek point.
    EXPECT_GE(field(r.out, "position"), dvrgen::kStandardStart + 12);
}

TEST(PlayCommand, PlaysBackwardAtTwiceTheSpeed)
{
    test_support::ScratchDir dir;
    const std::string from = std::to_string(dvrgen::kStandardStart + 45);
    // Speed 2000 with --reverse, from 45 s in, so two seconds of backward play stay well inside
    // the recording.
    const Captured r = run({"play", archive(dir), "--from", from, "--seconds", "2", "--speed", "2000", "--reverse"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"speed\":2000,\"direction\":-1"), std::string::npos);
    const auto rows = channel_rows(r.out);
    ASSERT_NE(rows[0].first, "null");
    EXPECT_LE(std::stoll(rows[0].first), dvrgen::kStandardStart + 45);
    // Going backward, the times shown fall, so the last picture is strictly earlier than the
    // first.
    EXPECT_LT(std::stoll(rows[0].last), std::stoll(rows[0].first));
    // The final position ends before the seek point, as backward play requires.
    EXPECT_LT(field(r.out, "position"), dvrgen::kStandardStart + 45);
}

TEST(PlayCommand, SingleStepsShowOnePictureAStepForwardAndBackward)
{
    test_support::ScratchDir dir;
    const std::string path = archive(dir);
    const std::string from = std::to_string(dvrgen::kStandardStart + 45);
    // The empty string stands for forward; *direction is false for it, so nothing is appended.
    for (const char* direction : {"", "--reverse"}) {
        SCOPED_TRACE(direction);
        // --channels 0x5 is a bit mask with bits 0 and 2 set, so only channels 0 and 2 are active
        // and channel 1 is not.
        std::vector<std::string> args = {"play", path, "--from", from, "--step", "6", "--channels", "0x5"};
        if (*direction)
            args.push_back(direction);
        const Captured r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto rows = channel_rows(r.out);
        // A picture a step on each active channel, from the first step
        // after the seek on (free playing for as long would show dozens).
        for (int c : {0, 2}) {
            // Exactly six pictures for six steps; free play over the same span would give far
            // more.
            EXPECT_EQ(rows[c].frames, 6) << c;
            ASSERT_NE(rows[c].first, "null");
            // LE and GE rather than strict order, since consecutive steps may show pictures
            // stamped with the same second.
            if (*direction)
                EXPECT_LE(std::stoll(rows[c].last), std::stoll(rows[c].first));
            else
                EXPECT_GE(std::stoll(rows[c].last), std::stoll(rows[c].first));
        }
        EXPECT_EQ(rows[1].frames, 0);  // inactive: no recorded picture delivered
    }
}

TEST(PlayCommand, RefusesBadArgumentsAndMissingFiles)
{
    test_support::ScratchDir dir;
    const std::string junk = dir.write("junk.bin", std::string(5000, 'x'));
    // The expected text is built from the junk file's own path, so the message must name the file
    // it refused.
    const std::string no_recorder = junk + ": no recorder signature found";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string says;
    } rows[] = {
        {{"play", "x.avr", "--speed", "300"}, 2, "bad argument --speed 300"},
        {{"play", "x.avr", "--channels", "0x10000"}, 2, "bad argument"},
        {{"play", "x.avr", "--seconds"}, 2, "missing value"},
        {{"snapshot", "x.avr", "--channel", "16", "--at", "1", "o.jpg"}, 2, "bad argument --channel"},
        {{"snapshot", "x.avr", "--at", "1", "o.jpg"}, 2, "needs --channel"},
        {{"play", dir.file("missing.avr")}, 1, "missing.avr"},
        {{"play", dir.file("missing.dd")}, 1, "cannot open"},
        // Refused before any filter exists: the components text is only for
        // a filter or decoder that cannot be created.
        {{"play", junk}, 1, no_recorder},
        {{"snapshot", junk, "--channel", "0", "--at", "1", dir.file("o.jpg")}, 1, no_recorder},
    };
    for (const auto& row : rows) {
        const Captured r = run(row.args);
        EXPECT_EQ(r.code, row.code) << row.args[0] << " " << row.args[1];
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        // Checked on every row: no refusal here may fall through to the component-creation
        // message.
        EXPECT_EQ(r.err.find("Components required"), std::string::npos) << r.err;
    }
}

// "HvVf" is a ZUZ header magic as much as "HvVd", in either byte order.
TEST(PlayCommand, PlaysHvVfDrivesOfBothByteOrders)
{
    test_support::ScratchDir dir;
    // The same small HvVf recording is written once in each byte order and played for one second.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const std::string path = dir.file(big ? "hvvf_be.dd" : "hvvf_le.dd");
        ASSERT_EQ(dvrgen::write_zuz_image(cli_test::small_hvvf_recording(big), path, nullptr), dvrgen::GEN_OK);
        const Captured r = run({"play", path, "--from", kFrom, "--seconds", "1"});
        ASSERT_EQ(r.code, 0) << r.err;
        const auto rows = channel_rows(r.out);
        EXPECT_GT(rows[0].frames, 0) << r.out;
        ASSERT_NE(rows[0].first, "null") << r.out;
        // Same one-second allowance before the seek target as in the first test.
        EXPECT_GE(std::stoll(rows[0].first) + 1, dvrgen::kStandardStart + 12);
    }
}

// Playing into the end of the recording (forward from te - 2, backward from
// ts + 2) stops there: the position stays between the start and the end,
// and no window shows a picture from the far side of the start, as it did
// when the track went round to the other end of the recording.
TEST(PlayCommand, PlaybackStopsAtTheEndsOfTheRecording)
{
    test_support::ScratchDir dir;
    struct Recording {
        const char* name;
        std::string path;
    };
    std::vector<Recording> recordings;
    for (bool wrapped : {false, true}) {
        dvrgen::StandardOptions o = test_support::small_zuz_options();
        // One channel pair, one minute; the wrapped ZUZ image is also big-endian, so a single
        // recording covers both.
        o.product = 2;  // T264
        o.channels = 2;
        o.minutes = 1;
        o.big_endian = wrapped;
        o.wrap = wrapped;
        const std::string path = dir.file(wrapped ? "zuz_wrapped.dd" : "zuz.dd");
        ASSERT_EQ(dvrgen::write_zuz_image(dvrgen::zuz_standard_recording(o), path, nullptr), dvrgen::GEN_OK);
        recordings.push_back({wrapped ? "ZUZ big-endian wrapped" : "ZUZ", path});
    }
    for (bool wrapped : {false, true}) {
        player_test::MzrDrivePlan plan;
        plan.channels = 2;
        plan.seconds = 20;
        plan.fps = 5;
        plan.audio = dvrgen::mzr::Audio::none;
        if (wrapped) {
            // A segment wrap with two entries per block gives the MZR drive a wrapped track over
            // several blocks.
            plan.wrap = dvrgen::mzr::Wrap::segments;
            plan.entries_per_block = 2;
        }
        const std::string path = dir.file(wrapped ? "mzr_wrapped.dd" : "mzr.dd");
        ASSERT_TRUE(player_test::write_mzr_drive(path, plan));
        recordings.push_back({wrapped ? "MZR wrapped" : "MZR", path});
    }
    for (const Recording& rec : recordings) {
        // A run of zero seconds only reports the recording's begin and end, which set the seek
        // targets below.
        const Captured info = run({"play", rec.path, "--seconds", "0"});
        ASSERT_EQ(info.code, 0) << rec.name << " " << info.err;
        const long long ts = field(info.out, "begin"), te = field(info.out, "end");
        // Needs more than 10 s so that both start points, two seconds from each end, lie inside
        // the recording.
        ASSERT_GT(te - ts, 10) << rec.name;
        for (bool reverse : {false, true}) {
            SCOPED_TRACE(std::string(rec.name) + (reverse ? " backward" : " forward"));
            // Starts two seconds short of the end that play runs toward, so three seconds of play
            // must reach it. Example: ts 1000, te 1060, forward from 1058; the position must end
            // between 1058 and 1060.
            const long long start = reverse ? ts + 2 : te - 2;
            std::vector<std::string> args = {"play", rec.path, "--from", std::to_string(start), "--seconds", "3"};
            if (reverse)
                args.push_back("--reverse");
            const Captured r = run(args);
            ASSERT_EQ(r.code, 0) << r.err;
            const long long position = field(r.out, "position");
            EXPECT_GE(position, reverse ? ts : start) << r.out;
            EXPECT_LE(position, reverse ? start : te) << r.out;
            const auto rows = channel_rows(r.out);
            int shown = 0;
            for (int c = 0; c < 16; ++c) {
                if (rows[c].first == "null")
                    continue;
                ++shown;
                EXPECT_EQ(rows[c].blue, 0) << c;
                const long long first = std::stoll(rows[c].first), last = std::stoll(rows[c].last);
                if (reverse) {
                    EXPECT_LE(first, start) << c;
                    EXPECT_LE(last, first) << c;
                    EXPECT_GE(last, ts) << c;
                } else {
                    // The + 1 allows a first picture one second before the start, as in the seek
                    // tests.
                    EXPECT_GE(first + 1, start) << c;
                    EXPECT_GE(last, first) << c;
                    // No picture may carry a time past the end, which a track running round to the
                    // recording's other end would produce.
                    EXPECT_LE(last, te) << c;
                }
            }
            EXPECT_GT(shown, 0) << r.out;
        }
    }
}

TEST(SnapshotCommand, SavesTheChannelsPictureWithTimeAndChannelWrittenOn)
{
    test_support::ScratchDir dir;
    const std::string path = archive(dir);
    const uint32_t at = dvrgen::kStandardStart + 21;
    for (const char* name : {"ch3.jpg", "ch3.bmp"}) {
        SCOPED_TRACE(name);
        const std::string target = dir.file(name);
        // --channel is zero-based here, while the overlay text checked below reads CH 3.
        const Captured r = run({"snapshot", path, "--channel", "2", "--at", std::to_string(at), target});
        ASSERT_EQ(r.code, 0) << r.err;
        const long long time = field(r.out, "time");
        EXPECT_GE(time, at);
        // The snapshot's time must be the requested second or the one after it.
        EXPECT_LE(time, at + 1);
        EXPECT_NE(r.out.find(" CH 3\""), std::string::npos) << r.out;
        QImage picture(QString::fromStdString(target));
        // The synthetic picture size; a saved image of any other size fails here before the pixel
        // checks run.
        ASSERT_EQ(picture.size(), QSize(352, 288));
        EXPECT_EQ(picture.format() == QImage::Format_Indexed8, false);
        // The synthetic picture's channel block tells the channel.
        int x = 0, y = 0;
        dvrgen::channel_block_centre(352, 288, &x, &y);
        const QColor block = picture.pixelColor(x, y);
        // Luma from the saved RGB using BT.601 weights in thousandths.
        const int luma = (block.red() * 299 + block.green() * 587 + block.blue() * 114) / 1000;
        // Expands studio-range luma (16 to 235) to full range: 235 gives 255 and 16 gives 0; the
        // tolerance of 14 absorbs JPEG loss and rounding.
        const int expected = (dvrgen::channel_luma(2) - 16) * 255 / 219;
        EXPECT_NEAR(luma, expected, 14);
        // Green text at the top left.
        int green = 0;
        // Counts strongly green pixels in rows 14 to 33 and columns 15 to 214, where the time and
        // channel text is drawn.
        for (int py = 14; py < 34; ++py)
            for (int px = 15; px < 215; ++px) {
                const QColor c = picture.pixelColor(px, py);
                green += c.green() > 180 && c.red() < 120 && c.blue() < 120;
            }
        EXPECT_GT(green, 40);
    }
    // Channel 9 has no recording in this archive, so the command must exit with 1 and say that no
    // picture was found.
    const Captured none = run({"snapshot", path, "--channel", "9", "--at", std::to_string(at), dir.file("x.bmp")});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("no recorded picture"), std::string::npos) << none.err;
}
