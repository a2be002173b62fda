/*
 * Turns the units arriving on the input pin into 32-bit RGB pictures, top row first, through a
 * UnitDecoder. It also offers the last picture as a BMP file, and its time, through the picture
 * interfaces. SetMediaType builds the decoder from the input type, and GetMediaType and
 * DecideBufferSize size the output from it. decode_mutex_ guards the decoder, the format, both
 * flags and the reported size. CopyPicture depends on an earlier GetPictureInfo, whose size bounds
 * what it writes.
 */
#include "decoder/decoder_filter.h"

#include <cstring>

#include "graph/errors.h"
#include "graph/media_type.h"

namespace {

// Largest picture the recorders make (D1) with its height doubled: output
// buffers of this size never need a renegotiation when double height is
// switched on during a run.
constexpr int kMaxWidth = 1920;
// kMaxHeight is 576 doubled; CheckInputType accepts input heights up to half of it.
constexpr int kMaxHeight = 1152;

bool read_video_info(const AM_MEDIA_TYPE& mt, VIDEOINFOHEADER* vih)
{
    if (!(mt.formattype == FORMAT_VideoInfo) || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    std::memcpy(vih, mt.pbFormat, sizeof *vih);
    return true;
}

}  // namespace

CDecoderFilter::CDecoderFilter()
    : CTransformFilter(kMpeg4DecoderName, CLSID_Mpeg4Decoder)
{
}

com::CUnknown* CDecoderFilter::create(IUnknown* outer, HRESULT* hr)
{
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* filter = new (std::nothrow) CDecoderFilter();
    // With a pin missing, the filter is still returned alongside E_OUTOFMEMORY, and by the
    // CreateFunction rule the caller deletes it. A failed allocation returns null with *hr
    // untouched, which the class factory reports as E_OUTOFMEMORY.
    if (filter && (!filter->input_pin() || !filter->output_pin())) {
        *hr = E_OUTOFMEMORY;
        return filter;
    }
    return filter;
}

HRESULT CDecoderFilter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IDecoderPicture)
        return com::get_interface(static_cast<IDecoderPicture*>(this), object);
    if (iid == IID_IDecoderPictureTime)
        return com::get_interface(static_cast<IDecoderPictureTime*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CDecoderFilter::CheckInputType(const CMediaType* input)
{
    if (!input)
        return E_POINTER;
    VIDEOINFOHEADER vih;
    if (!(input->majortype == MEDIATYPE_Stream) || !(input->subtype == MEDIASUBTYPE_HVUnit) ||
        !read_video_info(*input, &vih))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A negative height marks a top-down picture, so its magnitude is checked. For example, 720 ×
    // -576 gives h = 576 and passes, while 720 × 1152 fails.
    const int w = vih.bmiHeader.biWidth,
              h = vih.bmiHeader.biHeight < 0 ? -vih.bmiHeader.biHeight : vih.bmiHeader.biHeight;
    if (w <= 0 || h <= 0 || w > kMaxWidth || h > kMaxHeight / 2)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CDecoderFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    if (direction != PINDIR_INPUT || !type)
        return S_OK;
    VIDEOINFOHEADER vih;
    if (!read_video_info(*type, &vih))
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard lock(decode_mutex_);
    format_.width = static_cast<uint16_t>(vih.bmiHeader.biWidth);
    format_.height =
        static_cast<uint16_t>(vih.bmiHeader.biHeight < 0 ? -vih.bmiHeader.biHeight : vih.bmiHeader.biHeight);
    // The input type carries the channel in dwBitRate and the product value in dwBitErrorRate.
    format_.channel = static_cast<uint8_t>(vih.dwBitRate);
    format_.product = vih.dwBitErrorRate;
    // Each new input type replaces the decoder, and the current double-height and archive settings
    // are reapplied, so a switch made before connection is kept.
    decoder_ = std::make_unique<UnitDecoder>(format_);
    decoder_->set_archive(archive_);
    decoder_->set_double_height(double_height_);
    return S_OK;
}

HRESULT CDecoderFilter::GetMediaType(int position, CMediaType* type)
{
    if (const HRESULT hr = single_type_position(position, type); hr != S_OK)
        return hr;
    int w, h;
    {
        std::lock_guard lock(decode_mutex_);
        if (!decoder_)
            return VFW_E_NOT_CONNECTED;
        w = decoder_->output_width();
        h = decoder_->output_height();
    }
    type->SetType(MEDIATYPE_Video);
    type->SetSubtype(MEDIASUBTYPE_RGB32);
    type->SetFormatType(FORMAT_VideoInfo);
    type->SetTemporalCompression(false);
    // A 720 × 576 output gives 720 · 576 · 4 = 1,658,880 bytes.
    type->SetSampleSize(static_cast<ULONG>(w * h * 4));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return E_OUTOFMEMORY;
    vih->rcSource = RECT{0, 0, w, h};
    vih->rcTarget = vih->rcSource;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = w;
    vih->bmiHeader.biHeight = -h;  // top row first
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 32;
    vih->bmiHeader.biSizeImage = static_cast<uint32_t>(w * h * 4);
    return S_OK;
}

HRESULT CDecoderFilter::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    if (!input || !output)
        return E_POINTER;
    if (!(output->majortype == MEDIATYPE_Video) || !(output->subtype == MEDIASUBTYPE_RGB32))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return CheckInputType(input);
}

