// A source filter for tests with one output pin "Out": it offers the given
// media types, sizes the allocator as told (or refuses it), and delivers
// what a test hands it on the test's own thread (or on a helper thread, for
// deliveries that block downstream).
#pragma once

#include <vector>

#include "graph/base_filter.h"
#include "graph/output_pin.h"
#include "platform/sync.h"

namespace graph::testing {

class CTestSource;

class CTestOutputPin : public CBaseOutputPin {
public:
    CTestOutputPin(CTestSource* filter, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    // What the allocator granted at connection.
    ALLOCATOR_PROPERTIES granted{};

private:
    CTestSource* const source_;
};

class CTestSource : public CBaseFilter {
public:
    // types: offered in order; request: what DecideBufferSize asks for.
    CTestSource(std::vector<CMediaType> types, ALLOCATOR_PROPERTIES request);
    ~CTestSource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }

    // One sample: data, times when start is given (stop may be null).
    HRESULT deliver(const std::vector<BYTE>& data, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                    bool sync_point = true);
    HRESULT deliver_end_of_stream() { return pin_.DeliverEndOfStream(); }
    CTestOutputPin* pin() { return &pin_; }

    // Configuration, set before connecting.
    std::vector<CMediaType> types;
    ALLOCATOR_PROPERTIES request;
    HRESULT decide_result = S_OK;  // a failure refuses every allocator

private:
    platform::CriticalSection lock_;
    CTestOutputPin pin_;
};

// A delivery on a thread of its own: a renderer may hold it.
class AsyncDelivery {
public:
    AsyncDelivery(CTestSource* source, std::vector<BYTE> data, const REFERENCE_TIME* start, const REFERENCE_TIME* stop);
    ~AsyncDelivery();
    // True once the delivery returned within timeout_ms.
    bool wait(uint32_t timeout_ms);
    HRESULT result() const { return result_; }

private:
    platform::Thread thread_;
    HRESULT result_ = E_PENDING_DELIVERY;
    static constexpr HRESULT E_PENDING_DELIVERY = make_hresult(0x8000000Au);
};

}  // namespace graph::testing
