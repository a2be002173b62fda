/*
 * Adapts one channel's VideoPinCore to the graph's pin interface. The pin offers and accepts a
 * single stream-type media type whose video-info block carries the picture size, channel and
 * product tag. It sizes the allocator for one sample of VideoPinCore::kSampleSize bytes. Reading
 * and timing of units go through fill_unit and skip_unit to the core.
 */
#include "filter/video_pin.h"

#include <cstdio>

#include "drive/lvt_log.h"
#include "filter/lvt_engine.h"
#include "graph/errors.h"

CHVVideoPin::CHVVideoPin(HRESULT* hr, CHV_LVT* filter, lvt::Engine& engine, const char* name, int channel)
    : CHV_PIN("HV video pin", hr, filter, engine, name),
      core_(engine.video_pin(channel))
{
}

void CHVVideoPin::SetFormat(uint16_t width, uint16_t height, uint8_t res) { core_.set_format(width, height, res); }

void CHVVideoPin::log_name(char* out, size_t size) const { std::snprintf(out, size, "%2d", core_.channel()); }

HRESULT CHVVideoPin::GetMediaType(int position, CMediaType* type)
{
    if (const HRESULT hr = single_type_position(position, type); hr != S_OK)
        return hr;
    platform::ScopedLock lock(*lock_);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!info)
        return E_OUTOFMEMORY;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = core_.width();
    info->bmiHeader.biHeight = core_.height();
    // The channel travels in the bit-rate field and the reader's product tag in the bit-error-rate
    // field; with no reader open the tag is 0.
    info->dwBitRate = uint32_t(core_.channel());
    CHV_HDA* reader = engine_.reader();
    info->dwBitErrorRate = reader ? reader->hda_info(kInfoProduct) : 0;
    type->SetType(MEDIATYPE_Stream);
    type->SetSubtype(MEDIASUBTYPE_HVUnits);
    type->SetFormatType(FORMAT_VideoInfo);
    type->SetTemporalCompression(false);
    type->SetSampleSize(lvt::VideoPinCore::kSampleSize);
    return S_OK;
}

HRESULT CHVVideoPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (!(type->majortype == MEDIATYPE_Stream) || !(type->subtype == MEDIASUBTYPE_HVUnits) ||
        !(type->formattype == FORMAT_VideoInfo) || type->cbFormat < sizeof(VIDEOINFOHEADER))
        return E_FAIL;
    return S_OK;
}

HRESULT CHVVideoPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    return decide_one_buffer(allocator, props, LONG(lvt::VideoPinCore::kSampleSize));
}

HRESULT CHVVideoPin::OnThreadStartPlay()
{
    core_.start_play();
    lvt_log().log(kTagPins, 1, "PIN %2d ---- enter thread ...", core_.channel());
    return S_OK;
}

HRESULT CHVVideoPin::OnThreadDestroy()
{
    // Clears a data_ready left set for the ended thread, so it cannot release the next thread's
    // first wait at once.
    core_.data_ready().reset();
    lvt_log().log(kTagPins, 1, "PIN %2d ---- exit thread ...", core_.channel());
    return S_OK;
}
