/*
 * Wraps a libavcodec MPEG-4 decoder so a test can feed it one unit at a time and then inspect the
 * luma plane of the picture that came out. The constructor opens the codec once and allocates a
 * packet and a frame that every call reuses. decode copies each unit into the packet, sends it and
 * tries to receive a frame. The accessors read that frame, so they mean something only after
 * decode returned true.
 */
#include "tests/tools/mpeg4_decoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

Mpeg4Decoder::Mpeg4Decoder()
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    ctx_ = avcodec_alloc_context3(codec);
    // AV_EF_EXPLODE makes bitstream errors fail the send instead of being concealed, so decode
    // reports them as false.
    ctx_->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM;
    avcodec_open2(ctx_, codec, nullptr);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
}

Mpeg4Decoder::~Mpeg4Decoder()
{
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
}

bool Mpeg4Decoder::decode(const std::vector<uint8_t>& unit)
{
    if (av_new_packet(packet_, int(unit.size())) < 0)
        return false;
    std::memcpy(packet_->data, unit.data(), unit.size());
    int rc = avcodec_send_packet(ctx_, packet_);
    // The packet is released whatever rc was, so the next call can allocate it again.
    av_packet_unref(packet_);
    if (rc < 0)
        return false;
    // At most one frame is taken per unit, and a unit that leaves the decoder wanting more input
    // also gives false. A picture flagged corrupt, or carrying decode error flags, counts as a
    // failure even though it was received.
    return avcodec_receive_frame(ctx_, frame_) == 0 && !(frame_->flags & AV_FRAME_FLAG_CORRUPT) &&
           frame_->decode_error_flags == 0;
}

int Mpeg4Decoder::width() const { return frame_->width; }
int Mpeg4Decoder::height() const { return frame_->height; }
bool Mpeg4Decoder::interlaced() const { return frame_->interlaced_frame != 0; }
// Row y starts at y * linesize, and linesize may be larger than the picture width.
int Mpeg4Decoder::luma(int x, int y) const { return frame_->data[0][y * frame_->linesize[0] + x]; }

int Mpeg4Decoder::mean_luma(int x, int y, int r) const
{
    int sum = 0, n = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx, ++n)
            sum += luma(x + dx, y + dy);
    // Integer division truncates: r = 1 gives n = 9, so a sum of 1000 yields 111.
    return sum / n;
}
