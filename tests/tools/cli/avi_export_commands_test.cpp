// lumbra-cli export on a dvrgen archive through the real source filter,
// decoder and archive workflow: the JSON, the exit codes, and a full disk
// (the writer's fault hook) that leaves nothing behind.
#include "tools/cli/avi_export_commands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "graph/stock/avi_probe.h"
#include "player/export/output_file.h"
#include "player/support/recordings.h"
#include "support/scratch.h"
#include "support/test_files.h"
#include "tools/cli/capture.h"

namespace {

using cli_test::Captured;

Captured run(std::vector<std::string> args)
{
    return cli_test::run_command(cli::run_avi_export_command, std::move(args));
}

std::string archive(dvrgen::ZuzManifest* m)
{
    const std::string path = test_file_path("cli.avr");
    EXPECT_TRUE(player_test::write_zuz_archive(path, {}, m));
    return path;
}

size_t files_in(const std::string& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

TEST(CliExport, WritesTheAviAndSaysWhatItHolds)
{
    dvrgen::ZuzManifest m;
    const std::string avr = archive(&m);
    test_support::ScratchDir dir;
    const std::string out = dir.file("ch1.avi");
    const Captured c = run(
        {"export", avr, "--channel", "0", "--from", std::to_string(m.ts + 12), "--to", std::to_string(m.ts + 20), out});
    ASSERT_EQ(c.code, 0) << c.err;
    EXPECT_NE(c.out.find("\"route\":\"direct\""), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("\"files\":[{\"name\":\"" + out +
                         "\",\"bytes\":" + std::to_string(std::filesystem::file_size(out)) + "}]"),
              std::string::npos)
        << c.out;
    for (const char* key :
         {"\"frames\":", "\"dummy_frames\":0", "\"audio_bytes\":", "\"seconds\":", "\"complete\":true", "\"fps\":10"})
        EXPECT_NE(c.out.find(key), std::string::npos) << key << " in " << c.out;
    EXPECT_EQ(std::count(c.out.begin(), c.out.end(), '\n'), 1) << "one JSON object";
    EXPECT_NE(c.err.find("export 100%"), std::string::npos) << c.err;
    EXPECT_EQ(files_in(dir.str()), 1u);
}

TEST(CliExport, AFullDiskNamesTheFileAndTheReasonAndLeavesNothing)
{
    dvrgen::ZuzManifest m;
    const std::string avr = archive(&m);
    test_support::ScratchDir dir;
    const std::string out = dir.file("full.avi");
    player::set_file_fault_hook([](player::FileStep step, const std::string&, uint64_t offset, size_t) {
        return step == player::FileStep::kWrite && offset > 20'000 ? ENOSPC : 0;
    });
    const Captured c = run(
        {"export", avr, "--channel", "0", "--from", std::to_string(m.ts + 12), "--to", std::to_string(m.ts + 40), out});
    player::set_file_fault_hook({});
    EXPECT_EQ(c.code, 1);
    EXPECT_NE(c.err.find("cannot write " + out + ": No space left on device"), std::string::npos) << c.err;
    EXPECT_NE(c.out.find("\"complete\":false"), std::string::npos) << c.out;
    EXPECT_EQ(files_in(dir.str()), 0u);
}

// The sound of the range reaches the AVI, copied or re-encoded, from either
// family: the audio stream lasts as long as the export says it does, and the
// range it was asked for.
TEST(CliExport, TheAviCarriesTheSoundOfTheRange)
{
    test_support::ScratchDir dir;
    dvrgen::ZuzManifest zm;
    const std::string avr = archive(&zm);  // KTRA: G.723, written as 16-bit PCM
    const std::string mzr = dir.file("alaw.dd");
    player_test::MzrDrivePlan plan;
    plan.seconds = 30;
    plan.audio = dvrgen::mzr::Audio::pcm;  // A-law, written as it is
    ASSERT_TRUE(player_test::write_mzr_drive(mzr, plan));
    struct Case {
        const char* what;
        std::string path;
        uint32_t from;
        int bytes_per_sample;
        bool reencode;
    };
    const Case cases[] = {
        {"ZUZ copied", avr, zm.ts + 12, 2, false},
        {"ZUZ re-encoded", avr, zm.ts + 12, 2, true},
        {"MZR copied", mzr, dvrgen::mzr::kDefaultStart + 5, 1, false},
        {"MZR re-encoded", mzr, dvrgen::mzr::kDefaultStart + 5, 1, true},
    };
    constexpr uint32_t kRange = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir.file("sound.avi");
        std::vector<std::string> args{"export",    c.path,
                                      "--channel", "0",
                                      "--from",    std::to_string(c.from),
                                      "--to",      std::to_string(c.from + kRange),
                                      out};
        if (c.reencode)
            args.push_back("--reencode");
        const Captured r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const size_t at = r.out.find("\"seconds\":");
        ASSERT_NE(at, std::string::npos) << r.out;
        const double said = std::stod(r.out.substr(at + 10));
        const AviProbe p = probe_avi(out);
        ASSERT_TRUE(p.opened);
        const double seconds = double(p.audio.size()) / c.bytes_per_sample / 8000;
        // The re-encoding graph plays the range in real time and is stopped
        // from the window's thread when the position passes the end, so on a
        // busy machine its sound may run up to a second and a half off.
        const double slack = c.reencode ? 1.5 : 0.3;
        EXPECT_NEAR(seconds, said, slack) << r.out;
        EXPECT_NEAR(seconds, kRange, c.reencode ? 1.5 : 1.0) << r.out;
        std::filesystem::remove(out);
    }
}

TEST(CliExport, RefusesWhatItCannotDo)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"export", "x.avr", "--channel", "16", "--from", "1", "--to", "2", "o.avi"}, 2, "bad argument"},
        {{"export", "x.avr", "--from", "1", "--to", "2", "o.avi"}, 2, "needs --channel"},
        {{"export", "x.avr", "--channel", "0", "--from", "1", "--to", "2", "--overlay", "date", "o.avi"},
         2,
         "bad argument"},
        {{"export", "/no/such.avr", "--channel", "0", "--from", "1", "--to", "2", "o.avi"}, 1, "/no/such.avr"},
    };
    for (const Case& c : cases) {
        const Captured r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
