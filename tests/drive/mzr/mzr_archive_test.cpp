#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "drive/mzr/mzr_reader_fixture.h"

using namespace mzrfix;

namespace {

std::string temp_file(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".mzr")).string();
}

// Plays until the cursor sits on (seg, blk, media).
void play_to(CHV_MZR& r, uint32_t seg, uint32_t blk, int32_t media)
{
    for (int i = 0; i < 100000; ++i) {
        ASSERT_FALSE(HDA_FAILED(r.track_next()));
        CHV_MZR::Cursor c = r.cursor();
        if (c.seg == seg && c.blk == blk && c.media == media)
            return;
    }
    FAIL() << "never reached " << seg << "-" << blk << "-" << media;
}

std::vector<uint32_t> lap_times(CHV_MZR& r, size_t n)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < n; ++i) {
        if (HDA_FAILED(r.track_next()))
            break;
        out.push_back(r.hda_info(kInfoTrkTime));
    }
    return out;
}

// Plays `frames` units from the start of an opened image: in time order,
// from its first time to its last.
void plays_in_order(CHV_MZR& r, size_t frames)
{
    std::vector<uint32_t> times = lap_times(r, frames);
    ASSERT_EQ(times.size(), frames);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_EQ(times.front(), r.hda_info(kInfoTs));
    EXPECT_EQ(times.back(), r.hda_info(kInfoTe));
}

// A seek to every second of the recording lands at or after it, inside it.
void seeks_stay_inside(CHV_MZR& r)
{
    const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
    for (uint32_t s = ts; s <= te; ++s) {
        ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTime, s, 0)));
        ASSERT_FALSE(HDA_FAILED(r.track_next()));
        EXPECT_GE(r.hda_info(kInfoTrkTime), s);
        EXPECT_LE(r.hda_info(kInfoTrkTime), te);
    }
}

// Marks [begin, end] during playback, writes the image, reopens it.
void archive(CHV_MZR& src, const std::string& path, uint32_t s0, uint32_t b0, int32_t m0, uint32_t s1, uint32_t b1,
             int32_t m1)
{
    play_to(src, s0, b0, m0);
    uint32_t t = 0;
    ASSERT_EQ(src.hda_set(kSetArchiveBegin, reinterpret_cast<intptr_t>(&t), 0), HDA_OK);
    EXPECT_EQ(t, src.hda_info(kInfoArvBegin));
    play_to(src, s1, b1, m1);
    ASSERT_EQ(src.hda_set(kSetArchiveEnd, reinterpret_cast<intptr_t>(&t), 0), HDA_OK);
    ASSERT_EQ(src.disk_image(path.c_str(), 0), HDA_OK);
}

TEST(MzrArchive, EventsOfEverySegmentInRingOrder)
{
    Drive d("events", kOneGib);
    uint32_t t = kT0;
    uint32_t t28 = t;
    t = d.segment(28, 2, t);
    d.seg_header(28, t28, t - 1, 2, {{t28 + 1, 0x10}, {t28 - 5, 0x11}, {t - 1, 0x12}});
    t = d.segment(29, 2, t);
    t = d.segment(30, 2, t);
    uint32_t t0 = t;
    t = d.segment(0, 2, t);
    d.seg_header(0, t0, t - 1, 2, {{t0, 0x20}, {t + 100, 0x21}});  // the second lies past the segment
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    EXPECT_EQ(r.dev_word(mzr::kDevOldestSeg), 28u);
    std::vector<uint8_t> rec(12 * (r.hda_info(kInfoEvents) + 1));
    ASSERT_EQ(r.export_event(rec.data()), HDA_OK);
    ASSERT_EQ(rd32(&rec[0]), 3u);
    EXPECT_EQ(rd32(&rec[12]), t28 + 1);
    EXPECT_EQ(rd32(&rec[16]), 0x10u);
    EXPECT_EQ(rd32(&rec[24]), t28 + 7);
    EXPECT_EQ(rd32(&rec[28]), 0x12u);
    EXPECT_EQ(rd32(&rec[36]), t0);
    EXPECT_EQ(rd32(&rec[40]), 0x20u);
    EXPECT_EQ(r.export_event(nullptr), HDA_E_FAIL);
}

