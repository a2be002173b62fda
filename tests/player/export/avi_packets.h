// The packets of an AVI as libavformat returns them: each video packet with
// its time (in frames) and bytes, and the audio bytes in file order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avi_test {

struct VideoPacket {
    int64_t pts = 0;
    bool key = false;
    std::vector<uint8_t> data;
};

struct AviPackets {
    bool opened = false;
    std::vector<VideoPacket> video;  // empty chunks are not returned
    std::vector<uint8_t> audio;
    int audio_sample_rate = 0;
    int audio_channels = 0;
    std::string audio_codec;
};

AviPackets read_packets(const std::string& path);

}  // namespace avi_test
