// Reads an AVI file back with libavformat and decodes its video, as another
// player would, and counts what it found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AviProbe {
    bool opened = false;
    // Video chunks the demuxer returned. Empty chunks (repeat the last
    // picture) are not returned, but count in the times of those after them.
    int video_packets = 0;
    int64_t last_video_pts = -1;  // in frames: AVI video time bases are one frame
    int decoded = 0;              // pictures the decoder made
    int64_t header_frames = 0;    // the video stream's declared length
    int index_entries = 0;        // of the video stream's non-empty chunks: 0 means no usable index
    int audio_packets = 0;
    std::vector<uint8_t> audio;  // every audio byte, in file order
    int width = 0, height = 0;
    double fps = 0;
    std::string codec;  // libavcodec's name of the video codec
};

AviProbe probe_avi(const std::string& path);
