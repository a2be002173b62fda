// Raw ZUZ drive images written by dvrgen, read back byte by byte: header,
// block table, block trailers, I-frame index, frame records, log table, and
// the video decoded with libavcodec, against the manifest.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/tools/mpeg4_decoder.h"
#include "tests/tools/zuz_disk_view.h"
#include "tools/dvrgen/picture.h"
#include "tools/dvrgen/video_encoder.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

using namespace dvrgen;

namespace {

// Every plan in this file is built from this start second, so schedules, events and log times are
// offsets from it and manifest values such as te == T0 + 11 can be checked by arithmetic.
constexpr uint32_t T0 = kStandardStart;

// ctest runs the cases as separate processes in parallel: one file name each.
std::string temp_path(const std::string& name)
{
    // The case's own name is added after the process id, so two cases in one process also get
    // different files.
    return ::testing::TempDir() + "dvrgen_" + std::to_string(getpid()) + "_" + name;
}

// Two channels of 12 s: channel 0 with audio, meta and two events; channel 3
// with a 4 s gap, a later phase, an event inside the gap (not recorded) and one
// after it.
ZuzRecording small_recording(uint32_t product, uint32_t sub, bool big, int w, int h)
{
    // With fps 5 and gop 5 each second holds one GOP: five frames, the first of them an I-frame.
    ZuzRecording r;
    r.product = product;
    r.sub_product = sub;
    r.big_endian = big;
    r.width = w;
    r.height = h;
    r.fps = 5;
    r.gop = 5;
    // 64 << 10 is 65536 bytes per block, and 24 << 20 is a 25165824-byte drive.
    r.block_size = 64 << 10;
    r.drive_bytes = 24 << 20;
    ChannelPlan a;
    a.channel = 0;
    // The end of a range is not recorded: [T0, T0 + 12) gives seconds T0 to T0 + 11, so 12 s × 5
    // fps = 60 frames and te == T0 + 11.
    a.schedule = {{T0, T0 + 12}};
    a.audio = a.meta = true;
    a.events = {{T0 + 3, kEventMotion}, {T0 + 9, kEventAlarm}};
    ChannelPlan b;
    b.channel = 3;
    // Two ranges of 4 s each give 8 s × 5 fps = 40 frames in two segments, with nothing recorded
    // from T0 + 4 to T0 + 8.
    b.schedule = {{T0, T0 + 4}, {T0 + 8, T0 + 12}};
    // Shifts this channel's frame times, so its first frame has ms 100.
    b.phase_ms = 100;
    // The video-loss event at T0 + 5 falls in the gap and is left out of the manifest, so only the
    // T0 + 9 event remains.
    b.events = {{T0 + 5, kEventVideoLoss}, {T0 + 9, kEventEvent}};
    r.channels = {a, b};
    // Each row becomes one 16-byte log entry, and LogTableAndSparseImage reads them back field by
    // field at sector 17.
    r.log = {{1, 0, 0, T0 - 5, 7, 8}, {4, 3, 8, T0 + 9, 0, 0}};
    return r;
}

// Decodes 16 bytes as two single bytes, a u16 at byte 2 and u32s at bytes 4, 8 and 12, all in v's
// byte order; both the block table and the first 16 bytes of each block trailer are compared
// through it.
TableEntry entry_at(const ZuzDiskView& v, const uint8_t* p)
{
    return TableEntry{p[0], p[1], v.u16(p + 2), v.u32(p + 4), v.u32(p + 8), v.u32(p + 12)};
}

// Passed to v.record, so the same record parser handles the layouts both with and without the
// private header.
bool has_private_header(const ZuzManifest& m) { return m.tag == "KTRA" || m.tag == "M2VD"; }

void check_header(const ZuzDiskView& v, const ZuzRecording& rec, const ZuzManifest& m)
{
    // The header is the second 512-byte sector, and each field below sits at a fixed byte offset
    // in it.
    std::vector<uint8_t> h = v.read(512, 512);
    ASSERT_EQ(h.size(), 512u);
    // This byte is compared directly, not through v's byte order: 0 for big-endian recordings, 1
    // for little-endian.
    EXPECT_EQ(h[46], rec.big_endian ? 0 : 1);
    // The expected magic follows rec.magic_f, which the product test sets only for product 65.
    EXPECT_EQ(v.u32(&h[0]), rec.magic_f ? 0x48765666u : 0x48765664u);
    EXPECT_EQ(v.u32(&h[12]), rec.product);
    EXPECT_EQ(v.u32(&h[16]), rec.sub_product);
    // Two channels give 4 and sixteen give 16.
    EXPECT_EQ(v.u16(&h[20]), m.channels.size() > 8 ? 16 : 4);
    EXPECT_EQ(v.u32(&h[112]), m.blocks);
    EXPECT_EQ(v.u64(&h[116]), m.mini_start);
    EXPECT_EQ(v.u32(&h[132]), m.nh);
    // This is the table size: 16 bytes per block.
    EXPECT_EQ(v.u32(&h[136]), 16 * m.blocks);
    EXPECT_EQ(v.u32(&h[140]), rec.block_size);
    // The log table starts at sector 17, which is byte 8704.
    EXPECT_EQ(v.u64(&h[144]), 17u * 512);
    EXPECT_EQ(v.u64(&h[156]), m.v_start);
    // Log table (sectors 17-16399), block table, video area: in this order.
    EXPECT_GE(m.mini_start, 16400u * 512);
    // The nh header sectors of the block table must end before the video area begins.
    EXPECT_LE(m.mini_start + 512ull * m.nh, m.v_start);
    // The nh sectors must hold 16 bytes per block; for example 1000 blocks need 16000 bytes, so nh
    // must be at least 32.
    EXPECT_GE(m.nh * 512ull, 16ull * m.blocks);
    EXPECT_LE(m.v_start + uint64_t(m.blocks) * rec.block_size, rec.drive_bytes);
}

void check_table(const ZuzDiskView& v, uint64_t offset, const ZuzManifest& m)
{
    // The whole table is read at once, and a short read fails the size check before any entry is
    // indexed.
    std::vector<uint8_t> t = v.read(offset, 16ull * m.blocks);
    ASSERT_EQ(t.size(), 16ull * m.blocks);
    // The table is compared with table_on_disk, not table_true; in the stale cases these differ
    // and only the on-disk form is in the table.
    for (uint32_t i = 0; i < m.blocks; ++i)
        ASSERT_EQ(entry_at(v, &t[16 * i]), m.table_on_disk[i]) << "entry " << i;
}

std::vector<FrameInfo> frames_of_block(const ZuzManifest& m, uint32_t block)
{
    // Frames are gathered in channel order and then frame order, and check_block matches the
    // block's records against this list one by one, so records must appear in the block in this
    // same order.
    std::vector<FrameInfo> out;
    for (const ChannelManifest& c : m.channels)
        for (const FrameInfo& f : c.frames)
            if (f.block == block)
                out.push_back(f);
    return out;
}

void check_audio_part(const ZuzDiskView& v, const ZuzManifest& m, const std::vector<uint8_t>& a)
{
    // These checks depend on the tag; byte sizes and headers are fixed per format, and the three
    // branches are mutually exclusive.
    if (m.tag == "KTRA" || m.tag == "M2VD") {
        EXPECT_EQ(a.size() % 6, 0u);  // 16 samples of 3 bits
        EXPECT_LE(a.size(), 3072u);
    } else if (m.tag == "M264") {
        // At least 256 leading bytes, followed by an even number of bytes, up to 16000.
        EXPECT_GE(a.size(), 256u);
        EXPECT_EQ((a.size() - 256) % 2, 0u);
        EXPECT_LE(a.size(), 16000u);
    } else {
        // Here audio is a whole number of 168-byte frames, at most 25 of them (4200 bytes).
        ASSERT_EQ(a.size() % 168, 0u);
        EXPECT_LE(a.size(), 4200u);
        for (size_t i = 0; i < a.size(); i += 168) {
            // These words are put together by hand as little-endian, so the check holds on
            // big-endian drives too.
            EXPECT_EQ(a[i] | a[i + 1] << 8, 0x0100);  // voice frame header, little-endian words
            EXPECT_EQ(a[i + 2] | a[i + 3] << 8, 82);
        }
    }
    (void)v;
}

// Walks one block: trailer, I-frame index and the frame records.
void check_block(const ZuzDiskView& v, const ZuzManifest& m, const BlockInfo& b, uint64_t at)
{
    // The trailer is the block's last 512 bytes, and the I-frame index pages lie directly before
    // it.
    const uint32_t bs = m.block_size;
    std::vector<uint8_t> blk = v.read(at, bs);
    ASSERT_EQ(blk.size(), bs);
    const uint8_t* trl = &blk[bs - 512];
    EXPECT_EQ(entry_at(v, trl), b.entry);
    // After the 16-byte copy of the table entry, the trailer holds a fixed constant at byte 16.
    EXPECT_EQ(v.u32(trl + 16), 0x48764268u);
    // Each index entry takes 8 bytes, so the page count rounds up: 12 I-frames need 96 bytes, one
    // page; 65 need 520 bytes, two pages.
    uint16_t iframes = v.u16(trl + 20);
    uint8_t ipages = trl[22];
    EXPECT_EQ(iframes, b.iframes);
    EXPECT_EQ(ipages, (iframes * 8 + 511) / 512);
    // The event count is at byte 204, the u16 types from byte 208 and the u16 times from byte 304.
    // Times are stored as seconds after the block's start; for example, an event at T0 + 9 in a
    // block starting at T0 + 5 is stored as 4.
    uint32_t nev = v.u32(trl + 204);
    ASSERT_EQ(nev, b.events.size());
    uint16_t event_bits = 0;
    for (uint32_t i = 0; i < nev; ++i) {
        EXPECT_EQ(v.u16(trl + 208 + 2 * i), b.events[i].type);
        EXPECT_EQ(b.entry.start + v.u16(trl + 304 + 2 * i), b.events[i].time);
        event_bits |= b.events[i].type;
    }
    // The low four bits of the entry flag must be the OR of the block's event types, and bit
    // 0x8000 must mark audio, as checked after the walk.
    EXPECT_EQ(b.entry.flag & 0x000F, event_bits);

    std::vector<FrameInfo> want = frames_of_block(m, b.block);
    uint32_t pos = 0, k = 0, intra = 0;
    bool audio = false;
    // Records may fill the block only up to the index pages, which lie before the trailer.
    uint32_t limit = bs - 512 - 512 * ipages;
    ZuzRecord r;
    // The walk ends when v.record finds no further record in the remaining bytes, and at that
    // point every expected frame must have been seen.
    while (v.record(&blk[pos], limit - pos, has_private_header(m), &r)) {
        ASSERT_LT(k, want.size());
        EXPECT_EQ(pos, want[k].offset);
        EXPECT_EQ(r.sec, want[k].sec);
        EXPECT_EQ(r.ms, want[k].ms);
        // Bit 0x8000 of kind marks an I-frame.
        EXPECT_EQ((r.kind & 0x8000) != 0, want[k].intra);
        EXPECT_EQ(r.width, m.width);
        EXPECT_EQ(r.height, m.height);
        EXPECT_EQ(r.audio.size(), want[k].audio_bytes);
        EXPECT_EQ(r.meta.size(), want[k].meta_bytes);
        if (!r.audio.empty())
            check_audio_part(v, m, r.audio);
        audio |= !r.audio.empty();
        // I-frames are numbered from 0 within the block. The entry for number k lies 8k bytes into
        // the index and holds the second relative to the block start at byte 0 and the record
        // position in 32-byte units at byte 4; for example, a record at byte 4096 is stored as
        // 128.
        if (want[k].intra) {
            EXPECT_EQ(r.inum, intra);
            const uint8_t* idx = trl - 512 * ipages + 8 * intra;
            EXPECT_EQ(v.u16(idx), r.sec - b.entry.start);
            EXPECT_EQ(v.u16(idx + 4) * 32u, pos);
            ++intra;
        }
        // Record sizes are counted in 32-byte units, so the next record starts units × 32 bytes
        // later.
        pos += r.units * 32u;
        ++k;
    }
    EXPECT_EQ(k, want.size());
    EXPECT_EQ(intra, iframes);
    EXPECT_EQ((b.entry.flag & 0x8000) != 0, audio);
    if (want.empty())
        return;  // a block of which only the trailer was written
    // A block's start and end seconds are those of its first and last frame.
    EXPECT_EQ(b.entry.start, want.front().sec);
    EXPECT_EQ(b.entry.end, want.back().sec);
}

// Decodes every frame of every channel in playback order, from the first
// I-frame on (blocks fill up without regard to GOPs, so where older blocks
// were overwritten a channel may begin with P-frames).
void check_video(const ZuzDiskView& v, const ZuzManifest& m, const std::vector<uint64_t>& block_at)
{
    for (const ChannelManifest& c : m.channels) {
        Mpeg4Decoder dec;
        int cx, cy;
        // This is the pixel where draw_picture paints the channel's own luma, which identifies the
        // channel after decoding.
        channel_block_centre(m.width, m.height, &cx, &cy);
        size_t first = 0;
        while (first < c.frames.size() && !c.frames[first].intra)
            ++first;
        for (size_t i = first; i < c.frames.size(); ++i) {
            const FrameInfo& f = c.frames[i];
            // The 32-byte head comes first because its u16 at byte 20 gives the record's length in
            // 32-byte units, which sets how much to read next.
            std::vector<uint8_t> head = v.read(block_at[f.block] + f.offset, 32);
            ASSERT_EQ(head.size(), 32u);
            std::vector<uint8_t> rec = v.read(block_at[f.block] + f.offset, v.u16(&head[20]) * 32u);
            ZuzRecord r;
            ASSERT_TRUE(v.record(rec.data(), rec.size(), has_private_header(m), &r));
            ASSERT_EQ(r.video.size(), f.video_bytes);
            std::vector<uint8_t> unit = r.video;
            // M2VD I-frames are stored from the picture on, so the decoder gets the fixed 30-byte
            // header in front of them, as in the encoder test.
            if (m.tag == "M2VD" && f.intra) {
                ASSERT_EQ(vop_start(unit.data(), unit.size()), 0u) << "M2VD I-frames start at the picture";
                uint8_t vol[30];
                make_fixed_vol_header(m.width, m.height, vol);
                unit.insert(unit.begin(), vol, vol + 30);
            }
            ASSERT_TRUE(dec.decode(unit)) << "channel " << c.channel << " frame " << i;
            ASSERT_EQ(dec.width(), m.width);
            ASSERT_EQ(dec.height(), m.height);
            // The tolerance of 8 luma levels allows for coding loss in the decoded pixels.
            ASSERT_NEAR(dec.mean_luma(cx, cy, 2), channel_luma(c.channel), 8) << "frame " << i;
        }
    }
}

// Blocks lie back to back from v_start: with 64 KiB blocks, slot 3 starts at v_start + 196608.
std::vector<uint64_t> drive_block_offsets(const ZuzManifest& m)
{
    std::vector<uint64_t> at(m.blocks);
    for (uint32_t i = 0; i < m.blocks; ++i)
        at[i] = m.v_start + uint64_t(i) * m.block_size;
    return at;
}

void check_drive(const std::string& path, const ZuzRecording& rec, const ZuzManifest& m)
{
    ZuzDiskView v(path);
    ASSERT_TRUE(v.ok());
    // The byte order must be set before the first multi-byte read, because header, table and
    // blocks all use the recording's order.
    v.big = rec.big_endian;
    check_header(v, rec, m);
    check_table(v, m.mini_start, m);
    std::vector<uint64_t> at = drive_block_offsets(m);
    // Only blocks that were written are walked, while check_video reaches frames through their
    // block's offset in `at`.
    for (const BlockInfo& b : m.blocks_written)
        check_block(v, m, b, at[b.block]);
    check_video(v, m, at);
}

struct ProductCase {
    // name is the tag the manifest must report; product and sub go into the recording.
    const char* name;
    uint32_t product, sub;
    bool big;
    int width, height;
};

class ZuzProducts : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ZuzProducts, ImageReadsBackAsTheManifestSays)
{
    const ProductCase& p = GetParam();
    ZuzRecording rec = small_recording(p.product, p.sub, p.big, p.width, p.height);
    // Only the OBLE case, product 65, gets the other magic, which check_header then expects.
    rec.magic_f = p.product == 65;
    ZuzManifest m;
    std::string path = temp_path(std::string(p.name) + ".dd");
    ASSERT_EQ(write_zuz_image(rec, path, &m), GEN_OK);
    EXPECT_EQ(m.tag, p.name);
    // Known products put audio_first at 0, while the unknown product gets -1.
    EXPECT_EQ(m.audio_first, 0);
    EXPECT_EQ(m.audio_type, zuz_audio_type(p.product, p.sub));
    ASSERT_EQ(m.channels.size(), 2u);
    EXPECT_EQ(m.channels[0].segments, 1u);
    EXPECT_EQ(m.channels[1].segments, 2u);
    // The 60 and 40 frames follow from the schedules traced in small_recording.
    EXPECT_EQ(m.channels[0].frames.size(), 60u);
    EXPECT_EQ(m.channels[1].frames.size(), 40u);
    EXPECT_EQ(m.channels[1].frames[0].ms, 100);
    EXPECT_EQ(m.ts, T0);
    EXPECT_EQ(m.te, T0 + 11);
    // The event in channel 3's gap is not recorded.
    ASSERT_EQ(m.channels[1].events.size(), 1u);
    EXPECT_EQ(m.channels[1].events[0].time, T0 + 9);
    check_drive(path, rec, m);
    std::remove(path.c_str());
}

