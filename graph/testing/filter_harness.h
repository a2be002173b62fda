// Runs one filter alone between test pins, with a test clock and an event
// recorder in place of the graph, so that hand-offs and timing can be tested
// without a whole graph:
//
//   graph::testing::FilterHarness h(filter);          // takes a reference
//   h.connect_source({type}, {1, 4096, 1, 0});        // a CTestSource into the first input pin
//   h.connect_sink("Video00");                        // a CTestSink on that output pin
//   h.run(0); h.clock()->advance(400000); ...; h.stop();
//
// State changes go downstream first (sinks, filter, source), as in a graph.
// The destructor stops everything, disconnects and releases.
#pragma once

#include <string>
#include <vector>

#include "graph/interfaces.h"
#include "graph/testing/event_recorder.h"
#include "graph/testing/test_clock.h"
#include "graph/testing/test_sink.h"
#include "graph/testing/test_source.h"

namespace graph::testing {

class FilterHarness {
public:
    explicit FilterHarness(IBaseFilter* filter);
    ~FilterHarness();
    FilterHarness(const FilterHarness&) = delete;
    FilterHarness& operator=(const FilterHarness&) = delete;

    // Connects a new test source offering types to the filter's input pin
    // (by name, or the first input pin).
    HRESULT connect_source(std::vector<CMediaType> types, ALLOCATOR_PROPERTIES request,
                           const char* input_pin = nullptr);
    // Connects a new test sink (accepting types that fit accept, any when
    // null) to the filter's output pin.
    HRESULT connect_sink(const char* output_pin, const AM_MEDIA_TYPE* accept = nullptr);

    HRESULT run(REFERENCE_TIME start = 0);
    HRESULT pause();
    HRESULT stop();

    IBaseFilter* filter() { return filter_; }
    CTestSource* source() { return source_; }
    // The sink on output_pin, or null.
    CTestSink* sink(const std::string& output_pin);
    CTestClock* clock() { return clock_; }
    CEventRecorder* events() { return events_; }

private:
    template <class F>
    HRESULT for_each_downstream_first(F change);

    IBaseFilter* filter_;                                    // AddRef'd
    CEventRecorder* events_;                                 // one reference
    CTestClock* clock_;                                      // one reference
    CTestSource* source_ = nullptr;                          // one reference
    std::vector<std::pair<std::string, CTestSink*>> sinks_;  // one reference each
    std::vector<IPin*> connected_;                           // pins we connected (AddRef'd), to disconnect at the end
};

// The first pin of filter with direction that is not connected (AddRef'd),
// or null. The player connects its graph the same way.
IPin* first_unconnected_pin(IBaseFilter* filter, PIN_DIRECTION direction);

}  // namespace graph::testing
