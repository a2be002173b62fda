// A sink filter for tests with one input pin "In": it accepts the types that
// fit a partial type (any when none is given), records every sample it
// receives (bytes, times, flags) and every end-of-stream, and can keep the
// samples instead of releasing them (to starve an upstream allocator).
// Receive runs on the upstream streaming thread; the accessors on the test's.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "graph/base_filter.h"
#include "graph/input_pin.h"

namespace graph::testing {

struct ReceivedSample {
    std::vector<BYTE> data;
    LONG buffer_size = 0;
    bool timed = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool sync_point = false;
};

class CTestSink;

class CTestInputPin : public CBaseInputPin {
public:
    CTestInputPin(CTestSink* filter, HRESULT* hr);
    ~CTestInputPin() override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT Inactive() override;

private:
    CTestSink* const sink_;
};

class CTestSink : public CBaseFilter {
public:
    explicit CTestSink(const AM_MEDIA_TYPE* accept = nullptr);
    ~CTestSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }

    // True once count samples arrived within timeout_ms.
    bool wait_for_samples(size_t count, uint32_t timeout_ms);
    bool wait_for_end_of_stream(uint32_t timeout_ms);
    std::vector<ReceivedSample> samples();
    int end_of_stream_count();
    // Keep the received samples (AddRef'd) until release_held() or Stop.
    void set_hold(bool hold);
    void release_held();
    CTestInputPin* pin() { return &pin_; }

private:
    friend class CTestInputPin;
    void record(IMediaSample* sample);
    void record_end_of_stream();

    platform::CriticalSection lock_;
    CMediaType accept_;
    bool accept_any_;
    CTestInputPin pin_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // guarded by mutex_:
    std::vector<ReceivedSample> samples_;
    std::vector<IMediaSample*> held_;
    bool hold_ = false;
    int end_of_stream_ = 0;
};

}  // namespace graph::testing
