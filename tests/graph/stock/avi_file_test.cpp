/*
 * Checks the AVI writer end to end. Frames from VideoEncoder and silent PCM chunks are interleaved
 * into a temporary file, and probe_avi then reads the file back with libavformat to count packets,
 * decoded pictures and the frame size. A second test checks that open names an uncreatable path in
 * error() and refuses a zero width. It also checks that writing without an open file fails.
 */
#include "graph/stock/avi_file.h"
#include "graph/stock/video_encoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "graph/stock/avi_probe.h"

namespace fs = std::filesystem;

TEST(AviFile, ReEncodedVideoWithAudioOpensAndDecodes)
{
    // The process id keeps concurrent test runs from writing to the same temporary file.
    fs::path path = fs::temp_directory_path() / ("lumbra_avi_" + std::to_string(::getpid()) + ".avi");
    VideoEncoder enc;
    ASSERT_TRUE(enc.open(352, 288, 25));
    AviFile avi;
    ASSERT_TRUE(avi.open(path.string(), {AviFile::VideoCodec::Msmpeg4v3, 352, 288, 25}, true,
                         AudioFormat{AudioFormat::kPcm16, 1, 8000}));
    std::vector<uint32_t> pixels(352 * 288);
    std::vector<uint8_t> audio(640, 0);
    for (int i = 0; i < 30; ++i) {
        // Each frame gets a different green level (i * 8 in the second byte), so the encoder sees
        // new content every time.
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u | uint32_t(i * 8) << 8);
        std::vector<uint8_t> frame;
        bool key = false;
        ASSERT_TRUE(enc.encode(pixels.data(), 352, 288, &frame, &key));
        ASSERT_FALSE(frame.empty());
        ASSERT_TRUE(avi.write_video(frame.data(), frame.size(), key));
        // 640 bytes of 16-bit mono at 8000 Hz is 40 ms, which is one frame's worth at 25 fps.
        ASSERT_TRUE(avi.write_audio(audio.data(), audio.size()));
    }
    ASSERT_TRUE(avi.close());
    AviProbe p = probe_avi(path.string());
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
