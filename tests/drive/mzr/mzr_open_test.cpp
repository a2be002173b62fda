/*
 * Tests opening drives that the fixture builds as sparse files. They cover the geometry taken from
 * the sector count, the refusal of bad device headers, and what the open learns from the first
 * records: audio format, picture size and frame tag. They also cover other drive types, missing
 * image files and drives attached through the driver map. Most tests write segment headers and
 * blocks, call flush_dev, then open through open8, so the device header and the sector-2008 magic
 * are in place before the reader looks.
 */
#include <gtest/gtest.h>

#include "drive/mzr/mzr.h"
#include "drive/mzr/mzr_fixture.h"
#include "platform/message_box.h"

using namespace mzrfix;

namespace {

// Opens the fixture file as drive 0 of the MZR drive type, passing the fixture's sector count as
// the drive size; the error code filled into err is not checked.
HDA_STATUS open8(CHV_MZR& r, Drive& d)
{
    int err = 0;
    auto disk = mzr::open_file_disk(d.path(), false, &err);
    EXPECT_TRUE(disk);
    return r.open_disk(std::move(disk), 0, kTypeMzrDrive, d.total_);
}

}  // namespace

TEST(MzrOpen, WorkAreaHoldsEveryRegion)
{
    CHV_MZR r;
    // Two sets of 2448 sectors plus their index scratch and segment header,
    // a whole audio record, the device header, scratch and meta area.
    EXPECT_GE(r.work_area_size(), 2u * (2448 * 512 + 6144) + 204832 + 512 + 26624 + 1536);
}

TEST(MzrOpen, Drive160GibGeometry)
{
    // 335544320 sectors is 160 GiB; 160 * 1024 / 3072 = 53, the next power of two above it is 64,
    // so segments are 64 * 2048 = 131072 sectors, 2560 of them, each of 64 blocks.
    Drive d("geo160", 335544320u);
    d.seg_header(3, kT0, kT0 + 10, 1);
    Media vol;
    vol.vol = true;
    vol.size = 400;
    // A 400-byte record with the 352x288 VOL header is what gives the width and height checked
    // below.
    d.block(3, 0, kT0, {vol});
    d.flush_dev();
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    EXPECT_EQ(r.seg_size(), 131072u);
    EXPECT_EQ(r.seg_num(), 2560u);
    EXPECT_EQ(r.blk_per_seg(), 64u);
    EXPECT_EQ(r.hda_info(kInfoSizeGb), 160u);  // whole GiB for this family
    EXPECT_EQ(r.hda_info(kInfoWidth), 352u);
    EXPECT_EQ(r.hda_info(kInfoHeight), 288u);
    EXPECT_EQ(r.hda_info(kInfoRes), 2u);
    EXPECT_EQ(r.hda_info(kInfoEvents), 2560u * 256);
    EXPECT_EQ(r.hda_info(kInfoType), kTypeMzrDrive);
}

TEST(MzrOpen, NoVideoWhenOnlyTheSecondToLastSegmentIsUsed)
{
    Drive d("novideo", kOneGib);
    d.seg_header(d.seg_num - 2, kT0, kT0 + 10, 1);
    d.block(d.seg_num - 2, 0, kT0, d.frames(kT0, 10));
    d.flush_dev();
    CHV_MZR r;
    EXPECT_EQ(open8(r, d), HDA_E_NOVIDEO);
}

TEST(MzrOpen, BadDriveHeadersAreRefused)
{
    {
        Drive d("nomagic", kOneGib);
        d.dev_word(0, 0);
        d.flush_dev();
        CHV_MZR r;
        EXPECT_EQ(open8(r, d), HDA_E_DRIVE);
        EXPECT_NE(r.failure().find("no MZR device header at sector"), std::string::npos) << r.failure();
    }
    {
        // Without flush_dev the file stays all zeros, so neither the device header nor the magic
        // at sector 2008 exists.
        Drive d("no2008", kOneGib);  // no block index magic at sector 2008
        CHV_MZR r;
        EXPECT_EQ(open8(r, d), HDA_E_DRIVE);
        EXPECT_EQ(r.failure().rfind("not an MZR recorder drive", 0), 0u) << r.failure();
    }
    {
        // flush_dev still puts the magic at sector 2008, so the header checks pass; the segment
        // header counts three blocks, but none of them has an index.
        Drive d("noblock", kOneGib);  // a segment in use, but no block in it
        d.seg_header(0, kT0, kT0 + 10, 3);
        d.flush_dev();
        CHV_MZR r;
        EXPECT_EQ(open8(r, d), HDA_E_NOVIDEO);
        EXPECT_EQ(r.failure(), "segment 0 holds no block with a valid block index: nothing recorded");
    }
}

