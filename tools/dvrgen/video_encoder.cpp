/*
 * Wraps a libavcodec MPEG-4 encoder behind an Impl that owns the codec context, one reused frame
 * and one packet. open sets up single-threaded coding with a fixed quantiser and no B-frames, then
 * allocates the frame. encode copies a Picture into that frame and hands back the packet produced
 * for it. vop_start and make_fixed_vol_header serve headerless I-frames: the first finds where the
 * picture begins after the stream headers, and the second builds the header that replaces them for
 * a given size.
 */
#include "tools/dvrgen/video_encoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace dvrgen {

struct VideoEncoder::Impl {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    // open can stop partway; these free calls take the members' addresses and accept null members,
    // so whatever open got as far as allocating is released here.
    ~Impl()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
};

VideoEncoder::VideoEncoder()
    : impl_(std::make_unique<Impl>())
{
}
VideoEncoder::~VideoEncoder() = default;

int VideoEncoder::open(int width, int height, int quantiser)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return -1;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    // Stored before the null check, so the destructor frees the context if a later step of open
    // fails.
    impl_->ctx = c;
    if (!c)
        return -1;
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, kTimeResolution};
    c->gop_size = 600;  // the caller forces every I-frame; GOPs are shorter
    c->max_b_frames = 0;
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_QSCALE;
    // With AV_CODEC_FLAG_QSCALE this is a fixed lambda; quantiser 4 gives 4 * FF_QP2LAMBDA for
    // I-frames.
    c->global_quality = FF_QP2LAMBDA * quantiser;
    // The same 480 threshold that make_fixed_vol_header and encode use, so the coded stream agrees
    // with the fixed header's interlacing.
    if (height >= 480)
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
    av_opt_set_int(c->priv_data, "mpeg_quant", 1, 0);
    // A threshold this high stops scene-change detection from inserting I-frames, so within 600
    // frames I-frames come from encode's `intra` flag.
    av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);
    if (avcodec_open2(c, codec, nullptr) < 0)
        return -1;

    impl_->frame = av_frame_alloc();
    impl_->packet = av_packet_alloc();
    if (!impl_->frame || !impl_->packet)
        return -1;
    AVFrame* f = impl_->frame;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 0) < 0)
        return -1;
    return 0;
}

int VideoEncoder::encode(const Picture& pic, int64_t pts, bool intra, std::vector<uint8_t>* out)
{
    AVCodecContext* c = impl_->ctx;
    AVFrame* f = impl_->frame;
    if (!c || !f || pic.width != c->width || pic.height != c->height)
        return -1;
    if (av_frame_make_writable(f) < 0)
        return -1;
    // Copied row by row because the frame's linesize can be wider than the picture.
    for (int row = 0; row < pic.height; ++row)
        std::memcpy(f->data[0] + row * f->linesize[0], &pic.y[size_t(row) * pic.width], size_t(pic.width));
    int cw = pic.width / 2;
    for (int row = 0; row < pic.height / 2; ++row) {
        std::memcpy(f->data[1] + row * f->linesize[1], &pic.u[size_t(row) * cw], size_t(cw));
        std::memcpy(f->data[2] + row * f->linesize[2], &pic.v[size_t(row) * cw], size_t(cw));
    }
    f->pts = pts;
    f->pict_type = intra ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // P-frames two steps coarser: at the I-frames' step the encoder keeps
    // re-coding the I-frame's rounding error around the text edges, about
    // 1 KB a frame even for a still picture; two steps coarser it drops to
    // under 100 bytes.
    f->quality = intra ? c->global_quality : std::min(c->global_quality + 2 * FF_QP2LAMBDA, 31 * FF_QP2LAMBDA);
    if (pic.height >= 480)
        f->top_field_first = 1;
    // With no B-frames and one thread, each frame is expected to yield its packet at once; if
    // receive reports no packet yet, encode returns -1.
    if (avcodec_send_frame(c, f) < 0)
        return -1;
    if (avcodec_receive_packet(c, impl_->packet) < 0)
        return -1;
    out->assign(impl_->packet->data, impl_->packet->data + impl_->packet->size);
    av_packet_unref(impl_->packet);
    return 0;
}

size_t vop_start(const uint8_t* data, size_t size)
{
    // i + 4 <= size keeps the four-byte compare inside the buffer; input shorter than 4 bytes
    // returns size.
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6)
            return i;
    }
    return size;
}

void make_fixed_vol_header(int width, int height, uint8_t out[30])
{
    static const uint8_t kBase[30] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20, 0x02, 0x48,
                                      0x0D, 0xC0, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x80,
                                      0x00, 0x97, 0x53, 0x0A, 0x2C, 0x08, 0x3C, 0x28, 0x8C, 0x1F};
    std::memcpy(out, kBase, sizeof kBase);
    unsigned w = unsigned(width), h = unsigned(height);
    bool interlaced = height >= 480;
    // Bytes 23 to 27 are rewritten with width and height packed across byte edges, plus fixed
    // bits; 352 x 288 gives 0A 16 08 48 28.
    out[23] = uint8_t((w >> 12) + 10);
    out[24] = uint8_t(w >> 4);
    out[25] = uint8_t((((h >> 10) & 7) | 8) + (w << 4));
    out[26] = uint8_t(h >> 2);
    out[27] = uint8_t((h << 6) + (interlaced ? 0x38 : 0x28));
}

}  // namespace dvrgen
