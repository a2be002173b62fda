/*
 * Runs the lumbra-cli info and frames commands, and the export commands' refusal of a foreign
 * file, against ZUZ and MZR recordings that dvrgen writes into the test's own folder, capturing
 * what each prints. Checks look for substrings and count lines in the output, which holds one JSON
 * object per line. Exit codes are 0 on success and 1 when a file or a time is refused. The ZUZ
 * cases use the small test recording, HvVf drives of both byte orders and a forced type. The MZR
 * case matches each printed frame against the manifest the drive writer filled.
 */
#include "tools/cli/commands.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tools/cli/capture.h"
#include "tools/cli/small_recording.h"
#include "tools/cli/detect.h"
#include "tools/cli/export_commands.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"
#include "tools/dvrgen/mzr/mzr_image.h"
#include "tools/dvrgen/mzr/mzr_record.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

// Each fixture lands in a folder named after the running test, so cases that ctest runs side by
// side never overwrite each other's images.
std::string state_path(const std::string& name) { return test_file_path(name); }

using cli_test::capture;
using cli_test::Captured;
using cli_test::small_zuz_recording;

// Counts newlines only, so a last line without one is not counted; every record the commands print
// ends in one.
int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST(CliCommands, InfoOnDrivesAndArchives)
{
    // The same recording in both forms: the raw drive image reports type 16 and the archive
    // reports type 17.
    const std::string dd = state_path("t264.dd"), avr = state_path("t264.avr");
    ASSERT_EQ(dvrgen::write_zuz_image(small_zuz_recording(), dd, nullptr), dvrgen::GEN_OK);
    ASSERT_EQ(dvrgen::write_zuz_archive(small_zuz_recording(), avr, nullptr), dvrgen::GEN_OK);
    struct Case {
        std::string path;
        uint8_t type;
        int code;
        const char* expect;
    };
    // Type 0 lets the command detect the family itself; a nonzero type forces it, which is how the
    // last case reads the drive image as an archive.
    const Case cases[] = {
        {dd, 0, 0, "\"family\":\"ZUZ\",\"type\":16,\"status\":\"0x00a70000\",\"product\":\"T264\""},
        {avr, 0, 0, "\"type\":17,\"status\":\"0x00a70000\""},
        {dd, 17, 1, "\"type\":17,\"status\":\"0x80a70100\""},  // forced: no archive header at the end
    };
    for (const Case& c : cases) {
        const Captured r = capture([&](FILE* o, FILE* e) { return cli::run_info(c.path, c.type, o, e); });
        EXPECT_EQ(r.code, c.code) << c.path << r.err;
        EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out;
        EXPECT_EQ(lines(r.out), 1);
        // Only a successful read must list the small recording's four channels (mask 15 is bits 0
        // to 3) and leave stderr empty; a failure must explain itself there.
        if (c.code == 0) {
            EXPECT_NE(r.out.find("\"channels\":[0,1,2,3],\"ch_mask\":15"), std::string::npos) << r.out;
            EXPECT_TRUE(r.err.empty()) << r.err;
        } else {
            EXPECT_FALSE(r.err.empty());
        }
    }
}

// Every command that reads a path refuses a file of no recorder with the
// same words, naming the file.
TEST(CliCommands, EveryCommandSaysAFileCarriesNoRecorderSignature)
{
    const std::string junk = state_path("junk.bin");
    // Five thousand copies of one letter, which detect_type must answer with type 0 and the reason
    // below.
    std::ofstream(junk) << std::string(5000, 'x');
    const std::string says = junk + ": no recorder signature found";
    std::string why;
    EXPECT_EQ(cli::detect_type(junk, &why), 0);
    EXPECT_EQ(why, says);
    // The export dispatcher takes the subcommand as its first argument, as on a command line after
    // the program name.
    auto exported = [](std::vector<std::string> args) {
        return cli_test::run_command(cli::run_export_command, std::move(args));
    };
    const std::string out = state_path("junk_out");
    const Captured runs[] = {
        capture([&](FILE* o, FILE* e) { return cli::run_info(junk, 0, o, e); }),
        capture([&](FILE* o, FILE* e) { return cli::run_frames(junk, 0, cli::FramesOptions{}, o, e); }),
        exported({"segments", junk}),
        exported({"events", junk}),
        exported({"search", junk, "--from", "1", "--to", "2"}),
        exported({"logdump", junk, out}),
        exported({"archive", junk, "--from", "1", "--to", "2", out + ".avr"}),
    };
    for (const Captured& r : runs) {
        EXPECT_EQ(r.code, 1);
        // The whole of stderr must be the program prefix plus detect_type's reason, so no command
        // may add words of its own.
        EXPECT_EQ(r.err, "lumbra-cli: " + says + "\n");
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// "HvVf" is a ZUZ header magic as much as "HvVd", in either byte order.
TEST(CliCommands, InfoAndFramesOnHvVfDrivesOfBothByteOrders)
{
    // Both passes write the same file name; each pass overwrites the previous image before reading
    // it.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const std::string dd = state_path("hvvf.dd");
        ASSERT_EQ(dvrgen::write_zuz_image(cli_test::small_hvvf_recording(big), dd, nullptr), dvrgen::GEN_OK);
        const Captured info = capture([&](FILE* out, FILE* e) { return cli::run_info(dd, 0, out, e); });
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_NE(info.out.find("\"family\":\"ZUZ\",\"type\":16,\"status\":\"0x00a70000\",\"product\":\"T264\""),
                  std::string::npos)
            << info.out;
        cli::FramesOptions opt;
        opt.count = 8;
        const Captured frames = capture([&](FILE* out, FILE* e) { return cli::run_frames(dd, 0, opt, out, e); });
        EXPECT_EQ(frames.code, 0) << frames.err;
        EXPECT_EQ(lines(frames.out), 8);
        std::smatch first;
        // The first frame must be an I-frame (type 129) of channel 0 at a whole second; that
        // second is captured for the next check.
        ASSERT_TRUE(std::regex_search(frames.out, first, std::regex(R"re(^\{"ch":0,"sec":(\d+),"ms":0,"type":129,)re")))
            << frames.out;
        // The difference is unsigned, so a first second before the start wraps to a huge value and
        // fails as well as one more than a second late.
        EXPECT_LE(std::stoul(first[1]) - dvrgen::kStandardStart, 1u) << frames.out;
    }
}

TEST(CliCommands, FramesFromATime)
{
    const std::string dd = state_path("t264_frames.dd");
    ASSERT_EQ(dvrgen::write_zuz_image(small_zuz_recording(), dd, nullptr), dvrgen::GEN_OK);
    const uint32_t t = dvrgen::kStandardStart + 30;
    cli::FramesOptions opt;
    opt.has_from = true;
    opt.from = t;
    opt.count = 6;
    Captured r = capture([&](FILE* o, FILE* e) { return cli::run_frames(dd, 0, opt, o, e); });
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.out), 6);
    // rfind at position 0 checks that the output begins with the record of second t.
    EXPECT_EQ(r.out.rfind("{\"ch\":0,\"sec\":" + std::to_string(t) + ",\"ms\":0,\"type\":129,\"size\":", 0), 0u)
        << r.out;

    // The same start and count as the forward run, now read backward at speed 4.
    opt.reverse = true;
    opt.speed = 4;
    r = capture([&](FILE* o, FILE* e) { return cli::run_frames(dd, 0, opt, o, e); });
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("\"type\":130"), std::string::npos) << r.out;  // backward: I-frames only

    // Second 5 must fall outside the recording, so the command exits with 1 and says so.
    opt.from = 5;
    r = capture([&](FILE* o, FILE* e) { return cli::run_frames(dd, 0, opt, o, e); });
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("outside"), std::string::npos);
}

