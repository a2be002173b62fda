// CHV_MZR against callers and systems that misbehave: null pointer
// arguments, worker threads that cannot be started, and the corrupt drives
// the fuzz target found.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drive/mzr.h"
#include "drive/mzr_fixture.h"

using namespace mzrfix;

namespace {

HDA_STATUS open8(CHV_MZR& r, Drive& d)
{
    d.flush_dev();
    HDA_STATUS st = r.open_disk(mzr::open_file_disk(d.path(), false, nullptr), 0, kTypeMzrDrive, d.total_);
    return st == HDA_OK ? r.track_init() : st;
}

// A reader on a system that has no threads left to give.
class ThreadlessMzr : public CHV_MZR {
protected:
    bool start_worker(platform::Thread&, std::function<uint32_t()>) override { return false; }
};

// A drive that reads but refuses every write.
class ReadOnlyDisk : public mzr::Disk {
public:
    explicit ReadOnlyDisk(std::unique_ptr<mzr::Disk> disk) : disk_(std::move(disk)) {}
    bool read(uint8_t* buf, uint32_t sector, uint32_t count) override { return disk_->read(buf, sector, count); }
    bool write(const uint8_t*, uint32_t, uint32_t) override { return false; }

private:
    std::unique_ptr<mzr::Disk> disk_;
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
    EXPECT_EQ(last, kT0 + 19);  // 5 blocks of 8 frames at 2 a second
    EXPECT_EQ(r.track_next() & 0xFF, 0x81u);  // round to the start again
    EXPECT_EQ(r.hda_info(kInfoTrkTime), kT0);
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
    } rows[] = {{8, 1, HDA_E_NOVIDEO}, {1, -1, HDA_E_NOVIDEO}, {16, -1, HDA_E_NOVIDEO}, {1, 1, 0x82u}};
    for (const Row& row : rows) {
        CHV_MZR r;
        ASSERT_EQ(open8(r, p), HDA_OK);
        ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetSpeed, row.speed, static_cast<uint32_t>(int32_t(row.dir)))));
        EXPECT_EQ(r.track_delv(nullptr), row.want) << int(row.speed) << " " << int(row.dir);
    }
}
