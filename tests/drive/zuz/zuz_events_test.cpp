// Event search, segment and event-block lists on hand-built drives whose
// block trailers carry event records.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "drive/zuz/zuz_reader_fixture.h"

using zuzfx::Drive;
using zuzfx::make_block;
using zuzfx::open_image;

namespace {

// Reads four bytes as little-endian; the search results are read this way for both byte orders of
// drive, and the expected hits are the same for both, so the reader's result records do not follow
// the drive's byte order.
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// One event record: an event-type bit and the event's offset in seconds from the block's start
// second. For example, {4, 2} in the block starting at 1000 is a motion event at 1002.
struct Ev {
    uint16_t type, offset;
};

// Writes event records into the trailer of block k; number is the count as
// stored (it may claim more records than there are).
void put_events(std::vector<uint8_t>& img, const Drive& d, size_t k, const std::vector<Ev>& ev, uint32_t number)
{
    // The trailer is the last 512 bytes of block k in the video area. The count is at 204, the
    // types at 208 and the offsets at 304.
    uint8_t* trl = img.data() + d.v_start() + k * d.bs + d.bs - 512;
    zuzfx::put32(d.big, trl + 204, number);
    // At most 48 records fit: 48 two-byte types fill bytes 208-303, which ends exactly where the
    // offsets begin.
    for (size_t i = 0; i < ev.size() && i < 48; ++i) {
        zuzfx::put16(d.big, trl + 208 + 2 * i, ev[i].type);
        zuzfx::put16(d.big, trl + 304 + 2 * i, ev[i].offset);
    }
}

// Channel 0: 1000-1009 (motion at 1002, alarm at 1008), 1010-1019 (motion
// at 1011), 1020-1029 without events. Channel 1: 1000-1009 (video loss at
// 1005), then 1030-1039 whose trailer claims 2^32-1 records with offsets
// 0-47: only the ten that fall inside the block count.
std::vector<uint8_t> event_drive(bool big, Drive* out)
{
    Drive d;
    d.big = big;
    d.blocks = {make_block(0, 1000, 10, 500, 2), make_block(1, 1000, 10, 500, 2), make_block(0, 1010, 10, 500, 2),
                make_block(0, 1020, 10, 500, 2), make_block(1, 1030, 10, 500, 2)};
    // A block's flag holds the OR of its events' type bits (4|1 for motion plus alarm). Block 3
    // keeps flag 0, and the event-block list relies on that to leave it out.
    d.blocks[0].flag = 4 | 1;
    d.blocks[1].flag = 8;
    d.blocks[2].flag = 4;
    d.blocks[4].flag = 0xF;
    std::vector<uint8_t> img = d.image();
    put_events(img, d, 0, {{4, 2}, {1, 8}}, 2);
    put_events(img, d, 1, {{8, 5}}, 1);
    put_events(img, d, 2, {{4, 1}}, 1);
    std::vector<Ev> many;
    for (uint16_t i = 0; i < 48; ++i)
        many.push_back({0xF, i});
    // Block 4's ten seconds run from 1030 to 1039, so only offsets 0-9 land inside it.
    put_events(img, d, 4, many, 0xFFFFFFFFu);
    *out = d;
    return img;
}

// The defaulted == lets EXPECT_EQ compare whole vectors of hits.
struct Hit {
    uint32_t time, type, ch;
    bool operator==(const Hit&) const = default;
};

// Runs one search in the order the controls need: range, then channel and type filter, then count,
// then results. Each result record is 12 bytes, with time at 0, type at 4 and channel in byte 10.
std::vector<Hit> search(CHV_ZUZ& r, uint32_t start, uint32_t end, uint32_t ch, uint32_t types)
{
    EXPECT_EQ(r.evm_control(kEvmRange, start, end), HDA_OK);
    EXPECT_EQ(r.evm_control(kEvmFilter, ch, types), HDA_OK);
    // A non-zero marker, so that a count call which writes nothing cannot pass as zero hits.
    uint32_t n = 0xDEAD;
    EXPECT_EQ(r.evm_control(kEvmCount, reinterpret_cast<uintptr_t>(&n), 0), HDA_OK);
    // One spare record filled with 0xEE catches any write beyond the reported count.
    std::vector<uint8_t> buf(12 * n + 12, 0xEE);
    const uint32_t got = r.evm_control(kEvmResults, reinterpret_cast<uintptr_t>(buf.data()), 0);
    EXPECT_EQ(got, n) << "number and result disagree";
    EXPECT_EQ(buf[12 * n], 0xEE) << "written past the reported count";
    std::vector<Hit> hits;
    // Bounded by both got and n, so a disagreeing return value never reads past the buffer.
    for (uint32_t k = 0; k < got && k < n; ++k)
        hits.push_back({u32(&buf[12 * k]), u32(&buf[12 * k + 4]), buf[12 * k + 10]});
    return hits;
}

}  // namespace

