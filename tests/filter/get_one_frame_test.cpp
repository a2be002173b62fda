/*
 * Tests Engine::GetOneFrame on a ZUZ archive file. Each call returning 1 fills the buffer with a
 * unit of the archive channel, and units of other channels are dropped through null-buffer reads.
 * A call returns 0 once the archive end time is reached or the walk gives up on the channel. A
 * null buffer gets HDA_E_FAIL.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lumbra/unit_header.h"
#include "tests/filter/engine_fixture.h"

namespace lvt::testing {
namespace {

using GetOneFrameTest = EngineTest;

TEST_F(GetOneFrameTest, HandsOutTheArchiveChannelOnly)
{
    open([](FakeReader& r) {
        r.set_audio(6);
        // Units alternate between channel 0 (kind 0x81) and channel 1 (kind 0x82), then channel 1
        // has audio at second 1001; the archive channel is 1 and ends at 1005.
        for (uint8_t c : {0, 1, 0, 1, 1})
            r.units.push_back({c, uint8_t(c ? 0x82 : 0x81), 1000, 0, 50, 0x3, false});
        r.units.push_back({1, 0x84, 1001, 0, 50, 0x3, false});
        r.set_archive(1005, 1);
    });
    std::vector<uint8_t> buffer(64 + AudioDecoder::kOutputSize);
    std::vector<uint8_t> kinds;
    for (int i = 0; i < 4; ++i) {
        // Four calls give channel 1's three video units and then its audio unit.
        ASSERT_EQ(engine.GetOneFrame(buffer.data()), 1u);
        kinds.push_back(buffer[19]);
    }
    EXPECT_EQ(kinds, (std::vector<uint8_t>{0x82, 0x82, 0x82, 0x84}));
    // The decoded audio (A-law passes through) with 32 added to its length.
    EXPECT_EQ(platform::load_le32(buffer.data() + 28), 1056u + 32);
    // Payload byte 5 is 5, the fake's pattern, so the bytes pass through unchanged.
    EXPECT_EQ(buffer[64 + 5], 5);
    EXPECT_EQ(reader->drops.load(), 2);  // the two of channel 0
    // The recording ends before the archive range does: nothing more.
    EXPECT_EQ(engine.GetOneFrame(buffer.data()), 0u);
    EXPECT_EQ(engine.GetOneFrame(buffer.data()), 0u);
    EXPECT_EQ(reader->drops.load(), 2);
}

TEST_F(GetOneFrameTest, AtTheArchiveEndWritesNothing)
{
    open([](FakeReader& r) {
        r.units = {{0, 0x81, 1000, 0, 50, 0x1, false}};
        r.set_archive(900, 0);
    });
    // The current time already equals the archive end of 900, so no unit is read and the buffer
    // keeps its 0xAB fill.
    reader->set_time_now(900);
    std::vector<uint8_t> buffer(64, 0xAB);
    EXPECT_EQ(engine.GetOneFrame(buffer.data()), 0u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xAB));
    EXPECT_EQ(reader->delv_calls.load(), 0);
    EXPECT_EQ(engine.GetOneFrame(nullptr), HDA_E_FAIL);
}

TEST_F(GetOneFrameTest, AReaderWithoutTheChannelEndsTheWalk)
{
    open([](FakeReader& r) {
        r.units = {{0, 0x81, 1000, 0, 50, 0x1, false}};
        // Without an end of data, a 0 here shows that GetOneFrame stops by itself when channel 1
        // never comes.
        r.loop = true;  // channel 0 forever, archive channel 1 never comes
        r.set_archive(5000, 1);
    });
    std::vector<uint8_t> buffer(1024);
    EXPECT_EQ(engine.GetOneFrame(buffer.data()), 0u);
}

}  // namespace
}  // namespace lvt::testing
