/*
 * Tests the table indexing of zuz_index on raw tables built with the fixture's entry writer, in
 * either byte order. scan_rounds finds the lowest and highest round plus the latest and oldest
 * entry positions; round_list takes that scan, keeps the usable entries in play order and counts
 * them in the Index; channel_lists then derives ts, te, segments, events and the channel list from
 * that order. archive_lists does the archive form in one call, narrowing to the range every
 * channel covers.
 */
#include "drive/zuz_index.h"

#include <gtest/gtest.h>

#include <vector>

#include "drive/zuz_fixture.h"

using namespace zuz;

namespace {

struct Row {
    uint8_t type, camera;
    uint16_t flag;
    uint32_t start, end, round;
};

// One kEntrySize entry per row, written big-endian when big is set, else little-endian.
std::vector<uint8_t> table_of(const std::vector<Row>& rows, bool big = false)
{
    std::vector<uint8_t> t(rows.size() * kEntrySize);
    for (size_t i = 0; i < rows.size(); ++i) {
        zuzfx::Block b;
        b.type = rows[i].type;
        b.camera = rows[i].camera;
        b.flag = rows[i].flag;
        b.start = rows[i].start;
        b.end = rows[i].end;
        zuzfx::write_entry(big, b, rows[i].round, &t[i * kEntrySize]);
    }
    return t;
}

// round_list stores the entry's table position in round, so these lists are compared against table
// indexes, not round numbers.
std::vector<uint32_t> order_of(const std::vector<Ranked>& r)
{
    std::vector<uint32_t> out;
    for (const Ranked& x : r)
        out.push_back(x.entry.round);
    return out;
}

}  // namespace

TEST(ZuzIndex, NeverWrappedPlaysInTableOrder)
{
    // The all-zero fourth entry is not a block: it is left out of the list, which is why
    // total_blocks is 3.
    const auto t = table_of({{1, 0, 0, 10, 19, 1}, {1, 1, 0, 10, 19, 1}, {1, 0, 0, 20, 29, 1}, {0, 0, 0, 0, 0, 0}});
    RoundScan scan = scan_rounds(t.data(), 4, Order::kLittle);
    EXPECT_EQ(scan.latest, 2);
    EXPECT_EQ(scan.oldest, 3u);
    Index idx;
    EXPECT_EQ(order_of(round_list(t.data(), 4, Order::kLittle, scan, idx)), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(idx.total_blocks, 3u);
}

// Round 2 ends at entry 1 (latest), so play starts at entry 2 (oldest) and wraps round: 2, 3, 0,
// 1, giving ts 30 and te 69 as one unbroken segment.
TEST(ZuzIndex, WrappedDrivePlaysOlderRoundFirst)
{
    // Round 2 overwrote blocks 0 and 1; blocks 2-3 still hold round 1.
    const auto t = table_of({{1, 0, 0, 50, 59, 2}, {1, 0, 0, 60, 69, 2}, {1, 0, 0, 30, 39, 1}, {1, 0, 0, 40, 49, 1}},
                            true);
    RoundScan scan = scan_rounds(t.data(), 4, Order::kBig);
    EXPECT_EQ(scan.min_round, 1u);
    EXPECT_EQ(scan.max_round, 2u);
    EXPECT_EQ(scan.latest, 1);
    EXPECT_EQ(scan.oldest, 2u);
    Index idx;
    const auto ordered = round_list(t.data(), 4, Order::kBig, scan, idx);
    EXPECT_EQ(order_of(ordered), (std::vector<uint32_t>{2, 3, 0, 1}));
    channel_lists(ordered, idx);
    EXPECT_EQ(idx.ts, 30u);
    EXPECT_EQ(idx.te, 69u);
    EXPECT_EQ(idx.segments, 1u);
}

TEST(ZuzIndex, SegmentsAndEvents)
{
    struct Case {
        uint32_t second_start;
        uint32_t segments;
    };
    // The first block ends at 100.
    for (const Case c : {Case{101, 1}, Case{102, 1}, Case{103, 2}, Case{99, 2}, Case{100, 1}}) {
        const auto t = table_of({{1, 3, 0x0002, 90, 100, 1}, {1, 3, 0x0010, c.second_start, 110, 1}});
        Index idx;
        channel_lists(round_list(t.data(), 2, Order::kLittle, scan_rounds(t.data(), 2, Order::kLittle), idx), idx);
        EXPECT_EQ(idx.segments, c.segments) << c.second_start;
        // Drives count only flag bits 0-3 as events.
        EXPECT_EQ(idx.events, 1u);
        EXPECT_EQ(idx.ch_mask, 1u << 3);
        EXPECT_EQ(idx.nch, 1);
        EXPECT_EQ(idx.chlist[0], 3);
    }
}

// Scan: latest is entry 0, so play starts after it; entry 1 (camera 200) is dropped, entry 2 comes
// first, and entry 0 wraps round to last, giving {2, 0}.
TEST(ZuzIndex, CorruptEntriesCostNothing)
{
    // A huge round and a camera beyond 15: the round sorts last, the camera
    // is left out; the type's upper bits do not hide a video block.
    const auto t = table_of({{1, 0, 0, 10, 19, 0xFFFFFFF0u}, {1, 200, 0x8000, 20, 29, 1}, {0x09, 1, 0, 30, 39, 1}});
    RoundScan scan = scan_rounds(t.data(), 3, Order::kLittle);
    EXPECT_EQ(scan.max_round, 0xFFFFFFF0u);
    Index idx;
    const auto ordered = round_list(t.data(), 3, Order::kLittle, scan, idx);
    EXPECT_EQ(order_of(ordered), (std::vector<uint32_t>{2, 0}));
    EXPECT_FALSE(idx.audio_seen);
}

TEST(ZuzIndex, ArchiveNarrowsToTheCommonRange)
{
    // Channel 0 covers 100-150 and channel 1 120-200, so the common range is 120-150; flag 0x0080
    // counts as an event here.
    const auto t = table_of({{1, 0, 0x0080, 100, 150, 7}, {1, 1, 0, 120, 140, 3}, {1, 1, 0, 141, 200, 3}});
    Index idx;
    archive_lists(t.data(), 3, Order::kLittle, 90, 210, idx);
    EXPECT_EQ(idx.ts, 120u);
    EXPECT_EQ(idx.te, 150u);
    EXPECT_EQ(idx.events, 1u);  // archives count bits 0-7
    EXPECT_EQ(idx.ch[1].blocks[1].round, 2u);  // the table index replaces the round
    EXPECT_EQ(idx.total_blocks, 3u);
}