TEST(MzrOpen, TouchLearnsAudioFormatAndPictureSize)
{
    struct Row {
        uint32_t size;
        uint8_t byte60;
        uint8_t type;
        uint16_t audio;
    } rows[] = {
        {4160, 7, 0x84, 2},  // ADPCM, byte 60 not looked at
        {2080, 7, 0x84, 7},  // PCM: byte 60
        {2080, 6, 0x94, 6},  // archive-mode audio
        {1000, 7, 0x84, 0},  // wrong size: no audio, but counted as found
    };
    // Each row builds a fresh drive under the same name, which is safe because the previous Drive
    // removed its file when it went out of scope. Record v's 0ATM trailer with flavour 5 maps to
    // frame tag 8.
    for (const Row& row : rows) {
        Drive d("touch", kOneGib);
        d.seg_header(0, kT0, kT0 + 10, 2);
        Media a;
        a.type = row.type;
        a.size = row.size;
        a.audio_type = row.byte60;
        Media later = a;
        later.size = 4160;
        Media v;
        v.type = 0x91;  // an I-frame carrying audio reads as 0x81
        v.vol = true;
        v.size = 400;
        v.trailer = "0ATM";
        v.flavour = 5;
        d.block(0, 0, kT0, {a, later});
        d.block(0, 1, kT0 + 1, {v});
        d.flush_dev();
        CHV_MZR r;
        ASSERT_EQ(open8(r, d), HDA_OK);
        EXPECT_EQ(r.hda_info(kInfoAudio), row.audio) << row.size;
        EXPECT_EQ(r.hda_info(kInfoWidth), 352u);
        EXPECT_EQ(r.hda_info(kInfoFrameTag), 8u);
    }
}

TEST(MzrOpen, OtherDriveTypesOpenWithoutReading)
{
    CHV_MZR r;
    // Drive type 3 opens without any path and reports no picture size and a single segment.
    EXPECT_EQ(r.drive_open(0, 3, nullptr), HDA_OK);
    EXPECT_EQ(r.hda_info(kInfoWidth), 0u);
    EXPECT_EQ(r.hda_info(kInfoHeight), 0u);
    EXPECT_EQ(r.hda_info(kInfoType), 3u);
    EXPECT_EQ(r.hda_info(kInfoSegments), 1u);
}

TEST(MzrOpen, MissingImageFileIsSystemFailure)
{
    CHV_MZR r;
    EXPECT_EQ(r.drive_open(0, kTypeMzrImage, "/nonexistent/x.mzr"), HDA_SYS_E_FAIL);
    EXPECT_EQ(r.drive_open(0, kTypeMzrImage, nullptr), HDA_E_FAIL);
}

TEST(MzrOpen, DriveAttachedThroughTheDriverMap)
{
    Drive d("mapped", kOneGib);
    d.segment(1, 3, kT0);
    d.flush_dev();
    // Maps drive 0 to the fixture file, so drive_open finds it without a path. The first frame of
    // segment 1 is at kT0 and is an I-frame, hence 0x81.
    setenv("QMTDRV_MAP", ("0=" + d.path()).c_str(), 1);
    {
        CHV_MZR r;
        ASSERT_EQ(r.drive_open(0, kTypeMzrDrive, nullptr), HDA_OK);
        EXPECT_EQ(r.seg_num(), 32u);
        EXPECT_EQ(r.hda_info(kInfoSizeGb), 1u);
        ASSERT_EQ(r.track_init(), HDA_OK);
        EXPECT_EQ(r.hda_info(kInfoTs), kT0);
        EXPECT_EQ(r.track_next(), 0x81u);
    }
    {
        setenv("QMTDRV_MAP", "", 1);  // no drives at all
        platform::MessageBoxRecorder boxes;
        CHV_MZR r;
        EXPECT_EQ(r.drive_open(0, kTypeMzrDrive, nullptr), HDA_E_DRIVE);
    }
    // Removed so that the map does not reach later tests.
    unsetenv("QMTDRV_MAP");
}
