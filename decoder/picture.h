// A decoded picture as the decoder filter hands it on: 32-bit pixels, top row
// first, each pixel 0xFFRRGGBB in native order (bytes B, G, R, A in memory),
// the layout renderers, Qt and the compressor take without conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height
    bool blue = false;             // the stand-in for a channel without recordings

    bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A solid blue picture of the given size.
void fill_blue(Picture* picture, int width, int height);

// Repeats every row, so an interlaced half-height field shows at its full height.
void double_rows(const Picture& in, Picture* out);

// Byte size of the complete BMP file encode_bmp writes (24-bit, bottom-up,
// rows padded to 4 bytes); 0 for an empty picture.
size_t bmp_file_size(const Picture& picture);

// Writes the picture as a complete BMP file into out, which holds at least
// capacity bytes. Returns the bytes written, 0 when it does not fit.
size_t encode_bmp(const Picture& picture, uint8_t* out, size_t capacity);
