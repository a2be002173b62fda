/*
 * Builds the filter's seventeen pins and wires the engine's connection query to them. Graph state
 * changes go to the engine before the base source filter handles them. Leaving the stopped state
 * starts the engine in Pause, and stopping ends it in Stop; Run reaches the engine only through
 * Pause.
 */
#include "filter/hv_lvt.h"

#include <cstdio>
#include <new>

#include "drive/lvt_log.h"
#include "filter/reader_factory.h"

com::CUnknown* CHV_LVT::create_zuz(IUnknown*, HRESULT* hr)
{
    // Both classes get the same reader factory; only the class id differs. A failed allocation is
    // reported as HDA_E_NOMEM through hr.
    auto* filter = new (std::nothrow) CHV_LVT(hr, CLSID_HVSourceFilter, &lvt::create_reader);
    if (!filter && hr)
        *hr = HRESULT(HDA_E_NOMEM);
    return filter;
}

com::CUnknown* CHV_LVT::create_mzr(IUnknown*, HRESULT* hr)
{
    auto* filter = new (std::nothrow) CHV_LVT(hr, CLSID_MzrSourceFilter, &lvt::create_reader);
    if (!filter && hr)
        *hr = HRESULT(HDA_E_NOMEM);
    return filter;
}

CHV_LVT::CHV_LVT(HRESULT* hr, REFCLSID clsid, lvt::ReaderFactory factory)
    : CSource("CHV_LVT", clsid),
      engine_(std::move(factory))
{
    HRESULT status = S_OK;
    for (int i = 0; i < lvt::kVideoPins; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Video%02d", i);
        video_pins_[i].reset(new (std::nothrow) CHVVideoPin(&status, this, engine_, name, i));
        // The first pin that fails stops construction: later pins stay null, and hr reports
        // HDA_E_NOMEM whatever status held.
        if (!video_pins_[i] || FAILED(status)) {
            if (hr)
                *hr = HRESULT(HDA_E_NOMEM);
            return;
        }
        lvt_log().log(kTagFilter, 9, "MZR filter ---- Video PIN %2d address: %x, source address %x\t", i,
                      unsigned(reinterpret_cast<uintptr_t>(video_pins_[i].get())),
                      unsigned(reinterpret_cast<uintptr_t>(this)));
    }
    audio_pin_.reset(new (std::nothrow) CHVAudioPin(&status, this, engine_, "Audio PIN"));
    if (!audio_pin_ || FAILED(status)) {
        if (hr)
            *hr = HRESULT(HDA_E_NOMEM);
        return;
    }
    // kAudioPin picks the audio pin; any other value indexes video_pins_ directly, so it must lie
    // below kVideoPins.
    engine_.set_connection_query([this](int pin) {
        return pin == lvt::kAudioPin ? audio_pin_->takes_units() : video_pins_[pin]->takes_units();
    });
    if (hr)
        *hr = HRESULT(HDA_OK);
}

CHV_LVT::~CHV_LVT()
{
    // The engine's drive is closed before any pin is destroyed.
    engine_.drive_close();
    audio_pin_.reset();
    lvt_log().log(kTagFilter, 1, "LVT delete() ---- after delete A Pin");
    for (auto& pin : video_pins_)
        pin.reset();
    lvt_log().log(kTagFilter, 1, "LVT delete() ---- after delete V Pin");
}

HRESULT CHV_LVT::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    // A null out-pointer gets E_POINTER. The filter's own two interfaces are handed out here, and
    // all others go to the base filter.
    if (!object)
        return E_POINTER;
    if (iid == IID_IHVSourceFilter)
        return com::get_interface(static_cast<IHVSourceFilter*>(this), object);
    if (iid == IID_IHVFailureText)
        return com::get_interface(static_cast<IHVFailureText*>(this), object);
    return CSource::NonDelegatingQueryInterface(iid, object);
}

HRESULT CHV_LVT::Stop()
{
    platform::ScopedLock lock(*state_lock());
    auto& log = lvt_log();
    log.log(kTagFilter, 1, "LVT STOP ---- enter stop()");
    // The engine is stopped only on a real transition; a Stop while already stopped goes straight
    // to the base.
    if (!IsStopped()) {
        engine_.inactive();
        log.log(kTagFilter, 1, "LVT STOP ---- after CMD_STOP\n");
    }
    const HRESULT hr = CSource::Stop();
    log.log(kTagFilter, 1, "LVT STOP ---- graph Stop() = %d\n", int(hr));
    return hr;
}

HRESULT CHV_LVT::Pause()
{
    platform::ScopedLock lock(*state_lock());
    auto& log = lvt_log();
    log.log(kTagFilter, 1, "LVT PAUSE ---- enter Pause()");
    if (IsStopped()) {
        const HDA_STATUS status = engine_.active();
        // A failed engine start returns before the base Pause, so the filter stays stopped.
        if (HDA_FAILED(status))
            return HRESULT(status);
        log.log(kTagFilter, 1, "LVT Active() ---- after CMD_PAUSE\n");
    }
    const HRESULT hr = CSource::Pause();
    log.log(kTagFilter, 1, "LVT PAUSE ---- graph Pause() = %d\n", int(hr));
    return hr;
}

HRESULT CHV_LVT::Run(REFERENCE_TIME start)
{
    platform::ScopedLock lock(*state_lock());
    auto& log = lvt_log();
    log.log(kTagFilter, 1, "LVT RUN ---- enter Run()");
    if (IsStopped()) {
        // Pause starts the worker and the pins; the base Run would pause
        // too, and a second start would reach the worker as a stray command.
        const HRESULT hr = Pause();
        // Pause takes the state lock again while Run holds it, so this relies on that lock
        // allowing re-entry by the same thread. On failure the base Run is never called.
        if (FAILED(hr))
            return hr;
        log.log(kTagFilter, 1, "LVT RUN ---- activate thread");
    }
    const HRESULT hr = CSource::Run(start);
    log.log(kTagFilter, 1, "LVT RUN ---- graph Run() = %d\n", int(hr));
    return hr;
}
