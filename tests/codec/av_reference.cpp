/*
 * Wraps libavcodec as a reference: AvDecoder opens a named decoder once at 8 kHz mono and keeps
 * the context, so each decode continues from the codec state the previous packet left, while
 * av_encode builds and frees a fresh encoder per call. If a codec is not found or fails to open,
 * the decoder stays closed and both functions return empty vectors.
 */
#include "tests/codec/av_reference.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cstring>

namespace codec_test {

AvDecoder::AvDecoder(const char* codec_name, int bits)
{
    // Odd-sized units are deliberate here; the decoder's warnings about them are noise.
    av_log_set_level(AV_LOG_FATAL);
    const AVCodec* codec = avcodec_find_decoder_by_name(codec_name);
    if (!codec)
        return;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    // The code size is given both as bits per sample and as bit rate, e.g. 3 bits give 24000
    // bit/s.
    if (bits > 0) {
        ctx->bits_per_coded_sample = bits;
        ctx->bit_rate = 8000 * bits;
    }
    // On failure the context is freed and ctx_ stays null, so ok() reports false.
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    ctx_ = ctx;
}

AvDecoder::~AvDecoder()
{
    if (ctx_)
        avcodec_free_context(&ctx_);
}

std::vector<int16_t> AvDecoder::decode(const std::vector<uint8_t>& packet)
{
    std::vector<int16_t> out;
    if (!ctx_)
        return out;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // av_new_packet allocates the size plus libavcodec's zeroed input padding, which the copy
    // leaves alone.
    av_new_packet(pkt, static_cast<int>(packet.size()));
    std::memcpy(pkt->data, packet.data(), packet.size());
    if (avcodec_send_packet(ctx_, pkt) == 0) {
        // Drains every frame the packet produced; the loop stops when the decoder wants more
        // input.
        while (avcodec_receive_frame(ctx_, frame) == 0) {
            // Reads the first plane as 16-bit samples, which assumes packed S16 mono output.
            const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
            out.insert(out.end(), s, s + frame->nb_samples);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return out;
}

std::vector<uint8_t> av_encode(const char* codec_name, const std::vector<int16_t>& pcm)
{
    std::vector<uint8_t> out;
    const AVCodec* codec = avcodec_find_encoder_by_name(codec_name);
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    // Sends all samples as a single frame and collects whatever packets come out.
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = static_cast<int>(pcm.size());
        frame->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        av_frame_get_buffer(frame, 0);
        std::memcpy(frame->data[0], pcm.data(), pcm.size() * 2);
        AVPacket* pkt = av_packet_alloc();
        if (avcodec_send_frame(ctx, frame) == 0) {
            while (avcodec_receive_packet(ctx, pkt) == 0) {
                out.insert(out.end(), pkt->data, pkt->data + pkt->size);
                av_packet_unref(pkt);
            }
        }
        av_packet_free(&pkt);
        av_frame_free(&frame);
    }
    // The context is freed whether or not it opened.
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace codec_test