// A product no reader knows is written all the same, without audio.
TEST(ZuzDrive, UnknownProductHasNoAudio)
{
    ZuzRecording rec = small_recording(1, 3, false, 352, 288);
    ZuzManifest m;
    std::string path = temp_path("unknown.dd");
    ASSERT_EQ(write_zuz_image(rec, path, &m), GEN_OK);
    // A product that no reader knows gets an empty tag.
    EXPECT_EQ(m.tag, "");
    EXPECT_EQ(m.audio_type, 0);
    EXPECT_EQ(m.audio_first, -1);
    check_drive(path, rec, m);
    std::remove(path.c_str());
}

// M2VD appears in two byte orders, so the byte order is added to each name to keep them unique,
// giving for example M2VD_big and M2VD_little.
INSTANTIATE_TEST_SUITE_P(
    Products, ZuzProducts,
    ::testing::Values(ProductCase{"KTRA", 67, 0, false, 352, 288}, ProductCase{"M2VD", 1, 0, true, 704, 480},
                      ProductCase{"M2VD", 1, 0, false, 352, 288}, ProductCase{"M264", 1, 2, false, 704, 240},
                      ProductCase{"OBLE", 65, 0, true, 704, 576}, ProductCase{"T264", 2, 0, false, 352, 288},
                      ProductCase{"SRBC", 16, 0, true, 352, 288}),
    [](const auto& info) { return std::string(info.param.name) + (info.param.big ? "_big" : "_little"); });

