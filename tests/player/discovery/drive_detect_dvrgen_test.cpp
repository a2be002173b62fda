// Detection on drives dvrgen writes from its own reading of the layouts.
#include "player/discovery/drive_detect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lumbra/hv_records.h"
#include "platform/byte_order.h"
#include "platform/file.h"
#include "support/scratch.h"
#include "support/small_zuz.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

namespace mzr = dvrgen::mzr;

uint8_t probe_file(const std::string& path, uint64_t len, discovery::ProbeRules rules)
{
    std::unique_ptr<platform::File> f;
    if (platform::File::open(path, platform::FileAccess::Read, &f) != 0)
        return 255;
    const discovery::SectorRead read = [&f](uint64_t s, uint8_t* out) {
        size_t done = 0;
        return f->read_at(s * 512, out, 512, &done) == 0 && done == 512;
    };
    uint8_t type = 255;
    return discovery::probe_signature(read, len, rules, &type) ? type : 255;
}

bool segment_header_at(const std::string& path, uint64_t sector)
{
    std::unique_ptr<platform::File> f;
    uint8_t s[512];
    size_t done = 0;
    return platform::File::open(path, platform::FileAccess::Read, &f) == 0 &&
           f->read_at(sector * 512, s, sizeof s, &done) == 0 && done == sizeof s &&
           platform::get32(s, sizeof s, 0) == 0x55AA55AA;
}

}  // namespace

// h is read as "at least 32": it is the segment size in MB that the MZR
// recorders derive from the drive size, and the driver path finds the first
// segment's header at h * 2048 - 12 only with that reading. On the drives of
// 3 to 48 GiB a bare power of two above k (2, 4, 8, 16) points into the
// middle of segment 0.
TEST(DriveDetectDvrgen, MzrDrivesOfEverySegmentSize)
{
    test_support::ScratchDir dir;
    const uint32_t sizes[] = {mzr::gib_sectors(2),        mzr::gib_sectors(10),        mzr::gib_sectors(40),
                              mzr::marketed_sectors(80),  mzr::marketed_sectors(160),  mzr::marketed_sectors(250),
                              mzr::marketed_sectors(500), mzr::marketed_sectors(1000), mzr::marketed_sectors(2000)};
    for (uint32_t len : sizes) {
        SCOPED_TRACE(len);
        const mzr::Geometry g = mzr::geometry_for(len);
        const discovery::SectorMath m = discovery::sector_math(len);
        EXPECT_EQ(m.h * 2048, g.seg_size);
        EXPECT_EQ(m.top - m.h * 2048, g.device_header_sector());

        const std::string path = dir.file("mzr.dd");
        const mzr::Recording rec = mzr::simple_recording(len, 1, mzr::kDefaultStart, 3);
        auto source = mzr::make_stub_source(352, 288, rec.fps);
        mzr::Manifest manifest;
        std::string error;
        ASSERT_EQ(mzr::write_drive(rec, *source, path, &manifest, &error), 0) << error;
        EXPECT_EQ(probe_file(path, len, discovery::ProbeRules::kDriver), lumbra::kDriveTypeMzrDrive);
        // The other reading, a bare power of two above k: below 32 MB it
        // points into segment 0, where no segment header is.
        uint64_t bare = 1;
        while (bare <= m.k)
            bare <<= 1;
        EXPECT_EQ(segment_header_at(path, bare * 2048 - 12), bare >= 32) << "bare h " << bare;
        EXPECT_TRUE(segment_header_at(path, m.h * 2048 - 12));
        uint8_t type = 0;
        EXPECT_TRUE(discovery::detect_path(path, &type, &error)) << error;
        EXPECT_EQ(type, lumbra::kDriveTypeMzrDrive);
        std::filesystem::remove(path);
    }
}

TEST(DriveDetectDvrgen, ZuzDrivesOfBothMagicsAndByteOrders)
{
    test_support::ScratchDir dir;
    for (bool big : {false, true}) {
        for (bool magic_f : {false, true}) {
            dvrgen::StandardOptions o = test_support::small_zuz_options();
            o.minutes = 1;
            o.big_endian = big;
            dvrgen::ZuzRecording rec = dvrgen::zuz_standard_recording(o);
            rec.magic_f = magic_f;
            const std::string path = dir.file("zuz.img");
            ASSERT_EQ(dvrgen::write_zuz_image(rec, path, nullptr), dvrgen::GEN_OK);
            uint8_t type = 0;
            std::string error;
            EXPECT_TRUE(discovery::detect_path(path, &type, &error)) << error;
            EXPECT_EQ(type, lumbra::kDriveTypeZuzDrive) << "big " << big << " magic_f " << magic_f;
        }
    }
}
