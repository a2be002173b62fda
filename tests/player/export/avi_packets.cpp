/*
 * Reads an AVI the way another player would, through libavformat. It picks the best video and
 * audio streams, records the audio format, then reads every packet to the end. Each video packet
 * keeps its time, key flag and bytes, while audio packets are joined into one byte run in file
 * order.
 */
#include "player/export/avi_packets.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace avi_test {

AviPackets read_packets(const std::string& path)
{
    AviPackets r;
    AVFormatContext* fmt = nullptr;
    // A file that cannot be opened gives a result with opened false and no packets.
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return r;
    avformat_find_stream_info(fmt, nullptr);
    const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A file with audio but no video stream still counts as not opened.
    r.opened = vi >= 0;
    if (ai >= 0) {
        const AVCodecParameters* a = fmt->streams[ai]->codecpar;
        r.audio_sample_rate = a->sample_rate;
        r.audio_channels = a->ch_layout.nb_channels;
        r.audio_codec = avcodec_get_name(a->codec_id);
    }
    AVPacket* pkt = av_packet_alloc();
    // Reads to end of file or error, and unrefs each packet before pkt is reused. With no audio
    // stream ai is negative and matches no packet.
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vi)
            r.video.push_back({pkt->pts, (pkt->flags & AV_PKT_FLAG_KEY) != 0,
                               std::vector<uint8_t>(pkt->data, pkt->data + pkt->size)});
        else if (pkt->stream_index == ai)
            r.audio.insert(r.audio.end(), pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return r;
}

}  // namespace avi_test
