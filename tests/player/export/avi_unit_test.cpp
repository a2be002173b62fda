/*
 * Tests prepare_unit, which inspects one recorded ZUZ or MZR unit and returns a verdict. kChunk
 * comes with a pointer into the unit, a size, an optional layer-header prefix, video and key flags
 * and a time; kSkip marks a unit with nothing to write; kBad marks lengths or codes that do not
 * fit. The table test builds units with the test_units.h helpers and breaks them with with_u32.
 * Separate tests check the prefix bytes, each family's sub-second unit and buffers too short for a
 * header.
 */
#include "player/export/avi_unit.h"

#include <gtest/gtest.h>

#include <string>

#include "player/export/test_units.h"

using namespace avi_test;
using player::PreparedUnit;
using player::UnitFamily;
using player::UnitVerdict;

namespace {

struct Case {
    const char* name;
    UnitFamily family;
    std::vector<uint8_t> unit;
    UnitVerdict verdict;
    // data_at and size are only checked when the verdict is kChunk.
    size_t data_at;  // offset of the chunk data in the unit
    size_t size;
    size_t prefix = 0;  // VOL header bytes in front
    bool video = true;
    bool key = true;
};

// Takes the unit by value, so each case corrupts its own copy; at must leave four bytes inside u.
std::vector<uint8_t> with_u32(std::vector<uint8_t> u, size_t at, uint32_t v)
{
    platform::store_le32(&u[at], v);
    return u;
}

TEST(AviUnit, TakesTheRecordedBytesOfEachLayout)
{
    const auto es = es_bytes(301, 3);
    const uint32_t m2vd = lumbra::kTagM2VD;
    // ICOP data is expected after extra bytes of the stream: an I-frame starts at 64 + 34 = 98
    // with 301 - 34 bytes, and a P-frame at 64 + 64 = 128 with 301 - 64. With a 64-byte stream the
    // P-frame case is therefore expected to be kBad. Offset 28 is the length field the vsize and
    // audio cases enlarge, and offset 8 is the size field.
    const Case cases[] = {
        {"zuz I-frame", UnitFamily::kZuz, zuz_video(0x81, kKtra, 100, 40, es, 20), UnitVerdict::kChunk, 64, 301},
        {"zuz P-frame with audio code", UnitFamily::kZuz, zuz_video(0x92, kKtra, 100, 40, es), UnitVerdict::kChunk, 64,
         301, 0, true, false},
        {"M2VD I-frame gets a layer header", UnitFamily::kZuz, zuz_video(0x81, m2vd, 1, 0, es), UnitVerdict::kChunk, 64,
         301, 30},
        {"M2VD P-frame none", UnitFamily::kZuz, zuz_video(0x82, m2vd, 1, 0, es), UnitVerdict::kChunk, 64, 301, 0, true,
         false},
        {"ICOP I-frame", UnitFamily::kZuz, zuz_video(0x81, kIcop, 1, 0, es), UnitVerdict::kChunk, 98, 301 - 34},
        {"ICOP P-frame", UnitFamily::kZuz, zuz_video(0x82, kIcop, 1, 0, es), UnitVerdict::kChunk, 128, 301 - 64, 0,
         true, false},
        {"ICOP too short", UnitFamily::kZuz, zuz_video(0x82, kIcop, 1, 0, es_bytes(64, 1)), UnitVerdict::kBad, 0, 0},
        {"zuz vsize above size", UnitFamily::kZuz, with_u32(zuz_video(0x81, kKtra, 1, 0, es), 28, 400),
         UnitVerdict::kBad, 0, 0},
        {"zuz size past the buffer", UnitFamily::kZuz, with_u32(zuz_video(0x81, kKtra, 1, 0, es), 8, 0xFFFFFFF0u),
         UnitVerdict::kBad, 0, 0},
        {"zuz audio", UnitFamily::kZuz, zuz_audio(es_bytes(320, 9)), UnitVerdict::kChunk, 32, 320, 0, false},
        {"zuz audio past the buffer", UnitFamily::kZuz, with_u32(zuz_audio(es_bytes(32, 9)), 28, 4000),
         UnitVerdict::kBad, 0, 0},
        {"mzr video without the PES header", UnitFamily::kMzr, mzr_video(0x81, 5, 0, es), UnitVerdict::kChunk, 64, 301},
        {"mzr without a start code", UnitFamily::kMzr, with_u32(mzr_video(0x81, 5, 0, es), 32, 0x12), UnitVerdict::kBad,
         0, 0},
        {"mzr length under the PES header", UnitFamily::kMzr, with_u32(mzr_video(0x82, 5, 0, es), 28, 31),
         UnitVerdict::kBad, 0, 0},
        {"mzr length past the buffer", UnitFamily::kMzr, with_u32(mzr_video(0x82, 5, 0, es), 28, 0x7FFFFFFF),
         UnitVerdict::kBad, 0, 0},
        {"mzr audio", UnitFamily::kMzr, mzr_audio(es_bytes(512, 2)), UnitVerdict::kChunk, 64, 512, 0, false},
        {"mzr audio length under 32", UnitFamily::kMzr, with_u32(mzr_audio(es_bytes(8, 2)), 28, 16), UnitVerdict::kBad,
         0, 0},
        {"audio that decoded to nothing", UnitFamily::kMzr, mzr_audio({}), UnitVerdict::kSkip, 0, 0},
        {"stream description", UnitFamily::kZuz, with_u32(zuz_video(0x82, kKtra, 1, 0, es), 0, 0x12345678),
         UnitVerdict::kSkip, 0, 0},
        {"unknown media code", UnitFamily::kZuz, zuz_video(0x77, kKtra, 1, 0, es), UnitVerdict::kBad, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedUnit u;
        // ASSERT returns from the whole test, so a wrong verdict also stops the later cases.
        ASSERT_EQ(prepare_unit(c.family, c.unit.data(), c.unit.size(), &u), c.verdict);
        if (c.verdict != UnitVerdict::kChunk)
            continue;
        // Compares pointers: a kChunk result must point into the caller's own buffer at the case's
        // offset.
        EXPECT_EQ(u.data, c.unit.data() + c.data_at);
        EXPECT_EQ(u.size, c.size);
        EXPECT_EQ(u.prefix_size, c.prefix);
        EXPECT_EQ(u.video, c.video);
        EXPECT_EQ(u.key, c.key);
    }
}

TEST(AviUnit, TheLayerHeaderCarriesThePictureSize)
{
    // No picture size is passed to prepare_unit, yet the prefix must equal a header made for
    // 704x576.
    const auto unit = zuz_video(0x81, lumbra::kTagM2VD, 1, 0, es_bytes(40, 1));
    PreparedUnit u;
    ASSERT_EQ(prepare_unit(UnitFamily::kZuz, unit.data(), unit.size(), &u), UnitVerdict::kChunk);
    uint8_t expected[lumbra::kVolHeaderSize];
    lumbra::make_vol_header(704, 576, expected);
    EXPECT_EQ(std::vector<uint8_t>(u.prefix, u.prefix + 30), std::vector<uint8_t>(expected, expected + 30));
    // 576 << 6 is 0x9000, which leaves nothing in the low byte, so the expected byte is 0x38.
    EXPECT_EQ(u.prefix[27], uint8_t((576 << 6) + 0x38)) << "576 lines are interlaced";
}

// ZUZ counts the sub-second part in 100-ns units, MZR in microseconds:
// both 250 ms after the second.
TEST(AviUnit, ReadsEachFamilysSubSecondInItsOwnUnit)
{
    // The ZUZ builder takes milliseconds, as add_zuz_recording also passes them, while the MZR
    // builder takes microseconds, so 250 and 250'000 name the same instant.
    const auto zuz = zuz_video(0x81, kKtra, 1000, 250, es_bytes(10, 1));
    const auto mzr = mzr_video(0x81, 1000, 250'000, es_bytes(10, 1));
    PreparedUnit a, b;
    ASSERT_EQ(prepare_unit(UnitFamily::kZuz, zuz.data(), zuz.size(), &a), UnitVerdict::kChunk);
    ASSERT_EQ(prepare_unit(UnitFamily::kMzr, mzr.data(), mzr.size(), &b), UnitVerdict::kChunk);
    // 1000 s times 1000 plus 250 ms gives 1,000,250.
    EXPECT_EQ(a.time_ms, 1'000'250);
    EXPECT_EQ(b.time_ms, 1'000'250);
}

TEST(AviUnit, ABufferShorterThanAHeaderIsBad)
{
    const auto unit = zuz_video(0x81, kKtra, 1, 0, es_bytes(10, 1));
    PreparedUnit u;
    // Video data starts at offset 64 in these units, so 63 bytes cannot hold the header; a null
    // buffer is bad even with a non-zero size.
    EXPECT_EQ(prepare_unit(UnitFamily::kZuz, unit.data(), 63, &u), UnitVerdict::kBad);
    EXPECT_EQ(prepare_unit(UnitFamily::kZuz, nullptr, 100, &u), UnitVerdict::kBad);
}

}  // namespace
