#include "graph/stock/avi_file.h"
#include "graph/stock/video_encoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Probe {
    int video_packets = 0;
    int audio_packets = 0;
    int decoded = 0;
    int width = 0, height = 0;
};

// Reads the file back with libavformat and decodes its video, as another
// player would.
Probe probe(const std::string& path)
{
    Probe p;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return p;
    avformat_find_stream_info(fmt, nullptr);
    int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[vi]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[vi]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    p.width = dec->width;
    p.height = dec->height;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vi) {
            ++p.video_packets;
            if (avcodec_send_packet(dec, pkt) >= 0)
                while (avcodec_receive_frame(dec, frame) == 0)
                    ++p.decoded;
        } else {
            ++p.audio_packets;
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return p;
}

}  // namespace

TEST(AviFile, ReEncodedVideoWithAudioOpensAndDecodes)
{
    fs::path path = fs::temp_directory_path() / ("lumbra_avi_" + std::to_string(::getpid()) + ".avi");
    VideoEncoder enc;
    ASSERT_TRUE(enc.open(352, 288, 25));
    AviFile avi;
    ASSERT_TRUE(avi.open(path.string(), {AviFile::VideoCodec::Msmpeg4v3, 352, 288, 25}, true,
                         AudioFormat{AudioFormat::kPcm16, 1, 8000}));
    std::vector<uint32_t> pixels(352 * 288);
    std::vector<uint8_t> audio(640, 0);
    for (int i = 0; i < 30; ++i) {
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u | uint32_t(i * 8) << 8);
        std::vector<uint8_t> frame;
        bool key = false;
        ASSERT_TRUE(enc.encode(pixels.data(), 352, 288, &frame, &key));
        ASSERT_FALSE(frame.empty());
        ASSERT_TRUE(avi.write_video(frame.data(), frame.size(), key));
        ASSERT_TRUE(avi.write_audio(audio.data(), audio.size()));
    }
    ASSERT_TRUE(avi.close());
    Probe p = probe(path.string());
    fs::remove(path);
    EXPECT_EQ(p.video_packets, 30);
    EXPECT_EQ(p.audio_packets, 30);
    EXPECT_EQ(p.decoded, 30);
    EXPECT_EQ(p.width, 352);
    EXPECT_EQ(p.height, 288);
}

TEST(AviFile, ReportsFilesItCannotCreate)
{
    AviFile avi;
    EXPECT_FALSE(avi.open("/nonexistent-dir/x.avi", {AviFile::VideoCodec::Mpeg4, 352, 288, 25}, false, {}));
    EXPECT_NE(avi.error().find("/nonexistent-dir/x.avi"), std::string::npos);
    EXPECT_FALSE(avi.open("/tmp/x.avi", {AviFile::VideoCodec::Mpeg4, 0, 288, 25}, false, {}));
    EXPECT_FALSE(avi.write_video(nullptr, 0, true));
}