// Slot of the last entry of the highest round in table order, as a reader
// finds the latest block.
uint32_t latest_in_table(const std::vector<TableEntry>& t)
{
    // Only type-1 entries count, and the >= test lets a later slot with the same round win; for
    // example, rounds {2, 2, 1, 1} give slot 1.
    uint32_t top = 0, latest = 0;
    for (uint32_t i = 0; i < t.size(); ++i) {
        if (t[i].type != 1)
            continue;
        if (t[i].round >= top) {
            top = t[i].round;
            latest = i;
        }
    }
    return latest;
}

// Playback order of a channel: by round, then by slot.
void expect_round_slot_order(const ZuzManifest& m)
{
    for (const ChannelManifest& c : m.channels) {
        for (size_t i = 1; i < c.blocks.size(); ++i) {
            // The true rounds are used here, not the stale on-disk ones.
            const TableEntry& a = m.table_true[c.blocks[i - 1]];
            const TableEntry& b = m.table_true[c.blocks[i]];
            EXPECT_TRUE(a.round < b.round || (a.round == b.round && c.blocks[i - 1] < c.blocks[i]));
        }
    }
}

TEST(ZuzRounds, WrappedDriveHasRoundTwoAtTheStartOfTheTable)
{
    ZuzRecording rec = small_recording(67, 0, false, 352, 288);
    uint32_t slots = zuz_drive_slots(rec);
    // The first two blocks fill the last two slots in round 1, and writing then wraps to slot 0 in
    // round 2.
    rec.start_slot = slots - 2;
    ZuzManifest m;
    std::string path = temp_path("wrapped.dd");
    ASSERT_EQ(write_zuz_image(rec, path, &m), GEN_OK);
    EXPECT_EQ(m.min_round, 1u);
    EXPECT_EQ(m.max_round, 2u);
    EXPECT_EQ(m.table_true[slots - 2].round, 1u);
    EXPECT_EQ(m.table_true[slots - 1].round, 1u);
    EXPECT_EQ(m.table_true[0].round, 2u);
    ASSERT_GT(m.blocks_written.size(), 2u);
    expect_round_slot_order(m);
    check_drive(path, rec, m);
    std::remove(path.c_str());
}

