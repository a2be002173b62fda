// The base of a renderer: one input pin; a sample is rendered when its
// start time comes on the graph's clock (stream time, i.e. relative to the
// Run start), at once when it has no times or the graph has no clock. While
// paused the renderer holds the sample it has (the upstream streaming thread
// waits in Receive), Run releases it at its time (RenderWaitingSample at
// once); Stop and BeginFlush let go of it at once and return the upstream
// thread (VFW_E_WRONG_STATE / S_FALSE).
// End-of-stream posts EC_COMPLETE once running and every sample is done.
//
// Threads: Receive and EndOfStream on the upstream streaming thread,
// DoRenderSample on that thread too, without any renderer lock held; state
// changes on the application thread under the filter lock (filter_lock_);
// clock callbacks on the clock's thread. The renderer's own state is guarded
// by mutex_, which no callee is called with.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "graph/base_filter.h"
#include "graph/input_pin.h"

namespace graph {

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, HRESULT* hr, const char* pin_name);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receiver) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

private:
    CBaseRenderer* const renderer_;
};

class CBaseRenderer : public CBaseFilter, private IReferenceClockSink {
public:
    CBaseRenderer(const char* object_name, REFCLSID clsid, HRESULT* hr, const char* pin_name = "In");
    ~CBaseRenderer() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    // Paused without a sample (and not at the end): VFW_S_STATE_INTERMEDIATE
    // once timeout_ms has passed.
    HRESULT GetState(DWORD timeout_ms, FILTER_STATE* state) override;

    // What the derived renderer supplies.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // Streaming thread, no lock held.
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual HRESULT BreakConnect() { return S_OK; }
    // Streaming thread: the first sample after Pause (or after a flush while
    // paused), before it is held (a video renderer shows it so that a paused
    // graph has a picture). DoRenderSample still comes for it at its time.
    virtual void OnReceiveFirstSample(IMediaSample*) {}

    // From the input pin. A derived renderer that overrides the flushes
    // calls these too.
    HRESULT Receive(IMediaSample* sample);
    HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();

    CRendererInputPin* input_pin() { return pin_.get(); }

    // Whether a sample that came in is still to be rendered: it waits for
    // its time, or, paused, for Run. A sample a paused graph showed on
    // arrival does not count.
    bool SampleWaiting();
    // Paused: the waiting sample is rendered at once rather than at Run (or
    // the next to come to wait, when it is still on its way), once; for a
    // pause that is to stand with the last samples delivered. Any state
    // change or flush cancels it. S_FALSE when not paused.
    HRESULT RenderWaitingSample();

protected:
    // Inside DoRenderSample: whether OnReceiveFirstSample already had this
    // sample, so a renderer that showed it then need not show it twice.
    bool RenderingFirstSample() const { return rendering_first_; }

    platform::CriticalSection filter_lock_;

private:
    void ClockTimeReached(DWORD_PTR cookie) override;
    // S_OK when the sample is due; else why it is not to be rendered.
    HRESULT wait_for_render_time(IMediaSample* sample);
    void set_state(FILTER_STATE state);

    std::unique_ptr<CRendererInputPin> pin_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // guarded by mutex_:
    FILTER_STATE render_state_ = State_Stopped;
    bool flushing_ = false;
    bool end_of_stream_ = false;
    bool complete_sent_ = false;
    bool have_sample_ = false;     // a sample arrived since the last Stop
    bool first_shown_ = false;     // OnReceiveFirstSample ran since the last Pause
    bool waiting_ = false;         // a sample not shown on arrival is still to be rendered
    bool render_waiting_ = false;  // paused: render the waiting sample now (RenderWaitingSample)
    uint64_t generation_ = 0;      // bumped on every state change
    DWORD_PTR fired_cookie_ = 0;
    IReferenceClock* run_clock_ = nullptr;  // AddRef'd; the clock of the current run
    REFERENCE_TIME run_start_ = 0;
    bool rendering_first_ = false;  // upstream streaming thread only
};

}  // namespace graph