HRESULT CDecoderFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    if (!allocator || !props)
        return E_POINTER;
    ALLOCATOR_PROPERTIES want = *props;
    want.cBuffers = want.cBuffers < 2 ? 2 : want.cBuffers;
    int w, h;
    {
        std::lock_guard lock(decode_mutex_);
        w = format_.width;
        h = format_.height * 2;  // room for a doubled picture
    }
    // A 720 × 576 input gives 720 × 1152 × 4 = 3,317,760 bytes, enough for a doubled picture.
    want.cbBuffer = w * h * 4;
    want.cbAlign = want.cbAlign < 1 ? 1 : want.cbAlign;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(&want, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator that grants less than asked is refused, since Transform copies whole pictures.
    return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CDecoderFilter::Transform(IMediaSample* input, IMediaSample* output)
{
    BYTE* in = nullptr;
    BYTE* out = nullptr;
    if (FAILED(input->GetPointer(&in)) || FAILED(output->GetPointer(&out)) || !in || !out)
        return E_POINTER;
    const LONG in_len = input->GetActualDataLength();
    // The lock is held through decode and copy, so neither SetMediaType nor SetDoubleHeight can
    // replace or reconfigure the decoder in the middle of a unit.
    std::lock_guard lock(decode_mutex_);
    if (!decoder_ || in_len <= 0)
        return S_FALSE;
    UnitDecoder::Outcome outcome = decoder_->decode_unit(in, static_cast<size_t>(in_len));
    if (outcome != UnitDecoder::kShown && outcome != UnitDecoder::kBlue)
        return S_FALSE;  // nothing new to show; the renderer keeps its picture
    const Picture& p = decoder_->picture();
    const size_t bytes = p.pixels.size() * 4;
    // A picture larger than the output buffer is skipped, not truncated.
    if (bytes > static_cast<size_t>(output->GetSize()))
        return S_FALSE;
    std::memcpy(out, p.pixels.data(), bytes);
    output->SetActualDataLength(static_cast<LONG>(bytes));
    return S_OK;
}

HRESULT CDecoderFilter::EndFlush()
{
    {
        std::lock_guard lock(decode_mutex_);
        // Restarting after a flush makes the decoder begin afresh with the units that follow.
        if (decoder_)
            decoder_->restart();
    }
    return CTransformFilter::EndFlush();
}

HRESULT CDecoderFilter::Stop()
{
    HRESULT hr = CTransformFilter::Stop();
    std::lock_guard lock(decode_mutex_);
    if (decoder_)
        decoder_->restart();
    return hr;
}

HRESULT CDecoderFilter::GetPictureInfo(uint32_t* width, uint32_t* height, uint32_t* byte_size)
{
    std::lock_guard lock(decode_mutex_);
    if (!decoder_)
        return E_FAIL;
    const Picture& p = decoder_->picture();
    if (p.empty())
        return E_FAIL;
    if (width)
        *width = static_cast<uint32_t>(p.width);
    if (height)
        *height = static_cast<uint32_t>(p.height);
    // The size is remembered for CopyPicture, which writes no more than this.
    reported_size_ = bmp_file_size(p);
    if (byte_size)
        *byte_size = static_cast<uint32_t>(reported_size_);
    return S_OK;
}

HRESULT CDecoderFilter::CopyPicture(BYTE* buffer)
{
    if (!buffer)
        return E_POINTER;
    std::lock_guard lock(decode_mutex_);
    if (!decoder_ || decoder_->picture().empty())
        return E_FAIL;
    // The caller sized its buffer from the last GetPictureInfo; a picture
    // that has grown since (double height switched on) would not fit.
    const Picture& p = decoder_->picture();
    if (bmp_file_size(p) > reported_size_)
        return E_FAIL;
    return encode_bmp(p, buffer, reported_size_) ? S_OK : E_FAIL;
}

HRESULT CDecoderFilter::SetDoubleHeight(BOOL flag, uint32_t)
{
    // One decoder serves one channel, so the channel argument only names it.
    std::lock_guard lock(decode_mutex_);
    double_height_ = flag != 0;
    // One flag sets both double height and archive.
    archive_ = flag != 0;
    if (decoder_) {
        decoder_->set_double_height(double_height_);
        decoder_->set_archive(archive_);
    }
    return S_OK;
}

HRESULT CDecoderFilter::GetPictureTime(uint32_t* seconds)
{
    if (!seconds)
        return E_POINTER;
    std::lock_guard lock(decode_mutex_);
    if (!decoder_ || decoder_->picture().empty())
        return E_FAIL;
    *seconds = decoder_->picture_seconds();
    // A blue picture still reports its time but returns S_FALSE, which tells it apart from a
    // decoded picture.
    return decoder_->picture().blue ? S_FALSE : S_OK;
}

uint64_t CDecoderFilter::decoded() const
{
    std::lock_guard lock(decode_mutex_);
    // Before a decoder exists, both counters read 0.
    return decoder_ ? decoder_->decoded() : 0;
}

uint64_t CDecoderFilter::dropped() const
{
    std::lock_guard lock(decode_mutex_);
    return decoder_ ? decoder_->dropped() : 0;
}