namespace {

// Each MZR unit `frames` lists is a unit dvrgen wrote: "sec" its recording
// time (whole seconds, so "ms" is 0) and "pts" its presentation time.
void expect_recording_times(const std::string& out, const dvrgen::mzr::Manifest& m)
{
    // Channel, whole second, ms fixed at 0, a pts with exactly six decimals, type and size; a line
    // of any other shape fails to match, and the count below catches it.
    const std::regex line(R"re(\{"ch":(\d+),"sec":(\d+),"ms":0,"pts":(\d+\.\d{6}),"type":(\d+),"size":\d+\})re");
    int matched = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it, ++matched) {
        const uint32_t ch = std::stoul((*it)[1]), sec = std::stoul((*it)[2]);
        // A printed unit counts only if some manifest entry has the same channel, the same second
        // and a pts that prints identically.
        const bool found = std::any_of(m.media.begin(), m.media.end(), [&](const dvrgen::mzr::MediaInfo& e) {
            uint32_t s = 0, us = 0;
            // Splits the manifest's pts into whole seconds and microseconds, printed as the
            // command prints them: 3 s and 40000 us give 3.040000.
            dvrgen::mzr::pts_seconds(e.pts, &s, &us);
            char pts[32];
            std::snprintf(pts, sizeof pts, "%u.%06u", s, us);
            return e.channel == ch && e.time == sec && (*it)[3] == pts;
        });
        EXPECT_TRUE(found) << (*it)[0];
    }
    // Every output line must have matched the pattern, or a malformed line would go unchecked.
    EXPECT_EQ(matched, lines(out)) << out;
}

}  // namespace

TEST(CliCommands, InfoAndFramesOnAnMzrDriveAndImage)
{
    namespace mzr = dvrgen::mzr;
    const std::string dd = state_path("mzr.dd"), image = state_path("mzr.mzr");
    const mzr::Recording rec = mzr::simple_recording(mzr::marketed_sectors(80), 2, mzr::kDefaultStart, 30);
    auto source = mzr::make_stub_source(352, 288, rec.fps);
    mzr::Manifest m;
    std::string error;
    ASSERT_EQ(mzr::write_drive(rec, *source, dd, &m, &error), 0) << error;
    // A drive written once to a single segment keeps one segment in its
    // ring count; its image must open all the same.
    mzr::ImageInfo written;
    // The image holds kDefaultStart + 5 to kDefaultStart + 20 of the drive.
    ASSERT_EQ(mzr::write_image(dd, m, mzr::kDefaultStart + 5, mzr::kDefaultStart + 20, image, &written, &error), 0)
        << error;
    // Drive and image must both report family MZR with the clean status, and their first five
    // units must include an I-frame (type 129) and agree with the manifest.
    for (const std::string& path : {dd, image}) {
        const Captured info = capture([&](FILE* o, FILE* e) { return cli::run_info(path, 0, o, e); });
        EXPECT_EQ(info.code, 0) << path << info.err;
        EXPECT_NE(info.out.find("\"family\":\"MZR\""), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("\"status\":\"0x00a70000\""), std::string::npos) << info.out;
        cli::FramesOptions opt;
        opt.count = 5;
        const Captured frames = capture([&](FILE* o, FILE* e) { return cli::run_frames(path, 0, opt, o, e); });
        EXPECT_EQ(frames.code, 0) << path << frames.err;
        EXPECT_EQ(lines(frames.out), 5) << frames.out;
        EXPECT_NE(frames.out.find("\"type\":129"), std::string::npos) << frames.out;
        expect_recording_times(frames.out, m);
    }
}
