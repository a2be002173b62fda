/*
 * The input pin passes connection, streaming and flush calls to its renderer, and CBaseRenderer
 * keeps its streaming state under mutex_ with one condition variable, changed_, that every state
 * change, flush, end-of-stream, arrival and clock callback notifies. Receive marks the sample and
 * then blocks in wait_for_render_time until the clock advice fires, generation_ moves (any state
 * change or flush) or a flush starts; the result decides whether DoRenderSample runs. Stop, Pause
 * and Run take filter_lock_ and then mutex_, and the clock is held AddRef'd in run_clock_ only
 * while running. EC_COMPLETE is posted at most once until Stop or a flush clears complete_sent_.
 */
#include "graph/renderer_base.h"

#include "graph/errors.h"

namespace graph {

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* hr, const char* pin_name)
    : CBaseInputPin("renderer input pin", renderer, renderer->filter_lock(), hr, pin_name),
      renderer_(renderer)
{
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* type)
{
    if (type == nullptr)
        return E_POINTER;
    return renderer_->CheckMediaType(type);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* type)
{
    // The base pin checks and stores the type first; the renderer sees only a type the base
    // accepted.
    const HRESULT hr = CBaseInputPin::SetMediaType(type);
    return FAILED(hr) ? hr : renderer_->SetMediaType(type);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receiver)
{
    const HRESULT hr = CBaseInputPin::CompleteConnect(receiver);
    return FAILED(hr) ? hr : renderer_->CompleteConnect(receiver);
}

// The renderer is told before the base pin drops the connection.
HRESULT CRendererInputPin::BreakConnect()
{
    renderer_->BreakConnect();
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::Receive(IMediaSample* sample)
{
    // Any result but S_OK, S_FALSE included, stops the sample before the renderer sees it.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return renderer_->Receive(sample);
}

// End-of-stream goes straight to the renderer, which checks the state itself.
HRESULT CRendererInputPin::EndOfStream() { return renderer_->EndOfStream(); }

HRESULT CRendererInputPin::BeginFlush()
{
    // The base pin enters the flush first, then the renderer wakes a thread held in Receive.
    CBaseInputPin::BeginFlush();
    return renderer_->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush()
{
    // The reverse order of BeginFlush: the renderer clears flushing_ before the base pin leaves
    // the flush.
    renderer_->EndFlush();
    return CBaseInputPin::EndFlush();
}

CBaseRenderer::CBaseRenderer(const char* object_name, REFCLSID clsid, HRESULT* hr, const char* pin_name)
    : CBaseFilter(object_name, clsid, &filter_lock_)
{
    // A pin failure goes to hr; on success *hr keeps what the caller put there.
    HRESULT made = S_OK;
    pin_ = std::make_unique<CRendererInputPin>(this, &made, pin_name);
    if (hr != nullptr && FAILED(made))
        *hr = made;
}

CBaseRenderer::~CBaseRenderer()
{
    // Drops the run clock reference still held when the renderer goes away while running.
    if (run_clock_ != nullptr)
        run_clock_->Release();
}

CBasePin* CBaseRenderer::GetPin(int index) { return index == 0 ? pin_.get() : nullptr; }

void CBaseRenderer::set_state(FILTER_STATE state)
{
    IReferenceClock* old_clock = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Leaving or entering Stopped starts a new stream: end-of-stream, completion and the
        // had-a-sample flag for GetState are cleared.
        if (render_state_ == State_Stopped || state == State_Stopped) {
            end_of_stream_ = false;
            complete_sent_ = false;
            have_sample_ = false;
        }
        if (state == State_Paused)
            first_shown_ = false;
        render_waiting_ = false;
        render_state_ = state;
        // The bump wakes a thread waiting in wait_for_render_time for its clock advice, which then
        // looks at the new state.
        ++generation_;
        if (state != State_Running) {
            old_clock = run_clock_;
            run_clock_ = nullptr;
        }
    }
    changed_.notify_all();
    // Released after mutex_ is let go, so the clock is never called with the renderer's lock held.
    if (old_clock != nullptr)
        old_clock->Release();
}

HRESULT CBaseRenderer::Stop()
{
    platform::ScopedLock lock(filter_lock_);
    set_state(State_Stopped);  // first: the held sample goes, upstream returns
    return CBaseFilter::Stop();
}

HRESULT CBaseRenderer::Pause()
{
    platform::ScopedLock lock(filter_lock_);
    // The renderer's state changes only when the base filter accepted the pause.
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    set_state(State_Paused);
    return hr;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start)
{
    platform::ScopedLock lock(filter_lock_);
    const HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr))
        return hr;
    bool complete = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        render_state_ = State_Running;
        render_waiting_ = false;
        run_start_ = start;
        if (run_clock_ != nullptr)
            run_clock_->Release();
        // Swaps in the filter's current clock: the old reference is released and the new one
        // AddRef'd, so run_clock_ always holds exactly one reference.
        run_clock_ = clock_;
        if (run_clock_ != nullptr)
            run_clock_->AddRef();
        // Wakes a sample held while paused; it now waits for its time on this clock and start.
        ++generation_;
        // The stream ended while paused: completion is due now.
        if (end_of_stream_ && !complete_sent_)
            complete = complete_sent_ = true;
    }
    changed_.notify_all();
    if (complete)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    return hr;
}