// The archive begins in the middle of a block, so the image's first block
// starts before image sector 0 and is read from its tail; it also ends in
// the same block: no whole 1 MB chunk is copied.
// Starting at media 1, the archive starts in the drive's sixth sector, and
// the image's base (word 37) lies below sector 0.
TEST(MzrArchive, ImageOfARangeInsideOneBlock)
{
    Drive d("oneblock", kOneGib);
    d.block(0, 0, kT0, d.frames(kT0, 40, 4, 1, 4, 3000));
    d.seg_header(0, kT0, kT0 + 9, 1);
    for (int32_t first : {10, 1}) {
        SCOPED_TRACE(first);
        CHV_MZR src;
        ASSERT_EQ(open8(src, d), HDA_OK);
        std::string path = temp_file("oneblock");
        archive(src, path, 0, 0, first, 0, 0, 30);
        // 3032-byte records packed at 16-byte steps: record m starts at
        // m * 3040.
        int64_t start = first * 3040 / 512, end = 2448;
        EXPECT_EQ(std::filesystem::file_size(path), uint64_t(512 + 5120 + (end - start) * 512));

        CHV_MZR img;
        ASSERT_EQ(img.drive_open(0, kTypeMzrImage, path.c_str()), HDA_OK);
        ASSERT_EQ(img.track_init(), HDA_OK);
        EXPECT_EQ(img.hda_info(kInfoTs), kT0 + first / 4);
        EXPECT_EQ(img.hda_info(kInfoTe), kT0 + 30 / 4);
        EXPECT_EQ(img.hda_info(kInfoType), kTypeMzrImage);
        std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
        for (int32_t m = first; m <= 30; ++m) {
            ASSERT_EQ(img.track_next() & 0xFF, m % 4 == 0 ? 0x81u : 0x82u);
            EXPECT_EQ(img.cursor().media, m);
            ASSERT_EQ(img.hda_get(kGetVideo, buf.data(), 255), 64u + 3000 - 32);
            EXPECT_EQ(buf[64], m);  // the record's own first payload byte
            EXPECT_EQ(buf[64 + 2967], 0xEE);
        }
        // The archive's last entry ends the recording.
        EXPECT_EQ(img.track_next(), HDA_END_OF_DATA);
        EXPECT_EQ(img.cursor().media, 30);
        std::filesystem::remove(path);
    }
}

// Segments 26-30 of a 1 GiB drive, then 0 and 1 after the ring wrapped;
// two blocks of four frames (two seconds) each.
void wrapped_ring(Drive& d) { d.wrapped_ring(26, 2, kT0); }

}  // namespace

// A range that crosses the end of the drive's ring: the image numbers the
// segments after the wrap on past the segment count and plays in order.
TEST(MzrArchive, ImageOfAWrappedRing)
{
    Drive d("wrapimg", kOneGib);
    wrapped_ring(d);
    CHV_MZR src;
    ASSERT_EQ(open8(src, d), HDA_OK);
    std::string path = temp_file("wrapimg");
    archive(src, path, 30, 1, 1, 1, 0, 2);

    CHV_MZR img;
    ASSERT_EQ(img.drive_open(0, kTypeMzrImage, path.c_str()), HDA_OK);
    EXPECT_EQ(img.dev_word(mzr::kDevEndSeg), 1u + 32 - 1);
    EXPECT_EQ(img.seg_num(), 3u);
    ASSERT_EQ(img.track_init(), HDA_OK);
    // 30-1 from entry 1 (3 entries), all of segment 0 (8), 1-0 up to entry 2 (3).
    ASSERT_NO_FATAL_FAILURE(plays_in_order(img, 14));
    CHV_MZR::Cursor c = img.cursor();
    EXPECT_EQ(c.seg, 32u);  // disk segment 1 after the wrap
    EXPECT_EQ(c.blk, 0u);
    EXPECT_EQ(c.media, 2);
    seeks_stay_inside(img);
    std::vector<uint8_t> rec(12 * (img.hda_info(kInfoEvents) + 1));
    EXPECT_EQ(img.export_event(rec.data()), HDA_OK);
    std::filesystem::remove(path);
}

