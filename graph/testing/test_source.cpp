/*
 * CTestOutputPin answers connection from the CTestSource's public configuration. It offers types
 * in order and sizes the allocator from request, unless decide_result holds a failure. deliver
 * fills one buffer from the output allocator and pushes it downstream on the calling thread.
 * AsyncDelivery runs the same call on its own thread, so a test can watch a delivery that blocks.
 */
#include "graph/testing/test_source.h"

#include <cstring>

#include "graph/errors.h"

namespace graph::testing {

CTestOutputPin::CTestOutputPin(CTestSource* filter, HRESULT* hr)
    : CBaseOutputPin("test output pin", filter, filter->filter_lock(), hr, "Out"),
      source_(filter)
{
}

HRESULT CTestOutputPin::CheckMediaType(const CMediaType* type)
{
    for (const CMediaType& t : source_->types) {
        if (t == *type)
            return S_OK;
    }
    return S_FALSE;
}

HRESULT CTestOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0 || position >= static_cast<int>(source_->types.size()))
        return VFW_S_NO_MORE_ITEMS;
    *type = source_->types[position];
    return S_OK;
}

HRESULT CTestOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    if (FAILED(source_->decide_result))
        return source_->decide_result;
    ALLOCATOR_PROPERTIES request = source_->request;
    // Asks for the larger of the downstream buffer count and the request: with a request of 1 and
    // props of 3, it asks for 3.
    if (props->cBuffers > request.cBuffers)
        request.cBuffers = props->cBuffers;
    const HRESULT hr = allocator->SetProperties(&request, &granted);
    if (FAILED(hr))
        return hr;
    // The grant is judged against the original request, so a request of 4096 bytes granted only
    // 2048 gives E_FAIL.
    return granted.cBuffers >= source_->request.cBuffers && granted.cbBuffer >= source_->request.cbBuffer ? S_OK
                                                                                                          : E_FAIL;
}

// The lock is a member constructed after the base: the base keeps only its address.
CTestSource::CTestSource(std::vector<CMediaType> offered, ALLOCATOR_PROPERTIES req)
    : CBaseFilter("test source", GUID_NULL, &lock_),
      types(std::move(offered)),
      request(req),
      pin_(this, nullptr)
{
}

CTestSource::~CTestSource() = default;

HRESULT CTestSource::deliver(const std::vector<BYTE>& data, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                             bool sync_point)
{
    IMediaSample* sample = nullptr;
    HRESULT hr = pin_.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    // Data longer than the buffer is cut: 5000 bytes into a 4096-byte buffer delivers 4096.
    const LONG length = std::min<LONG>(static_cast<LONG>(data.size()), sample->GetSize());
    if (length > 0)
        std::memcpy(buffer, data.data(), length);
    sample->SetActualDataLength(length);
    REFERENCE_TIME s = start != nullptr ? *start : 0;
    REFERENCE_TIME e = stop != nullptr ? *stop : 0;
    sample->SetTime(start != nullptr ? &s : nullptr, stop != nullptr ? &e : nullptr);
    sample->SetSyncPoint(sync_point);
    hr = pin_.Deliver(sample);
    // This function's reference is dropped whatever Deliver returned.
    sample->Release();
    return hr;
}

AsyncDelivery::AsyncDelivery(CTestSource* source, std::vector<BYTE> data, const REFERENCE_TIME* start,
                             const REFERENCE_TIME* stop)
{
    const bool timed = start != nullptr;
    const bool stopped = stop != nullptr;
    // The times are copied by value, because the caller's pointers need not outlive the
    // constructor while the thread runs later.
    const REFERENCE_TIME s = timed ? *start : 0;
    const REFERENCE_TIME e = stopped ? *stop : 0;
    thread_.start([=, this] {
        REFERENCE_TIME a = s;
        REFERENCE_TIME b = e;
        // result_ keeps E_PENDING_DELIVERY until this call returns.
        result_ = source->deliver(data, timed ? &a : nullptr, stopped ? &b : nullptr);
        return 0u;
    });
}

// Blocks until the delivery has returned, however long downstream holds it.
AsyncDelivery::~AsyncDelivery() { thread_.join(); }

bool AsyncDelivery::wait(uint32_t timeout_ms)
{
    return platform::wait_for(thread_, timeout_ms) == platform::kWaitObject0;
}

}  // namespace graph::testing
