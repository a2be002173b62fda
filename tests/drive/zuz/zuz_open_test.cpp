/*
 * Tests CHV_ZUZ opening drive images and archives that the zuzfx fixture builds in memory. The
 * areas covered are byte order and recorder products, resolution codes, the scan for a first video
 * block, header fields that cannot fit, and archives that are short or lack their header. Each
 * test builds a Drive, serialises it with image() or archive(), opens it with open_image, and
 * reads results through hda_info, failure() and damage(). track_init follows a successful open
 * before the track range, channel mask or segments are read; after a failed open it refuses with
 * HDA_E_DRIVE.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drive/zuz/zuz_reader_fixture.h"

using zuzfx::Drive;
using zuzfx::make_block;
using zuzfx::open_image;

namespace {

// Two blocks on channel 0 from 1000 and 1004 and one on channel 1 with audio; the tests expect a
// span of 1000 to 1007, channel mask 3 and two segments.
Drive two_channel_drive(bool big)
{
    Drive d;
    d.big = big;
    d.blocks.push_back(make_block(0, 1000, 4));
    d.blocks.push_back(make_block(1, 1000, 4, 250, 4, 1, 100));
    d.blocks.push_back(make_block(0, 1004, 4));
    return d;
}

// Turns a product tag number back into its four bytes in host memory order; 0 gives an empty
// string, matching the case with no tag.
std::string tag_text(uint32_t t)
{
    std::string s(4, '\0');
    std::memcpy(s.data(), &t, 4);
    return t ? s : std::string();
}

}  // namespace

TEST(ZuzOpen, ByteOrderAndProducts)
{
    // product and sub select the recorder, tag is the four-character text kInfoProduct yields, and
    // audio is the expected kInfoAudio code.
    struct Case {
        uint32_t product, sub;
        const char* tag;
        uint16_t audio;
    };
    const Case cases[] = {
        {67, 5, "KTRA", 20}, {65, 0, "OBLE", 17}, {1, 0, "M2VD", 20}, {1, 2, "M264", 68},  {1, 7, "", 0},
        {2, 0, "T264", 17},  {4, 0, "T264", 17},  {5, 0, "T264", 17}, {16, 0, "SRBC", 17}, {19, 0, "SRBC", 17},
    };
    // Every product is checked in both byte orders, so the results must not depend on the drive
    // being little-endian.
    for (bool big : {false, true}) {
        for (const Case& c : cases) {
            Drive d = two_channel_drive(big);
            d.product = c.product;
            d.sub_product = c.sub;
            CHV_ZUZ r;
            ASSERT_EQ(open_image(r, d.image()), HDA_OK) << c.product << " big " << big;
            EXPECT_EQ(tag_text(r.hda_info(kInfoProduct)), c.tag);
            EXPECT_EQ(r.hda_info(kInfoAudio), c.audio);
            EXPECT_EQ(r.hda_info(kInfoAudioFirst), 1u);
            EXPECT_EQ(r.hda_info(kInfoWidth), 704u);
            EXPECT_EQ(r.hda_info(kInfoHeight), 480u);
            ASSERT_EQ(r.track_init(), HDA_OK);
            EXPECT_EQ(r.hda_info(kInfoTs), 1000u);
            EXPECT_EQ(r.hda_info(kInfoTe), 1007u);
            EXPECT_EQ(r.hda_info(kInfoChMask), 3u);
            EXPECT_EQ(r.hda_info(kInfoSegments), 2u);
        }
    }
    Drive d = two_channel_drive(false);
    // Product 3 is outside the accepted recorders, so the open fails with a message that names it.
    d.product = 3;
    CHV_ZUZ r;
    EXPECT_EQ(open_image(r, d.image()), HDA_E_DRIVE);
    EXPECT_EQ(r.failure(), "the header names recorder product 3, not one of the ZUZ recorders lumbra reads");
}

TEST(ZuzOpen, ResolutionCodes)
{
    struct Case {
        // w8 and h8 are the frame width and height in units of 8 pixels; res is the expected
        // kInfoRes code.
        uint8_t w8, h8, res;
    };
    // 88 x 60 is 704 x 480 and gives code 0, 88 x 30 gives 1, and width 44 gives 2 at either
    // height.
    for (const Case c : {Case{88, 60, 0}, Case{88, 30, 1}, Case{44, 30, 2}, Case{44, 60, 2}}) {
        Drive d = two_channel_drive(false);
        // Only the first block's frames change, and that is enough to move the reported code and
        // width.
        for (auto& f : d.blocks[0].frames)
            f.width8 = c.w8, f.height8 = c.h8;
        CHV_ZUZ r;
        ASSERT_EQ(open_image(r, d.image()), HDA_OK);
        EXPECT_EQ(r.hda_info(kInfoRes), c.res) << int(c.w8) << "x" << int(c.h8);
        EXPECT_EQ(r.hda_info(kInfoWidth), c.w8 * 8u);
    }
}

TEST(ZuzOpen, NoVideoInTheFirst1024Entries)
{
    Drive d;
    d.entries = 1100;
    d.bs = 2048;
    d.blocks.resize(1030);
    // Every block is given type 0 first, so no entry counts as a video block.
    for (auto& b : d.blocks)
        b.type = 0;
    // The only video block is at entry 1029, past the first 1024 entries the open scans.
    d.blocks[1029] = make_block(0, 50, 1, 500, 2);
    d.blocks[1029].frames.resize(1);
    CHV_ZUZ r;
    EXPECT_EQ(open_image(r, d.image()), HDA_E_NOVIDEO);
    EXPECT_EQ(r.failure(), "none of the first 1024 entries of the block table is a video block: no recording to play");
    // Entry 1023 is the last one scanned, so a video block there lets the open succeed.
    d.blocks[1023] = d.blocks[1029];
    CHV_ZUZ r2;
    EXPECT_EQ(open_image(r2, d.image()), HDA_OK);
}

TEST(ZuzOpen, HeaderSizesThatDoNotFitFail)
{
    struct Case {
        const char* what;
        // off is a byte offset into the header sector at byte 512; value is written there
        // little-endian.
        size_t off;
        uint32_t value;
        const char* says;  // the start of failure(), which names the field and its value
    };
    // Going by the messages, offsets 140 and 136 hold the block and table sizes, and 116 and 156
    // the byte starts of the table and the video area.
    const Case cases[] = {
        {"bs not whole sectors", 140, 8000, "impossible header field: the block size is 8000 bytes"},
        {"bs too small", 140, 512, "impossible header field: the block size is 512 bytes"},
        {"bs huge", 140, 0x80000000u, "impossible header field: the block size is 2147483648 bytes"},
        {"table empty", 136, 0, "impossible header field: the block table size is 0 bytes"},
        {"table huge", 136, 0xFFFFFFF0u, "impossible header field: the block table size is 4294967280 bytes"},
        {"table past the end", 116, 0x7FFFFE00u, "the header places the block table at bytes 2147483136-"},
        {"video area past the end", 156, 0x7FFFFE00u, "the header places the video area at bytes 2147483136-"},
    };
    for (const Case& c : cases) {
        auto img = two_channel_drive(false).image();
        zuzfx::put32(false, &img[512 + c.off], c.value);
        CHV_ZUZ r;
        EXPECT_EQ(open_image(r, img), HDA_E_DRIVE) << c.what;
        // rfind at position 0 matches only at the start, so only the message prefix is compared.
        EXPECT_EQ(r.failure().rfind(c.says, 0), 0u) << c.what << ": " << r.failure();
        // A failed open leaves nothing open, so track_init refuses and says so.
        EXPECT_EQ(r.track_init(), HDA_E_DRIVE) << c.what;
        EXPECT_EQ(r.failure(), "no drive or archive is open") << c.what;
    }
    CHV_ZUZ r;
    // 300 bytes end before sector 1 begins at byte 512, so no header can be read.
    EXPECT_EQ(open_image(r, std::vector<uint8_t>(300, 0)), HDA_E_DRIVE);
    EXPECT_EQ(
        r.failure(),
        "the drive holds 300 bytes and ends before sector 1, where a ZUZ drive keeps its header: it is truncated");
    // A null source is refused with HDA_E_FAIL.
    EXPECT_EQ(r.open_source(nullptr, kTypeZuzDrive, 0), HDA_E_FAIL);
}

TEST(ZuzOpen, SmallAndTruncatedArchives)
{
    Drive d = two_channel_drive(false);
    const auto file = d.archive(1000, 1007);
    CHV_ZUZ r;
    // Three blocks: the table read at open is far short of 16384 bytes.
    ASSERT_EQ(open_image(r, file, kTypeZuzArchive), HDA_OK);
    EXPECT_EQ(r.hda_info(kInfoTs), 1000u);
    ASSERT_EQ(r.track_init(), HDA_OK);
    // Although the archive spans 1000-1007, track_init narrows the end.
    EXPECT_EQ(r.hda_info(kInfoTe), 1003u);  // narrowed to channel 1's end

    // A header that claims more blocks than the file holds: the table read
    // comes up short, and the blocks beyond the file are skipped.
    auto claims_more = file;
    // The archive header is the file's last 512 bytes; the value 2000 at offset 112 claims more
    // blocks than the file holds.
    zuzfx::put32(false, &claims_more[claims_more.size() - 512 + 112], 2000);
    CHV_ZUZ r2;
    ASSERT_EQ(open_image(r2, claims_more, kTypeZuzArchive), HDA_OK);
    ASSERT_EQ(r2.track_init(), HDA_OK);
    EXPECT_EQ(r2.hda_info(kInfoChMask), 3u);
    // Playing 50 units still yields frames from the blocks that are present.
    EXPECT_FALSE(zuzfx::play(r2, 50).empty());
}

// An archive ends with its header, so one cut short says how much is
// missing while its header can still be found, and that it is cut short
// while its video can.
TEST(ZuzOpen, ArchivesWithoutTheirHeaderSayWhy)
{
    const auto file = two_channel_drive(false).archive(1000, 1007);
    const size_t n = file.size();
    // Cutting 400 bytes leaves the header's start, so the message can say how much is missing.
    // Cutting 600 removes the header, so the message can only say the file is truncated. Bytes
    // with no ZUZ video at all are reported as not an archive.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string says;
    } cases[] = {
        {"cut inside the header fields",
         {file.begin(), file.end() - 400},
         "the file is truncated: its archive header begins at byte " + std::to_string(n - 512) +
             ", so the archive ends at byte " + std::to_string(n) + ", but the file holds " + std::to_string(n - 400) +
             " bytes (400 missing)"},
        {"header gone",
         {file.begin(), file.end() - 600},
         "the file holds ZUZ video but no archive header in its last 512 bytes, where an archive ends: it is "
         "truncated (" +
             std::to_string(n - 600) + " bytes are left)"},
        {"no archive at all", std::vector<uint8_t>(8192, 0x5A),
         "not a ZUZ archive: its last 512 bytes hold no archive header (\"HvVd\" or \"HvVf\")"},
    };
    for (const auto& c : cases) {
        CHV_ZUZ r;
        EXPECT_EQ(open_image(r, c.bytes, kTypeZuzArchive), HDA_E_DRIVE) << c.what;
        EXPECT_EQ(r.failure(), c.says) << c.what;
    }
}

// Cut after the header fields the reader uses, an archive keeps every block
// and its table: it opens, plays, and says what it lacks.
TEST(ZuzOpen, AnArchiveAFewBytesShortOpensMarkedTruncated)
{
    const auto file = two_channel_drive(false).archive(1000, 1007);
    // Cuts of 1 and 300 bytes both keep the header fields the reader uses, unlike the 400-byte cut
    // in the test above.
    for (const size_t cut : {size_t(1), size_t(300)}) {
        SCOPED_TRACE(cut);
        CHV_ZUZ r;
        ASSERT_EQ(open_image(r, {file.begin(), file.end() - long(cut)}, kTypeZuzArchive), HDA_OK) << r.failure();
        ASSERT_EQ(r.track_init(), HDA_OK);
        // missing_bytes equals the cut and no block is skipped, because every block lies before
        // the header.
        EXPECT_EQ(r.damage().missing_bytes, cut);
        EXPECT_EQ(r.damage().skipped_blocks, 0u);
        EXPECT_NE(r.failure().find("the file is truncated"), std::string::npos) << r.failure();
        EXPECT_EQ(r.hda_info(kInfoChMask), 3u);
        EXPECT_FALSE(zuzfx::play(r, 50).empty());
    }
}

TEST(ZuzOpen, OpeningAgainAfterASmallDrive)
{
    // A small table and one single-block channel leave a work area smaller
    // than the open scan needs; the next open must still fit its table.
    Drive small;
    // Two table entries, 2048-byte blocks and one block holding a single frame keep the work area
    // small.
    small.entries = 2;
    small.bs = 2048;
    small.blocks.push_back(make_block(0, 10, 1, 500, 2));
    small.blocks[0].frames.resize(1);
    CHV_ZUZ r;
    ASSERT_EQ(open_image(r, small.image()), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    // Asserted so the reopen below really starts from a work area too small for kTableCopy plus
    // kOpenScanBytes.
    ASSERT_LT(r.work_area_size(), CHV_ZUZ::kTableCopy + CHV_ZUZ::kOpenScanBytes);
    // The same reader reopens on a big-endian drive, so the byte order changes between opens too.
    ASSERT_EQ(open_image(r, two_channel_drive(true).image()), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    EXPECT_EQ(r.hda_info(kInfoChMask), 3u);
    EXPECT_FALSE(zuzfx::play(r, 4).empty());
}
