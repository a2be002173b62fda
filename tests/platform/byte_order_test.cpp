#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

using platform::ByteOrder;

// One value per width, stored and loaded in each order, against the bytes a
// recorder of that order writes.
TEST(ByteOrder, StoresAndLoadsInEitherOrder)
{
    struct Case {
        ByteOrder order;
        uint8_t b16[2], b32[4], b64[8];
    };
    const Case cases[] = {
        {ByteOrder::kLittle, {0x34, 0x12}, {0x78, 0x56, 0x34, 0x12}, {8, 7, 6, 5, 4, 3, 2, 1}},
        {ByteOrder::kBig, {0x12, 0x34}, {0x12, 0x34, 0x56, 0x78}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        uint8_t buf[8] = {};
        platform::store16(buf, 0x1234, c.order);
        EXPECT_EQ(std::memcmp(buf, c.b16, 2), 0);
        EXPECT_EQ(platform::load16(c.b16, c.order), 0x1234);
        platform::store32(buf, 0x12345678u, c.order);
        EXPECT_EQ(std::memcmp(buf, c.b32, 4), 0);
        EXPECT_EQ(platform::load32(c.b32, c.order), 0x12345678u);
        platform::store64(buf, 0x0102030405060708ull, c.order);
        EXPECT_EQ(std::memcmp(buf, c.b64, 8), 0);
        EXPECT_EQ(platform::load64(c.b64, c.order), 0x0102030405060708ull);
    }
}

// Offsets come from disk: a field reaching past the buffer, or an offset so
// large that offset + width wraps, is never read.
TEST(ByteOrder, CheckedLoadsStayInsideTheBuffer)
{
    const uint8_t buf[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        size_t offset;
        bool fits32;
        uint32_t value;
    };
    const Case cases[] = {
        {0, true, 0x04030201u}, {2, true, 0x06050403u}, {3, false, 0}, {6, false, 0}, {SIZE_MAX - 1, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0xFFFFFFFFu;
        EXPECT_EQ(platform::read_le32(buf, sizeof buf, c.offset, &v), c.fits32) << c.offset;
        EXPECT_EQ(v, c.fits32 ? c.value : 0xFFFFFFFFu) << c.offset;
        EXPECT_EQ(platform::get32(buf, sizeof buf, c.offset), c.value) << c.offset;
    }
    EXPECT_EQ(platform::get16(buf, sizeof buf, 4, ByteOrder::kBig), 0x0506);
    EXPECT_EQ(platform::get16(buf, sizeof buf, 5), 0);
    EXPECT_EQ(platform::get64(buf, sizeof buf, 0), 0u);
    EXPECT_EQ(platform::get8(buf, sizeof buf, 5), 6);
    EXPECT_EQ(platform::get8(buf, sizeof buf, 6), 0);
    EXPECT_EQ(platform::get32(nullptr, 8, 0), 0u);
}
