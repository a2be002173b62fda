/*
 * Checks that encode_bmp writes a BMP that Qt loads at the picture's size with its corner pixels
 * intact, and that bmp_file_size gives exactly the buffer it needs.
 */
#include "decoder/picture.h"

#include <gtest/gtest.h>

#include <QImage>

TEST(Picture, BmpCopyLoadsWithTheRightSizeAndPixels)
{
    struct Case {
        int w, h;
    } cases[] = {{352, 288}, {5, 3}, {2, 1}};  // odd widths need row padding
    for (const Case& c : cases) {
        Picture p;
        p.width = c.w;
        p.height = c.h;
        p.pixels.assign(static_cast<size_t>(c.w) * c.h, 0xFF102030u);
        p.pixels[0] = 0xFFFF0000u;      // top-left red
        p.pixels.back() = 0xFF00FF00u;  // bottom-right green
        std::vector<uint8_t> file(bmp_file_size(p));
        // The write returns the bytes written only when the buffer is large enough; one byte short
        // yields 0 instead.
        ASSERT_EQ(encode_bmp(p, file.data(), file.size()), file.size());
        EXPECT_EQ(encode_bmp(p, file.data(), file.size() - 1), 0u);  // too small: nothing

        QImage img = QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
        ASSERT_FALSE(img.isNull()) << c.w << "x" << c.h;
        EXPECT_EQ(img.width(), c.w);
        EXPECT_EQ(img.height(), c.h);
        // The corner pixels differ from the fill, so a flipped or shifted row order fails here.
        EXPECT_EQ(img.pixel(0, 0), 0xFFFF0000u);
        EXPECT_EQ(img.pixel(c.w - 1, c.h - 1), 0xFF00FF00u);
    }
    Picture empty;
    EXPECT_EQ(bmp_file_size(empty), 0u);
}
