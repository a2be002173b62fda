// Archive files written by disk_image from hand-built drives: their layout,
// the split into parts, round trips through the reader, and the faults of
// the source and of the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "drive/zuz/zuz_reader_fixture.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "support/scratch.h"

using zuzfx::Drive;
using zuzfx::make_block;
using zuzfx::open_image;

namespace {

// Reads four bytes as little-endian whatever the host order: bytes 01 02 00 00 give 513; the top
// byte is widened before the 24-bit shift so the promoted int never overflows.
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

std::vector<uint8_t> slurp(const std::string& path)
{
    // A file that cannot be opened yields an empty vector instead of an error.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Fails reads that touch [from, to): a drive with unreadable sectors.
class HoleIo : public zuz::Io {
public:
    HoleIo(std::vector<uint8_t> bytes, uint64_t from, uint64_t to)
        : mem_(std::move(bytes)),
          from_(from),
          to_(to)
    {
    }
    // A read fails as a whole, returning 0 bytes, when [off, off + len) overlaps [from, to) at
    // all; with from = 8192 and to = 12288, a 1024-byte read at 7680 fails, while a read at 12288
    // succeeds.
    size_t read(uint64_t off, uint8_t* buf, size_t len) override
    {
        if (off < to_ && off + len > from_)
            return 0;
        return mem_.read(off, buf, len);
    }
    uint64_t size() const override { return mem_.size(); }

private:
    zuz::MemoryIo mem_;
    uint64_t from_, to_;
};

// Two channels taking turns, each block two seconds: block k is channel
// k % 2 from t0 + 2 * (k / 2). Blocks of 4 KiB, far from 2 MiB.
Drive interleaved(size_t blocks, bool big = false, uint32_t t0 = 100000)
{
    Drive d;
    d.big = big;
    d.bs = 4096;
    d.entries = static_cast<uint32_t>(blocks);
    for (size_t k = 0; k < blocks; ++k)
        d.blocks.push_back(make_block(static_cast<uint8_t>(k % 2), t0 + 2 * static_cast<uint32_t>(k / 2), 2, 500, 2));
    return d;
}

// The sector count is the image size divided by 512, rounded down; a failed ASSERT here leaves
// only this helper, so the caller keeps running with an unopened reader.
void open_and_index(CHV_ZUZ& r, std::unique_ptr<zuz::Io> io, uint8_t type)
{
    const uint32_t sectors = static_cast<uint32_t>(io->size() / 512);
    ASSERT_EQ(r.open_source(std::move(io), type, sectors), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
}

void open_file(CHV_ZUZ& r, const std::string& path)
{
    ASSERT_EQ(r.drive_open(0, kTypeZuzArchive, path.c_str()), HDA_OK) << path;
    ASSERT_EQ(r.track_init(), HDA_OK) << path;
}

// The begin and end marks are set before disk_image; a nonzero part makes the output split into
// numbered files, as the first test shows with range-1.avr and range-2.avr.
HDA_STATUS archive(CHV_ZUZ& r, uint32_t begin, uint32_t end, const std::string& path, uint32_t part = 0)
{
    EXPECT_EQ(r.hda_set(kSetArchiveBegin, 0, begin), HDA_OK);
    EXPECT_EQ(r.hda_set(kSetArchiveEnd, 0, end), HDA_OK);
    return r.disk_image(path.c_str(), part);
}

using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;  // ch, sec, ms, code

// The units forward play delivers strictly inside (from, to).
std::vector<Key> units(CHV_ZUZ& r, uint32_t from, uint32_t to)
{
    // Seeks only when the track is not already at from; units of the from second itself are
    // dropped, so readers placed differently inside that second still compare equal.
    if (r.hda_info(kInfoTrkTime) != from) {
        EXPECT_EQ(r.hda_set(kSetTime, from, 0), HDA_OK);
    }
    std::vector<Key> out;
    std::vector<uint8_t> rec(64 * 1024);
    uint64_t last = 0;
    for (;;) {
        const uint32_t code = r.track_delv(nullptr);
        if (HDA_FAILED(code))
            break;
        r.hda_get(kGetVideo, rec.data(), 255);
        // The second sits in bytes 20..23 of the record; bytes 24..27 divided by 10000 give
        // milliseconds, and the high bits of the code give the channel with the frame code in its
        // low byte.
        const uint32_t sec = u32(&rec[20]), ms = u32(&rec[24]) / 10000;
        const uint64_t now = sec * 1000ull + ms;
        // Collection stops at the first second at or past to, or when time goes backwards, as it
        // does when play moves on past the end of the range.
        if (sec >= to || now < last)
            break;
        last = now;
        if (sec > from)
            out.emplace_back(code >> 8, sec, ms, code & 0xFF);
    }
    return out;
}

// Counts every block reported through on_block and keeps each finished part from on_file, so the
// test can check that the per-part block counts add up.
struct Recorder : zuz::AvrObserver {
    std::vector<zuz::AvrPart> files;
    uint32_t blocks = 0;
    void on_block(const zuz::AvrPart&) override { ++blocks; }
    void on_file(const zuz::AvrPart& p) override { files.push_back(p); }
};

}  // namespace

TEST(ZuzDiskImage, LongRangeSplitsIntoPartsThatEachOpen)
{
    test_support::ScratchDir dir;
    // The test expects the 1500 blocks of 4 KiB to split into two parts, the first holding between
    // 1001 and 1024 blocks, with the first part's end time equal to the second part's start time.
    const Drive d = interleaved(1500);
    CHV_ZUZ r;
    open_and_index(r, std::make_unique<zuz::MemoryIo>(d.image()), kTypeZuzDrive);
    Recorder obs;
    r.set_avr_observer(&obs);
    const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
    ASSERT_EQ(archive(r, ts, te, dir.file("range.avr"), 1), HDA_OK);
    EXPECT_EQ(r.hda_info(kInfoArvBegin), ts) << "the begin mark is restored";

    ASSERT_EQ(obs.files.size(), 2u);
    EXPECT_EQ(obs.files[0].path, dir.file("range-1.avr"));
    EXPECT_EQ(obs.files[1].path, dir.file("range-2.avr"));
    EXPECT_LE(obs.files[0].blocks, 1024u);
    EXPECT_GT(obs.files[0].blocks, 1000u);
    EXPECT_GE(obs.files[0].blocks + obs.files[1].blocks, 1500u);
    EXPECT_EQ(obs.files[0].te, obs.files[1].ts);
    EXPECT_EQ(obs.files[0].ts, ts);
    EXPECT_EQ(obs.files[1].te, te);
    EXPECT_EQ(obs.blocks, obs.files[0].blocks + obs.files[1].blocks);

    for (const zuz::AvrPart& p : obs.files) {
        EXPECT_TRUE(p.complete);
        const std::vector<uint8_t> file = slurp(p.path);
        ASSERT_EQ(file.size(), p.bytes);
        // A part is its blocks, one 16-byte table entry per block, then a 512-byte header at the
        // end: 1020 blocks give 4177920 + 16320 + 512 = 4194752 bytes.
        ASSERT_EQ(file.size(), p.blocks * 4096ull + 16ull * p.blocks + 512);
        // The header fields read here are: 112 block count, 116 video bytes, 136 table bytes, 156
        // zero, and 176 and 180 the part's ts and te.
        const uint8_t* h = file.data() + file.size() - 512;
        EXPECT_EQ(u32(h + 112), p.blocks);
        EXPECT_EQ(u32(h + 116), p.blocks * 4096u);
        EXPECT_EQ(u32(h + 136), 16 * p.blocks);
        EXPECT_EQ(u32(h + 156), 0u);
        EXPECT_EQ(u32(h + 176), p.ts);
        EXPECT_EQ(u32(h + 180), p.te);

        CHV_ZUZ a;
        open_file(a, p.path);
        EXPECT_GE(a.hda_info(kInfoTs), p.ts);
        EXPECT_LE(a.hda_info(kInfoTe), p.te);
        // Each part has over 1000 blocks of 2 s shared between two channels, which is roughly 1000
        // s, so more than 400 s is a loose floor.
        EXPECT_GT(a.hda_info(kInfoTe), a.hda_info(kInfoTs) + 400);
        // Inside its range the archive plays what the drive plays.
        const uint32_t ats = a.hda_info(kInfoTs), ate = a.hda_info(kInfoTe);
        // The reference units come from the drive reader r over the archive's own [ts, te]; the
        // same window is then played from the archive.
        const std::vector<Key> want = units(r, ats, ate);
        EXPECT_GT(want.size(), 1500u);
        EXPECT_EQ(units(a, ats, ate), want) << p.path;
    }
}

TEST(ZuzDiskImage, ArchiveOfAnArchiveKeepsBlocksAndTable)
{
    test_support::ScratchDir dir;
    for (bool big : {false, true}) {
        // Both byte orders are checked; with t0 = 100000, the range 100010..100030 holds blocks of
        // both channels from the middle of the 40.
        const Drive d = interleaved(40, big);
        const std::vector<uint8_t> img = d.image();
        CHV_ZUZ r;
        open_and_index(r, std::make_unique<zuz::MemoryIo>(img), kTypeZuzDrive);
        const uint32_t begin = 100010, end = 100030;
        const std::string first = dir.file(big ? "big.avr" : "little.avr");
        ASSERT_EQ(archive(r, begin, end, first), HDA_OK);
        const std::vector<uint8_t> a = slurp(first);
        const size_t n = u32(&a[a.size() - 512 + 112]);
        ASSERT_GT(n, 0u);

        // Blocks and table entries are the source's bytes, in its order.
        const uint8_t* h = &a[a.size() - 512];
        // The byte at header offset 46 is 1 for a little-endian source and 0 for a big-endian one.
        EXPECT_EQ(h[46], big ? 0 : 1);
        EXPECT_EQ(u32(h), 0x48765664u) << "the header is in converted form";
        // For each archive block, the loop looks for a source index s whose table entry at
        // mini_start + 16·s and whose video block at v_start + 4096·s both match the archive's
        // entry k and block k.
        for (size_t k = 0; k < n; ++k) {
            const uint8_t* entry = &a[n * 4096 + 16 * k];
            bool found = false;
            for (size_t s = 0; s < d.blocks.size() && !found; ++s)
                found = std::equal(entry, entry + 16, img.data() + d.mini_start() + 16 * s) &&
                        std::equal(&a[k * 4096], &a[(k + 1) * 4096], img.data() + d.v_start() + s * 4096);
            EXPECT_TRUE(found) << "archive block " << k;
        }

        CHV_ZUZ again;
        open_file(again, first);
        const std::string second = dir.file(big ? "big2.avr" : "little2.avr");
        ASSERT_EQ(archive(again, begin, end, second), HDA_OK);
        const std::vector<uint8_t> b = slurp(second);
        ASSERT_EQ(b.size(), a.size());
        // Archiving the archive over the same range gives identical bytes; the body and the
        // 512-byte header are compared separately so a failure says which one differs.
        EXPECT_TRUE(std::equal(a.begin(), a.end() - 512, b.begin())) << "blocks and table";
        EXPECT_TRUE(std::equal(a.end() - 512, a.end(), b.end() - 512)) << "header";

        // Opened again, the header needs no conversion, the entries and
        // frames of a big-endian source do.
        EXPECT_EQ(again.hda_info(kInfoWidth), 704u);
        // Both readers play the window taken from the re-opened archive's ts and te, so the
        // big-endian entries and frames must decode the same as the drive's.
        EXPECT_EQ(units(again, again.hda_info(kInfoTs), again.hda_info(kInfoTe)),
                  units(r, again.hda_info(kInfoTs), again.hda_info(kInfoTe)));
    }
}

TEST(ZuzDiskImage, RepairedBlockGoesInWithItsTrailerEntry)
{
    // Block 9 was written after the table last reached the disk: its table
    // entry is still free, its trailer says channel 1 at 100008.
    test_support::ScratchDir dir;
    const Drive d = interleaved(10);
    std::vector<uint8_t> img = d.image();
    // Zeroing the 16 bytes of table entry 9 leaves only block 9's trailer to say what the block
    // is.
    std::fill_n(img.begin() + d.mini_start() + 16 * 9, 16, 0);
    CHV_ZUZ r;
    open_and_index(r, std::make_unique<zuz::MemoryIo>(img), kTypeZuzDrive);
    ASSERT_EQ(archive(r, 100000, 100009, dir.file("r.avr")), HDA_OK);
    const std::vector<uint8_t> a = slurp(dir.file("r.avr"));
    const size_t n = u32(&a[a.size() - 512 + 112]);
    ASSERT_EQ(n, 10u);
    // The trailer is the last 512 bytes of block 9's 4096, and its first 16 bytes must appear as
    // the archive's table entry.
    const uint8_t* trailer = img.data() + d.v_start() + 9 * 4096 + 4096 - 512;
    // Entries are grouped by channel with channel 1 after channel 0, and block 9 is channel 1's
    // newest block, so it is the final entry.
    const uint8_t* last = &a[n * 4096 + 16 * (n - 1)];  // channel 1's last block
    EXPECT_TRUE(std::equal(last, last + 16, trailer));
    EXPECT_EQ(last[1], 1);
    EXPECT_EQ(u32(last + 4), 100008u);
}

TEST(ZuzDiskImage, UnreadableBlockIsZeroedAndReported)
{
    test_support::ScratchDir dir;
    platform::MessageBoxRecorder boxes;
    const Drive d = interleaved(12);
    const std::vector<uint8_t> img = d.image();
    // Block 4 (channel 0, 100004) cannot be read; its table entry can.
    const uint64_t from = d.v_start() + 4 * 4096, to = from + 4096;
    CHV_ZUZ r;
    open_and_index(r, std::make_unique<HoleIo>(img, from, to), kTypeZuzDrive);
    Recorder obs;
    r.set_avr_observer(&obs);
    // The read failure makes disk_image return HDA_E_FAIL, yet one part is still written, marked
    // incomplete with one unreadable block and one message box.
    EXPECT_EQ(archive(r, 100000, 100011, dir.file("hole.avr")), HDA_E_FAIL);
    ASSERT_EQ(obs.files.size(), 1u);
    EXPECT_FALSE(obs.files[0].complete);
    EXPECT_EQ(obs.files[0].unreadable, 1u);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("incomplete"), std::string::npos) << boxes.boxes()[0].text;

    // Channel 0's third block (list index 2) lies at archive block 2, as
    // zeros; its neighbours hold the drive's bytes.
    const std::vector<uint8_t> a = slurp(dir.file("hole.avr"));
    // All 12 blocks are present, including the zeroed one: 12 × 4096 + 12 × 16 + 512 bytes.
    ASSERT_EQ(a.size(), 12 * 4096u + 12 * 16 + 512);
    EXPECT_TRUE(std::all_of(&a[2 * 4096], &a[3 * 4096], [](uint8_t b) { return b == 0; }));
    // Archive block 1 is channel 0's second block, which is drive block 2; this shows the zeroing
    // did not spill into the block next to it.
    EXPECT_TRUE(std::equal(&a[1 * 4096], &a[2 * 4096], img.data() + d.v_start() + 2 * 4096));
    CHV_ZUZ again;
    // The incomplete archive still opens and indexes.
    open_file(again, dir.file("hole.avr"));
}

TEST(ZuzDiskImage, OutputErrorsNameTheFileAndTheReason)
{
    test_support::ScratchDir dir;
    platform::MessageBoxRecorder boxes;
    const Drive d = interleaved(8);
    CHV_ZUZ r;
    open_and_index(r, std::make_unique<zuz::MemoryIo>(d.image()), kTypeZuzDrive);
    Recorder obs;
    r.set_avr_observer(&obs);

    // A missing parent folder makes the write fail with ENOENT; the box, failure() and the
    // observer all report the path and the system's error text.
    const std::string missing = dir.file("no/such/folder/x.avr");
    EXPECT_EQ(archive(r, 100000, 100007, missing), HDA_E_FILE);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find(missing), std::string::npos);
    EXPECT_NE(boxes.boxes()[0].text.find("No such file"), std::string::npos) << boxes.boxes()[0].text;
    EXPECT_EQ(r.failure(), "cannot write " + missing + ": No such file or directory");
    ASSERT_EQ(obs.files.size(), 1u);
    EXPECT_FALSE(obs.files[0].on_disk);
    EXPECT_EQ(obs.files[0].error, ENOENT);

