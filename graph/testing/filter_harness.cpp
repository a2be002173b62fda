/*
 * Wires one filter under test to one CTestSource upstream and one CTestSink per output pin, all
 * joined to a single CEventRecorder and synced to a single CTestClock. The harness holds one
 * reference to each object and keeps every pin it connected in connected_. run, pause and stop
 * walk the sinks, then the filter, then the source. The destructor stops everything, disconnects
 * both ends of each recorded pin, detaches every filter from the recorder and releases them.
 */
#include "graph/testing/filter_harness.h"

#include "graph/errors.h"
#include "graph/pin_helpers.h"

namespace graph::testing {

IPin* first_unconnected_pin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    IPin* pin = nullptr;
    return SUCCEEDED(find_unconnected_pin(filter, direction, &pin)) ? pin : nullptr;
}

FilterHarness::FilterHarness(IBaseFilter* filter)
    : filter_(filter),
      events_(new CEventRecorder),
      clock_(new CTestClock)
{
    // These are the references the destructor releases; the filter's is taken on top of the
    // caller's own.
    filter_->AddRef();
    events_->NonDelegatingAddRef();
    clock_->NonDelegatingAddRef();
    filter_->JoinFilterGraph(events_, "under test");
    filter_->SetSyncSource(clock_);
}

FilterHarness::~FilterHarness()
{
    // Stopping first ends streaming before any pin is disconnected.
    stop();
    for (IPin* pin : connected_) {
        IPin* other = nullptr;
        if (SUCCEEDED(pin->ConnectedTo(&other))) {
            other->Disconnect();
            other->Release();
        }
        pin->Disconnect();
        pin->Release();
    }
    filter_->SetSyncSource(nullptr);
    filter_->JoinFilterGraph(nullptr, nullptr);
    filter_->Release();
    if (source_ != nullptr) {
        source_->JoinFilterGraph(nullptr, nullptr);
        source_->Release();
    }
    for (auto& [name, sink] : sinks_) {
        sink->JoinFilterGraph(nullptr, nullptr);
        sink->Release();
    }
    clock_->Release();
    events_->Release();
}

HRESULT FilterHarness::connect_source(std::vector<CMediaType> types, ALLOCATOR_PROPERTIES request,
                                      const char* input_pin)
{
    // Only one source per harness: a second call gets E_UNEXPECTED.
    if (source_ != nullptr)
        return E_UNEXPECTED;
    source_ = new CTestSource(std::move(types), request);
    source_->NonDelegatingAddRef();
    source_->JoinFilterGraph(events_, "test source");
    source_->SetSyncSource(clock_);
    IPin* input = nullptr;
    HRESULT hr = input_pin != nullptr ? filter_->FindPin(input_pin, &input)
                                      : find_unconnected_pin(filter_, PINDIR_INPUT, &input);
    if (FAILED(hr))
        return hr;
    hr = source_->pin()->Connect(input, nullptr);
    if (SUCCEEDED(hr)) {
        connected_.push_back(source_->pin());
        // The source pin gets its own reference for connected_; the input pin's reference from the
        // lookup is dropped below, whatever the outcome.
        source_->pin()->AddRef();
    }
    input->Release();
    return hr;
}

HRESULT FilterHarness::connect_sink(const char* output_pin, const AM_MEDIA_TYPE* accept)
{
    if (output_pin == nullptr)
        return E_POINTER;
    IPin* output = nullptr;
    HRESULT hr = filter_->FindPin(output_pin, &output);
    if (FAILED(hr))
        return hr;
    auto* sink = new CTestSink(accept);
    sink->NonDelegatingAddRef();
    sink->JoinFilterGraph(events_, output_pin);
    sink->SetSyncSource(clock_);
    // The sink stays in sinks_ even if the connection fails, so the destructor still detaches and
    // releases it.
    sinks_.emplace_back(output_pin, sink);
    hr = output->Connect(sink->pin(), nullptr);
    if (SUCCEEDED(hr)) {
        // On success, the output pin's reference from FindPin becomes the one connected_ holds.
        connected_.push_back(output);
    } else {
        output->Release();
    }
    return hr;
}

CTestSink* FilterHarness::sink(const std::string& output_pin)
{
    for (auto& [name, sink] : sinks_) {
        if (name == output_pin)
            return sink;
    }
    return nullptr;
}

template <class F>
HRESULT FilterHarness::for_each_downstream_first(F change)
{
    HRESULT result = S_OK;
    auto apply = [&](IBaseFilter* f) {
        const HRESULT hr = change(f);
        // Every filter gets the change, but only the first failure is kept. For example, if a sink
        // fails with one code and the filter with another, the sink's code is returned.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    };
    for (auto& [name, sink] : sinks_)
        apply(sink);
    apply(filter_);
    if (source_ != nullptr)
        apply(source_);
    return result;
}

HRESULT FilterHarness::run(REFERENCE_TIME start)
{
    return for_each_downstream_first([start](IBaseFilter* f) { return f->Run(start); });
}

HRESULT FilterHarness::pause()
{
    return for_each_downstream_first([](IBaseFilter* f) { return f->Pause(); });
}

HRESULT FilterHarness::stop()
{
    return for_each_downstream_first([](IBaseFilter* f) { return f->Stop(); });
}

}  // namespace graph::testing
