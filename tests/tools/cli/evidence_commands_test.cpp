// lumbra-cli's evidence commands on dvrgen recordings: hash against the
// system's checksum tools, the manifests that archive, logdump and export
// leave and that verify accepts or faults naming what changed, and the clock
// report finding a gap and a backward step dvrgen wrote on purpose.
#include "tools/cli/evidence_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "support/scratch.h"
#include "support/small_zuz.h"
#include "support/tool_output.h"
#include "tools/cli/capture.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/manifest_notes.h"
#include "tools/cli/small_recording.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

using cli_test::Captured;
using Json = nlohmann::json;

// Every time argument in these tests is kStart plus a number of seconds into the recording.
constexpr uint32_t kStart = dvrgen::kStandardStart;

// As lumbra-cli's main dispatches these commands.
int dispatch(int argc, char** argv, FILE* out, FILE* err)
{
    // argv[0] is the command name. Commands that write a manifest go through run_keeping_manifest:
    // export through run_export_any, the others through run_export_command. Every other command,
    // such as hash, verify and clock, goes to run_evidence_command.
    const std::string command = argv[0];
    if (cli::writes_manifest(command))
        return cli::run_keeping_manifest(command == "export" ? cli::run_export_any : cli::run_export_command, argc,
                                         argv, out, err);
    return cli::run_evidence_command(argc, argv, out, err);
}

Captured run(std::vector<std::string> args) { return cli_test::run_command(dispatch, std::move(args)); }

// With exceptions off, text that is not JSON parses to a discarded value, so a bad output fails
// the checks instead of throwing.
Json json_of(const std::string& text) { return Json::parse(text, nullptr, false); }

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator copies every byte unchanged, whitespace included. A file that cannot be
    // opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void flip_byte(const std::string& path, uint64_t at)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(static_cast<std::streamoff>(at));
    const char c = static_cast<char>(f.get());
    f.seekp(static_cast<std::streamoff>(at));
    // XOR with 0x20 undoes itself, so calling this twice on the same offset restores the byte.
    f.put(static_cast<char>(c ^ 0x20));
}

class CliEvidence : public cli_test::ZuzDriveTest {
protected:
    dvrgen::StandardOptions options() const override
    {
        dvrgen::StandardOptions o = test_support::small_zuz_options();
        o.seconds = 30;
        // Channel 0 pauses from 10 s to 15 s; channel 1's clock is set back
        // 6 s at 20 s.
        o.records = {{0, {{0, 10}, {15, 30}}}, {1, {{0, 30}}}};
        // These planted faults are what the clock test expects: one gap on channel 0 and one
        // backward step on channel 1.
        o.clock_back = {{1, 20, 6}};
        return o;
    }
};

}  // namespace

