/*
 * Encodes each connected 32-bit picture into one DIV3 frame. The input connection fixes the
 * picture size, orientation and frame time. These size the output buffers and set up the encoder
 * when the first picture of a run arrives. Transform checks each picture's length against that
 * size, turns bottom-up pictures over, encodes under encode_mutex_ and copies the frame into the
 * output sample with its key flag.
 */
#include "graph/stock/mpeg4v3_compressor.h"

#include <algorithm>
#include <cstring>

#include "graph/errors.h"
#include "graph/stock/compressed_types.h"
#include "platform/debug_output.h"

namespace graph::stock {

namespace {

constexpr REFERENCE_TIME kSecond = 10'000'000;
constexpr int kDefaultFps = 25;

// Rounds frames per second to the nearest whole number within 1..60. A frame time of 400000 (40
// ms) gives (10000000 + 200000) / 400000 = 25, and 333667 gives 30; zero or less falls back to 25.
int fps_of(REFERENCE_TIME frame_time)
{
    if (frame_time <= 0)
        return kDefaultFps;
    return static_cast<int>(std::clamp<REFERENCE_TIME>((kSecond + frame_time / 2) / frame_time, 1, 60));
}

// About 0.6 bit per pixel and second: 1.5 Mbit/s for CIF at 25 fps, capped
// for D1 so that an archive of a day stays within reach of a DVD.
int64_t bit_rate_for(int width, int height, int fps)
{
    const int64_t rate = int64_t(width) * height * fps * 6 / 10;
    // D1 at 25 fps (720 x 576) comes to 6220800 and is cut to 6000000; 176 x 144 at 10 fps comes
    // to 152064 and is raised to 300000.
    return std::clamp<int64_t>(rate, 300'000, 6'000'000);
}

}  // namespace

CMpeg4V3Compressor::CMpeg4V3Compressor()
    : CTransformFilter("MPEG-4 V3 compressor", CLSID_Mpeg4V3Compressor)
{
}

CMpeg4V3Compressor::~CMpeg4V3Compressor() = default;

HRESULT CMpeg4V3Compressor::CheckInputType(const CMediaType* input)
{
    if (!input)
        return E_POINTER;
    int width = 0, height = 0;
    if (!(input->majortype == MEDIATYPE_Video) || !read_rgb32_video(*input, &width, &height, nullptr, nullptr))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The encoder works on 4:2:0 pictures, which need even sides.
    return (width | height) & 1 ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

HRESULT CMpeg4V3Compressor::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    if (!input || !output)
        return E_POINTER;
    int width = 0, height = 0;
    AviMuxCore::Video video;
    if (CheckInputType(input) != S_OK || !read_rgb32_video(*input, &width, &height, nullptr, nullptr) ||
        !(output->subtype == MEDIASUBTYPE_DIV3) || !read_compressed_video(*output, &video))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The encoder never scales, so the output type must carry the input's own width and height.
    return video.width == width && video.height == height ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMpeg4V3Compressor::GetMediaType(int position, CMediaType* type)
{
    if (const HRESULT hr = single_type_position(position, type); hr != S_OK)
        return hr;
    int width = 0, height = 0;
    REFERENCE_TIME frame_time = 0;
    // The output type is built only from the type the input pin is connected with; unconnected,
    // there is nothing to describe.
    if (!read_rgb32_video(input_->CurrentMediaType(), &width, &height, nullptr, &frame_time))
        return VFW_E_NOT_CONNECTED;
    return make_div3_type(width, height, frame_time, type) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMpeg4V3Compressor::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    // Only the input side is kept: its size, orientation and frame time are what DecideBufferSize,
    // ensure_encoder and Transform use.
    if (direction != PINDIR_INPUT || !type)
        return S_OK;
    if (!read_rgb32_video(*type, &width_, &height_, &top_down_, &frame_time_))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMpeg4V3Compressor::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    if (!allocator || !props)
        return E_POINTER;
    ALLOCATOR_PROPERTIES want = *props;
    want.cBuffers = std::max<LONG>(want.cBuffers, 2);
    // A compressed frame is far smaller than the picture; the picture's own
    // size is a bound no frame can pass.
    want.cbBuffer = std::max<LONG>(want.cbBuffer, width_ * height_ * 4 + 65536);
    want.cbAlign = std::max<LONG>(want.cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(&want, &actual);
    if (FAILED(hr))
        return hr;
    // A smaller grant than asked is refused, because Transform fails any frame larger than the
    // output sample. For CIF the ask is 352 * 288 * 4 + 65536 = 471040 bytes.
    return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

bool CMpeg4V3Compressor::ensure_encoder()
{
    if (encoder_.is_open())
        return true;
    const int fps = fps_of(frame_time_);
    return encoder_.open(width_, height_, fps, bit_rate_for(width_, height_, fps), fps);
}

HRESULT CMpeg4V3Compressor::Transform(IMediaSample* input, IMediaSample* output)
{
    BYTE* in = nullptr;
    BYTE* out = nullptr;
    if (FAILED(input->GetPointer(&in)) || FAILED(output->GetPointer(&out)) || !in || !out)
        return E_POINTER;
    const size_t picture_bytes = size_t(width_) * size_t(height_) * 4;
    const LONG length = input->GetActualDataLength();
    // Taken before the size check because dropped_ is counted under it and read by dropped() on
    // another thread.
    std::lock_guard guard(encode_mutex_);
    if (length < 0 || static_cast<size_t>(length) != picture_bytes) {
        // A picture of another size than the connection's cannot go into
        // this stream; drop it rather than encode garbage.
        if (dropped_++ == 0)
            platform::debug_output("MPEG4 Encoder ---- dropping pictures whose size does not match the stream");
        return S_FALSE;
    }
    if (!ensure_encoder())
        return E_FAIL;
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(in);
    // Rows are copied in reverse into flipped_ so the encoder always gets the top row first: with
    // height 4, flipped_ row 0 comes from input row 3.
    if (!top_down_) {
        flipped_.resize(size_t(width_) * height_);
        for (int y = 0; y < height_; ++y)
            std::memcpy(&flipped_[size_t(y) * width_], pixels + size_t(height_ - 1 - y) * width_, size_t(width_) * 4);
        pixels = flipped_.data();
    }
    bool key = false;
    if (!encoder_.encode(pixels, width_, height_, &frame_, &key))
        return E_FAIL;
    // An encode that yields no bytes produces no output and is reported like a dropped picture.
    if (frame_.empty())
        return S_FALSE;
    if (frame_.size() > static_cast<size_t>(output->GetSize()))
        return E_UNEXPECTED;
    std::memcpy(out, frame_.data(), frame_.size());
    output->SetActualDataLength(static_cast<LONG>(frame_.size()));
    output->SetSyncPoint(key);
    return S_OK;
}

HRESULT CMpeg4V3Compressor::Stop()
{
    const HRESULT hr = CTransformFilter::Stop();
    // Closing under encode_mutex_ waits until a Transform already in progress is done with the
    // encoder.
    std::lock_guard guard(encode_mutex_);
    encoder_.close();
    return hr;
}

uint64_t CMpeg4V3Compressor::dropped() const
{
    std::lock_guard guard(encode_mutex_);
    return dropped_;
}

}  // namespace graph::stock
