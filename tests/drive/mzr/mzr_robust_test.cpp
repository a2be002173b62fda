// CHV_MZR against callers and systems that misbehave: null pointer
// arguments, worker threads that cannot be started, and the corrupt drives
// the fuzz target found.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "drive/mzr/mzr_reader_fixture.h"
#include "support/scratch.h"

using namespace mzrfix;

namespace {

// A reader on a system that has no threads left to give.
class ThreadlessMzr : public CHV_MZR {
protected:
    bool start_worker(platform::Thread&, std::function<uint32_t()>) override { return false; }
};

// A drive that reads but refuses every write.
class ReadOnlyDisk : public ForwardingDisk {
public:
    using ForwardingDisk::ForwardingDisk;
    bool write(const uint8_t*, uint32_t, uint32_t) override { return false; }
};

// An image of the drive's first `frames` frames; end receives the cursor
// at the end mark.
void image_of_first_frames(Drive& d, int frames, const std::string& path, CHV_MZR::Cursor* end)
{
    CHV_MZR src;
    ASSERT_EQ(open8(src, d), HDA_OK);
    uint32_t t = 0;
    ASSERT_FALSE(HDA_FAILED(src.track_next()));
    ASSERT_EQ(src.hda_set(kSetArchiveBegin, reinterpret_cast<intptr_t>(&t), 0), HDA_OK);
    for (int n = 1; n < frames; ++n)
        ASSERT_FALSE(HDA_FAILED(src.track_next()));
    *end = src.cursor();
    ASSERT_EQ(src.hda_set(kSetArchiveEnd, reinterpret_cast<intptr_t>(&t), 0), HDA_OK);
    ASSERT_EQ(src.disk_image(path.c_str(), 0), HDA_OK);
}

// A disk that counts the reads asked of it past its end.
class EndCountingDisk : public ForwardingDisk {
public:
    using ForwardingDisk::ForwardingDisk;
    bool read(uint8_t* buf, uint32_t sector, uint32_t count) override
    {
        ++reads;
        if (uint64_t(sector) + count > sectors())
            ++past_end;
        return ForwardingDisk::read(buf, sector, count);
    }

    int reads = 0, past_end = 0;
};

}  // namespace

TEST(MzrRobust, NullPointerArgumentsFailWithoutChangingAnything)
{
    Drive d("nulls", kOneGib);
    d.segment(0, 2, kT0);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    ASSERT_FALSE(HDA_FAILED(r.track_next()));
    const CHV_MZR::Cursor before = r.cursor();
    struct Row {
        const char* what;
        uint32_t got, want;
    } rows[] = {
        {"hda_set 10", r.hda_set(kSetGetFps, 0, 0), HDA_E_FAIL},
        {"hda_set 12", r.hda_set(kSetArchiveBegin, 0, kT0), HDA_E_FAIL},
        {"hda_set 13", r.hda_set(kSetArchiveEnd, 0, kT0 + 5), HDA_E_FAIL},
        {"hda_set 14", r.hda_set(kSetArchiveChannel, 0, 0), HDA_E_FAIL},
        {"hda_get 0", r.hda_get(kGetVideo, nullptr, 255), HDA_OK},
        {"hda_get 1", r.hda_get(kGetAudio, nullptr, 0), HDA_OK},
        {"hda_get 2", r.hda_get(kGetStreamInfo, nullptr, 0), HDA_E_FAIL},
        {"hda_get 3", r.hda_get(kGetArchiveVideo, nullptr, 0), HDA_E_FAIL},
        {"hda_get 4", r.hda_get(kGetArchiveAudio, nullptr, 0), HDA_E_FAIL},
        {"export_event", r.export_event(nullptr), HDA_E_FAIL},
        {"export_segment", r.export_segment(nullptr), HDA_E_FAIL},
        {"disk_image", r.disk_image(nullptr, 0), HDA_E_FAIL},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.got, row.want) << row.what;
    EXPECT_EQ(r.hda_info(kInfoArvBegin), 0u);
    EXPECT_EQ(r.hda_info(kInfoArvEnd), 0u);
    const CHV_MZR::Cursor after = r.cursor();
    EXPECT_EQ(after.seg, before.seg);
    EXPECT_EQ(after.blk, before.blk);
    EXPECT_EQ(after.media, before.media);
    CHV_MZR unopened;
    EXPECT_EQ(unopened.drive_open(0, kTypeMzrImage, nullptr), HDA_E_FAIL);
}

