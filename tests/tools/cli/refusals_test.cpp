// Damaged, missing and foreign inputs through every lumbra-cli command that
// reads a recording: the exit status matches what is printed, and the
// message names the path and says in words what is wrong. A status code
// may follow the words, never stand in for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "support/scratch.h"
#include "tools/cli/capture.h"
#include "tools/cli/commands.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/small_recording.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"
#include "tools/dvrgen/mzr/mzr_image.h"
#include "tools/dvrgen/mzr/mzr_layout.h"

namespace {

namespace fs = std::filesystem;
namespace gen = dvrgen::mzr;
using cli_test::Captured;

// MZR recordings start at the generator's default start; seek and range times for MZR inputs are
// built from it.
constexpr uint32_t kMzrStart = gen::kDefaultStart;

// ASSERT_EQ inside a void helper returns only from the helper, so callers check HasFatalFailure
// afterwards.
void write_zuz_drive(const std::string& path)
{
    ASSERT_EQ(dvrgen::write_zuz_image(cli_test::small_zuz_recording(), path, nullptr), dvrgen::GEN_OK);
}

void write_zuz_archive(const std::string& path)
{
    ASSERT_EQ(dvrgen::write_zuz_archive(cli_test::small_zuz_recording(), path, nullptr), dvrgen::GEN_OK);
}

// A 1 GiB drive (sparse) of 20 s on two channels; with image, also a
// ".mzr" image of its first 15 s.
void write_mzr(const std::string& drive, const std::string& image = "")
{
    // A two-channel, 20-second recording on a drive of gib_sectors(1) sectors, at five pictures a
    // second with a picture group of five.
    gen::Recording rec = gen::simple_recording(gen::gib_sectors(1), 2, kMzrStart, 20);
    rec.fps = 5;
    rec.gop = 5;
    auto source = gen::make_stub_source(rec.width, rec.height, rec.fps, 3000, 800);
    gen::Manifest m;
    std::string error;
    ASSERT_EQ(gen::write_drive(rec, *source, drive, &m, &error), 0) << error;
    if (!image.empty()) {
        gen::ImageInfo info;
        // The image covers the drive's first 15 seconds, from kMzrStart to kMzrStart + 15.
        ASSERT_EQ(gen::write_image(drive, m, kMzrStart, kMzrStart + 15, image, &info, &error), 0) << error;
    }
}

void cut(const std::string& path, int64_t bytes_off)
{
    // Changes the file's size by a signed byte count; -1 drops the last byte.
    fs::resize_file(path, uint64_t(int64_t(fs::file_size(path)) + bytes_off));
}

void put_word(const std::string& path, uint64_t at, uint32_t v)
{
    // in|out mode leaves the file's length alone, so the word overwrites four bytes in place.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    // Little-endian byte order: 1000 becomes the bytes 0xE8, 0x03, 0x00, 0x00.
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    f.seekp(std::streamoff(at));
    f.write(b, 4);
}

struct Damaged {
    const char* what;
    std::string name;                                   // in the scratch folder
    std::function<void(const std::string& path)> make;  // nothing: the path stays missing
    const char* reason;                                 // words the message holds
    // Set only where a command may legitimately succeed on the damaged input.
    bool may_open = false;                              // damage a reader may learn to live with (a few bytes short)
};

std::vector<Damaged> damaged_inputs(const test_support::ScratchDir& dir)
{
    // The MZR damages copy this image, which the test writes before it builds the list.
    const std::string mzr_image = dir.file("source.mzr");
    return {
        {"missing drive image", "none.dd", nullptr, "No such file or directory"},
        {"missing archive", "none.avr", nullptr, "No such file or directory"},
        {"missing disk image", "none.mzr", nullptr, "No such file or directory"},
        {"a folder", "folder.avr", [](const std::string& p) { fs::create_directory(p); }, "Is a directory"},
        {"an empty file", "empty.dd", [](const std::string& p) { std::ofstream{p}; }, "no recorder signature"},
        {"random bytes", "noise.dd",
         [](const std::string& p) {
             // Deterministic bytes, so every run sees the same noise.
             std::ofstream f(p, std::ios::binary);
             for (int i = 0; i < 300000; ++i)
                 f.put(char((i * 2654435761u) >> 13));
         },
         "no recorder signature"},
        {"ZUZ archive one byte short", "short.avr",
         [](const std::string& p) {
             write_zuz_archive(p);
             cut(p, -1);
         },
         "truncated", true},
        {"ZUZ archive cut in half", "half.avr",
         [](const std::string& p) {
             write_zuz_archive(p);
             // Halving the archive removes far more than one byte, so it must be refused even
             // where one byte short may open.
             fs::resize_file(p, fs::file_size(p) / 2);
         },
         "truncated"},
        {"ZUZ drive cut before its block table", "cut.dd",
         [](const std::string& p) {
             write_zuz_drive(p);
             // Keeps only the first MiB of the drive.
             fs::resize_file(p, 1 << 20);
         },
         "truncated"},
        {"ZUZ drive with an impossible block size", "blocksize.dd",
         [](const std::string& p) {
             write_zuz_drive(p);
             put_word(p, 512 + 140, 1000);  // not a whole number of sectors, in either byte order
         },
         "impossible header field"},
        {"MZR drive one byte short", "short_mzr.dd",
         [](const std::string& p) {
             write_mzr(p);
             cut(p, -1);
         },
         "truncated", true},
        {"MZR image cut in half", "half.mzr",
         [mzr_image](const std::string& p) {
             fs::copy_file(mzr_image, p);
             fs::resize_file(p, fs::file_size(p) / 2);
         },
         "truncated"},
        {"MZR image with an impossible segment size", "segsize.mzr",
         [mzr_image](const std::string& p) {
             fs::copy_file(mzr_image, p);
             // Treats the segment-size word index as a count of 4-byte words to get its byte
             // offset.
             put_word(p, uint64_t(gen::kDevWordSegSize) * 4, 12345);
         },
         "impossible header field"},
    };
}

// Chooses the MZR start time by name; every MZR input's file name here contains "mzr".
bool is_mzr(const std::string& name) { return name.find("mzr") != std::string::npos; }

// The commands that read a path, with an output in the scratch folder for
// those that write one.
std::vector<std::vector<std::string>> commands(const std::string& path, const std::string& out)
{
    // The range starts at the family's recording start and runs 10 seconds, so it lies inside an
    // undamaged recording.
    const std::string from = std::to_string(is_mzr(path) ? kMzrStart : dvrgen::kStandardStart);
    const std::string to = std::to_string(std::stoul(from) + 10);
    return {
        {"info", path},
        {"frames", path, "--count", "3"},
        {"segments", path},
        {"events", path},
        {"logdump", path, out + ".log"},
        {"archive", path, "--from", from, "--to", to, out + (is_mzr(path) ? ".mzr" : ".avr")},
    };
}

Captured run(const std::vector<std::string>& args)
{
    // info and frames are called directly with captured streams; every other command goes through
    // run_export_command.
    if (args[0] == "info" || args[0] == "frames") {
        return cli_test::capture([&](FILE* o, FILE* e) {
            // The options braced as {0, 0, 3} for frames pass the same 3 that the --count argument
            // in the command list carries.
            return args[0] == "info" ? cli::run_info(args[1], 0, o, e)
                                     : cli::run_frames(args[1], 0, cli::FramesOptions{0, 0, 3}, o, e);
        });
    }
    return cli_test::run_command(cli::run_export_command, args);
}

std::string joined(const std::vector<std::string>& args)
{
    std::string s;
    for (const std::string& a : args)
        s += a + " ";
    return s;
}

}  // namespace

