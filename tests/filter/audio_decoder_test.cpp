/*
 * Tests AudioDecoder::decode, which takes an audio type, a unit with a 64-byte header and an
 * output buffer, and returns the bytes written or -1. Units come from audio_unit, whose payload is
 * a known byte pattern so the output can be checked byte by byte against the input or its mu-law
 * decoding.
 */
#include "filter/audio_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/g711.h"

namespace lvt {
namespace {

// The header's length field sits little-endian at bytes 28-31; payload byte i is i * 7, wrapping
// at 256.
std::vector<uint8_t> audio_unit(uint32_t length, uint32_t header_length)
{
    std::vector<uint8_t> u(64 + length);
    for (int i = 0; i < 4; ++i)
        u[28 + i] = uint8_t(header_length >> (8 * i));
    for (uint32_t i = 0; i < length; ++i)
        u[64 + i] = uint8_t(i * 7);
    return u;
}

TEST(AudioDecoder, G711BytesPassThroughUnchanged)
{
    AudioDecoder d;
    const auto u = audio_unit(1056, 1056);
    std::vector<uint8_t> out(AudioDecoder::kOutputSize);
    // Both types copy the 1056 payload bytes unchanged and report 1056.
    for (uint8_t type : {6, 7}) {
        ASSERT_EQ(d.decode(type, u.data(), u.size(), out.data(), out.size()), 1056);
        EXPECT_EQ(std::memcmp(out.data(), u.data() + 64, 1056), 0);
    }
}

TEST(AudioDecoder, TwoChannelMuLawTakesChannelZero)
{
    AudioDecoder d;
    const auto u = audio_unit(1280, 1280);
    std::vector<uint8_t> out(AudioDecoder::kOutputSize);
    // Type 68: channel zero starts 256 bytes into the payload and takes every second byte, so 1280
    // bytes give 512 samples of 16-bit little-endian output, 1024 bytes.
    ASSERT_EQ(d.decode(68, u.data(), u.size(), out.data(), out.size()), 1024);  // 512 samples
    const int16_t first = int16_t(out[0] | out[1] << 8);
    EXPECT_EQ(first, codec::mulaw_decode(u[64 + 256]));
    const int16_t second = int16_t(out[2] | out[3] << 8);
    EXPECT_EQ(second, codec::mulaw_decode(u[64 + 258]));
}

TEST(AudioDecoder, StreamDescriptionGivesFourMarkerBytesForAnyType)
{
    AudioDecoder d;
    std::vector<uint8_t> u(64, 0);
    // A unit beginning with these four bytes yields the four-byte marker whatever its type, even
    // with no payload.
    u[0] = 0x78, u[1] = 0x56, u[2] = 0x34, u[3] = 0x12;
    std::vector<uint8_t> out(16);
    for (uint8_t type : {2, 6, 17, 68}) {
        ASSERT_EQ(d.decode(type, u.data(), u.size(), out.data(), out.size()), 4);
        EXPECT_EQ(std::memcmp(out.data(), "dddd", 4), 0);
    }
}

TEST(AudioDecoder, LengthFieldIsBoundedByTheBytesGiven)
{
    AudioDecoder d;
    // The header claims 1 MB; only 100 bytes follow it.
    const auto u = audio_unit(100, 1u << 20);
    std::vector<uint8_t> out(AudioDecoder::kOutputSize);
    EXPECT_EQ(d.decode(6, u.data(), u.size(), out.data(), out.size()), 100);
    // Output that would not fit is refused, not truncated into memory.
    EXPECT_EQ(d.decode(6, u.data(), u.size(), out.data(), 50), -1);
    // Ten bytes cannot even hold the 64-byte header, and a null unit is refused the same way.
    EXPECT_EQ(d.decode(6, u.data(), 10, out.data(), out.size()), -1);
    EXPECT_EQ(d.decode(6, nullptr, 10, out.data(), out.size()), -1);
}

}  // namespace
}  // namespace lvt