TEST_F(CliEvidence, HashAgreesWithTheSystemTools)
{
    // With no --algo, hash gives sha256, md5 and sha1 together, plus the byte count.
    const Captured all = run({"hash", drive});
    ASSERT_EQ(all.code, 0) << all.err;
    const Json j = json_of(all.out);
    EXPECT_EQ(j["bytes"], std::filesystem::file_size(drive));
    for (const char* tool : {"sha256", "md5", "sha1"}) {
        const auto lines = test_support::tool_lines(std::string(tool) + "sum '" + drive + "'");
        ASSERT_FALSE(lines.empty()) << tool << "sum";
        // The digest is the first space-separated field of the tool's first line.
        EXPECT_EQ(j[tool], lines[0].substr(0, lines[0].find(' '))) << tool;
    }
    EXPECT_NE(all.err.find("hash: " + drive + " 100%"), std::string::npos) << all.err;

    const Captured md5 = run({"hash", drive, "--algo", "md5"});
    EXPECT_EQ(md5.code, 0);
    EXPECT_TRUE(json_of(md5.out).contains("md5"));
    EXPECT_FALSE(json_of(md5.out).contains("sha256"));

    const Captured missing = run({"hash", dir.file("none.dd")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
    // A missing source is a runtime failure with exit code 1. An unknown algorithm is a usage
    // error with exit code 2.
    EXPECT_EQ(run({"hash", drive, "--algo", "crc32"}).code, 2);
}

TEST_F(CliEvidence, ManifestsVerifyAndNameWhatChanged)
{
    const std::string clip = dir.file("clip.mkv");
    const Captured ex = run({"export", drive, "--channel", "all", "--from", std::to_string(kStart + 2), "--to",
                             std::to_string(kStart + 12), clip});
    ASSERT_EQ(ex.code, 0) << ex.err;
    // The manifest is written beside the output, named after it with ".manifest.json" added.
    const std::string manifest = dir.file("clip.mkv.manifest.json");
    ASSERT_TRUE(std::filesystem::exists(manifest)) << ex.err;
    const Json mj = json_of(read_file(manifest));
    EXPECT_EQ(mj["source"]["family"], "ZUZ");
    EXPECT_EQ(mj["source"]["product"], "KTRA");
    EXPECT_EQ(mj["channels"], Json::parse("[0,1]"));
    EXPECT_EQ(mj["range"]["from_utc"], "2026-12-12T10:00:02Z");
    EXPECT_EQ(mj["outputs"].size(), 2u);  // the MKV and its CSV
    ASSERT_FALSE(mj["source_ranges"].empty());

    const Captured ok = run({"verify", manifest, "--source", drive});
    ASSERT_EQ(ok.code, 0) << ok.out << ok.err;
    EXPECT_EQ(json_of(ok.out)["ok"], true);

    // One byte of the output.
    const std::string before = read_file(clip);
    // Without --source, verify checks only the outputs, so exactly one difference is expected and
    // it is named by file name.
    flip_byte(clip, before.size() / 2);
    const Captured out_changed = run({"verify", manifest});
    EXPECT_EQ(out_changed.code, 1);
    const Json od = json_of(out_changed.out)["differences"];
    ASSERT_EQ(od.size(), 1u) << out_changed.out;
    EXPECT_EQ(od[0]["name"], "clip.mkv");
    EXPECT_NE(out_changed.err.find("clip.mkv"), std::string::npos);
    // Restores the clip, so the source check that follows sees only the source change.
    flip_byte(clip, before.size() / 2);

    // One byte of the source, inside a range the export read.
    const Json& range = mj["source_ranges"][mj["source_ranges"].size() / 2];
    const uint64_t first = range["first_sector"], count = range["sector_count"];
    // Flips byte 7 of the middle sector of the middle range. For example, first 1000 and count 64
    // put the flip at (1000 + 32) * 512 + 7. The flip lands inside a range the manifest covers, so
    // that range alone is reported.
    flip_byte(drive, (first + count / 2) * 512 + 7);
    const Captured src_changed = run({"verify", manifest, "--source", drive});
    EXPECT_EQ(src_changed.code, 1);
    const Json sd = json_of(src_changed.out)["differences"];
    ASSERT_EQ(sd.size(), 1u) << src_changed.out;
    EXPECT_EQ(sd[0]["kind"], "range");
    EXPECT_EQ(sd[0]["name"], "sectors " + std::to_string(first) + "+" + std::to_string(count));
}

TEST_F(CliEvidence, ArchiveAndLogdumpLeaveManifests)
{
    const Captured a = run({"archive", drive, "--from", std::to_string(kStart), "--to", std::to_string(kStart + 20),
                            dir.file("copy.avr")});
    ASSERT_EQ(a.code, 0) << a.err;
    const Captured l = run({"logdump", drive, dir.file("log.csv"), "--csv"});
    ASSERT_EQ(l.code, 0) << l.err;
    for (const char* manifest : {"copy.avr.manifest.json", "log.csv.manifest.json"}) {
        const Json mj = json_of(read_file(dir.file(manifest)));
        ASSERT_TRUE(mj.is_object()) << manifest;
        EXPECT_FALSE(mj["source_ranges"].empty()) << manifest;
        const Captured v = run({"verify", dir.file(manifest), "--source", drive});
        EXPECT_EQ(v.code, 0) << manifest << ": " << v.out;
    }
    // logdump was given no --from or --to, so its manifest's range is null.
    EXPECT_EQ(json_of(read_file(dir.file("log.csv.manifest.json")))["range"], nullptr);
    // A failed command leaves no manifest.
    EXPECT_NE(run({"archive", drive, "--from", "1", "--to", "2", dir.file("none.avr")}).code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.avr.manifest.json")));
}

TEST_F(CliEvidence, ClockFindsTheGapAndTheBackwardStep)
{
    const Captured c = run({"clock", drive});
    ASSERT_EQ(c.code, 0) << c.err;
    const Json j = json_of(c.out);
    ASSERT_EQ(j["channels"].size(), 2u) << c.out;
    const Json& ch0 = j["channels"][0];
    const Json& ch1 = j["channels"][1];
    EXPECT_EQ(ch0["fps"], 5);
    ASSERT_EQ(ch0["gaps"].size(), 1u) << ch0;
    // At 5 fps the last frame before the pause at 10 s is at 9.8 s, and recording resumes at 15.0
    // s.
    EXPECT_EQ(ch0["gaps"][0]["from"]["utc"], "2026-12-12T10:00:09.800Z");
    EXPECT_EQ(ch0["gaps"][0]["to"]["utc"], "2026-12-12T10:00:15.000Z");
    EXPECT_TRUE(ch0["backward"].empty());
    EXPECT_TRUE(ch1["gaps"].empty()) << ch1;
    ASSERT_EQ(ch1["backward"].size(), 1u) << ch1;
    // A step of 5.8 s rather than 6 s: the frame after 19.82 s would have been at 20.02 s, and
    // setting it back 6 s gives 14.02 s.
    EXPECT_EQ(ch1["backward"][0]["from"]["utc"], "2026-12-12T10:00:19.820Z");
    EXPECT_EQ(ch1["backward"][0]["to"]["utc"], "2026-12-12T10:00:14.020Z");
    // The channel ends at 29.82 s of real time, which with the 6 s step is labelled 23.82 s.
    EXPECT_EQ(ch1["last"]["utc"], "2026-12-12T10:00:23.820Z") << "the step shows in the last time too";
    EXPECT_TRUE(ch1["repeats"].empty());
    EXPECT_TRUE(ch1["rate_changes"].empty());

    const Captured one = run({"clock", drive, "--channel", "1"});
    ASSERT_EQ(one.code, 0);
    EXPECT_EQ(json_of(one.out)["channels"].size(), 1u);
    EXPECT_EQ(run({"clock", drive, "--channel", "7"}).code, 1) << "a channel that recorded nothing";
    // Channel 7 is a valid number with no frames, so exit code 1. Channel 16 is rejected as an
    // argument, so exit code 2.
    EXPECT_EQ(run({"clock", drive, "--channel", "16"}).code, 2);
}
