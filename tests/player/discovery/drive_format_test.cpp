// Formatting through the driver device: the writes of the plan, the check
// that the drive is still the disk chosen, and success only when every
// write completed.
#include "player/discovery/drive_format.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>

#include "lumbra/hv_records.h"
#include "player/discovery/disk_fixtures.h"
#include "player/discovery/drive_detect.h"
#include "player/discovery/drive_pick.h"

using namespace disk_fixtures;
using discovery::FormatStatus;

namespace {

// Counts the write requests the driver device is given.
class WriteCounter {
public:
    WriteCounter()
    {
        platform::set_driver_hook([this](const platform::DriverCall& c) {
            if (c.code == platform::kIoctlQmtWrite)
                ++writes;
            return platform::DriverFault{};
        });
    }
    ~WriteCounter() { platform::set_driver_hook(nullptr); }
    std::atomic<int> writes{0};
};

uint8_t detect(const std::string& path)
{
    uint8_t type = discovery::kTypeUndecided;
    std::string error;
    return discovery::detect_path(path, &type, &error) ? type : discovery::kTypeUndecided;
}

discovery::ListedDrive chosen(uint32_t number)
{
    discovery::ListedDrive d;
    std::string why;
    EXPECT_TRUE(discovery::find_drive(number, &d, &why)) << why;
    return d;
}

}  // namespace

