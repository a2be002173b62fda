// The video compressor of archive graphs, "Microsoft MPEG-4 Video Codec V3"
// in the video-compressor category: 32-bit pictures from the decoder in,
// MPEG-4 V3 frames (subtype DIV3) out, one frame per picture, key frames
// marked as sync points. The encoding is VideoEncoder's (libavcodec).
//
// Threads: connection and state changes on the application thread under the
// filter lock; Transform on the upstream streaming thread. The encoder is
// guarded by encode_mutex_; it starts with the first picture of a run (so
// each run begins with a key frame) and is closed on Stop.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "graph/stock/video_encoder.h"
#include "graph/transform_filter.h"

inline constexpr CLSID CLSID_Mpeg4V3Compressor = make_guid("{5C2E8B41-7D36-4A9F-B1E0-93F4A6C2D875}");

namespace graph::stock {

class CMpeg4V3Compressor : public CTransformFilter {
public:
    CMpeg4V3Compressor();
    ~CMpeg4V3Compressor() override;

    HRESULT CheckInputType(const CMediaType* input) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;
    HRESULT Stop() override;

    // Pictures dropped because their size did not match the connection.
    uint64_t dropped() const;

private:
    bool ensure_encoder();

    // Fixed while connected (set under the filter lock while stopped):
    int width_ = 0;
    int height_ = 0;
    bool top_down_ = true;
    REFERENCE_TIME frame_time_ = 0;

    mutable std::mutex encode_mutex_;
    VideoEncoder encoder_;           // guarded by encode_mutex_
    std::vector<uint32_t> flipped_;  // guarded by encode_mutex_: bottom-up input turned over
    std::vector<uint8_t> frame_;     // guarded by encode_mutex_
    uint64_t dropped_ = 0;           // guarded by encode_mutex_
};

}  // namespace graph::stock
