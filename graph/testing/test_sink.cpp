/*
 * CTestInputPin checks types against the sink's accept_ and hands each accepted sample and
 * end-of-stream to the sink. The sink logs copies under mutex_ and wakes waiters on changed_.
 * While hold_ is set, samples are also kept, AddRef'd, in held_. They are released when the pin
 * goes inactive, on release_held, or on destruction.
 */
#include "graph/testing/test_sink.h"

#include <chrono>

namespace graph::testing {

CTestInputPin::CTestInputPin(CTestSink* filter, HRESULT* hr)
    : CBaseInputPin("test input pin", filter, filter->filter_lock(), hr, "In"),
      sink_(filter)
{
}

CTestInputPin::~CTestInputPin() = default;

HRESULT CTestInputPin::CheckMediaType(const CMediaType* type)
{
    if (sink_->accept_any_)
        return S_OK;
    // S_FALSE refuses the type; only types that partially match accept_ pass.
    return type->MatchesPartial(sink_->accept_) ? S_OK : S_FALSE;
}

HRESULT CTestInputPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Only samples the base pin accepts with S_OK are recorded.
    if (hr != S_OK)
        return hr;
    sink_->record(sample);
    return S_OK;
}

HRESULT CTestInputPin::EndOfStream()
{
    // End-of-stream is counted without checking the streaming state.
    sink_->record_end_of_stream();
    return S_OK;
}

HRESULT CTestInputPin::Inactive()
{
    // Held samples go back before the base pin goes inactive.
    sink_->release_held();
    return CBaseInputPin::Inactive();
}

CTestSink::CTestSink(const AM_MEDIA_TYPE* accept)
    : CBaseFilter("test sink", GUID_NULL, &lock_),
      accept_(accept != nullptr ? CMediaType(*accept) : CMediaType()),
      accept_any_(accept == nullptr),
      pin_(this, nullptr)
{
}

CTestSink::~CTestSink() { release_held(); }

void CTestSink::record(IMediaSample* sample)
{
    ReceivedSample r;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    // Only the valid bytes are copied, not the whole buffer.
    r.data.assign(buffer, buffer + sample->GetActualDataLength());
    r.buffer_size = sample->GetSize();
    // Any success from GetTime counts as timed, including a start with no stop.
    r.timed = SUCCEEDED(sample->GetTime(&r.start, &r.stop));
    r.sync_point = sample->IsSyncPoint() == S_OK;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.push_back(std::move(r));
        if (hold_) {
            sample->AddRef();
            held_.push_back(sample);
        }
    }
    changed_.notify_all();
}

void CTestSink::record_end_of_stream()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++end_of_stream_;
    }
    changed_.notify_all();
}

bool CTestSink::wait_for_samples(size_t count, uint32_t timeout_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts every sample since the sink was made, not only those since the call.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return samples_.size() >= count; });
}

bool CTestSink::wait_for_end_of_stream(uint32_t timeout_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return end_of_stream_ > 0; });
}

std::vector<ReceivedSample> CTestSink::samples()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
}

int CTestSink::end_of_stream_count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return end_of_stream_;
}

void CTestSink::set_hold(bool hold)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
}

void CTestSink::release_held()
{
    std::vector<IMediaSample*> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping under the lock and releasing outside it keeps the Release calls from running
        // with mutex_ held.
        held.swap(held_);
    }
    for (IMediaSample* s : held)
        s->Release();
}

}  // namespace graph::testing
