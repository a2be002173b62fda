/*
 * Tests pack_codes and unpack_codes, which move fixed-width codes to and from bytes in either bit
 * order: a traced three-byte example, table rows checked both ways, and the limits at short input,
 * small output and zero width.
 */
#include "codec/code_pack.h"

#include <gtest/gtest.h>

#include <vector>

using namespace codec;

// Three bytes give eight 3-bit codes, least significant bit first:
// b0 & 7, (b0 >> 3) & 7, (b0 >> 6) | (b1 & 1) << 2, (b1 >> 1) & 7,
// (b1 >> 4) & 7, (b1 >> 7) | (b2 & 3) << 1, (b2 >> 2) & 7, b2 >> 5.
TEST(CodePack, ThreeBitGroupsLeastSignificantFirst)
{
    // With 0xC5 the first codes are 0xC5 & 7 = 5, (0xC5 >> 3) & 7 = 0 and 3 | (0x3A & 1) << 2 = 3,
    // the third straddling a byte boundary.
    const uint8_t b[3] = {0xC5, 0x3A, 0x96};
    const std::vector<uint8_t> expected = {
        static_cast<uint8_t>(b[0] & 7),
        static_cast<uint8_t>((b[0] >> 3) & 7),
        static_cast<uint8_t>((b[0] >> 6) | (b[1] & 1) << 2),
        static_cast<uint8_t>((b[1] >> 1) & 7),
        static_cast<uint8_t>((b[1] >> 4) & 7),
        static_cast<uint8_t>((b[1] >> 7) | (b[2] & 3) << 1),
        static_cast<uint8_t>((b[2] >> 2) & 7),
        static_cast<uint8_t>(b[2] >> 5),
    };
    std::vector<uint8_t> codes(8);
    // unpack_codes returns codes produced; pack_codes returns bytes written.
    ASSERT_EQ(unpack_codes(BitOrder::kLsbFirst, 3, b, 3, codes.data(), 8), 8u);
    EXPECT_EQ(codes, expected);
    uint8_t back[3];
    ASSERT_EQ(pack_codes(BitOrder::kLsbFirst, 3, codes.data(), 8, back, 3), 3u);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(b, b + 3));
}

TEST(CodePack, BothOrdersRoundTripAndStopAtBufferEnds)
{
    struct Row {
        BitOrder order;
        int bits;
        std::vector<uint8_t> codes;
        std::vector<uint8_t> bytes;
    };
    // MSB first with 2 bits, codes 3, 0, 1, 2 fill 11 00 01 10 = 0xC6 and the last 1 leads 0x40;
    // LSB first they give 3 + (1 << 4) + (2 << 6) = 0x93.
    const Row rows[] = {
        {BitOrder::kMsbFirst, 2, {3, 0, 1, 2, 1}, {0xC6, 0x40}},
        {BitOrder::kLsbFirst, 2, {3, 0, 1, 2, 1}, {0x93, 0x01}},
        {BitOrder::kMsbFirst, 5, {31, 1, 16}, {0xF8, 0x60}},
        {BitOrder::kLsbFirst, 4, {0xA, 0x5}, {0x5A}},
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> bytes(r.bytes.size());
        ASSERT_EQ(pack_codes(r.order, r.bits, r.codes.data(), r.codes.size(), bytes.data(), bytes.size()),
                  bytes.size());
        EXPECT_EQ(bytes, r.bytes) << r.bits;
        std::vector<uint8_t> codes(r.codes.size());
        // The 5-bit row's 16 bits hold three whole codes; the final spare bit yields no code.
        EXPECT_EQ(unpack_codes(r.order, r.bits, bytes.data(), bytes.size(), codes.data(), codes.size()), codes.size());
        EXPECT_EQ(codes, r.codes) << r.bits;
    }
    // Only whole codes come out of a short input; nothing is written past out.
    const uint8_t in[2] = {0xFF, 0xFF};
    uint8_t codes[8] = {};
    // 16 bits hold five whole 3-bit codes; a sixth would need 18.
    EXPECT_EQ(unpack_codes(BitOrder::kLsbFirst, 3, in, 2, codes, 8), 5u);
    uint8_t one = 0;
    const uint8_t many[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    // Eight codes need three bytes; with one available the packer fills it and reports 1.
    EXPECT_EQ(pack_codes(BitOrder::kLsbFirst, 3, many, 8, &one, 1), 1u);
    // A width of 0 produces no bytes.
    EXPECT_EQ(pack_codes(BitOrder::kLsbFirst, 0, many, 8, &one, 1), 0u);
}
