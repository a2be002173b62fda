// lumbra-cli drives, drive:N in place of a path, and drive images of every
// kind (raw, split raw, EnCase made by ewfacquire) giving the same info.
#include "tools/cli/drive_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "platform/disk_image.h"
#include "platform/split_raw_image.h"
#include "player/discovery/disk_fixtures.h"
#include "tools/cli/capture.h"
#include "tools/cli/commands.h"
#include "tools/cli/small_recording.h"

using namespace disk_fixtures;
using cli_test::Captured;

namespace {

// Puts the command name in front of the arguments, so they reach run_drives_command laid out as
// argv with "drives" first, and returns its exit code and captured output.
Captured drives(std::vector<std::string> args)
{
    args.insert(args.begin(), "drives");
    return cli_test::run_command(cli::run_drives_command, args);
}

// Runs info in process with both streams captured, so two runs can be compared as text.
Captured info(const std::string& path)
{
    return cli_test::capture([&](FILE* o, FILE* e) { return cli::run_info(path, 0, o, e); });
}

// The JSON of info without its "path".
std::string without_path(const std::string& json)
{
    // Removes the "path" member together with its trailing comma, so two info results that differ
    // only in how the source was named compare equal.
    return std::regex_replace(json, std::regex("\"path\":\"[^\"]*\","), "");
}

// Cuts a file into NAME.001, NAME.002, ... of at most piece bytes.
std::string split(const std::string& image, const std::string& first, size_t piece)
{
    std::ifstream in(image, std::ios::binary);
    std::vector<char> buf(piece);
    // Each round reads up to piece bytes, so only the last piece can be shorter. With 7 MiB
    // pieces, a 16 MiB file gives .001 and .002 of 7 MiB and .003 of 2 MiB.
    for (unsigned n = 1; in; ++n) {
        in.read(buf.data(), static_cast<std::streamsize>(piece));
        // Stops when a read gets nothing, so a file whose size is a whole number of pieces gets no
        // empty trailing piece.
        if (in.gcount() == 0)
            break;
        std::ofstream out(platform::split_piece_name(first, n), std::ios::binary);
        out.write(buf.data(), in.gcount());
    }
    return first;
}

// The shell's command -v exits with 0 only when the program is found on PATH.
bool have_ewfacquire() { return std::system("command -v ewfacquire >/dev/null 2>&1") == 0; }

}  // namespace

TEST(CliDrives, ListsWhatTheWindowLists)
{
    test_support::ScratchDir dir;
    FakeSysBlock sys(dir);
    // The registry lives in the scratch folder, so drive numbering in this test comes only from
    // the fixture.
    setenv("LUMBRA_REGISTRY", dir.file("registry.ini").c_str(), 1);  // HDD 1
    zuz_drive(sys.dev("sda"), 6000000000ull);
    mzr_drive(sys.dev("sdb"), mzr::marketed_sectors(160));
    blank_drive(sys.dev("sdc"), gb_sectors(500));
    zuz_drive(sys.dev("sdd"), 6000000000ull);
    blank_drive(sys.dev("sde"), gb_sectors(100));
    for (const char* name : {"sda", "sdb", "sdc", "sde"})
        sys.add(name);
    // The second argument marks sdd removable; the expected listing shows "removable":true for
    // drive 3 alone.
    sys.add("sdd", true);
    // Fails the geometry request for drive 4 alone with EACCES, so one drive in the listing gets a
    // permission error while the others still come through.
    platform::set_driver_hook([](const platform::DriverCall& c) {
        platform::DriverFault f;
        if (c.code == platform::kIoctlQmtGeometry && c.drive_number == 4)
            f.fail_now = EACCES;
        return f;
    });
    const std::string b = sys.dev("sdb"), c = sys.dev("sdc"), d = sys.dev("sdd"), e = sys.dev("sde");
    Captured r = drives({});
    EXPECT_EQ(r.code, 0) << r.err;
    // Without --all, only drives of a known family are listed: blank sdc and the failing sde are
    // left out. The error for drive 4 still goes to stderr with advice on getting access.
    EXPECT_EQ(r.out, "[\n"
                     "{\"number\":1,\"device\":\"" +
                         b +
                         "\",\"family\":\"MZR\",\"type\":8,\"label\":\"MZR00 160GB\","
                         "\"size_gb\":160,\"removable\":false},\n"
                         "{\"number\":3,\"device\":\"" +
                         d +
                         "\",\"family\":\"ZUZ\",\"type\":16,\"label\":\"Meridel01 6GB\","
                         "\"size_gb\":6,\"removable\":true}\n"
                         "]\n");
    EXPECT_NE(r.err.find("drive 4 (" + e + "): Permission denied: run as root, or add your user to the \"disk\" group"),
              std::string::npos)
        << r.err;

    r = drives({"--all"});
    EXPECT_EQ(r.code, 0) << r.err;
    // With --all, a blank drive is listed with null family, type and label but still carries its
    // size. The failing drive is listed too and carries an "error" member.
    EXPECT_NE(r.out.find("{\"number\":2,\"device\":\"" + c +
                         "\",\"family\":null,\"type\":null,\"label\":null,\"size_gb\":500,\"removable\":false}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"number\":4,\"device\":\"" + e + "\",\"family\":null"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"error\":\"drive 4 ("), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"number\":0"), std::string::npos) << "drive 0 is below HDD";

    // An unknown option is a usage error, with exit code 2 rather than 1.
    EXPECT_EQ(drives({"--bogus"}).code, 2);
}

