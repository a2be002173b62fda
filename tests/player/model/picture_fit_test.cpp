/*
 * Checks fit_picture, which scales a picture of four bytes per pixel from a PixelsIn to a
 * PixelsOut of any size. Each side is given as data, width, height and row stride in bytes, and
 * the call returns false for input it cannot read.
 */
#include "player/model/picture_fit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using player::model::PixelsIn;
using player::model::PixelsOut;

namespace {

std::vector<uint8_t> picture(int w, int h, uint32_t (*colour)(int x, int y))
{
    // Builds a tightly packed picture with stride w * 4, each pixel stored in native byte order
    // from colour(x, y).
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            std::memcpy(&p[(size_t(y) * w + x) * 4], &c, 4);
        }
    return p;
}

uint32_t at(const std::vector<uint8_t>& p, int w, int x, int y)
{
    uint32_t c;
    std::memcpy(&c, &p[(size_t(y) * w + x) * 4], 4);
    return c;
}

TEST(PictureFit, QuartersAndHalvesKeepTheirColours)
{
    // A 704x576 picture in four coloured quarters, fitted into a 16-box cell
    // and into the single box (larger than the picture).
    const auto in = picture(704, 576, [](int x, int y) -> uint32_t {
        return x < 352 ? (y < 288 ? 0x00FF0000u : 0x0000FF00u) : (y < 288 ? 0x000000FFu : 0x00FFFFFFu);
    });
    // 197x147 shrinks, 794x594 enlarges and 704x576 keeps the size; the 0xAA prefill makes a
    // corner left unwritten fail its check.
    for (auto [w, h] : {std::pair{197, 147}, std::pair{794, 594}, std::pair{704, 576}}) {
        std::vector<uint8_t> out(size_t(w) * h * 4, 0xAA);
        ASSERT_TRUE(player::model::fit_picture({in.data(), 704, 576, 704 * 4}, {out.data(), w, h, size_t(w) * 4}));
        EXPECT_EQ(at(out, w, 0, 0), 0x00FF0000u) << w;
        EXPECT_EQ(at(out, w, w - 1, 0), 0x000000FFu) << w;
        EXPECT_EQ(at(out, w, 0, h - 1), 0x0000FF00u) << w;
        EXPECT_EQ(at(out, w, w - 1, h - 1), 0x00FFFFFFu) << w;
    }
}

TEST(PictureFit, AveragesWithoutCarryingAcrossChannels)
{
    // Alternating columns 0x00FF01FF and 0x00010101: every cell of a halved
    // picture covers one of each.
    const auto in = picture(8, 2, [](int x, int) -> uint32_t { return x % 2 ? 0x00010101u : 0x00FF01FFu; });
    std::vector<uint8_t> out(4 * 1 * 4);
    ASSERT_TRUE(player::model::fit_picture({in.data(), 8, 2, 32}, {out.data(), 4, 1, 16}));
    // Averaging each byte alone gives (0xFF+0x01)/2 = 0x80, (0x01+0x01)/2 = 0x01 and 0x80 again,
    // so 0x00800180; averaging whole words would let a byte's sum carry into the next.
    EXPECT_EQ(at(out, 4, 0, 0), 0x00800180u);
}

TEST(PictureFit, RefusesWhatItCannotRead)
{
    std::vector<uint8_t> in(64), out(64);
    EXPECT_FALSE(player::model::fit_picture({nullptr, 4, 4, 16}, {out.data(), 4, 4, 16}));
    EXPECT_FALSE(player::model::fit_picture({in.data(), 4, 4, 8}, {out.data(), 2, 2, 8}));  // stride too short
    // Zero width on either side is refused.
    EXPECT_FALSE(player::model::fit_picture({in.data(), 0, 4, 16}, {out.data(), 2, 2, 8}));
    EXPECT_FALSE(player::model::fit_picture({in.data(), 4, 4, 16}, {out.data(), 0, 2, 8}));
}

}  // namespace
