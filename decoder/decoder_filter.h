// "RE VAVU4 Dozirer": one channel's MPEG-4 decoder in a graph. Input: the
// source filter's video units; output: 32-bit pictures (top row first) to a
// video renderer or to the compressor of an archive graph.
//
// Threads: Transform and the flush calls run on the upstream streaming
// thread; connection, state changes and the picture interface on the
// application thread. The decoding state is guarded by decode_mutex_, which
// the picture interface takes too, so a copy never sees a half-made picture.
#pragma once

#include <memory>
#include <mutex>

#include "com/unknown.h"
#include "decoder/unit_decoder.h"
#include "graph/transform_filter.h"
#include "lumbra/decoder_picture.h"

class CDecoderFilter : public graph::CTransformFilter, public IDecoderPicture, public IDecoderPictureTime {
public:
    CDecoderFilter();
    static com::CUnknown* create(IUnknown* outer, HRESULT* hr);

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT CheckInputType(const CMediaType* input) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;
    HRESULT EndFlush() override;
    HRESULT Stop() override;

    HRESULT GetPictureInfo(uint32_t* width, uint32_t* height, uint32_t* byte_size) override;
    HRESULT CopyPicture(BYTE* buffer) override;
    HRESULT SetDoubleHeight(BOOL flag, uint32_t channel) override;
    HRESULT GetPictureTime(uint32_t* seconds) override;

    // Pictures decoded and units dropped since connection (tests, statistics).
    uint64_t decoded() const;
    uint64_t dropped() const;

private:
    mutable std::mutex decode_mutex_;
    StreamFormat format_;                   // guarded by decode_mutex_
    std::unique_ptr<UnitDecoder> decoder_;  // guarded by decode_mutex_
    bool archive_ = false;                  // guarded by decode_mutex_
    bool double_height_ = false;            // guarded by decode_mutex_
    size_t reported_size_ = 0;              // guarded by decode_mutex_: last GetPictureInfo byte size
};
