/*
 * Opens the file with libavformat, picks the best video stream and records its declared length,
 * index size, rate, codec and dimensions. It then reads every packet: video packets are counted
 * and decoded, and all others are counted as audio with their bytes appended in order. If the file
 * cannot be opened or has no video stream, the default AviProbe comes back with opened false.
 */
#include "graph/stock/avi_probe.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

AviProbe probe_avi(const std::string& path)
{
    AviProbe p;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return p;
    avformat_find_stream_info(fmt, nullptr);
    const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vi < 0) {
        avformat_close_input(&fmt);
        return p;
    }
    p.opened = true;
    AVStream* vs = fmt->streams[vi];
    p.header_frames = vs->nb_frames;
    p.index_entries = avformat_index_get_entries_count(vs);
    // A zero denominator means no average rate was found; 0 is reported instead of dividing by it.
    p.fps = vs->avg_frame_rate.den ? av_q2d(vs->avg_frame_rate) : 0;
    const AVCodec* codec = avcodec_find_decoder(vs->codecpar->codec_id);
    p.codec = codec ? codec->name : "";
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, vs->codecpar);
    avcodec_open2(dec, codec, nullptr);
    p.width = dec->width;
    p.height = dec->height;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vi) {
            ++p.video_packets;
            // AVI video pts count frames, so the largest one shows the gaps left by empty frames.
            p.last_video_pts = std::max<int64_t>(p.last_video_pts, pkt->pts);
            if (avcodec_send_packet(dec, pkt) >= 0)
                while (avcodec_receive_frame(dec, frame) == 0)
                    ++p.decoded;
        } else {
            ++p.audio_packets;
            // Every non-video packet is treated as audio.
            p.audio.insert(p.audio.end(), pkt->data, pkt->data + pkt->size);
        }
        av_packet_unref(pkt);
    }
    // A null packet starts draining, so pictures the decoder still holds are received and counted
    // too.
    avcodec_send_packet(dec, nullptr);
    while (avcodec_receive_frame(dec, frame) == 0)
        ++p.decoded;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return p;
}