// An image of an image of a wrapped ring, from a point after the wrap: its
// words name the drive's own segments again, so that it opens, and it plays
// and seeks over exactly the range marked.
TEST(MzrArchive, ImageOfAWrappedImageFromAfterTheWrap)
{
    Drive d("wrapagain", kOneGib);
    wrapped_ring(d);
    CHV_MZR src;
    ASSERT_EQ(open8(src, d), HDA_OK);
    std::string first = temp_file("wrapfirst");
    ASSERT_NO_FATAL_FAILURE(archive(src, first, 30, 1, 1, 1, 1, 3));
    struct Row {
        uint32_t seg, blk;  // where the second image starts, as the first numbers it
        int32_t media;
        uint32_t disk_seg;
        size_t frames;
    } rows[] = {
        {31, 1, 1, 0, 3 + 4 + 4},  // disk segment 0, the first after the wrap
        {32, 0, 2, 1, 2 + 4},      // disk segment 1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seg);
        CHV_MZR img;
        ASSERT_EQ(img.drive_open(0, kTypeMzrImage, first.c_str()), HDA_OK);
        ASSERT_EQ(img.track_init(), HDA_OK);
        std::string second = temp_file("wrapsecond");
        ASSERT_NO_FATAL_FAILURE(archive(img, second, row.seg, row.blk, row.media, 32, 1, 3));
        const uint32_t begin = img.hda_info(kInfoArvBegin), end = img.hda_info(kInfoArvEnd);

        CHV_MZR again;
        ASSERT_EQ(again.drive_open(0, kTypeMzrImage, second.c_str()), HDA_OK);
        EXPECT_EQ(again.dev_word(mzr::kDevStartSeg), row.disk_seg);
        EXPECT_EQ(again.dev_word(mzr::kDevEndSeg), 1u);
        ASSERT_EQ(again.track_init(), HDA_OK);
        EXPECT_EQ(again.hda_info(kInfoTs), begin);
        EXPECT_EQ(again.hda_info(kInfoTe), end);
        ASSERT_NO_FATAL_FAILURE(plays_in_order(again, row.frames));
        CHV_MZR::Cursor c = again.cursor();
        EXPECT_EQ(c.seg, 1u);
        EXPECT_EQ(c.blk, 1u);
        EXPECT_EQ(c.media, 3);
        seeks_stay_inside(again);
        std::filesystem::remove(second);
    }
    std::filesystem::remove(first);
}

// The recorder overtook its oldest recording inside segment 1: the old
// blocks 2-3 begin the ring, the new blocks 0-1 end it. An image across
// that split holds the whole ring and plays it once, in order.
TEST(MzrArchive, ImageAcrossARingWrappedInsideOneSegment)
{
    Drive d("splitimg", kOneGib);
    uint32_t t = d.blocks(1, 2, 2, kT0, 4);
    for (uint32_t s : {2u, 30u, 0u})
        t = d.segment(s, 2, t, 4);
    t = d.blocks(1, 0, 2, t, 4);
    d.seg_header(1, t - 4, t - 1, 4);
    d.dev_word(5, 1);  // the segment being written
    CHV_MZR src;
    ASSERT_EQ(open8(src, d), HDA_OK);
    EXPECT_EQ(src.dev_word(mzr::kDevOldestBlk), 2u);
    EXPECT_EQ(src.dev_word(mzr::kDevLatestBlk), 1u);
    std::string path = temp_file("splitimg");
    ASSERT_NO_FATAL_FAILURE(archive(src, path, 1, 2, 1, 1, 1, 2));

    CHV_MZR img;
    ASSERT_EQ(img.drive_open(0, kTypeMzrImage, path.c_str()), HDA_OK);
    std::filesystem::remove(path);  // the open file stays readable
    EXPECT_EQ(img.dev_word(mzr::kDevEndSeg), 1u + 32 - 1);
    ASSERT_EQ(img.track_init(), HDA_OK);
    EXPECT_EQ(img.hda_info(kInfoTs), kT0);
    EXPECT_EQ(img.hda_info(kInfoTe), t - 1);
    // 1-2 from entry 1 (3), 1-3 (4), segments 2, 30 and 0 (8 each), the new
    // 1-0 (4) and 1-1 up to entry 2 (3).
    ASSERT_NO_FATAL_FAILURE(plays_in_order(img, 38));
    CHV_MZR::Cursor c = img.cursor();
    EXPECT_EQ(c.seg, 32u);  // segment 1 again, after the wrap
    EXPECT_EQ(c.blk, 1u);
    EXPECT_EQ(c.media, 2);
    seeks_stay_inside(img);
}

