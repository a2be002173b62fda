// Test helper: decodes MPEG-4 Part 2 units with libavcodec, the reference
// nobody here wrote, and exposes the luma plane of the last picture.
#pragma once

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class Mpeg4Decoder {
public:
    Mpeg4Decoder();
    ~Mpeg4Decoder();
    Mpeg4Decoder(const Mpeg4Decoder&) = delete;
    Mpeg4Decoder& operator=(const Mpeg4Decoder&) = delete;

    // Decodes one unit; true when it gave a picture without an error.
    bool decode(const std::vector<uint8_t>& unit);
    int width() const;
    int height() const;
    bool interlaced() const;
    int luma(int x, int y) const;
    // Mean luma of the (2r+1)^2 pixels around (x, y).
    int mean_luma(int x, int y, int r) const;

private:
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};
