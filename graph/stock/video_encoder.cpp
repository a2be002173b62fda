/*
 * Wraps a libavcodec encoder for the MSMPEG4V3 codec id. open allocates the codec context, a
 * YUV420P frame, a packet and a swscale context that converts BGRA pictures of the same size.
 * encode converts one picture into the frame, sends it and takes back at most one packet. close
 * frees all four and may be called repeatedly, since the free functions accept and reset null
 * pointers.
 */
#include "graph/stock/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

VideoEncoder::~VideoEncoder() { close(); }

bool VideoEncoder::open(int width, int height, int fps, int64_t bit_rate, int gop)
{
    close();
    // (width | height) & 1 is nonzero when either side is odd, so 640x481 is refused.
    if (width <= 0 || height <= 0 || (width | height) & 1 || fps <= 0)
        return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MSMPEG4V3);
    if (!codec)
        return false;
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) {
        close();
        return false;
    }
    ctx_->width = width;
    ctx_->height = height;
    ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
    // Each pts counts frames: at fps 25, pts 50 is two seconds in.
    ctx_->time_base = AVRational{1, fps};
    ctx_->framerate = AVRational{fps, 1};
    ctx_->bit_rate = bit_rate;
    ctx_->gop_size = gop;
    ctx_->max_b_frames = 0;
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
        close();
        return false;
    }
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    if (av_frame_get_buffer(frame_, 0) < 0) {
        close();
        return false;
    }
    sws_ = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                          nullptr, nullptr);
    if (!sws_) {
        close();
        return false;
    }
    next_pts_ = 0;
    return true;
}

bool VideoEncoder::encode(const uint32_t* pixels, int width, int height, std::vector<uint8_t>* out, bool* key)
{
    if (!ctx_ || !pixels || !out || !key || width != ctx_->width || height != ctx_->height)
        return false;
    out->clear();
    *key = false;
    // The encoder may still reference the frame's buffers from the last send, so they are made
    // writable before being overwritten.
    if (av_frame_make_writable(frame_) < 0)
        return false;
    const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(pixels), nullptr, nullptr, nullptr};
    int src_stride[4] = {width * 4, 0, 0, 0};
    sws_scale(sws_, src, src_stride, 0, height, frame_->data, frame_->linesize);
    frame_->pts = next_pts_++;
    if (avcodec_send_frame(ctx_, frame_) < 0)
        return false;
    int r = avcodec_receive_packet(ctx_, packet_);
    // EAGAIN means no packet yet, so the call succeeds with out left empty.
    if (r == AVERROR(EAGAIN))
        return true;
    if (r < 0)
        return false;
    out->assign(packet_->data, packet_->data + packet_->size);
    *key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    // Unreferenced so that the packet can be received into again.
    av_packet_unref(packet_);
    return true;
}

void VideoEncoder::close()
{
    sws_freeContext(sws_);
    sws_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
}