TEST(MzrArchive, ImageHeaderChecks)
{
    // at: the archive's start sector (word 37 + 11) less the start block's
    // first sector.
    struct Row {
        uint32_t seg_size, n, s0, b0, s1, b1;
        int64_t at;
        HDA_STATUS expect;
    } rows[] = {
        {65536, 32, 5, 1, 5 + 31, 0, 100, HDA_OK},       // covers all 32 segments: not 0
        {1u << 21, 2048, 0, 0, 3, 5, 11, HDA_OK},        // 1 GB segments, the largest drive
        {65536, 32, 0, 0, 0, 3, 5, HDA_OK},              // starts in the first 11 sectors: word 37 wraps
        {65536, 32, 5, 1, 5, 1, 2047, HDA_OK},           // starts in the block's last sector
        {65536, 32, 5, 1, 5 + 40, 0, 100, HDA_E_DRIVE},  // end too far above the start
        {65536, 32, 6, 1, 5, 0, 100, HDA_E_DRIVE},       // end before start
        {65536, 32, 5, 40, 6, 0, 100, HDA_E_DRIVE},      // block past the segment
        {65536, 32, 5, 3, 5, 2, 100, HDA_E_DRIVE},       // end block before the start block
        {1000, 32, 5, 0, 6, 0, 100, HDA_E_DRIVE},        // not whole blocks
        {0, 32, 5, 0, 6, 0, 100, HDA_E_DRIVE},
        {3 * 65536, 32, 5, 0, 6, 0, 100, HDA_E_DRIVE},     // not a power of two
        {32768, 32, 5, 0, 6, 0, 100, HDA_E_DRIVE},         // below 32 MB
        {1u << 22, 32, 5, 0, 6, 0, 100, HDA_E_DRIVE},      // above 1 GB
        {65536, 0, 5, 0, 6, 0, 100, HDA_E_DRIVE},          // no segments
        {65536, 65537, 5, 0, 6, 0, 100, HDA_E_DRIVE},      // a drive past 2^32 sectors
        {65536, 4, 5, 0, 6, 0, 100, HDA_E_DRIVE},          // start segment not on the drive
        {1u << 21, 2048, 0, 0, 2048, 0, 11, HDA_E_DRIVE},  // end segment past 2^32 sectors
        {65536, 32, 5, 1, 6, 0, -1, HDA_E_DRIVE},          // start before the start block
        {65536, 32, 5, 1, 6, 0, 2048, HDA_E_DRIVE},        // start past the start block
    };
    for (const Row& r : rows) {
        std::string path = temp_file("hdr");
        {
            std::vector<uint8_t> h(512 * 11, 0);
            int64_t base = int64_t(r.s0) * r.seg_size + int64_t(r.b0) * 2048 + r.at - 11;
            le32(&h[4 * 37], static_cast<uint32_t>(base));
            le32(&h[4 * 38], r.seg_size);
            le32(&h[4 * 39], r.n);
            le32(&h[4 * 40], 1u << 21);
            le32(&h[4 * 42], r.s0);
            le32(&h[4 * 43], r.b0);
            le32(&h[4 * 46], r.s1);
            le32(&h[4 * 47], r.b1);
            FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(h.data(), 1, h.size(), f);
            std::fclose(f);
        }
        CHV_MZR img;
        EXPECT_EQ(img.drive_open(0, kTypeMzrImage, path.c_str()), r.expect)
            << r.seg_size << " n " << r.n << " " << r.s0 << "-" << r.b0 << " to " << r.s1 << "-" << r.b1 << " at "
            << r.at;
        if (r.expect == HDA_OK) {
            EXPECT_EQ(img.seg_num(), r.s1 - r.s0 + 1);
            EXPECT_EQ(img.track_init(), HDA_E_NOVIDEO);  // truncated: no block in it
        }
        std::filesystem::remove(path);
    }
}