// The end of the range is exclusive. With 1000-1030, block 1030 is left out, while 1000-2000
// includes it. A type mask of 0 matches nothing. Channel 16 searches every channel, and its hits
// come channel by channel: channel 0's hits first, then channel 1's.
TEST(ZuzEvents, SearchReturnsOnlyEventsInsideTheRange)
{
    struct Case {
        uint32_t start, end, ch, types;
        std::vector<Hit> want;
    };
    const std::vector<Hit> tail = {{1030, 0xF, 1}, {1031, 0xF, 1}, {1032, 0xF, 1}, {1033, 0xF, 1}, {1034, 0xF, 1},
                                   {1035, 0xF, 1}, {1036, 0xF, 1}, {1037, 0xF, 1}, {1038, 0xF, 1}, {1039, 0xF, 1}};
    std::vector<Hit> ch1 = {{1005, 8, 1}};
    ch1.insert(ch1.end(), tail.begin(), tail.end());
    const Case cases[] = {
        {1000, 1030, 0, 0xF, {{1002, 4, 0}, {1008, 1, 0}, {1011, 4, 0}}},
        // The first block is visited, but 1002 lies before the range and
        // 1011 at its end.
        {1005, 1011, 0, 0xF, {{1008, 1, 0}}},
        {1000, 1030, 0, 1, {{1008, 1, 0}}},
        {1000, 1030, 0, 0, {}},
        {1000, 1030, 16, 8, {{1005, 8, 1}}},
        {1000, 1012, 16, 0xF, {{1002, 4, 0}, {1008, 1, 0}, {1011, 4, 0}, {1005, 8, 1}}},
        {1000, 2000, 1, 0xF, ch1},
        {2000, 3000, 16, 0xF, {}},
        {1000, 1030, 5, 0xF, {}},  // a channel without video
    };
    // One reader serves all the cases for each byte order. Every search sets both range and filter
    // again, so nothing carries over from the case before.
    for (bool big : {false, true}) {
        Drive d;
        const std::vector<uint8_t> img = event_drive(big, &d);
        CHV_ZUZ r;
        ASSERT_EQ(open_image(r, img), HDA_OK);
        ASSERT_EQ(r.track_init(), HDA_OK);
        for (const Case& c : cases)
            EXPECT_EQ(search(r, c.start, c.end, c.ch, c.types), c.want)
                << (big ? "big " : "little ") << c.start << "-" << c.end << " ch " << c.ch << " types " << c.types;
    }
}

TEST(ZuzEvents, ControlArguments)
{
    Drive d;
    const std::vector<uint8_t> img = event_drive(false, &d);
    CHV_ZUZ r;
    ASSERT_EQ(open_image(r, img), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    // A null result pointer is a failure, which is distinct from the argument error the two raw
    // control codes return.
    EXPECT_EQ(r.evm_control(kEvmCount, 0, 0), HDA_E_FAIL);
    EXPECT_EQ(r.evm_control(kEvmResults, 0, 0), HDA_E_FAIL);
    EXPECT_EQ(r.evm_control(19, 0, 0), HDA_E_ARG);
    EXPECT_EQ(r.evm_control(14, 0, 0), HDA_E_ARG);
}

// A new segment begins when a block starts more than 2 s after the previous block's last second.
// Channel 1's second block ends at 1011 and the next starts at 1020, so it splits. Channel 2's
// block ends at 1005 and the next starts at 1007, a gap of 2, so it stays continuous.
TEST(ZuzEvents, SegmentsOnePerContinuousRecording)
{
    // Channels 0 and 2 record without a break; channel 1 pauses from 1012
    // to 1020 (a gap of more than 2 s).
    Drive d;
    d.blocks = {make_block(0, 1000, 6), make_block(1, 1000, 6), make_block(2, 1000, 6), make_block(0, 1006, 6),
                make_block(2, 1007, 6), make_block(1, 1006, 6), make_block(1, 1020, 6), make_block(0, 1012, 6)};
    CHV_ZUZ r;
    ASSERT_EQ(open_image(r, d.image()), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    // One segment each for channels 0 and 2, and two for channel 1.
    ASSERT_EQ(r.hda_info(kInfoSegments), 4u);
    std::vector<uint8_t> rec(28 * 4, 0xEE);
    ASSERT_EQ(r.export_segment(rec.data()), HDA_OK);
    // Segment records are 28 bytes, with the start at 0 and the channel at 8. They are listed
    // channel by channel, in time order within each channel.
    const uint32_t want[4][2] = {{1000, 0}, {1000, 1}, {1020, 1}, {1000, 2}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(u32(&rec[28 * k]), want[k][0]) << k;
        EXPECT_EQ(u32(&rec[28 * k + 8]), want[k][1]) << k;
        EXPECT_EQ(u32(&rec[28 * k + 4]), 0u);
    }
    EXPECT_EQ(r.export_segment(nullptr), HDA_E_FAIL);
}

TEST(ZuzEvents, EventBlocksListTheCountedBlocks)
{
    Drive d;
    const std::vector<uint8_t> img = event_drive(false, &d);
    CHV_ZUZ r;
    ASSERT_EQ(open_image(r, img), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    // Counts the blocks whose flag has any of bits 0-3 set: blocks 0, 1, 2 and 4. Block 3 has flag
    // 0 and is not counted.
    const uint32_t n = r.hda_info(kInfoEvents);
    ASSERT_EQ(n, 4u);
    // The export writes a 12-byte head holding the count, then one 12-byte record per block: start
    // time at 0, flag at 4, channel in byte 10.
    std::vector<uint8_t> rec(12 * (n + 1), 0xEE);
    ASSERT_EQ(r.export_event(rec.data()), HDA_OK);
    EXPECT_EQ(u32(&rec[0]), n);
    const uint32_t want[4][3] = {{1000, 5, 0}, {1010, 4, 0}, {1000, 8, 1}, {1030, 0xF, 1}};
    for (uint32_t k = 0; k < n; ++k) {
        EXPECT_EQ(u32(&rec[12 * (k + 1)]), want[k][0]) << k;
        EXPECT_EQ(u32(&rec[12 * (k + 1) + 4]), want[k][1]) << k;
        EXPECT_EQ(rec[12 * (k + 1) + 10], want[k][2]) << k;
    }
}