// Without worker threads every preload runs on the caller's thread: a whole
// recording over several blocks and segments plays to its end and seeks
// work, where track_next used to wait for a preload nobody ran.
TEST(MzrRobust, PlaybackGoesOnWhenNoWorkerThreadStarts)
{
    Drive d("threadless", kOneGib);
    uint32_t t = d.segment(0, 3, kT0);
    d.segment(1, 2, t);
    ThreadlessMzr r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    uint32_t frames = 0, last = 0;
    for (; frames < 40; ++frames) {
        uint32_t code = r.track_next();
        ASSERT_FALSE(HDA_FAILED(code)) << frames;
        uint32_t now = r.hda_info(kInfoTrkTime);
        ASSERT_GE(now, last) << frames;
        last = now;
    }
    EXPECT_EQ(last, kT0 + 19);                   // 5 blocks of 8 frames at 2 a second
    EXPECT_EQ(r.track_next(), HDA_END_OF_DATA);  // the end: no going round
    EXPECT_EQ(r.hda_info(kInfoTrkTime), kT0 + 19);
    EXPECT_FALSE(HDA_FAILED(r.hda_set(kSetTime, kT0 + 13, 0)));
    ASSERT_FALSE(HDA_FAILED(r.track_next()));
    EXPECT_EQ(r.hda_info(kInfoTrkTime), kT0 + 13);
    EXPECT_FALSE(HDA_FAILED(r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1))));
    for (int i = 0; i < 20; ++i)
        ASSERT_FALSE(HDA_FAILED(r.track_next())) << i;
}

// Formatting goes on past a failed write, but does not report success.
TEST(MzrRobust, FormatReportsWritesThatFailed)
{
    Drive d("fmtfail", kOneGib);
    d.segment(0, 1, kT0);
    d.flush_dev();
    CHV_MZR r;
    auto disk = std::make_unique<ReadOnlyDisk>(mzr::open_file_disk(d.path(), false, nullptr));
    ASSERT_EQ(r.open_disk(std::move(disk), 0, kTypeMzrDrive, d.total_), HDA_OK);
    EXPECT_EQ(r.format(), HDA_E_DRIVE);
}

// Found by the fuzz target: a recording without I-frames has nothing for
// fast or backward play, and track_delv went round the ring for ever.
TEST(MzrRobust, NothingToDeliverEndsInsteadOfCircling)
{
    Drive d("nodelv", kOneGib);
    std::vector<Media> m = d.frames(kT0, 12, 4);
    for (Media& f : m)
        f.type = 0x82;
    d.block(0, 0, kT0, m);
    d.block(0, 1, kT0 + 3, d.frames(kT0 + 3, 12, 4));
    for (Media& f : m)
        f.time += 6;
    d.block(0, 2, kT0 + 6, m);
    d.seg_header(0, kT0, kT0 + 8, 3);
    {
        // Only P-frames in block 0: fast play finds the I-frames of block 1.
        CHV_MZR r;
        ASSERT_EQ(open8(r, d), HDA_OK);
        ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetSpeed, 8, 1)));
        uint32_t code = r.track_delv(nullptr);
        EXPECT_EQ(code & 0xFF, 0x81u);
        EXPECT_EQ(r.cursor().blk, 1u);
    }
    Drive p("pframes", kOneGib);
    for (Media& f : m)
        f.time -= 6;
    p.block(0, 0, kT0, m);
    p.seg_header(0, kT0, kT0 + 2, 1);
    struct Row {
        uint8_t speed;
        int8_t dir;
        uint32_t want;
    } rows[] = {{8, 1, HDA_END_OF_DATA}, {1, -1, HDA_END_OF_DATA}, {16, -1, HDA_END_OF_DATA}, {1, 1, 0x82u}};
    for (const Row& row : rows) {
        CHV_MZR r;
        ASSERT_EQ(open8(r, p), HDA_OK);
        ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetSpeed, row.speed, static_cast<uint32_t>(int32_t(row.dir)))));
        EXPECT_EQ(r.track_delv(nullptr), row.want) << int(row.speed) << " " << int(row.dir);
    }
}