TEST(ZuzRounds, SmallDriveKeepsOnlyTheNewestBlocks)
{
    ZuzRecording rec = small_recording(67, 0, true, 352, 288);
    // The drive size is chosen so that exactly two slots fit, which the next line asserts;
    // recording then rewrites those two slots repeatedly, so only the newest blocks survive.
    rec.drive_bytes = (9u << 20) + 2 * rec.block_size;
    ASSERT_EQ(zuz_drive_slots(rec), 2u);
    ZuzManifest m;
    std::string path = temp_path("overwritten.dd");
    ASSERT_EQ(write_zuz_image(rec, path, &m), GEN_OK);
    EXPECT_EQ(m.blocks_written.size(), 2u);
    EXPECT_EQ(m.max_round, 2u);
    EXPECT_GT(m.ts, T0) << "the first blocks were overwritten";
    EXPECT_EQ(m.te, T0 + 11);
    expect_round_slot_order(m);
    check_drive(path, rec, m);
    std::remove(path.c_str());
}

// Blocks beyond the recording carry only their table entry and trailer: the
// channels go on in turn, a second after their last block, as long as it.
// Going round the drive, they also end the frames of the slots they take.
TEST(ZuzDrive, TableBlocksGoOnWithTrailersOnly)
{
    ZuzRecording rec = small_recording(67, 0, false, 352, 288);
    ZuzManifest plain;
    std::string path = temp_path("table_blocks.dd");
    ASSERT_EQ(write_zuz_image(rec, path, &plain), GEN_OK);
    // The block count of the plain image is the baseline that table_blocks extends.
    const uint32_t recorded = uint32_t(plain.blocks_written.size());
    const uint32_t slots = zuz_drive_slots(rec);
    // Adding `slots` extra blocks always exceeds the drive, so the count is capped at slots; 7
    // extra blocks may fit inside it.
    for (uint32_t extra : {7u, slots}) {
        rec.table_blocks = recorded + extra;
        ZuzManifest m;
        ASSERT_EQ(write_zuz_image(rec, path, &m), GEN_OK);
        EXPECT_EQ(m.blocks_written.size(), std::min(rec.table_blocks, slots)) << extra;
        ASSERT_EQ(m.channels.size(), 2u);
        EXPECT_EQ(m.channels[0].segments, 1u) << extra;
        EXPECT_GT(m.te, plain.te) << extra;
        for (const ChannelManifest& c : m.channels) {
            for (size_t i = 1; i < c.blocks.size(); ++i) {
                const TableEntry& a = m.table_true[c.blocks[i - 1]];
                const TableEntry& b = m.table_true[c.blocks[i]];
                // Only blocks past the recorded end are checked: each starts one second after the
                // channel's previous block ends.
                if (b.start > plain.te) {
                    EXPECT_EQ(b.start, a.end + 1) << extra;
                }
            }
        }
        check_drive(path, rec, m);
    }
    std::remove(path.c_str());
}