// drive:N opens drive N of the drive map as it stands (the map is not
// rewritten), and gives what the image's own path gives.
TEST(CliDrives, DriveNumberInPlaceOfAPath)
{
    test_support::ScratchDir dir;
    const std::string dd = dir.file("t264.dd");
    ASSERT_EQ(dvrgen::write_zuz_image(cli_test::small_zuz_recording(), dd, nullptr), dvrgen::GEN_OK);
    // Drive 2 points at a file that is never created, so the map holds one good entry and one dead
    // entry.
    const std::string map = "1=" + dd + ";2=" + dir.file("absent.dd");
    setenv(platform::kDriveMapEnv, map.c_str(), 1);
    const Captured by_number = info("drive:1");
    EXPECT_EQ(by_number.code, 0) << by_number.err;
    // Opening drive:1 must leave the environment variable exactly as it was.
    EXPECT_STREQ(std::getenv(platform::kDriveMapEnv), map.c_str());
    const Captured by_path = info(dd);
    EXPECT_EQ(without_path(by_number.out), without_path(by_path.out));
    EXPECT_NE(by_number.out.find("\"path\":\"drive:1\""), std::string::npos) << by_number.out;

    setenv(platform::kDriveMapEnv, map.c_str(), 1);
    const struct {
        const char* arg;
        const char* says;
    } refusals[] = {{"drive:2", "No such file or directory"}, {"drive:3", "there is no drive 3"}};
    for (const auto& c : refusals) {
        const Captured r = info(c.arg);
        EXPECT_EQ(r.code, 1) << c.arg;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Clears the map so later tests in the same process do not resolve drive:N through it.
    unsetenv(platform::kDriveMapEnv);
}

// Images of one drive in every form give the same info, for both families.
TEST(CliDrives, SplitAndEnCaseImagesGiveTheSameInfo)
{
    test_support::ScratchDir dir;
    const std::string zuz = dir.file("zuz.dd"), mzr_dd = dir.file("mzr.dd");
    ASSERT_EQ(dvrgen::write_zuz_image(cli_test::small_zuz_recording(), zuz, nullptr), dvrgen::GEN_OK);
    mzr_drive(mzr_dd, mzr::gib_sectors(1));
    const bool ewf = platform::ewf_supported() && have_ewfacquire();
    for (const std::string& raw : {zuz, mzr_dd}) {
        SCOPED_TRACE(raw);
        const Captured want = info(raw);
        ASSERT_EQ(want.code, 0) << want.err;
        // Drops the ".dd" extension, so the pieces and the EnCase set share the base name.
        const std::string base = raw.substr(0, raw.size() - 3);
        std::vector<std::string> images = {split(raw, base + ".001", 7 << 20)};
        // A .003 piece proves the image is larger than two 7 MiB pieces, so the split reader
        // really has to cross pieces.
        EXPECT_TRUE(std::filesystem::exists(base + ".003"));
        if (ewf) {
            // Quiet, unattended acquisition of the raw image into base.E01 with empty-block
            // compression and 20 MiB segments (20971520 bytes).
            const std::string cmd =
                "ewfacquire -u -q -c empty-block -S 20971520 -t '" + base + "' '" + raw + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            images.push_back(base + ".E01");
        }
        for (const std::string& image : images) {
            const Captured got = info(image);
            EXPECT_EQ(got.code, 0) << image << got.err;
            EXPECT_EQ(without_path(got.out), without_path(want.out)) << image;
        }
    }
    // The skip comes after the split images have been checked, so a build without EWF support
    // still tests them but is reported as skipped.
    if (!ewf)
        GTEST_SKIP() << "EnCase images not checked: needs a build with libewf and ewfacquire (ewf-tools)";
}