    // A disk that fills after two blocks: nothing is left under the name.
    const std::string full = dir.file("full.avr");
    // From now on, every write at offset 8192 or later, from the third 4 KiB block on, fails with
    // ENOSPC; the hook is reset right after so later tests write normally.
    platform::set_file_fault_hook([](platform::FileStep step, const std::string&, uint64_t offset, size_t) {
        return step == platform::FileStep::kWrite && offset >= 2 * 4096 ? ENOSPC : 0;
    });
    EXPECT_EQ(archive(r, 100000, 100007, full), HDA_E_FILE);
    platform::set_file_fault_hook({});
    ASSERT_EQ(boxes.count(), 2u);
    const std::string text = boxes.boxes()[1].text;
    EXPECT_NE(text.find(full), std::string::npos) << text;
    EXPECT_NE(text.find("No space left"), std::string::npos) << text;
    EXPECT_EQ(r.failure(), "cannot write " + full + ": No space left on device");
    ASSERT_EQ(obs.files.size(), 2u);
    EXPECT_FALSE(obs.files[1].on_disk);
    EXPECT_FALSE(obs.files[1].complete);
    // After the failure, neither the final name nor its .part companion is left on disk.
    EXPECT_FALSE(std::filesystem::exists(full));
    EXPECT_FALSE(std::filesystem::exists(full + ".part"));
}

