// The re-encoding compressor of archive graphs: 32-bit pictures (0xFFRRGGBB,
// top row first) to MPEG-4 V3 frames with libavcodec. Listed in the
// video-compressor category as "Microsoft MPEG-4 Video Codec V3". One thread
// encodes; not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class VideoEncoder {
public:
    VideoEncoder() = default;
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Width and height must be even. False when the encoder cannot start.
    bool open(int width, int height, int fps, int64_t bit_rate = 1500000, int gop = 25);
    // Encodes one picture; out receives the frame (empty while the encoder
    // buffers), key whether it is a key frame.
    bool encode(const uint32_t* pixels, int width, int height, std::vector<uint8_t>* out, bool* key);
    void close();
    bool is_open() const { return ctx_ != nullptr; }

private:
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    int64_t next_pts_ = 0;
};

inline constexpr const char* kMpeg4V3FriendlyName = "Microsoft MPEG-4 Video Codec V3";
