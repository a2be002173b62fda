/*
 * Plays wave-format audio through a device made by a factory. SetMediaType stores the format that
 * read_audio_format parses, CompleteConnect opens a device for it, and BreakConnect closes it.
 * DoRenderSample writes each sample to the device and counts the bytes. Stop and BeginFlush stop
 * the device so that a paced write returns, and Pause from stopped or EndFlush restart it. The
 * volume is kept here and pushed to each device that opens.
 */
#include "graph/stock/sound_renderer.h"

#include <cstring>

#include "graph/errors.h"

namespace graph::stock {
namespace {

// The smallest format block accepted; a shorter block is refused before anything is copied.
constexpr size_t kWaveFormatSize = 16;  // the format without cbSize, as older writers make it

// Only three tag and bit-depth pairs are known. Any other pair, such as PCM at 8 bits, clears
// *known and returns kPcm16 only as a placeholder that the caller must discard.
AudioFormat::Encoding encoding_of(uint16_t tag, uint16_t bits, bool* known)
{
    *known = true;
    if (tag == WAVE_FORMAT_PCM && bits == 16)
        return AudioFormat::kPcm16;
    if (tag == WAVE_FORMAT_ALAW && bits == 8)
        return AudioFormat::kALaw;
    if (tag == WAVE_FORMAT_MULAW && bits == 8)
        return AudioFormat::kMuLaw;
    *known = false;
    return AudioFormat::kPcm16;
}

}  // namespace

bool read_audio_format(const AM_MEDIA_TYPE& type, AudioFormat* format)
{
    if (!(type.majortype == MEDIATYPE_Audio) || !(type.formattype == FORMAT_WaveFormatEx) || !type.pbFormat ||
        type.cbFormat < kWaveFormatSize)
        return false;
    WAVEFORMATEX wave{};
    // At most sizeof wave bytes are copied. With a 16-byte block, the zero-initialised cbSize
    // stays 0.
    std::memcpy(&wave, type.pbFormat, std::min<size_t>(type.cbFormat, sizeof wave));
    // The source names every encoding PCM and tells them apart by the tag;
    // a subtype made from the tag is taken too.
    if (!(type.subtype == MEDIASUBTYPE_PCM) && !(type.subtype == fourcc_guid(wave.wFormatTag)))
        return false;
    bool known = false;
    AudioFormat f;
    f.encoding = encoding_of(wave.wFormatTag, wave.wBitsPerSample, &known);
    f.channels = wave.nChannels;
    f.sample_rate = wave.nSamplesPerSec;
    // *format is written only after the encoding is known and the format passes valid().
    if (!known || !f.valid())
        return false;
    *format = f;
    return true;
}

CSoundRenderer::CSoundRenderer()
    : CSoundRenderer([](const AudioFormat& format) { return open_sound_device(format, "Lumbra"); })
{
}

CSoundRenderer::CSoundRenderer(SoundDeviceFactory open_device)
    : CBaseRenderer("sound renderer", CLSID_DSoundRender, nullptr),
      open_device_(std::move(open_device))
{
}

CSoundRenderer::~CSoundRenderer() = default;

HRESULT CSoundRenderer::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IBasicAudio)
        return com::get_interface(static_cast<IBasicAudio*>(this), object);
    if (iid == IID_IRenderedSound)
        return com::get_interface(static_cast<IRenderedSound*>(this), object);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
}

HRESULT CSoundRenderer::open_device()
{
    // Returns S_OK without opening when a device is already open or no format is stored, so
    // success does not prove that a device exists.
    if (device_ || !have_format_)
        return S_OK;
    device_ = open_device_(format_);
    if (!device_)
        return E_FAIL;
    device_->set_volume(volume_);
    return S_OK;
}

HRESULT CSoundRenderer::Stop()
{
    {
        platform::ScopedLock lock(filter_lock_);
        // First: a write being paced returns, so the streaming thread can leave.
        if (device_)
            device_->stop();
    }
    return CBaseRenderer::Stop();
}

