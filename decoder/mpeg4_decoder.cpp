#include "decoder/mpeg4_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

Mpeg4Decoder::Mpeg4Decoder()
{
    // Broken recordings make libavcodec chatty; our own log says what matters.
    av_log_set_level(AV_LOG_FATAL);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return;
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) {
        avcodec_free_context(&ctx_);
        return;
    }
    // Each channel has its own decoder; one thread each keeps latency at one
    // frame and the output in step with the input.
    ctx_->thread_count = 1;
    ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(ctx_, codec, nullptr) < 0)
        avcodec_free_context(&ctx_);
}

Mpeg4Decoder::~Mpeg4Decoder()
{
    sws_freeContext(sws_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
}

void Mpeg4Decoder::flush()
{
    if (ctx_)
        avcodec_flush_buffers(ctx_);
}

Mpeg4Decoder::Result Mpeg4Decoder::decode(const uint8_t* data, size_t size, Picture* out)
{
    if (!ctx_ || !data || size == 0 || size > (1u << 26) || !out)
        return kError;
    // libavcodec reads a little past the end of a packet; give it zeroed
    // padding. The buffer only grows, so a stream costs no allocation per frame.
    if (padded_.size() < size + AV_INPUT_BUFFER_PADDING_SIZE)
        padded_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(padded_.data(), data, size);
    std::memset(padded_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->data = padded_.data();
    packet_->size = static_cast<int>(size);
    int sent = avcodec_send_packet(ctx_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return kError;

    Result result = kNoPicture;
    for (;;) {
        int got = avcodec_receive_frame(ctx_, frame_);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            break;
        if (got < 0)
            return kError;
        bool damaged = (frame_->decode_error_flags != 0) || (frame_->flags & AV_FRAME_FLAG_CORRUPT);
        if (!damaged && convert(out))
            result = kPicture;
        else if (damaged)
            result = kError;
        av_frame_unref(frame_);
    }
    return result;
}

bool Mpeg4Decoder::convert(Picture* out)
{
    const int w = frame_->width, h = frame_->height;
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return false;
    sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(frame_->format), w, h, AV_PIX_FMT_BGRA,
                                SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws_)
        return false;
    out->width = w;
    out->height = h;
    out->blue = false;
    out->pixels.resize(static_cast<size_t>(w) * h);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
    int dst_stride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws_, frame_->data, frame_->linesize, 0, h, dst, dst_stride);
    return true;
}
