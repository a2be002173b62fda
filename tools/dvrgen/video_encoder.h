// MPEG-4 Part 2 encoder for the synthetic pictures, on libavcodec.
//
// The stream is coded so that the fixed video-object-layer header the player
// puts in front of headerless I-frames fits it: vop_time_increment_resolution
// 30000, MPEG quantisation with the default matrices, interlaced coding when
// the height is 480 or more, no quarter-pel, no resync markers, no data
// partitioning, no B-frames. One encoder per channel; not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/dvrgen/picture.h"

namespace dvrgen {

inline constexpr int kTimeResolution = 30000;

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Returns 0, or -1 when libavcodec refuses the settings.
    // I-frames use `quantiser`, P-frames two steps more.
    int open(int width, int height, int quantiser);

    // Encodes one picture. `pts` counts 1/30000 s and must grow; `intra`
    // forces an I-frame. The I-frames carry the stream's own headers (visual
    // object sequence, video object, video object layer) in front of the
    // picture. Returns 0 or -1.
    int encode(const Picture& pic, int64_t pts, bool intra, std::vector<uint8_t>* out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Offset of the first video-object-plane start code (00 00 01 B6), or `size`
// when there is none. Cutting an I-frame there removes its layer headers.
size_t vop_start(const uint8_t* data, size_t size);

// The fixed 30-byte video-object-layer header that the player prepends to
// headerless I-frames, for a picture of width x height.
void make_fixed_vol_header(int width, int height, uint8_t out[30]);

}  // namespace dvrgen