struct StaleCase {
    const char* name;
    bool overwrite;
    uint32_t stale;
};

class ZuzStale : public ::testing::TestWithParam<StaleCase> {};

// The table misses the last blocks written; their trailers carry the truth,
// and they lie right after the table's latest block, where a reader looks.
TEST_P(ZuzStale, NewestBlocksOnlyInTheirTrailers)
{
    ZuzRecording rec = small_recording(67, 0, false, 352, 288);
    // The two-slot drive from SmallDriveKeepsOnlyTheNewestBlocks is used here.
    if (GetParam().overwrite)
        rec.drive_bytes = (9u << 20) + 2 * rec.block_size;
    rec.stale_blocks = GetParam().stale;
    ZuzManifest m;
    std::string path = temp_path(std::string("stale_") + GetParam().name + ".dd");
    ASSERT_EQ(write_zuz_image(rec, path, &m), GEN_OK);
    uint32_t n = m.blocks;
    // This is the slot a reader would take as newest from the stale table.
    uint32_t latest = latest_in_table(m.table_on_disk);
    uint32_t differing = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (m.table_on_disk[i] == m.table_true[i])
            continue;
        ++differing;
        EXPECT_NE(m.table_on_disk[i].round, m.table_true[i].round);
        // Each differing slot must lie at most `stale` slots after latest, counted around the
        // drive: with n = 2 and latest = 1, slot 0 gives (0 + 2 - 1) % 2 = 1.
        EXPECT_LE((i + n - latest) % n, GetParam().stale) << "slot " << i;
    }
    EXPECT_EQ(differing, GetParam().stale);
    check_drive(path, rec, m);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, ZuzStale,
                         ::testing::Values(StaleCase{"fresh", false, 3}, StaleCase{"wrapped", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZuzDrive, LogTableAndSparseImage)
{
    ZuzRecording rec = small_recording(67, 0, true, 352, 288);
    std::string path = temp_path("log.dd");
    ZuzManifest m;
    ASSERT_EQ(write_zuz_image(rec, path, &m), GEN_OK);
    ZuzDiskView v(path);
    v.big = true;
    // Three 16-byte entries: the two log rows and the entry that ends the table.
    std::vector<uint8_t> log = v.read(17 * 512, 48);
    ASSERT_EQ(log.size(), 48u);
    EXPECT_EQ(log[0], 1);
    EXPECT_EQ(v.u32(&log[4]), T0 - 5);
    EXPECT_EQ(v.u32(&log[8]), 7u);
    EXPECT_EQ(v.u32(&log[12]), 8u);
    EXPECT_EQ(log[17], 3);
    EXPECT_EQ(v.u16(&log[18]), 8);
    EXPECT_EQ(v.u32(&log[20]), T0 + 9);
    EXPECT_EQ(v.u32(&log[36]), 0u) << "a zero time ends the table";
    EXPECT_EQ(v.file_size(), rec.drive_bytes);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // st_blocks counts allocated 512-byte units, so this checks that the unwritten parts of the
    // full-size file take no space.
    EXPECT_LT(uint64_t(st.st_blocks) * 512, rec.drive_bytes / 4) << "only the sectors in use take space";
    std::remove(path.c_str());
}

class ZuzArchive : public ::testing::TestWithParam<bool> {};

// Blocks channel after channel from offset 0, the table in the recorder's
// byte order after them, the header (little-endian, byte 46 from the
// recorder) in the last 512 bytes.
TEST_P(ZuzArchive, LayoutAndVideo)
{
    bool big = GetParam();
    ZuzRecording rec = small_recording(1, 0, big, 352, 288);
    ZuzManifest m;
    std::string path = temp_path(big ? "big.avr" : "little.avr");
    ASSERT_EQ(write_zuz_archive(rec, path, &m), GEN_OK);
    ZuzDiskView v(path);
    const uint64_t n = m.blocks, bs = rec.block_size;
    // The archive holds n blocks, then the 16n-byte table, then the 512-byte header.
    ASSERT_EQ(v.file_size(), n * bs + 16 * n + 512);
    ASSERT_EQ(n, m.blocks_written.size());

    // The header is read little-endian whatever the recording's order; only byte 46 tells the
    // order.
    v.big = false;
    std::vector<uint8_t> h = v.read(n * bs + 16 * n, 512);
    EXPECT_EQ(v.u32(&h[0]), 0x48765664u);
    EXPECT_EQ(h[46], big ? 0 : 1);
    EXPECT_EQ(v.u32(&h[12]), 1u);
    EXPECT_EQ(v.u32(&h[112]), n);
    // In an archive the table follows the blocks at n × bs, and the video starts at 0.
    EXPECT_EQ(v.u64(&h[116]), n * bs);
    EXPECT_EQ(v.u32(&h[136]), 16 * n);
    EXPECT_EQ(v.u32(&h[140]), bs);
    EXPECT_EQ(v.u64(&h[156]), 0u);
    EXPECT_EQ(v.u32(&h[176]), m.ts);
    EXPECT_EQ(v.u32(&h[180]), m.te);
    EXPECT_EQ(m.ts, T0);
    EXPECT_EQ(m.te, T0 + 11);

    // The table and blocks use the recorder's byte order, unlike the header.
    v.big = big;
    check_table(v, n * bs, m);
    uint32_t k = 0;
    for (const ChannelManifest& c : m.channels)
        for (uint32_t b : c.blocks)
            EXPECT_EQ(b, k++) << "blocks are grouped by channel in playback order";
    std::vector<uint64_t> at(n);
    for (uint32_t i = 0; i < n; ++i)
        at[i] = i * bs;
    for (const BlockInfo& b : m.blocks_written)
        check_block(v, m, b, at[b.block]);
    check_video(v, m, at);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ZuzArchive, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "big" : "little"); });

