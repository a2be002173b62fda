// The stock sound renderer: the source's audio (16-bit PCM, A-law or mu-law
// bytes in a wave format) to a sound device. Each sample is written when its
// time comes on the graph's clock (the renderer base schedules it); the
// device paces the writes, so nothing here sleeps. The device is opened at
// connection (again at the next Pause if it was closed) and closed at
// disconnection; Stop and BeginFlush make a write in progress return at once.
//
// Threads: DoRenderSample on the source's streaming thread; state changes,
// connection and IBasicAudio on the application's thread. device_ changes
// only while stopped, under the filter lock, so the streaming thread uses it
// without a lock while active; stop() and set_volume() are safe from any
// thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "graph/control_interfaces.h"
#include "graph/renderer_base.h"
#include "graph/stock/renderers.h"
#include "graph/stock/sound_device.h"

namespace graph::stock {

// Opens the device of a connected format; null when it cannot.
using SoundDeviceFactory = std::function<std::unique_ptr<SoundDevice>(const AudioFormat& format)>;

// The format a wave-format media type describes; false for anything the
// devices cannot take.
bool read_audio_format(const AM_MEDIA_TYPE& type, AudioFormat* format);

class CSoundRenderer : public CBaseRenderer, public IBasicAudio, public IRenderedSound {
public:
    // The sound server, else the null device (create_filter<CSoundRenderer>).
    CSoundRenderer();
    explicit CSoundRenderer(SoundDeviceFactory open_device);
    ~CSoundRenderer() override;

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receiver) override;
    HRESULT BreakConnect() override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    // IBasicAudio: -10000 (silent) to 0 (full); E_INVALIDARG outside.
    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* volume) override;

    // IRenderedSound
    HRESULT GetStats(RenderedSoundStats* stats) override;
    HRESULT FinishFile(int32_t* error) override;

private:
    // Under the filter lock, while stopped.
    HRESULT open_device();

    const SoundDeviceFactory open_device_;
    // guarded by the filter lock:
    AudioFormat format_;
    bool have_format_ = false;
    LONG volume_ = 0;
    // Changed under the filter lock while stopped; used by the streaming
    // thread while active.
    std::unique_ptr<SoundDevice> device_;
    std::atomic<uint64_t> bytes_{0};         // of the current (or last) run
    std::atomic<bool> error_posted_{false};  // a device error was reported this run
};

}  // namespace graph::stock