TEST(DriveFormat, Plan)
{
    const struct {
        uint64_t len;
        size_t runs;      // 52 at the start, last_unit, device header, h - 1 block indexes
        uint64_t device;  // top - h * 2048
        uint64_t last_unit;
        uint64_t last_index;  // 2008 + (h - 2) * 2048
    } cases[] = {
        // 80 GB: unit 65536, h 32
        {156250000, 52 + 2 + 31, 0x09400000 - 32 * 2048, 0x09500000, 2008 + 30 * 2048},
        // 250 GB: unit 3 * 65536, h 128
        {488281250, 52 + 2 + 127, 0x1D000000 - 128 * 2048, 2483ull * 196608, 2008 + 126 * 2048},
        // past 2 TiB: no 32-bit wrap anywhere
        {0x100000005ull, 52 + 2 + 1023, 0x100000000ull - 1024 * 2048, 0xFFF90000ull, 2008 + 1022 * 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        const std::vector<discovery::SectorRun> plan = discovery::format_plan(c.len);
        ASSERT_EQ(plan.size(), c.runs);
        for (size_t i = 0; i < 52; ++i) {
            EXPECT_EQ(plan[i].start, i * 40);
            EXPECT_EQ(plan[i].count, 40u);
        }
        EXPECT_EQ(plan[52].start, c.last_unit);
        EXPECT_EQ(plan[52].count, 1u);
        EXPECT_EQ(plan[53].start, c.device);
        EXPECT_EQ(plan[53].count, 1u);
        EXPECT_EQ(plan.back().start, c.last_index);
        for (const discovery::SectorRun& r : plan)
            EXPECT_LE(r.start + r.count, c.len);
    }
    // A drive too small for some runs: those are left out, none runs past
    // the end.
    for (const discovery::SectorRun& r : discovery::format_plan(3000))
        EXPECT_LE(r.start + r.count, 3000u);
}

// Both families, formatted through the driver device as the player does:
// afterwards detection finds nothing, and only the planned writes were made.
TEST(DriveFormat, BlanksEverySignature)
{
    test_support::ScratchDir dir;
    const std::string mzr_path = dir.file("mzr.dd"), zuz_path = dir.file("zuz.img");
    mzr_drive(mzr_path, mzr::marketed_sectors(250));
    zuz_drive(zuz_path, 6000000000ull);
    setenv(platform::kDriveMapEnv, ("1=" + mzr_path + ";2=" + zuz_path).c_str(), 1);
    for (uint32_t n : {1u, 2u}) {
        const discovery::ListedDrive d = chosen(n);
        WriteCounter counter;
        const discovery::FormatResult r = discovery::format_drive(d.identity, nullptr);
        EXPECT_EQ(r.status, FormatStatus::kDone) << r.why;
        EXPECT_EQ(r.writes, r.planned);
        EXPECT_EQ(counter.writes, static_cast<int>(discovery::format_plan(d.identity.len).size()));
        EXPECT_EQ(detect(n == 1 ? mzr_path : zuz_path), discovery::kTypeUndecided);
    }
    unsetenv(platform::kDriveMapEnv);
}

// The disk behind the chosen drive number changed between the choice and
// the format: nothing is written.
TEST(DriveFormat, RefusedWhenTheDiskChanged)
{
    test_support::ScratchDir dir;
    const std::string c = dir.file("c.dd");
    mzr_drive(c, mzr::marketed_sectors(160));
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* says;
    };
    const std::string live = dir.file("live.dd");
    const Case cases[] = {
        {"another disk under the number", [&] { setenv(platform::kDriveMapEnv, ("1=" + c).c_str(), 1); }, "is now"},
        {"the number gone", [&] { setenv(platform::kDriveMapEnv, "", 1); }, "is now gone"},
        {"another disk of another size at the same path", [&] { mzr_drive(live, mzr::marketed_sectors(160)); },
         "sectors, not"},
        {"another recording of the same size at the same path",
         [&] { test_support::poke(live, 2008 * 512 + 8, test_support::le32_bytes(0x12345678)); },
         "signature sectors differ"},
        {"the signature gone", [&] { test_support::poke(live, 2008 * 512, test_support::le32_bytes(0)); },
         "no longer carries"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove(live);
        mzr_drive(live, mzr::marketed_sectors(80));
        setenv(platform::kDriveMapEnv, ("1=" + live).c_str(), 1);
        const discovery::ListedDrive d = chosen(1);
        k.change();
        WriteCounter counter;
        const discovery::FormatResult r = discovery::format_drive(d.identity, nullptr);
        EXPECT_EQ(r.status, FormatStatus::kChanged);
        EXPECT_NE(r.why.find(k.says), std::string::npos) << r.why;
        EXPECT_EQ(counter.writes, 0);
    }
    EXPECT_EQ(detect(c), lumbra::kDriveTypeMzrDrive);
    unsetenv(platform::kDriveMapEnv);
}

// A write that fails or never completes ends the format as a failure that
// names the sector, never as done.
TEST(DriveFormat, NeverDoneWhenAWriteFails)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("mzr.dd");
    mzr_drive(path, mzr::marketed_sectors(80));
    setenv(platform::kDriveMapEnv, ("1=" + path).c_str(), 1);
    const discovery::ListedDrive d = chosen(1);
    const struct {
        const char* what;
        platform::DriverFault fault;
        const char* says;
    } cases[] = {
        {"error", platform::DriverFault{0, 0, EIO}, "Input/output error"},
        {"refused at once", platform::DriverFault{ENOSPC, 0, 0}, "No space left"},
        {"no answer within 1000 ms", platform::DriverFault{0, platform::kInfinite, 0}, "timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The device header write (the 54th) fails; the plan stops there.
        std::atomic<int> writes{0};
        const platform::DriverFault fault = c.fault;
        platform::set_driver_hook([&writes, fault](const platform::DriverCall& call) {
            if (call.code == platform::kIoctlQmtWrite && ++writes == 54)
                return fault;
            return platform::DriverFault{};
        });
        const discovery::FormatResult r = discovery::format_drive(d.identity, nullptr);
        platform::set_driver_hook(nullptr);
        EXPECT_EQ(r.status, FormatStatus::kWriteFailed);
        EXPECT_EQ(r.writes, 53u);
        EXPECT_EQ(writes, 54);
        const uint64_t device_header = discovery::format_plan(d.identity.len)[53].start;
        EXPECT_NE(r.why.find("at sector " + std::to_string(device_header)), std::string::npos) << r.why;
        EXPECT_NE(r.why.find(c.says), std::string::npos) << r.why;
        // Sectors 0..2079 went, the rest of the MZR structures not: the
        // test repeats on a fresh copy.
        mzr_drive(path, mzr::marketed_sectors(80));
    }
    unsetenv(platform::kDriveMapEnv);
}

// Split and EnCase images are evidence: a format of one fails at its first
// write and says so.
TEST(DriveFormat, SplitImagesAreNeverWritten)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("mzr.001");
    mzr_drive(path, mzr::gib_sectors(8));
    setenv(platform::kDriveMapEnv, ("1=" + path).c_str(), 1);
    const discovery::ListedDrive d = chosen(1);
    const discovery::FormatResult r = discovery::format_drive(d.identity, nullptr);
    EXPECT_EQ(r.status, FormatStatus::kWriteFailed);
    EXPECT_EQ(r.writes, 0u);
    EXPECT_NE(r.why.find("Read-only file system"), std::string::npos) << r.why;
    EXPECT_EQ(detect(path), lumbra::kDriveTypeMzrDrive);
    unsetenv(platform::kDriveMapEnv);
}