TEST(ZuzDiskImage, RangesWithoutVideoOrBackwardsWriteNothing)
{
    test_support::ScratchDir dir;
    const Drive d = interleaved(8);
    CHV_ZUZ r;
    open_and_index(r, std::make_unique<zuz::MemoryIo>(d.image()), kTypeZuzDrive);
    // A range whose begin is after its end gives HDA_E_ARG, a range past the recording gives
    // HDA_E_NOVIDEO, and a null path gives HDA_E_FAIL; none of them creates a file.
    EXPECT_EQ(archive(r, 100007, 100001, dir.file("back.avr")), HDA_E_ARG);
    EXPECT_EQ(archive(r, 200000, 200100, dir.file("none.avr")), HDA_E_NOVIDEO);
    EXPECT_FALSE(std::filesystem::exists(dir.file("back.avr")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.avr")));
    EXPECT_EQ(r.disk_image(nullptr, 0), HDA_E_FAIL);
}

TEST(ZuzDiskImage, PartNames)
{
    // The part number is put in front of the .avr extension; a name without .avr gives "-2.avr",
    // as the third case checks.
    EXPECT_EQ(zuz::archive_part_name("/a/b/range.avr", 1), "/a/b/range-1.avr");
    EXPECT_EQ(zuz::archive_part_name("x.avr", 12), "x-12.avr");
    EXPECT_EQ(zuz::archive_part_name("ab", 2), "-2.avr");
}
