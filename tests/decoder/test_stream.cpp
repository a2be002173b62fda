/*
 * Encodes flat grey MPEG-4 frames with libavcodec and wraps them in a 64-byte unit header.
 * encode_test_stream sends one frame per loop, collects every packet ready after each send, then
 * flushes the encoder. make_unit writes little-endian header fields and appends the stream.
 */
#include "decoder/test_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>

std::vector<TestFrame> encode_test_stream(int width, int height, int frames, int gop,
                                          const std::vector<uint8_t>& levels)
{
    std::vector<TestFrame> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = {1, 25};
    ctx->gop_size = gop;
    // With no B-frames, packets come out in the order the frames went in.
    ctx->max_b_frames = 0;
    ctx->bit_rate = 400000;
    ctx->thread_count = 1;
    // An encoder that fails to open gives an empty stream.
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    // Bytes are copied out because av_packet_unref releases the packet's data.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.push_back(
                {std::vector<uint8_t>(pkt->data, pkt->data + pkt->size), (pkt->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(pkt);
        }
    };
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold the previous frame's buffer, so the frame is made writable
        // before it is overwritten.
        av_frame_make_writable(frame);
        // Levels cycle: with {40, 200}, frame 3 gets 200.
        uint8_t level = levels[static_cast<size_t>(i) % levels.size()];
        for (int y = 0; y < height; ++y)
            std::memset(frame->data[0] + y * frame->linesize[0], level, static_cast<size_t>(width));
        // Both chroma planes at 128 keep the picture grey; in YUV 4:2:0 they are half width and
        // half height.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < height / 2; ++y)
                std::memset(frame->data[p] + y * frame->linesize[p], 128, static_cast<size_t>(width / 2));
        frame->pts = i;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    // A null frame ends the stream, so the final drain collects every packet the encoder still
    // holds.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

std::vector<uint8_t> make_unit(const TestFrame& frame, uint32_t tag, int width, int height, uint8_t channel,
                               uint8_t option, uint32_t seconds)
{
    // The header is zero-filled, so any byte not set below stays 0.
    std::vector<uint8_t> unit(64 + frame.es.size(), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            unit[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, tag);
    put32(4, seconds);
    put32(8, static_cast<uint32_t>(frame.es.size()));
    // Width and height are written as 16-bit little-endian values.
    unit[12] = uint8_t(width);
    unit[13] = uint8_t(width >> 8);
    unit[14] = uint8_t(height);
    unit[15] = uint8_t(height >> 8);
    unit[16] = option;
    unit[18] = channel;
    // The kind byte is 0x81 for a key frame and 0x82 otherwise.
    unit[19] = frame.key ? 0x81 : 0x82;
    put32(20, seconds);
    // For example, a 500-byte stream puts 0xF4, 0x01 at bytes 28 and 29.
    put32(28, static_cast<uint32_t>(frame.es.size()));
    std::memcpy(unit.data() + 64, frame.es.data(), frame.es.size());
    return unit;
}