TEST(ZuzDemo, FourChannelsWithGapAudioAndEvents)
{
    ZuzRecording rec = zuz_demo_recording(1);
    rec.drive_bytes = 64 << 20;
    ZuzManifest m;
    std::string path = temp_path("demo.dd");
    ASSERT_EQ(write_zuz_image(rec, path, &m), GEN_OK);
    ASSERT_EQ(m.channels.size(), 4u);
    EXPECT_EQ(m.tag, "KTRA");
    EXPECT_EQ(m.audio_type, 20);
    // Channel 0 holds 1500 frames.
    EXPECT_EQ(m.channels[0].frames.size(), 60u * 25);
    EXPECT_EQ(m.channels[1].segments, 2u);
    EXPECT_EQ(m.channels[3].frames.front().sec, T0 + 10);
    for (const ChannelManifest& c : m.channels)
        EXPECT_FALSE(c.events.empty()) << "channel " << c.channel;
    EXPECT_FALSE(m.log.empty());
    check_drive(path, rec, m);
    std::remove(path.c_str());
}

TEST(ZuzStandard, SixteenChannelsBigEndianWithAVoiceCodec)
{
    StandardOptions o;
    o.product = 16;  // SRBC
    o.channels = 16;
    o.minutes = 1;
    o.fps = 2;
    o.gop = 4;
    o.big_endian = true;
    o.block_size = 64 << 10;
    o.drive_bytes = 32 << 20;
    ZuzRecording rec = zuz_standard_recording(o);
    ZuzManifest m;
    std::string path = temp_path("sixteen.dd");
    ASSERT_EQ(write_zuz_image(rec, path, &m), GEN_OK);
    ASSERT_EQ(m.channels.size(), 16u);
    EXPECT_EQ(m.audio_type, 17);
    ZuzDiskView v(path);
    v.big = true;
    // The channel-count field of the header is read big-endian: 16.
    EXPECT_EQ(v.u16(v.read(512 + 20, 2).data()), 16);
    for (const ChannelManifest& c : m.channels)
        EXPECT_EQ(c.segments, c.channel % 4 == 1 ? 2u : 1u) << "channel " << c.channel;
    check_drive(path, rec, m);
    std::remove(path.c_str());
}