// An image cut short inside its block data, as a copy to a full disc or an
// interrupted transfer leaves it. Four blocks of 60 frames whose last
// record spills 8 sectors past the block (the first record of the next
// block starts 16 sectors in). A block the image no longer holds is
// dropped, and so is a record whose spill is gone; the rest plays, and
// every frame delivered is whole.
TEST(MzrRobust, TruncatedImagePlaysWhatItHolds)
{
    constexpr uint32_t kSize = 17024, kStep = 17056, kFirst = 8192;
    Drive d("truncated", kOneGib);
    for (uint32_t b = 4; b-- > 0;) {  // backwards, so that a spill is not overwritten
        std::vector<Media> m = d.frames(kT0 + 3 * b, 60, 20, 1, 4, kSize);
        for (uint32_t i = 0; i < m.size(); ++i)
            m[i].offset = kFirst + i * kStep;
        d.block(0, b, kT0 + 3 * b, m);
    }
    d.seg_header(0, kT0, kT0 + 11, 4);
    test_support::ScratchDir dir;
    const std::string whole = dir.file("whole.mzr");
    CHV_MZR::Cursor end{};
    ASSERT_NO_FATAL_FAILURE(image_of_first_frames(d, 240, whole, &end));
    ASSERT_EQ(end.blk, 3u);
    ASSERT_EQ(end.media, 59);
    // Image sector 11 is the first record's disk sector.
    auto image_sector = [&](uint32_t disk) { return disk - kFirst / 512 + 11; };
    ASSERT_EQ(std::filesystem::file_size(whole), uint64_t(image_sector(3 * 2048 + 2448)) * 512);
    struct Row {
        const char* where;
        uint32_t keep;  // image sectors left
        HDA_STATUS open, init;
        uint32_t frames;
    } rows[] = {
        {"whole", image_sector(3 * 2048 + 2448), HDA_OK, HDA_OK, 240},
        {"in the last block's spill", image_sector(3 * 2048 + 2050), HDA_OK, HDA_OK, 239},
        {"in the last block's index", image_sector(3 * 2048 + 2020), HDA_OK, HDA_OK, 180},
        {"in block 1's data", image_sector(2048 + 1000), HDA_OK, HDA_OK, 60},
        {"in block 0's spill", image_sector(2048 + 4), HDA_OK, HDA_OK, 59},
        {"in block 0's data", image_sector(1000), HDA_OK, HDA_E_NOVIDEO, 0},
        {"in the segment header", 5, HDA_OK, HDA_E_NOVIDEO, 0},
        {"empty", 0, HDA_E_DRIVE, HDA_E_NOVIDEO, 0},
    };
    std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        const std::string cut = dir.file("cut.mzr");
        std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(cut, uint64_t(row.keep) * 512);
        CHV_MZR r;
        ASSERT_EQ(r.open_disk(mzr::open_file_disk(cut, false, nullptr), 0, kTypeMzrImage, 0), row.open);
        if (row.open != HDA_OK)
            continue;
        ASSERT_EQ(r.track_init(), row.init);
        if (row.init != HDA_OK) {
            EXPECT_TRUE(HDA_FAILED(r.track_next()));
            // What is missing is said, with the size the header announces.
            EXPECT_NE(r.failure().find("the image is truncated: its header announces " +
                                       std::to_string(uint64_t(image_sector(3 * 2048 + 2448)) * 512) + " bytes"),
                      std::string::npos)
                << r.failure();
            continue;
        }
        uint32_t last = 0;
        for (uint32_t n = 0; n < row.frames; ++n) {
            ASSERT_FALSE(HDA_FAILED(r.track_next())) << n;
            CHV_MZR::Cursor c = r.cursor();
            ASSERT_EQ(c.blk * 60 + uint32_t(c.media), n);
            ASSERT_GE(r.hda_info(kInfoTrkTime), last);
            last = r.hda_info(kInfoTrkTime);
            ASSERT_EQ(r.hda_get(kGetVideo, buf.data(), 255), 64u + kSize - 32) << n;
            EXPECT_EQ(buf[64], c.media);
            EXPECT_EQ(buf[64 + kSize - 33], 0xEE);
        }
        EXPECT_EQ(last, r.hda_info(kInfoTe));
        // The end of what is left ends the recording; a seek goes into it.
        EXPECT_EQ(r.track_next(), HDA_END_OF_DATA);
        ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTime, r.hda_info(kInfoTe), 0)));
        ASSERT_FALSE(HDA_FAILED(r.track_next()));
        EXPECT_EQ(r.hda_info(kInfoTrkTime), r.hda_info(kInfoTe));
    }
}