HRESULT CSoundRenderer::Pause()
{
    platform::ScopedLock lock(filter_lock_);
    // Only a Pause from stopped starts a new run. The device is opened if absent and restarted,
    // and the byte count and the once-only error report are reset.
    if (IsStopped()) {
        const HRESULT hr = open_device();
        if (FAILED(hr))
            return hr;
        if (device_)
            device_->restart();
        bytes_ = 0;
        error_posted_ = false;
    }
    return CBaseRenderer::Pause();
}

HRESULT CSoundRenderer::BeginFlush()
{
    {
        platform::ScopedLock lock(filter_lock_);
        if (device_)
            device_->stop();
    }
    return CBaseRenderer::BeginFlush();
}

HRESULT CSoundRenderer::EndFlush()
{
    // The base flush ends first, then the device is restarted so that writes are accepted again.
    const HRESULT hr = CBaseRenderer::EndFlush();
    platform::ScopedLock lock(filter_lock_);
    if (device_)
        device_->restart();
    return hr;
}

HRESULT CSoundRenderer::CheckMediaType(const CMediaType* type)
{
    AudioFormat format;
    return type && read_audio_format(*type, &format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSoundRenderer::SetMediaType(const CMediaType* type)
{
    AudioFormat format;
    if (!type || !read_audio_format(*type, &format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    platform::ScopedLock lock(filter_lock_);
    format_ = format;
    have_format_ = true;
    return S_OK;
}

HRESULT CSoundRenderer::CompleteConnect(IPin*)
{
    // Opened now, so that a device (or file) that cannot be opened refuses
    // the connection instead of failing the run.
    platform::ScopedLock lock(filter_lock_);
    // The device is dropped first because open_device does nothing while one is held. This reopens
    // it for the format that SetMediaType just stored.
    device_.reset();
    return open_device();
}

HRESULT CSoundRenderer::BreakConnect()
{
    platform::ScopedLock lock(filter_lock_);
    device_.reset();
    have_format_ = false;
    return S_OK;
}

HRESULT CSoundRenderer::DoRenderSample(IMediaSample* sample)
{
    BYTE* data = nullptr;
    const LONG length = sample->GetActualDataLength();
    // With no device or an empty sample, the sample is dropped and streaming goes on.
    if (!device_ || FAILED(sample->GetPointer(&data)) || !data || length <= 0)
        return S_OK;
    if (!device_->write(data, static_cast<size_t>(length))) {
        // A lost sound server: the source stops sending sound, and the graph
        // hears of it once. (A file that cannot be written is no such
        // failure: its device goes on at its pace and reports at the end.)
        if (!error_posted_.exchange(true))
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return E_FAIL;
    }
    bytes_ += static_cast<uint64_t>(length);
    return S_OK;
}

HRESULT CSoundRenderer::put_Volume(LONG volume)
{
    // Checked before the lock. A valid volume is stored even without a device and is applied when
    // one opens.
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    platform::ScopedLock lock(filter_lock_);
    volume_ = volume;
    if (device_)
        device_->set_volume(volume);
    return S_OK;
}

HRESULT CSoundRenderer::get_Volume(LONG* volume)
{
    if (!volume)
        return E_POINTER;
    platform::ScopedLock lock(filter_lock_);
    *volume = volume_;
    return S_OK;
}

HRESULT CSoundRenderer::GetStats(RenderedSoundStats* stats)
{
    if (!stats)
        return E_POINTER;
    platform::ScopedLock lock(filter_lock_);
    stats->bytes = bytes_;
    stats->bytes_per_second = have_format_ ? format_.bytes_per_second() : 0;
    stats->encoding = have_format_ ? format_.encoding : 0;
    return S_OK;
}

HRESULT CSoundRenderer::FinishFile(int32_t* error)
{
    if (!error)
        return E_POINTER;
    *error = 0;
    platform::ScopedLock lock(filter_lock_);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // Only a device named wav is finished. Any other device gives S_FALSE with *error left at 0.
    if (!device_ || std::strcmp(device_->name(), "wav") != 0)
        return S_FALSE;
    *error = device_->finish();
    return S_OK;
}

}  // namespace graph::stock
