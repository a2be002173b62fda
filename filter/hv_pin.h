// CHV_PIN: the common base of the filter's output pins. A pin does not read
// on its own schedule: the filter's worker signals its data_ready when the
// pin is to take the reader's current unit, and waits for the pin's "done"
// event. The streaming thread runs the loop below until the graph stops.
//
// Threads: the processing loop, FillBuffer and OnThreadStartPlay run on the
// pin's streaming thread; media type and allocator negotiation on the
// application thread under the filter's state lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "filter/pin_core.h"
#include "graph/source_stream.h"

namespace lvt {
class Engine;
}

class CHV_LVT;

class CHV_PIN : public graph::CSourceStream {
public:
    CHV_PIN(const char* object_name, HRESULT* hr, CHV_LVT* filter, lvt::Engine& engine, const char* name);

    virtual void SetAudioType(uint8_t) {}
    virtual void SetFormat(uint16_t, uint16_t, uint8_t) {}
    virtual void SetAudioChannel(uint8_t) {}

    HRESULT DoBufferProcessingLoop() override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }

    // Whether the worker may hand this pin a unit: connected, and its loop
    // has not given up since the last start of play.
    bool takes_units() const { return IsConnected() && !gave_up_.load(); }

protected:
    // FillBuffer's answer for a unit that was taken but gives no sample.
    static constexpr HRESULT kNothingToDeliver = 2;

    // The pin core's part of FillBuffer: read, time and hand back the unit.
    virtual lvt::FillResult fill_unit(uint8_t* buffer, size_t size) = 0;
    // Takes the signalled unit when no buffer can be had.
    virtual void skip_unit() = 0;
    virtual platform::Event& data_ready() = 0;
    // The pin's name in log lines: "%2d" of the channel or "AU".
    virtual void log_name(char* out, size_t size) const = 0;
    // Called when a delivery fails; true leaves the loop.
    virtual bool on_delivery_failed(HRESULT hr);
    // Both pins' allocator rule: one buffer of sample_size bytes; an
    // allocator that grants less is refused (E_FAIL).
    HRESULT decide_one_buffer(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props, LONG sample_size);

    lvt::Engine& engine_;
    std::atomic<bool> gave_up_{false};  // set by the streaming thread, cleared at start of play

private:
    HRESULT take_command(const char* name);
    HRESULT process_unit(const char* name);
};
