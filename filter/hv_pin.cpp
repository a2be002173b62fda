/*
 * Drives each pin's streaming thread. The loop waits for either a graph command or the pin's
 * data_ready event. Each signalled unit is filled through the derived pin's fill_unit under the
 * engine's shared reader lock, then delivered. When no delivery buffer can be had, the unit is
 * still taken through skip_unit. Derived pins supply these hooks and may end the loop from
 * on_delivery_failed.
 */
#include "filter/hv_pin.h"

#include <shared_mutex>

#include "drive/lvt_log.h"
#include "filter/hv_lvt.h"
#include "graph/errors.h"

CHV_PIN::CHV_PIN(const char* object_name, HRESULT* hr, CHV_LVT* filter, lvt::Engine& engine, const char* name)
    : CSourceStream(object_name, hr, filter, name),
      engine_(engine)
{
}

HRESULT CHV_PIN::DoBufferProcessingLoop()
{
    char name[8];
    log_name(name, sizeof name);
    // Cleared on each entry and set when a unit, not a command, ends the loop.
    gave_up_.store(false);
    for (;;) {
        platform::Waitable* objects[2] = {&request_event(), &data_ready()};
        const uint32_t r = platform::wait_for_multiple(objects, 2, false, platform::kInfinite);
        if (r == platform::kWaitObject0) {
            const HRESULT hr = take_command(name);
            // A stop or exit command returns S_FALSE from the loop itself, whereas a unit's
            // S_FALSE is turned into S_OK below.
            if (hr != S_OK)
                return hr;
            continue;
        }
        const HRESULT hr = process_unit(name);
        if (hr != S_OK) {
            gave_up_.store(true);
            return hr == S_FALSE ? S_OK : hr;
        }
    }
}

// S_FALSE when the command ends the loop.
HRESULT CHV_PIN::take_command(const char* name)
{
    graph::Command cmd;
    // A wake-up with no command to take just goes round again.
    if (!CheckRequest(&cmd))
        return S_OK;
    lvt_log().log(kTagPins, 9, "PIN %s ---- GUI send command = %d ...", name, int(cmd));
    // Every taken command is answered before the loop decides whether to end, so the caller never
    // stays blocked.
    Reply(S_OK);
    return (cmd == graph::CMD_STOP || cmd == graph::CMD_EXIT) ? S_FALSE : S_OK;
}

// One signalled unit. S_OK goes on; S_FALSE or a failure ends the loop
// after end-of-stream.
HRESULT CHV_PIN::process_unit(const char* name)
{
    auto& log = lvt_log();
    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
        // No buffer (the allocator is stopping): the unit is taken all the
        // same, so that the worker is not left waiting for it.
        skip_unit();
        return S_OK;
    }
    log.log(kTagPins, 5, "PIN %s ---- Buffer allocated at 0x%x", name, unsigned(reinterpret_cast<uintptr_t>(sample)));
    const HRESULT hr = FillBuffer(sample);
    if (hr == S_OK) {
        const HRESULT delivered = Deliver(sample);
        sample->Release();
        log.log(kTagPins, 5, "PIN %s ---- Deliver returned 0x%x", name, unsigned(delivered));
        // The base hook returns false, so by default a refused delivery is only logged and the
        // loop goes on; a true answer ends the loop without end-of-stream.
        if (FAILED(delivered) && on_delivery_failed(delivered))
            return S_FALSE;
        return S_OK;
    }
    sample->Release();
    // The unit was taken but gave nothing to send; the sample is dropped and the loop goes on.
    if (hr == kNothingToDeliver)
        return S_OK;
    if (hr == S_FALSE) {
        log.log(kTagPins, 1, "PIN %s ---- Fillbuffer failed - S_FALSE.", name);
        DeliverEndOfStream();
        return S_FALSE;
    }
    log.log(kTagPins, 1, "PIN %s ---- Fillbuffer failed 0x%x", name, unsigned(hr));
    DeliverEndOfStream();
    // Any other failure sends end-of-stream, raises EC_ERRORABORT on the graph and ends the loop
    // with that code.
    source_->NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

HRESULT CHV_PIN::decide_one_buffer(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props, LONG sample_size)
{
    if (!allocator || !props)
        return E_POINTER;
    platform::ScopedLock lock(*lock_);
    // Asks for one buffer of exactly sample_size; an unset alignment becomes 1.
    props->cBuffers = 1;
    props->cbBuffer = sample_size;
    if (props->cbAlign <= 0)
        props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(props, &actual);
    if (FAILED(hr))
        return hr;
    // The allocator may grant less than asked: fewer than one buffer or a smaller buffer is
    // refused.
    return actual.cBuffers < 1 || actual.cbBuffer < sample_size ? E_FAIL : S_OK;
}

bool CHV_PIN::on_delivery_failed(HRESULT hr)
{
    char name[8];
    log_name(name, sizeof name);
    lvt_log().log(kTagPins, 9, "Channel %s ---- Deliver failed 0x%08x.", name, unsigned(hr));
    return false;
}

HRESULT CHV_PIN::FillBuffer(IMediaSample* sample)
{
    BYTE* buffer = nullptr;
    if (!sample || FAILED(sample->GetPointer(&buffer)) || !buffer)
        return E_FAIL;
    const LONG size = sample->GetSize();
    lvt::FillResult r;
    {
        std::shared_lock<std::shared_mutex> lock(engine_.reader_mutex());
        // A sample size of zero or less reaches fill_unit as 0.
        r = fill_unit(buffer, size > 0 ? size_t(size) : 0);
    }
    if (!r.deliver)
        return kNothingToDeliver;
    if (r.timed) {
        REFERENCE_TIME start = r.start, stop = r.stop;
        sample->SetTime(&start, &stop);
    } else {
        sample->SetTime(nullptr, nullptr);
    }
    sample->SetActualDataLength(LONG(r.length));
    sample->SetSyncPoint(1);
    return S_OK;
}