TEST(CliRefusals, DamagedInputsAreRefusedWithThePathAndAReason)
{
    test_support::ScratchDir dir;
    write_mzr(dir.file("source_drive.dd"), dir.file("source.mzr"));
    for (const Damaged& d : damaged_inputs(dir)) {
        SCOPED_TRACE(d.what);
        const std::string path = dir.file(d.name);
        if (d.make)
            d.make(path);
        // A fatal failure inside a make lambda only returns from the lambda, so the test stops
        // here instead of running commands on a half-made input.
        if (::testing::Test::HasFatalFailure())
            return;
        for (const auto& args : commands(path, dir.file("out"))) {
            SCOPED_TRACE(joined(args));
            const Captured r = run(args);
            // Clears the drive-map variable after every run, so each command starts without it.
            unsetenv(platform::kDriveMapEnv);
            if (r.code == 0) {
                // Only a command that has nothing to refuse in this damage.
                EXPECT_TRUE(d.may_open || args[0] == "segments" || args[0] == "events") << r.out << r.err;
                EXPECT_EQ(r.err.find("lumbra-cli: cannot"), std::string::npos) << r.err;
                // What it wrote is whole; the next damage starts afresh.
                for (const char* ext : {".log", ".avr", ".mzr"})
                    fs::remove(dir.file(std::string("out") + ext));
                continue;
            }
            EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
            // logdump and segments may refuse an input as not being a ZUZ drive, or as having no
            // log table, instead of naming the damage; only then are the reason's words not
            // required.
            const bool foreign_family =
                (args[0] == "logdump" || args[0] == "segments") && r.err.find("not a ZUZ drive") != std::string::npos;
            const bool no_log = args[0] == "logdump" && r.err.find("no log table") != std::string::npos;
            if (!foreign_family && !no_log)
                EXPECT_NE(r.err.find(d.reason), std::string::npos) << r.err;
            // A status only after the words.
            EXPECT_FALSE(std::regex_search(r.err, std::regex("cannot (open|index) [^:\n]*\\(status"))) << r.err;
            EXPECT_EQ(r.err.find("Components required"), std::string::npos) << r.err;
            // What is printed says it failed too.
            EXPECT_TRUE(r.out.empty() || r.out.find("\"status\":\"0x8") != std::string::npos) << r.out;
        }
        // No refused command may leave a partial output file.
        for (const char* ext : {".log", ".avr", ".mzr"})
            EXPECT_FALSE(fs::exists(dir.file(std::string("out") + ext))) << ext;
    }
}

// The range of an archive must run forward; the message shows both times.
TEST(CliRefusals, ReversedAndEmptyRanges)
{
    test_support::ScratchDir dir;
    const std::string avr = dir.file("a.avr");
    write_zuz_archive(avr);
    // t lies 20 s after the start and earlier 10 s after it, giving one reversed range and one
    // empty range.
    const std::string t = std::to_string(dvrgen::kStandardStart + 20);
    const std::string earlier = std::to_string(dvrgen::kStandardStart + 10);
    const struct {
        std::string from, to;
        const char* says;
    } cases[] = {{t, earlier, "is reversed"}, {t, t, "is empty"}};
    for (const auto& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"archive", avr, "--from", c.from, "--to", c.to, dir.file("out.avr")},
              std::vector<std::string>{"search", avr, "--from", c.from, "--to", c.to}}) {
            const Captured r = run(args);
            // A bad range is an argument error, exit code 2, for both archive and search.
            EXPECT_EQ(r.code, 2) << args[0];
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            // The message must show the times as calendar text as well.
            EXPECT_NE(r.err.find("2026-12-12T10:00:"), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
    // No archive file is created for a refused range.
    EXPECT_FALSE(fs::exists(dir.file("out.avr")));
}