TEST(MzrArchive, ArchiveTouchAndArchiveFrames)
{
    Drive d("touch", kOneGib);
    std::vector<Media> m = d.frames(kT0, 16, 4);
    m[5].type = 0x84;
    m[5].size = 4160;
    d.block(0, 0, kT0, m);
    d.seg_header(0, kT0, kT0 + 3, 1);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    uint32_t t = 0;
    play_to(r, 0, 0, 2);
    ASSERT_EQ(r.hda_set(kSetArchiveBegin, reinterpret_cast<intptr_t>(&t), 0), HDA_OK);
    play_to(r, 0, 0, 9);
    ASSERT_EQ(r.hda_set(kSetArchiveEnd, reinterpret_cast<intptr_t>(&t), 0), HDA_OK);
    uint8_t audio_type = 0xFF;
    ASSERT_EQ(r.hda_set(kSetArchiveChannel, reinterpret_cast<intptr_t>(&audio_type), 3), HDA_OK);
    EXPECT_EQ(r.hda_info(kInfoAudCh), 3u);
    EXPECT_EQ(r.hda_info(kInfoAudio), 2u);  // found again by the archive touch
    EXPECT_EQ(r.cursor().media, 2);
    ASSERT_FALSE(HDA_FAILED(r.track_next()));
    std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
    ASSERT_EQ(r.hda_get(kGetArchiveVideo, buf.data(), 0), HDA_OK);
    EXPECT_EQ(rd32(&buf[0]), 0x311f42c1u);
    EXPECT_EQ(rd32(&buf[8]), 200u);
    EXPECT_EQ(rd32(&buf[28]), 200u);
    play_to(r, 0, 0, 5);
    ASSERT_EQ(r.hda_get(kGetArchiveAudio, buf.data(), 0), HDA_OK);
    EXPECT_EQ(rd32(&buf[28]), 4160u - 32);
    EXPECT_EQ(buf[19], 0x84);
}

TEST(MzrFormat, ClearsTheSystemAreasOfA250GbDrive)
{
    Drive d("format", 488281250u);
    d.segment(0, 2, kT0);
    d.dev_word(42, 3);
    d.dev_word(46, 4);
    std::vector<uint8_t> ones(512 * 40, 0xA5);
    uint32_t probe = 2483u * 196608u;
    std::vector<uint64_t> cleared = {0,
                                     2079,
                                     d.index_sector(3, 0),
                                     d.index_sector(3, d.bps - 1) + 39,
                                     d.block_start(4, 0) + d.seg_size - 12,
                                     d.block_start(5, 0) - 1,
                                     probe};
    for (uint64_t s : cleared)
        d.write(s, ones.data(), 512);
    d.write(d.index_sector(5, 0), ones.data(), 512);  // outside what format clears
    d.write(probe + 1, ones.data(), 512);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d, true), HDA_OK);
    ASSERT_EQ(r.format(), HDA_OK);
    auto disk = mzr::open_file_disk(d.path(), false, nullptr);
    uint8_t sec[512];
    for (uint64_t s : cleared) {
        ASSERT_TRUE(disk->read(sec, uint32_t(s), 1));
        EXPECT_EQ(rd32(sec), 0u) << s;
    }
    ASSERT_TRUE(disk->read(sec, uint32_t(d.sys_size - d.seg_size), 1));
    EXPECT_EQ(rd32(sec), 0u);  // the device header
    ASSERT_TRUE(disk->read(sec, uint32_t(d.index_sector(5, 0)), 1));
    EXPECT_EQ(rd32(sec), 0xA5A5A5A5u);
    ASSERT_TRUE(disk->read(sec, probe + 1, 1));
    EXPECT_EQ(rd32(sec), 0xA5A5A5A5u);
}

TEST(MzrFormat, NeverOnAnImageOrAnUnopenedReader)
{
    CHV_MZR none;
    EXPECT_EQ(none.format(), HDA_SYS_E_FAIL);
    Drive d("fmtimg", kOneGib);
    d.segment(0, 1, kT0);
    CHV_MZR src;
    ASSERT_EQ(open8(src, d), HDA_OK);
    std::string path = temp_file("fmtimg");
    archive(src, path, 0, 0, 1, 0, 0, 5);
    auto before = std::filesystem::file_size(path);
    CHV_MZR img;
    ASSERT_EQ(img.drive_open(0, kTypeMzrImage, path.c_str()), HDA_OK);
    EXPECT_EQ(img.format(), HDA_SYS_E_FAIL);
    EXPECT_EQ(std::filesystem::file_size(path), before);
    std::filesystem::remove(path);
}