// A corrupt drive whose ring takes in the device header's segment: a range
// from there round to segment 0 has no end of ring to copy up to (the
// first run's length came out negative and was taken as four billion
// sectors). It is refused, and no file is left.
TEST(MzrRobust, ImageOfARangeFromTheDeviceHeaderSegmentIsRefused)
{
    Drive d("hdrseg", kOneGib);
    const uint32_t last = d.seg_num - 1;
    std::vector<Media> m = d.frames(kT0, 8, 2);
    for (uint32_t i = 0; i < m.size(); ++i)
        m[i].offset = 8192 + 512 * i;  // clear of the device header
    d.block(last, 0, kT0, m);
    d.seg_header(last, kT0, kT0 + 3, 1);
    d.segment(0, 1, kT0 + 4);
    CHV_MZR r;
    ASSERT_EQ(open8(r, d), HDA_OK);
    ASSERT_EQ(r.dev_word(mzr::kDevOldestSeg), last);
    uint32_t t = 0;
    ASSERT_FALSE(HDA_FAILED(r.track_next()));
    ASSERT_FALSE(HDA_FAILED(r.track_next()));
    ASSERT_EQ(r.hda_set(kSetArchiveBegin, reinterpret_cast<intptr_t>(&t), 0), HDA_OK);
    for (int i = 0; i < 8; ++i)
        ASSERT_FALSE(HDA_FAILED(r.track_next()));
    ASSERT_EQ(r.cursor().seg, 0u);
    ASSERT_EQ(r.hda_set(kSetArchiveEnd, reinterpret_cast<intptr_t>(&t), 0), HDA_OK);
    test_support::ScratchDir dir;
    const std::string path = dir.file("hdrseg.mzr");
    EXPECT_EQ(r.disk_image(path.c_str(), 0), HDA_E_ARG);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// An image header that names segments far past the image's end (word 39,
// the segment count, and word 46, the end segment). The reader asks for no
// sector past the end: on a real image every such read fails in the sector
// layer with a pause, and a scan through thousands of them stalled the
// reader for minutes.
TEST(MzrRobust, ImageHeaderPointingPastItsEndReadsNothingThere)
{
    Drive d("pastend", kOneGib);
    d.segment(0, 2, kT0);
    test_support::ScratchDir dir;
    const std::string image = dir.file("image.mzr");
    CHV_MZR::Cursor end{};
    ASSERT_NO_FATAL_FAILURE(image_of_first_frames(d, 16, image, &end));
    {
        auto disk = mzr::open_file_disk(image, true, nullptr);
        ASSERT_TRUE(disk);
        uint8_t dev[512];
        ASSERT_TRUE(disk->read(dev, 0, 1));
        le32(dev + 4 * 39, 65000);
        le32(dev + 4 * 46, 60000);
        ASSERT_TRUE(disk->write(dev, 0, 1));
    }
    auto counting = std::make_unique<EndCountingDisk>(mzr::open_file_disk(image, false, nullptr));
    EndCountingDisk* disk = counting.get();
    CHV_MZR r;
    if (r.open_disk(std::move(counting), 0, kTypeMzrImage, 0) == HDA_OK)
        r.track_init();
    EXPECT_GT(disk->reads, 0);
    EXPECT_EQ(disk->past_end, 0);
}