HRESULT CBaseRenderer::GetState(DWORD timeout_ms, FILTER_STATE* state)
{
    // state_ is read without mutex_; only Paused can be intermediate.
    if (state == nullptr)
        return E_POINTER;
    *state = state_;
    if (*state != State_Paused)
        return S_OK;
    std::unique_lock<std::mutex> lock(mutex_);
    // A zero timeout checks once: paused with no sample and no end-of-stream gives
    // VFW_S_STATE_INTERMEDIATE at once.
    const bool ready = changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] {
        return have_sample_ || end_of_stream_ || render_state_ != State_Paused;
    });
    return ready ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

void CBaseRenderer::ClockTimeReached(DWORD_PTR cookie)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the latest cookie is kept; the waiting thread compares it with the one its advice
        // returned.
        fired_cookie_ = cookie;
    }
    changed_.notify_all();
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stopped refuses the sample; during a flush or after end-of-stream it is dropped with
        // S_FALSE.
        if (render_state_ == State_Stopped)
            return VFW_E_WRONG_STATE;
        if (flushing_ || end_of_stream_)
            return S_FALSE;
        have_sample_ = true;
        // The first sample after Pause (or after a flush) is the one shown on arrival, so it is
        // not counted as waiting.
        if (render_state_ == State_Paused && !first_shown_)
            first = first_shown_ = true;
        // Marked under the same lock as the state is read: a pause that
        // comes later finds the sample waiting.
        waiting_ = !first;
    }
    changed_.notify_all();
    if (first)
        OnReceiveFirstSample(sample);
    // Blocks without any lock; the wait itself takes mutex_ as it needs it.
    const HRESULT hr = wait_for_render_time(sample);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = false;
    }
    if (hr != S_OK)
        return hr;
    // Set only on the streaming thread, so DoRenderSample reads it without a lock.
    rendering_first_ = first;
    return DoRenderSample(sample);
}

HRESULT CBaseRenderer::wait_for_render_time(IMediaSample* sample)
{
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    for (;;) {
        IReferenceClock* clock = nullptr;
        REFERENCE_TIME base = 0;
        uint64_t generation = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Paused holds the sample here until Run, Stop, a flush or RenderWaitingSample.
            changed_.wait(lock, [this] { return render_state_ != State_Paused || flushing_ || render_waiting_; });
            if (render_state_ == State_Stopped)
                return VFW_E_WRONG_STATE;
            if (flushing_)
                return S_FALSE;
            if (render_state_ == State_Paused) {  // RenderWaitingSample: now, once
                render_waiting_ = false;
                return S_OK;
            }
            // Samples with no times, or a run with no clock, are rendered at once.
            if (!timed || run_clock_ == nullptr)
                return S_OK;
            clock = run_clock_;
            // Its own reference, so a Stop that releases run_clock_ cannot free the clock while it
            // is in use here.
            clock->AddRef();
            base = run_start_;
            generation = generation_;
            fired_cookie_ = 0;  // cookies of another clock may repeat
        }
        REFERENCE_TIME now = 0;
        DWORD_PTR cookie = 0;
        // A sample already late (or with a time before the stream start)
        // is rendered at once.
        if (FAILED(clock->GetTime(&now)) || now >= base + start ||
            FAILED(clock->AdviseTime(base, start, this, &cookie))) {
            clock->Release();
            return S_OK;
        }
        bool due = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Wakes on this advice firing or on any state change or flush.
            changed_.wait(lock, [&] { return fired_cookie_ == cookie || generation_ != generation; });
            // A state change wins over a time that came at the same moment:
            // paused means held, whatever the clock says.
            due = fired_cookie_ == cookie && generation_ == generation;
        }
        // Unadvised whether it fired or not, before the clock reference is dropped.
        clock->Unadvise(cookie);
        clock->Release();
        if (due)
            return S_OK;
        // The state changed first: look again (paused: hold; stopped: drop).
    }
}

bool CBaseRenderer::SampleWaiting()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

HRESULT CBaseRenderer::RenderWaitingSample()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (render_state_ != State_Paused)
            return S_FALSE;
        // Consumed once by the waiting thread; with no sample waiting it stays set for the next
        // one, until a state change or flush clears it.
        render_waiting_ = true;
    }
    changed_.notify_all();
    return S_OK;
}

HRESULT CBaseRenderer::EndOfStream()
{
    bool complete = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (render_state_ == State_Stopped)
            return VFW_E_WRONG_STATE;
        if (flushing_)
            return S_FALSE;
        // Paused records the end only; Run posts the completion. Receive and EndOfStream share the
        // streaming thread, so earlier samples are done by now.
        end_of_stream_ = true;
        if (render_state_ == State_Running && !complete_sent_)
            complete = complete_sent_ = true;
    }
    changed_.notify_all();
    if (complete)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

HRESULT CBaseRenderer::BeginFlush()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        flushing_ = true;
        end_of_stream_ = false;
        complete_sent_ = false;
        first_shown_ = false;  // a paused graph shows the first sample after a seek
        render_waiting_ = false;
        // Wakes a thread waiting for its advice; it sees flushing_ and returns S_FALSE.
        ++generation_;
    }
    changed_.notify_all();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush()
{
    // No notify: no wait predicate waits for flushing_ to become false.
    std::lock_guard<std::mutex> lock(mutex_);
    flushing_ = false;
    return S_OK;
}

}  // namespace graph
