// Every lumbra-cli command that writes a file, into a folder that does not
// exist, onto a folder, and onto a full disk (a small tmpfs; those rows are
// skipped where nothing can be mounted): it exits 1, names the file and the
// system's reason, leaves nothing under the name nor a temporary file, and
// what it prints never lists the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "player/support/recordings.h"
#include "support/scratch.h"
#include "support/small_disk.h"
#include "tools/cli/capture.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/play_commands.h"
#include "tools/cli/small_recording.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Captured;

Captured run(std::vector<std::string> args)
{
    const bool plays = args[0] == "play" || args[0] == "snapshot";
    Captured r = cli_test::run_command(plays ? cli::run_play_command : cli::run_export_command, std::move(args));
    unsetenv(platform::kDriveMapEnv);
    return r;
}

long long frames_of_channel0(const std::string& json)
{
    std::smatch m;
    return std::regex_search(json, m, std::regex(R"("channel":0,"frames":(\d+))")) ? std::stoll(m[1]) : -1;
}

struct Writer {
    const char* what;
    std::string ext;
    // The command line writing to target.
    std::vector<std::string> (*args)(const std::string& avr, const std::string& drive, const std::string& target);
};

const std::string kFrom = std::to_string(dvrgen::kStandardStart + 15);
const std::string kTo = std::to_string(dvrgen::kStandardStart + 25);

const Writer kWriters[] = {
    {"archive", ".avr",
     [](const std::string& avr, const std::string&, const std::string& t) {
         return std::vector<std::string>{"archive", avr, "--from", kFrom, "--to", kTo, t};
     }},
    {"logdump", ".log",
     [](const std::string&, const std::string& dd, const std::string& t) {
         return std::vector<std::string>{"logdump", dd, t};
     }},
    {"logdump --csv", ".csv",
     [](const std::string&, const std::string& dd, const std::string& t) {
         return std::vector<std::string>{"logdump", dd, t, "--csv"};
     }},
    {"snapshot as JPEG", ".jpg",
     [](const std::string& avr, const std::string&, const std::string& t) {
         return std::vector<std::string>{"snapshot", avr, "--channel", "0", "--at", kFrom, t};
     }},
    {"snapshot as BMP", ".bmp",
     [](const std::string& avr, const std::string&, const std::string& t) {
         return std::vector<std::string>{"snapshot", avr, "--channel", "0", "--at", kFrom, t};
     }},
    {"play --wav", ".wav",
     [](const std::string& avr, const std::string&, const std::string& t) {
         return std::vector<std::string>{"play", avr, "--from", kFrom, "--seconds", "2", "--wav", t};
     }},
};

}  // namespace

TEST(CliWriterFailures, NothingIsReportedDoneThatIsNotOnDisk)
{
    test_support::ScratchDir dir;
    const std::string avr = dir.file("four.avr"), drive = dir.file("drive.dd");
    ASSERT_TRUE(player_test::write_zuz_archive(avr, {}));
    ASSERT_EQ(dvrgen::write_zuz_image(cli_test::small_zuz_recording(), drive, nullptr), dvrgen::GEN_OK);
    test_support::SmallDisk disk(dir.file("disk"), 512);
    fs::create_directory(dir.file("folder.out"));

    // Playback into a good file first: what a full disk must not slow down.
    const Captured good = run(kWriters[5].args(avr, drive, dir.file("good.wav")));
    ASSERT_EQ(good.code, 0) << good.err;
    EXPECT_NE(good.out.find("\"wav\":{\"file\":\"" + dir.file("good.wav") +
                            "\",\"bytes\":" + std::to_string(fs::file_size(dir.file("good.wav")))),
              std::string::npos)
        << good.out;
    const long long good_frames = frames_of_channel0(good.out);

    for (const Writer& w : kWriters) {
        struct Target {
            std::string path;
            const char* reason;
        };
        std::vector<Target> targets = {
            {dir.file("missing/out" + w.ext), "No such file or directory"},
            {dir.file("folder.out"), "Is a directory"},
        };
        if (disk.mounted())
            targets.push_back({disk.file("out" + w.ext), "No space left on device"});
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(w.what) + " to " + t.path);
            if (disk.mounted())
                disk.leave_free(w.ext == ".wav" ? 4096 : 0);
            const Captured r = run(w.args(avr, drive, t.path));
            EXPECT_EQ(r.code, 1) << r.out << r.err;
            EXPECT_NE(r.err.find("cannot write " + t.path + ": " + t.reason), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("No audio hardware"), std::string::npos) << r.err;
            if (t.path != dir.file("folder.out"))
                EXPECT_FALSE(fs::exists(t.path));
            EXPECT_FALSE(fs::exists(t.path + ".part"));
            if (disk.mounted())
                EXPECT_TRUE(disk.names().empty());
            // Printed results never list the file as written.
            EXPECT_EQ(r.out.find("\"file\":\"" + t.path), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("\"name\":\"" + t.path), std::string::npos) << r.out;
            if (w.ext == ".wav" && !r.out.empty()) {
                EXPECT_NE(r.out.find("\"wav\":null"), std::string::npos) << r.out;
                // A sound file that cannot be written does not hold up the
                // pictures.
                EXPECT_GE(frames_of_channel0(r.out) * 2, good_frames) << r.out;
            }
        }
    }
    EXPECT_TRUE(fs::is_directory(dir.file("folder.out")));
}
