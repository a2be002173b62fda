// Disks for the discovery tests: dvrgen drives of both families as sparse
// files of any size (a 2 TB drive costs a few megabytes), blank disks and
// disks of the layouts without a reader, laid out as a fake /sys/block
// tree with its fake /dev, or attached through the drive map.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/drive_map.h"
#include "platform/driver_device.h"
#include "support/scratch.h"
#include "support/small_zuz.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace disk_fixtures {

namespace mzr = dvrgen::mzr;

inline void mzr_drive(const std::string& path, uint32_t sectors)
{
    const mzr::Recording rec = mzr::simple_recording(sectors, 1, mzr::kDefaultStart, 3);
    auto source = mzr::make_stub_source(352, 288, rec.fps);
    mzr::Manifest manifest;
    std::string error;
    ASSERT_EQ(mzr::write_drive(rec, *source, path, &manifest, &error), 0) << error;
}

inline void zuz_drive(const std::string& path, uint64_t bytes)
{
    dvrgen::StandardOptions o = test_support::small_zuz_options();
    o.minutes = 1;
    o.drive_bytes = bytes;
    ASSERT_EQ(dvrgen::write_zuz_image(dvrgen::zuz_standard_recording(o), path, nullptr), dvrgen::GEN_OK);
}

inline void blank_drive(const std::string& path, uint64_t sectors) { test_support::make_sparse(path, sectors * 512); }

inline void icop_drive(const std::string& path, uint64_t sectors)
{
    blank_drive(path, sectors);
    test_support::poke(path, 508, test_support::le32_bytes(0x504F4349));
}

// Decimal gigabytes as sectors: 6 GB is 11,718,750 sectors.
inline uint64_t gb_sectors(uint64_t gb) { return gb * 1000000000ull / 512; }

// A fake /sys/block with a fake /dev under dir; names are added in any
// order, numbered as the kernel's naming order says.
class FakeSysBlock {
public:
    explicit FakeSysBlock(const test_support::ScratchDir& dir)
        : dir_(dir)
    {
        std::filesystem::create_directories(dir.file("sys/block"));
        std::filesystem::create_directories(dir.file("dev"));
        unsetenv(platform::kDriveMapEnv);
        setenv(platform::kSysBlockEnv, dir.file("sys/block").c_str(), 1);
        setenv(platform::kDevDirEnv, dir.file("dev").c_str(), 1);
    }
    ~FakeSysBlock()
    {
        unsetenv(platform::kSysBlockEnv);
        unsetenv(platform::kDevDirEnv);
        platform::set_driver_hook(nullptr);
    }
    // The device file of disk name; add() makes the /sys/block entry.
    std::string dev(const std::string& name) const { return dir_.file("dev/" + name); }
    void add(const std::string& name, bool removable = false)
    {
        std::filesystem::create_directories(dir_.file("sys/block/" + name));
        dir_.write("sys/block/" + name + "/removable", removable ? "1\n" : "0\n");
    }

private:
    const test_support::ScratchDir& dir_;
};

}  // namespace disk_fixtures
