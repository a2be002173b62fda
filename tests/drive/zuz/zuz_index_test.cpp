/*
 * Exercises the ZUZ indexing steps on block tables built row by row. scan_rounds finds the range
 * of rounds and the latest and oldest entries. round_list uses that scan to put the used entries
 * in play order. channel_lists turns that order into per-channel lists, segment and event counts,
 * and the time range. archive_lists does the same for an archive's table over a given time range.
 * The last test follows the list allocations through the log.
 */
#include "drive/zuz/zuz_index.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "drive/lvt_log.h"
#include "drive/zuz/zuz_fixture.h"
#include "platform/fs_util.h"
#include "support/scratch.h"

using namespace zuz;

namespace {

struct Row {
    uint8_t type, camera;
    uint16_t flag;
    uint32_t start, end, round;
};

// Builds the table with the fixture's write_entry. Only the entry fields are used, since
// write_entry ignores the frames.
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

// As the expected lists show, round_list puts each entry's table index in entry.round. This
// therefore gives the play order as table positions.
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
    // The free entry at index 3 is left out. latest is the last used entry, and oldest is the
    // first entry after it.
    const auto t = table_of({{1, 0, 0, 10, 19, 1}, {1, 1, 0, 10, 19, 1}, {1, 0, 0, 20, 29, 1}, {0, 0, 0, 0, 0, 0}});
    RoundScan scan = scan_rounds(t.data(), 4, Order::kLittle);
    EXPECT_EQ(scan.latest, 2);
    EXPECT_EQ(scan.oldest, 3u);
    Index idx;
    EXPECT_EQ(order_of(round_list(t.data(), 4, Order::kLittle, scan, idx)), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(idx.total_blocks, 3u);
}

// latest is entry 1, the last entry of the highest round, and play starts at the entry after it.
// That gives 2, 3, 0, 1, running from 30 to 69 with no gap larger than 1 s, so it is one segment.
TEST(ZuzIndex, WrappedDrivePlaysOlderRoundFirst)
{
    // Round 2 overwrote blocks 0 and 1; blocks 2-3 still hold round 1.
    const auto t =
        table_of({{1, 0, 0, 50, 59, 2}, {1, 0, 0, 60, 69, 2}, {1, 0, 0, 30, 39, 1}, {1, 0, 0, 40, 49, 1}}, true);
    RoundScan scan = scan_rounds(t.data(), 4, Order::kBig);
    EXPECT_EQ(scan.min_round, 1u);
    EXPECT_EQ(scan.max_round, 2u);
    EXPECT_EQ(scan.latest, 1);
    EXPECT_EQ(scan.oldest, 2u);
    Index idx;
    const auto ordered = round_list(t.data(), 4, Order::kBig, scan, idx);
    EXPECT_EQ(order_of(ordered), (std::vector<uint32_t>{2, 3, 0, 1}));
    channel_lists(ordered, 0, idx);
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
        channel_lists(round_list(t.data(), 2, Order::kLittle, scan_rounds(t.data(), 2, Order::kLittle), idx), 0, idx);
        EXPECT_EQ(idx.segments, c.segments) << c.second_start;
        // Drives count only flag bits 0-3 as events.
        EXPECT_EQ(idx.events, 1u);
        EXPECT_EQ(idx.ch_mask, 1u << 3);
        EXPECT_EQ(idx.nch, 1);
        EXPECT_EQ(idx.chlist[0], 3);
    }
}

TEST(ZuzIndex, CorruptEntriesCostNothing)
{
    // A huge round and a camera beyond 15: the round sorts last, the camera
    // is left out; the type's upper bits do not hide a video block.
    const auto t = table_of({{1, 0, 0, 10, 19, 0xFFFFFFF0u}, {1, 200, 0x8000, 20, 29, 1}, {0x09, 1, 0, 30, 39, 1}});
    RoundScan scan = scan_rounds(t.data(), 3, Order::kLittle);
    EXPECT_EQ(scan.max_round, 0xFFFFFFF0u);
    Index idx;
    const auto ordered = round_list(t.data(), 3, Order::kLittle, scan, idx);
    // Entry 1 is dropped for its camera, and entry 0's huge round puts it last.
    EXPECT_EQ(order_of(ordered), (std::vector<uint32_t>{2, 0}));
    // The audio flag sat only on the dropped entry.
    EXPECT_FALSE(idx.audio_seen);
}

