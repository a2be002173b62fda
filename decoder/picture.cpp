/*
 * Builds, reshapes and exports Picture values: a solid blue fill, row doubling for half-height
 * fields, and encoding to a 24-bit bottom-up BMP file. bmp_file_size and encode_bmp share
 * row_bytes, so a caller sizes a buffer with the first and fills it with the second. encode_bmp
 * writes nothing into a buffer smaller than that size.
 */
#include "decoder/picture.h"

#include <cstring>

#include "platform/byte_order.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;

// Each BMP row holds 3 bytes per pixel, rounded up to a multiple of 4: width 5 gives 15 bytes,
// padded to 16.
size_t row_bytes(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t(3); }

}  // namespace

void fill_blue(Picture* picture, int width, int height)
{
    picture->width = width > 0 ? width : 0;
    picture->height = height > 0 ? height : 0;
    picture->pixels.assign(static_cast<size_t>(picture->width) * picture->height, 0xFF0000FFu);
    picture->blue = true;
}

void double_rows(const Picture& in, Picture* out)
{
    out->width = in.width;
    out->height = in.height * 2;
    out->blue = in.blue;
    out->pixels.resize(static_cast<size_t>(out->width) * out->height);
    // Source row y is copied to output rows 2y and 2y+1 after the output is resized, so a 288-row
    // field becomes 576 rows.
    for (int y = 0; y < in.height; ++y) {
        const uint32_t* src = in.pixels.data() + static_cast<size_t>(y) * in.width;
        for (int k = 0; k < 2; ++k)
            std::memcpy(out->pixels.data() + static_cast<size_t>(2 * y + k) * in.width, src,
                        static_cast<size_t>(in.width) * 4);
    }
}

size_t bmp_file_size(const Picture& picture)
{
    if (picture.empty())
        return 0;
    return kFileHeader + kInfoHeader + row_bytes(picture.width) * static_cast<size_t>(picture.height);
}

size_t encode_bmp(const Picture& picture, uint8_t* out, size_t capacity)
{
    const size_t total = bmp_file_size(picture);
    if (total == 0 || !out || capacity < total)
        return 0;
    const size_t stride = row_bytes(picture.width);
    std::memset(out, 0, kFileHeader + kInfoHeader);
    out[0] = 'B';
    out[1] = 'M';
    platform::store_le32(out + 2, static_cast<uint32_t>(total));
    platform::store_le32(out + 10, kFileHeader + kInfoHeader);
    uint8_t* info = out + kFileHeader;
    platform::store_le32(info, kInfoHeader);
    platform::store_le32(info + 4, static_cast<uint32_t>(picture.width));
    platform::store_le32(info + 8, static_cast<uint32_t>(picture.height));  // positive: bottom-up rows
    platform::store_le16(info + 12, 1);
    platform::store_le16(info + 14, 24);
    platform::store_le32(info + 20, static_cast<uint32_t>(stride * picture.height));
    platform::store_le32(info + 24, 2835);  // 72 dpi
    platform::store_le32(info + 28, 2835);

    uint8_t* rows = out + kFileHeader + kInfoHeader;
    for (int y = 0; y < picture.height; ++y) {
        // Picture rows are stored top first, but the positive height declares bottom-up rows, so
        // picture row 0 is written last in the file.
        uint8_t* dst = rows + static_cast<size_t>(picture.height - 1 - y) * stride;
        std::memset(dst, 0, stride);
        for (int x = 0; x < picture.width; ++x) {
            uint32_t px = picture.at(x, y);
            // Low byte first (blue, green, red) gives the BMP pixel order; the alpha byte is
            // dropped.
            dst[3 * x] = uint8_t(px);
            dst[3 * x + 1] = uint8_t(px >> 8);
            dst[3 * x + 2] = uint8_t(px >> 16);
        }
    }
    return total;
}