TEST(ZuzRecordingCheck, RejectsWhatNoRecorderWrites)
{
    // Each row changes one field of an otherwise valid recording, and the write must then fail
    // with GEN_E_ARG.
    struct Row {
        const char* what;
        void (*change)(ZuzRecording&);
    };
    const Row rows[] = {
        {"size", [](ZuzRecording& r) { r.width = 640; }},
        {"block size above 2 MiB", [](ZuzRecording& r) { r.block_size = 4u << 20; }},
        {"stale beyond 32", [](ZuzRecording& r) { r.stale_blocks = 33; }},
        {"channel 16", [](ZuzRecording& r) { r.channels[0].channel = 16; }},
        {"overlapping schedule", [](ZuzRecording& r) { r.channels[1].schedule[1].start = T0 + 2; }},
        {"drive too small", [](ZuzRecording& r) { r.drive_bytes = 1 << 20; }},
    };
    for (const Row& row : rows) {
        ZuzRecording rec = small_recording(67, 0, false, 352, 288);
        row.change(rec);
        // A null manifest is passed, since none is read on rejection.
        EXPECT_EQ(write_zuz_image(rec, temp_path("rejected.dd"), nullptr), GEN_E_ARG) << row.what;
    }
    std::remove(temp_path("rejected.dd").c_str());
}

TEST(DvrgenCommand, WritesAnImage)
{
    const std::string program = DVRGEN_PROGRAM;
    std::string out = temp_path("cli.dd");
    std::string cmd = program +
                      " zuz --product M2VD --channels 2 --minutes 1 "
                      "--fps 5 --gop 5 --block-kb 64 --disk-mb 32 --wrap --stale " +
                      out + " > /dev/null";
    // std::system returns 0 only when the command exits with status 0; its standard output is
    // discarded.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ZuzDiskView v(out);
    std::vector<uint8_t> h = v.read(512, 512);
    ASSERT_EQ(h.size(), 512u);
    // The command line gives no byte order, and the header is expected in little-endian.
    v.big = false;
    EXPECT_EQ(v.u32(&h[0]), 0x48765664u);
    EXPECT_EQ(v.u32(&h[12]), 1u);
    // A 1x1 size must make the command exit non-zero; its error output is discarded.
    EXPECT_NE(std::system((program + " zuz --size 1x1 " + out + " 2>/dev/null").c_str()), 0);
    std::remove(out.c_str());
}

}  // namespace
