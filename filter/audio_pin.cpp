/*
 * Adapts the engine's AudioPinCore to a media pin. Type and channel changes go to the core, and
 * the pin offers one WAVEFORMATEX type built from audio_format_of at 8000 Hz. It accepts only an
 * exact match of that type and fills its buffers from the core. After a failed delivery the pin
 * stays muted until the next start of play.
 */
#include "filter/audio_pin.h"

#include <cstdio>

#include "drive/lvt_log.h"
#include "filter/lvt_engine.h"
#include "graph/errors.h"

namespace {

constexpr uint32_t kSampleRate = 8000;

}  // namespace

CHVAudioPin::CHVAudioPin(HRESULT* hr, CHV_LVT* filter, lvt::Engine& engine, const char* name)
    : CHV_PIN("HV audio pin", hr, filter, engine, name),
      core_(engine.audio_pin())
{
}

void CHVAudioPin::SetAudioType(uint8_t code) { core_.set_audio_type(code); }
void CHVAudioPin::SetAudioChannel(uint8_t channel) { core_.set_channel(channel); }

void CHVAudioPin::log_name(char* out, size_t size) const { std::snprintf(out, size, "AU"); }

HRESULT CHVAudioPin::GetMediaType(int position, CMediaType* type)
{
    if (const HRESULT hr = single_type_position(position, type); hr != S_OK)
        return hr;
    platform::ScopedLock lock(*lock_);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!wave)
        return E_OUTOFMEMORY;
    const lvt::AudioFormat f = lvt::audio_format_of(core_.audio_type());
    wave->wFormatTag = f.format_tag;
    wave->nChannels = f.channels;
    wave->nSamplesPerSec = kSampleRate;
    wave->wBitsPerSample = f.bits;
    // Code 7 gives 1 channel of 8 bits, so nBlockAlign is 1 and the rate is 8000 bytes/s. Code 2
    // gives 2 × 16 / 8 = 4 and 32000 bytes/s. An unknown code gives 0 for both.
    wave->nBlockAlign = uint16_t(f.bits * f.channels / 8);
    wave->nAvgBytesPerSec = wave->nBlockAlign * kSampleRate;
    wave->cbSize = 0;
    type->SetType(MEDIATYPE_Audio);
    type->SetSubtype(MEDIASUBTYPE_PCM);
    type->SetFormatType(FORMAT_WaveFormatEx);
    type->SetTemporalCompression(false);
    type->SetSampleSize(wave->nBlockAlign);
    return S_OK;
}

HRESULT CHVAudioPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    CMediaType mine;
    const HRESULT hr = GetMediaType(0, &mine);
    if (FAILED(hr))
        return hr;
    // The accepted type follows the current audio type, so SetAudioType changes what a later check
    // accepts.
    return mine == *type ? S_OK : E_FAIL;
}

HRESULT CHVAudioPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    // One buffer sized to the core's largest sample.
    return decide_one_buffer(allocator, props, LONG(lvt::AudioPinCore::kSampleSize));
}

HRESULT CHVAudioPin::OnThreadStartPlay()
{
    core_.start_play();
    // A new play clears the mute left by a failed delivery.
    muted_ = false;
    lvt_log().log(kTagPins, 1, "PIN AU ---- enter thread ...");
    return S_OK;
}

HRESULT CHVAudioPin::OnThreadDestroy()
{
    core_.data_ready().reset();
    lvt_log().log(kTagPins, 1, "PIN AU ---- exit thread ...");
    return S_OK;
}

lvt::FillResult CHVAudioPin::fill_unit(uint8_t* buffer, size_t size)
{
    lvt::FillResult r = core_.fill(buffer, size);
    // The core's fill still runs while muted; only the delivery is dropped.
    if (muted_)
        r.deliver = false;
    return r;
}

bool CHVAudioPin::on_delivery_failed(HRESULT hr)
{
    lvt_log().log(kTagPins, 9, "PIN AU ---- Deliver failed 0x%08x.", unsigned(hr));
    muted_ = true;
    return false;
}
