// One MPEG-4 Part 2 elementary-stream decoder (libavcodec) with conversion to
// 32-bit pictures (libswscale). One instance per channel; not thread-safe:
// the decoder filter's streaming thread is its only caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/picture.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class Mpeg4Decoder {
public:
    Mpeg4Decoder();
    ~Mpeg4Decoder();
    Mpeg4Decoder(const Mpeg4Decoder&) = delete;
    Mpeg4Decoder& operator=(const Mpeg4Decoder&) = delete;

    // False when libavcodec has no MPEG-4 decoder or it cannot be opened.
    bool ok() const { return ctx_ != nullptr; }

    enum Result { kPicture, kNoPicture, kError };
    // Decodes one frame's bytes. kPicture fills out (resized to the stream's
    // own picture size).
    Result decode(const uint8_t* data, size_t size, Picture* out);

    // Forgets references and buffered state (after a seek or a flush).
    void flush();

private:
    bool convert(Picture* out);

    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    std::vector<uint8_t> padded_;  // the packet's bytes with libavcodec's padding
};
