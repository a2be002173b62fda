#include "decoder/unit_decoder.h"

#include <gtest/gtest.h>

#include "decoder/test_stream.h"
#include "decoder/text_overlay.h"
#include "lumbra/unit_header.h"

namespace {

const uint32_t kKtra = lumbra::make_tag('K', 'T', 'R', 'A');

// Luma of a flat grey picture comes out as equal R, G and B near the level's
// full-range value (limited-range 16..235 expands to 0..255).
int grey_of(uint32_t px) { return static_cast<int>((px >> 8) & 0xFF); }

StreamFormat cif(uint8_t channel) { return StreamFormat{352, 288, channel, kKtra}; }

}  // namespace

TEST(UnitDecoder, DecodesUnitsToThePicturesEncoded)
{
    auto stream = encode_test_stream(352, 288, 6, 3, {40, 200});
    ASSERT_EQ(stream.size(), 6u);
    UnitDecoder dec(cif(2));
    for (size_t i = 0; i < stream.size(); ++i) {
        auto unit = make_unit(stream[i], kKtra, 352, 288, 2, 0, 1700000000);
        ASSERT_EQ(dec.decode_unit(unit.data(), unit.size()), UnitDecoder::kShown) << i;
        const Picture& p = dec.picture();
        ASSERT_EQ(p.width, 352);
        ASSERT_EQ(p.height, 288);
        int want = i % 2 ? 232 : 28;  // (level - 16) * 255 / 219
        EXPECT_NEAR(grey_of(p.at(176, 144)), want, 30) << "frame " << i;
    }
    EXPECT_EQ(dec.decoded(), 6u);
    EXPECT_EQ(dec.picture_seconds(), 1700000000u);
    // MZR units carry PTS seconds at byte 20; the picture's time is byte 4.
    auto unit = make_unit(stream[0], kKtra, 352, 288, 2, 0, 1700000005);
    const uint8_t pts_seconds[4] = {0x80, 0x70, 0, 0};  // 28800
    std::copy(pts_seconds, pts_seconds + 4, unit.begin() + 20);
    ASSERT_EQ(dec.decode_unit(unit.data(), unit.size()), UnitDecoder::kShown);
    EXPECT_EQ(dec.picture_seconds(), 1700000005u);
}

TEST(UnitDecoder, StreamDescriptionShowsBlue)
{
    UnitDecoder dec(cif(0));
    std::vector<uint8_t> unit(64, 0);
    unit[0] = 0x78, unit[1] = 0x56, unit[2] = 0x34, unit[3] = 0x12;
    EXPECT_EQ(dec.decode_unit(unit.data(), unit.size()), UnitDecoder::kBlue);
    EXPECT_TRUE(dec.picture().blue);
    EXPECT_EQ(dec.picture().width, 352);
    EXPECT_EQ(dec.picture().at(10, 10), 0xFF0000FFu);
    // As the source filter's pins deliver it: the tag alone.
    UnitDecoder short_one(cif(5));
    EXPECT_EQ(short_one.decode_unit(unit.data(), 4), UnitDecoder::kBlue);
    EXPECT_EQ(short_one.picture().width, 352);
    EXPECT_EQ(short_one.dropped(), 0u);
    EXPECT_EQ(short_one.decode_unit(unit.data(), 3), UnitDecoder::kDropped);
}

TEST(UnitDecoder, CorruptUnitsAreDroppedAndTheNextIFrameRecovers)
{
    auto stream = encode_test_stream(352, 288, 6, 3, {120});
    UnitDecoder dec(cif(0));
    auto first = make_unit(stream[0], kKtra, 352, 288, 0, 0, 1);
    ASSERT_EQ(dec.decode_unit(first.data(), first.size()), UnitDecoder::kShown);

    struct Case {
        const char* what;
        std::vector<uint8_t> unit;
    };
    std::vector<uint8_t> garbage(64 + 500, 0x5A);
    garbage[19] = 0x82;
    garbage[28] = 0xF4, garbage[29] = 0x01;  // vsize 500
    std::vector<uint8_t> huge_length = make_unit(stream[1], kKtra, 352, 288, 0, 0, 1);
    huge_length[28] = huge_length[29] = huge_length[30] = huge_length[31] = 0xFF;  // past the unit
    std::vector<uint8_t> short_unit(20, 0);
    std::vector<uint8_t> empty_es(64, 0);
    empty_es[19] = 0x81;
    Case cases[] = {{"garbage", garbage}, {"short", short_unit}, {"no stream", empty_es}};
    for (const Case& c : cases)
        EXPECT_NE(dec.decode_unit(c.unit.data(), c.unit.size()), UnitDecoder::kShown) << c.what;
    // A length word past the unit is clamped to the unit, not followed.
    dec.decode_unit(huge_length.data(), huge_length.size());

    // P-frames after an error wait for an I-frame; the I-frame shows again.
    auto p = make_unit(stream[2], kKtra, 352, 288, 0, 0, 1);
    EXPECT_EQ(dec.decode_unit(p.data(), p.size()), UnitDecoder::kNone);
    auto key = make_unit(stream[3], kKtra, 352, 288, 0, 0, 1);
    ASSERT_TRUE(stream[3].key);
    EXPECT_EQ(dec.decode_unit(key.data(), key.size()), UnitDecoder::kShown);
    EXPECT_GE(dec.dropped(), 3u);
}

TEST(UnitDecoder, DoubleHeightAndOverlayText)
{
    auto stream = encode_test_stream(352, 240, 1, 1, {30});
    auto plain_unit = make_unit(stream[0], kKtra, 352, 240, 4, 0, 1700000000);

    UnitDecoder plain(StreamFormat{352, 240, 4, kKtra});
    ASSERT_EQ(plain.decode_unit(plain_unit.data(), plain_unit.size()), UnitDecoder::kShown);
    EXPECT_EQ(plain.picture().height, 240);

    // Bit 0 doubles half-height pictures, but only in an archive graph.
    auto doubled_unit = make_unit(stream[0], kKtra, 352, 240, 4, kOverlayDoubleHeight, 1700000000);
    UnitDecoder archive(StreamFormat{352, 240, 4, kKtra});
    archive.set_archive(true);
    EXPECT_EQ(archive.output_height(), 480);
    ASSERT_EQ(archive.decode_unit(doubled_unit.data(), doubled_unit.size()), UnitDecoder::kShown);
    EXPECT_EQ(archive.picture().height, 480);
    EXPECT_EQ(archive.picture().at(100, 301), archive.picture().at(100, 300));

    if (!text_overlay_available())
        GTEST_SKIP() << "no font installed";
    auto titled_unit = make_unit(stream[0], kKtra, 352, 240, 4, kOverlayTitle | kOverlayTime, 1700000000);
    UnitDecoder titled(StreamFormat{352, 240, 4, kKtra});
    ASSERT_EQ(titled.decode_unit(titled_unit.data(), titled_unit.size()), UnitDecoder::kShown);
    // Text is white on a dark picture: some bright pixels near the top-left
    // (title) and near the bottom (time), none in the middle.
    auto bright_in = [&](const Picture& pic, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += grey_of(pic.at(x, y)) > 200;
        return n;
    };
    EXPECT_GT(bright_in(titled.picture(), 0, 0, 120, 40), 20);
    EXPECT_GT(bright_in(titled.picture(), 0, 200, 352, 240), 20);
    EXPECT_EQ(bright_in(titled.picture(), 150, 100, 250, 140), 0);
    EXPECT_EQ(bright_in(plain.picture(), 0, 0, 120, 40), 0);
}
