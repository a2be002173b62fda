/*
 * Checks how a path or a drive number becomes a MediaChoice. choose_file takes the drive type,
 * disk family and model text from the file's extension alone. choose_drive builds a device name
 * from a drive index. choose_path reads the file first, so a raw image that carries a recorder
 * signature is taken as the drive it came from. Each call fills the caller's MediaChoice and
 * reports a refusal through the error string, and source_filter_class maps the chosen family to
 * the filter class the graph loads.
 */
#include "player/core/media_choice.h"

#include <gtest/gtest.h>

#include "lumbra/hv_source_filter.h"
#include "platform/byte_order.h"
#include "support/scratch.h"

TEST(MediaChoice, FileExtensionPicksTypeFamilyAndFilterClass)
{
    // Each row pairs a path with the drive type, family and model text it must give. The extension
    // match ignores case, and the last three rows all land on type 17 in family 16.
    const struct {
        const char* path;
        uint8_t type;
        uint8_t family;
        const char* model;
    } rows[] = {
        {"/data/cam.mzr", 9, 8, "MZR Disk Image File"},
        {"/data/CAM.MZR", 9, 8, "MZR Disk Image File"},
        {"/data/cam.arv", 10, 8, "MZR Archive File"},
        {"/data/cam.avr", 17, 16, "Meridel Archive File"},
        {"/data/cam.dd", 17, 16, "Meridel Archive File"},
        {"/data.mzr/cam", 17, 16, "Meridel Archive File"},  // a dot in a folder is no extension
    };
    for (const auto& r : rows) {
        player::MediaChoice c;
        std::string error;
        ASSERT_TRUE(player::choose_file(r.path, &c, &error)) << r.path;
        EXPECT_EQ(c.record.drive_type, r.type) << r.path;
        // Every file choice gets drive number 16, whatever its extension.
        EXPECT_EQ(c.record.drive_number, 16) << r.path;
        EXPECT_EQ(c.disk_family, r.family) << r.path;
        EXPECT_STREQ(c.record.name, r.path);
        EXPECT_EQ(c.model_text, r.model) << r.path;
        // Family 8 must select the MZR source filter class and family 16 the HV one.
        EXPECT_TRUE(player::source_filter_class(c.disk_family) ==
                    (r.family == 8 ? CLSID_MzrSourceFilter : CLSID_HVSourceFilter));
    }
}

TEST(MediaChoice, NamesThatDoNotFitAndUnknownDrivesAreRefused)
{
    player::MediaChoice c;
    std::string error;
    // The record name holds at most 259 bytes and its terminating zero. "/" with 258 letters makes
    // 259 bytes and is accepted; one letter more is refused with a message naming the limit, and
    // an empty path is refused as well.
    EXPECT_TRUE(player::choose_file("/" + std::string(258, 'a'), &c, &error));  // 259 bytes and the zero
    EXPECT_FALSE(player::choose_file("/" + std::string(259, 'a'), &c, &error));
    EXPECT_NE(error.find("longer than 259"), std::string::npos);
    EXPECT_FALSE(player::choose_file("", &c, &error));

    // The arguments are drive index, drive type and size in gigabytes; the record gets the index's
    // physical-drive name and keeps 500 as the size. Index 16 and type 17 are both refused.
    ASSERT_TRUE(player::choose_drive(3, 16, 500, &c, &error));
    EXPECT_STREQ(c.record.name, "\\\\.\\PHYSICALDRIVE3");
    EXPECT_EQ(c.record.size_gb, 500u);
    EXPECT_EQ(c.disk_family, 16);
    EXPECT_FALSE(player::choose_drive(16, 16, 0, &c, &error));
    EXPECT_FALSE(player::choose_drive(0, 17, 0, &c, &error));
}

// A path through the detection lumbra-cli shares: raw images of recorder
// drives become the drive they were taken from, archives and images files,
// and a file of no recorder nothing at all.
TEST(MediaChoice, PathByDetection)
{
    test_support::ScratchDir dir;
    // The buffer is all zero bytes, so only the signature stored at offset 512 makes it look like
    // a raw drive image.
    std::string zuz(4096, '\0');
    platform::store_le32(reinterpret_cast<uint8_t*>(&zuz[512]), 0x48765664);  // "HvVd" at sector 1
    const struct {
        std::string path;
        bool chosen;
        uint8_t number, type, family;
    } rows[] = {
        {dir.write("drive.dd", zuz), true, 3, 16, 16}, {dir.write("cam.mzr", "x"), true, 16, 9, 8},
        {dir.file("cam.arv"), true, 16, 10, 8},  // by its name alone
        {dir.write("cam.avr", "x"), true, 16, 17, 16}, {dir.write("junk.bin", std::string(5000, 'x')), false, 0, 0, 0},
    };
    for (const auto& r : rows) {
        player::MediaChoice c;
        std::string error;
        // The 3 passed here is the drive number given to a detected raw image, which is why
        // drive.dd comes back as drive 3 while the files chosen by name keep 16. A file matching
        // nothing fails with its path and a fixed message in the error.
        ASSERT_EQ(player::choose_path(r.path, 3, &c, &error), r.chosen) << r.path << ": " << error;
        if (!r.chosen) {
            EXPECT_EQ(error, r.path + ": no recorder signature found");
            continue;
        }
        EXPECT_EQ(c.record.drive_number, r.number) << r.path;
        EXPECT_EQ(c.record.drive_type, r.type) << r.path;
        EXPECT_EQ(c.disk_family, r.family) << r.path;
    }
}
