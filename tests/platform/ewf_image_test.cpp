// EnCase images made at test time by ewfacquire (ewf-tools) from a
// patterned raw image, in one segment and split over several.
#include "platform/disk_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/scratch.h"

using namespace platform;

namespace {

bool have_ewfacquire() { return std::system("command -v ewfacquire >/dev/null 2>&1") == 0; }

// ewfacquire writes TARGET.E01 (and .E02, ... when segment_bytes is set).
std::string acquire(const std::string& raw, const std::string& target, uint64_t segment_bytes)
{
    std::string cmd = "ewfacquire -u -q -c none -t '" + target + "'";
    if (segment_bytes)
        cmd += " -S " + std::to_string(segment_bytes);
    cmd += " '" + raw + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return target + ".E01";
}

}  // namespace

TEST(EwfImage, ReadsAsTheRawImage)
{
    if (!ewf_supported() || !have_ewfacquire())
        GTEST_SKIP() << "needs a build with libewf and ewfacquire (ewf-tools)";
    test_support::ScratchDir dir;
    const uint32_t sectors = 6000;  // 3 MB: four segments of the smallest size
    const std::string raw = test_support::make_image(dir.file("drive.dd"), sectors);
    for (uint64_t segment : {uint64_t(0), uint64_t(1) << 20}) {
        SCOPED_TRACE(segment);
        const std::string first = acquire(raw, dir.file(segment ? "split" : "whole"), segment);
        if (segment) {
            EXPECT_TRUE(std::filesystem::exists(dir.file("split.E03")));
        }
        std::unique_ptr<DiskImage> image;
        ASSERT_EQ(open_disk_image(first, true, &image), 0);
        EXPECT_FALSE(image->writable());
        DiskGeometry g;
        ASSERT_EQ(image->geometry(&g), 0);
        EXPECT_EQ(g.cylinders, sectors);
        for (uint32_t s : {0u, 1u, 2047u, 2048u, 4095u, sectors - 1}) {
            uint8_t got[512];
            size_t done = 0;
            ASSERT_EQ(image->read_at(uint64_t(s) * 512, got, 512, &done), 0);
            ASSERT_EQ(done, 512u);
            EXPECT_EQ(std::vector<uint8_t>(got, got + 512), test_support::pattern_sector(s)) << s;
        }
        uint8_t past[512];
        size_t done = 1;
        EXPECT_EQ(image->read_at(uint64_t(sectors) * 512, past, 512, &done), 0);
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(image->write_at(0, past, 512, &done), EROFS);
    }
    // A set with a segment missing is refused, not read with a hole.
    std::filesystem::remove(dir.file("split.E02"));
    std::unique_ptr<DiskImage> image;
    EXPECT_NE(open_disk_image(dir.file("split.E01"), false, &image), 0);
}
