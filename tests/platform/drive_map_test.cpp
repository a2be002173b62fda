#include "platform/drive_map.h"
#include "platform/driver_device.h"

#include "platform/registry.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace platform;

namespace {

TEST(DriveMap, ParsesEntriesAndSkipsMalformedOnes)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::pair<uint32_t, std::string>> drives;
    };
    const Case cases[] = {
        {"0=/dev/sdb;1=/data/dvr.dd", true, {{0, "/dev/sdb"}, {1, "/data/dvr.dd"}}},
        {" 2 = /data/a b.dd ;\n 0=/dev/sdc;", true, {{0, "/dev/sdc"}, {2, "/data/a b.dd"}}},
        {"1=/x;1=/y", true, {{1, "/y"}}},  // the later entry wins
        {"", true, {}},
        {"a=/x;3=/ok;-1=/neg;4=;=/none;5", false, {{3, "/ok"}}},
        {"9=/p=q", true, {{9, "/p=q"}}},
    };
    for (const Case& c : cases) {
        std::vector<DriveEntry> out;
        EXPECT_EQ(parse_drive_map(c.text, &out), c.ok) << c.text;
        std::vector<std::pair<uint32_t, std::string>> got;
        for (const DriveEntry& d : out)
            got.emplace_back(d.number, d.path);
        EXPECT_EQ(got, c.drives) << c.text;
    }
}

TEST(DriveMap, SysfsDisksInKernelNamingOrder)
{
    test_support::ScratchDir dir;
    for (const char* name : {"sdb", "sdaa", "loop0", "sda", "zram0", "nvme10n1", "nvme2n1", "nvme0c0n1", "mmcblk0",
                             "mmcblk0boot0", "mmcblk0rpmb", "vda", "xvda", "hdb", "dm-0", "sr0", "sdz", "sdA"})
        std::filesystem::create_directory(dir.file(name));
    EXPECT_EQ(list_sysfs_disks(dir.str()), (std::vector<std::string>{"sda", "sdb", "sdz", "sdaa", "vda", "hdb", "xvda",
                                                                     "nvme2n1", "nvme10n1", "mmcblk0"}));
    EXPECT_TRUE(list_sysfs_disks(dir.file("none")).empty());
}

// A fake /sys/block whose disks are image files in a fake /dev: the drive
// numbers, the paths and the removable flag come from it, and the driver
// device answers removable disks with media type 11.
TEST(DriveMap, FakeSysBlockTree)
{
    test_support::ScratchDir dir;
    setenv("LUMBRA_REGISTRY", dir.file("registry.ini").c_str(), 1);
    unsetenv(kDriveMapEnv);
    std::filesystem::create_directories(dir.file("sys/block"));
    std::filesystem::create_directories(dir.file("dev"));
    for (const auto& [name, removable] : {std::pair{"sdb", "1\n"}, {"sda", "0\n"}, {"loop0", "0\n"}}) {
        std::filesystem::create_directory(dir.file(std::string("sys/block/") + name));
        dir.write(std::string("sys/block/") + name + "/removable", removable);
        test_support::make_image(dir.file(std::string("dev/") + name), 4);
    }
    setenv(kSysBlockEnv, dir.file("sys/block").c_str(), 1);
    setenv(kDevDirEnv, dir.file("dev").c_str(), 1);
    const std::vector<DriveEntry> drives = list_drives();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].path, dir.file("dev/sda"));
    EXPECT_FALSE(drives[0].removable);
    EXPECT_EQ(drives[1].path, dir.file("dev/sdb"));
    EXPECT_TRUE(drives[1].removable);

    std::unique_ptr<DriverDevice> device;
    ASSERT_EQ(DriverDevice::open(&device), 0u);
    for (uint32_t n : {0u, 1u}) {
        uint8_t in[4] = {static_cast<uint8_t>(n), 0, 0, 0}, out[kDiskGeometrySize] = {};
        ASSERT_TRUE(device->io_control(kIoctlQmtGeometry, in, sizeof in, out, sizeof out, nullptr, nullptr));
        DiskGeometry g;
        ASSERT_TRUE(decode_geometry(out, sizeof out, &g));
        EXPECT_EQ(g.cylinders, 4u);
        EXPECT_EQ(g.media_type, n == 1 ? kMediaRemovable : kMediaFixed);
    }
    unsetenv(kSysBlockEnv);
    unsetenv(kDevDirEnv);
}

TEST(DriveMap, EnvironmentBeatsRegistryAndAMapIsTheWholeList)
{
    test_support::ScratchDir dir;
    setenv("LUMBRA_REGISTRY", dir.file("registry.ini").c_str(), 1);
    ASSERT_TRUE(registry::set_string(registry::Hive::CurrentUser, kDriveMapKey, kDriveMapValue, "1=/reg/one.dd"));

    unsetenv(kDriveMapEnv);
    std::string path;
    EXPECT_TRUE(drive_path(1, &path));
    EXPECT_EQ(path, "/reg/one.dd");
    EXPECT_FALSE(drive_path(0, &path));  // not in the map, even though disks exist

    setenv(kDriveMapEnv, "0=/env/zero.dd;4=/env/four.dd", 1);
    auto drives = list_drives();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[1].number, 4u);
    EXPECT_EQ(drives[1].path, "/env/four.dd");
    EXPECT_FALSE(drive_path(1, &path));

    std::vector<DriveEntry> mapped;
    EXPECT_TRUE(mapped_drives(&mapped));
    EXPECT_EQ(mapped.size(), 2u);

    setenv(kDriveMapEnv, "", 1);  // set but empty: no drives at all
    EXPECT_TRUE(list_drives().empty());
    EXPECT_TRUE(mapped_drives(&mapped));
    EXPECT_TRUE(mapped.empty());
    unsetenv(kDriveMapEnv);
}

// Without any map the drives are the system's disks, which no user attached
// by name.
TEST(DriveMap, NoMappedDrivesWithoutAMap)
{
    test_support::ScratchDir dir;
    setenv("LUMBRA_REGISTRY", dir.file("registry.ini").c_str(), 1);
    unsetenv(kDriveMapEnv);
    std::vector<DriveEntry> mapped{{7, "/x"}};
    EXPECT_FALSE(mapped_drives(&mapped));
    EXPECT_TRUE(mapped.empty());
    EXPECT_FALSE(mapped_drives(nullptr));
}

}  // namespace