TEST(ZuzIndex, ArchiveNarrowsToTheCommonRange)
{
    const auto t = table_of({{1, 0, 0x0080, 100, 150, 7}, {1, 1, 0, 120, 140, 3}, {1, 1, 0, 141, 200, 3}});
    Index idx;
    archive_lists(t.data(), 3, Order::kLittle, 90, 210, idx);
    // ts is the latest first start among the channels (120 on channel 1), and te is the earliest
    // last end (150 on channel 0). Both lie inside the requested 90-210.
    EXPECT_EQ(idx.ts, 120u);
    EXPECT_EQ(idx.te, 150u);
    EXPECT_EQ(idx.events, 1u);                 // archives count bits 0-7
    EXPECT_EQ(idx.ch[1].blocks[1].round, 2u);  // the table index replaces the round
    EXPECT_EQ(idx.total_blocks, 3u);
}

TEST(ZuzIndex, LogShowsWhereTheRoundAndChannelListsAreAllocatedAndGrown)
{
    // 4 entries: round lists start with room for 1 (4 / 16, at least 1) and
    // grow by 512; channel lists with 4 blocks / 4 channels = 1 and grow by
    // 128. Rounds 2, 2, 1, 1 in table order; channel 1 gets three blocks.
    const auto t = table_of({{1, 1, 0, 50, 59, 2}, {1, 1, 0, 60, 69, 2}, {1, 1, 0, 30, 39, 1}, {1, 0, 0, 40, 49, 1}});
    test_support::ScratchDir dir;
    // Sends the log to a scratch directory and raises the level before indexing. The level is
    // restored and the log reopened after reading, so later tests do not write into this file.
    setenv("LUMBRA_LOG_DIR", dir.file("log").c_str(), 1);
    lvt_log().reopen();
    const int level = lvt_log().level();
    lvt_log().set_level(9);
    Index idx;
    channel_lists(round_list(t.data(), 4, Order::kLittle, scan_rounds(t.data(), 4, Order::kLittle), idx), 0, idx);
    lvt_log().set_level(level);
    std::string text;
    ASSERT_TRUE(platform::read_text_file(lvt_log().path(), &text));
    lvt_log().reopen();
    unsetenv("LUMBRA_LOG_DIR");

    struct Expected {
        const char* line;
        int count;
    };
    const Expected rows[] = {
        {"ZUZ rlist() ---- rlist[2] alloc to 1, max block = 4", 1},
        {"ZUZ rlist() ---- rlist[2] realloc to 513, max block = 4", 1},
        {"ZUZ rlist() ---- rlist[1] alloc to 1, max block = 4", 1},
        {"ZUZ rlist() ---- rlist[1] realloc to 513, max block = 4", 1},
        {"ZUZ clist() ---- clist[ 0] alloc to 4, max block = 4", 1},
        {"ZUZ clist() ---- clist[ 1] alloc to 1, max block = 4", 1},
        {"ZUZ clist() ---- clist[15] alloc to 1, max block = 4", 1},
        {"ZUZ clist() ---- clist[ 1] realloc to 129, curr = 1 max block = 4", 1},
        {"ZUZ rlist_free() ---- rlist[1] freed at 2", 1},
        {"ZUZ rlist_free() ---- rlist[2] freed at 2", 1},
    };
    for (const Expected& e : rows) {
        std::istringstream in(text);
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n += l == std::string("2222 || ") + e.line;
        EXPECT_EQ(n, e.count) << e.line;
    }
    // The lists are allocated before anything is added to them.
    EXPECT_LT(text.find("rlist[2] alloc"), text.find("block 0 correct round number"));
    EXPECT_LT(text.find("clist[15] alloc"), text.find("clist() ---- ch  1 block  2 in round[1]"));
}
