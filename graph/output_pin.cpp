/*
 * A base output pin keeps two references while it is connected. The peer's IMemInputPin comes from
 * CheckConnect, and the allocator is chosen in CompleteConnect. BreakConnect or the destructor
 * releases both. DecideAllocator tries the input pin's allocator first and then a new
 * CMemAllocator, each through DecideBufferSize and NotifyAllocator. Active and Inactive commit and
 * decommit that allocator. Samples go to the IMemInputPin, while end-of-stream, flush and segment
 * calls go to connected_.
 */
#include "graph/output_pin.h"

#include "graph/errors.h"
#include "graph/mem_allocator.h"

namespace graph {

CBaseOutputPin::CBaseOutputPin(const char* object_name, CBaseFilter* filter, platform::CriticalSection* lock,
                               HRESULT* hr, const char* pin_name)
    : CBasePin(object_name, filter, lock, hr, pin_name, PINDIR_OUTPUT)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    if (allocator_ != nullptr)
        allocator_->Release();
    if (input_pin_ != nullptr)
        input_pin_->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    IMemInputPin* input = nullptr;
    // Any QueryInterface failure is reported as E_NOINTERFACE, whatever the error was.
    hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    if (FAILED(hr))
        return E_NOINTERFACE;
    // A reference kept from an earlier connection attempt is replaced.
    if (input_pin_ != nullptr)
        input_pin_->Release();
    input_pin_ = input;
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    if (input_pin_ == nullptr)
        return E_UNEXPECTED;
    // The chosen allocator is written straight into allocator_.
    return DecideAllocator(input_pin_, &allocator_);
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (allocator_ != nullptr) {
        // Decommit comes before Release so that a streaming thread blocked in GetBuffer wakes up.
        allocator_->Decommit();
        allocator_->Release();
        allocator_ = nullptr;
    }
    if (input_pin_ != nullptr) {
        input_pin_->Release();
        input_pin_ = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::try_allocator(IMemInputPin* input, IMemAllocator* allocator,
                                      const ALLOCATOR_PROPERTIES& required)
{
    // Each attempt works on a copy, so the second try starts from the same requirements.
    ALLOCATOR_PROPERTIES props = required;
    HRESULT hr = DecideBufferSize(allocator, &props);
    if (FAILED(hr))
        return hr;
    // An allocator is accepted only when the input pin also takes it.
    return input->NotifyAllocator(allocator, 0);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* input, IMemAllocator** allocator)
{
    if (input == nullptr || allocator == nullptr)
        return E_POINTER;
    // An earlier allocator is dropped first.
    if (*allocator != nullptr) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    ALLOCATOR_PROPERTIES required{};
    // The result is ignored; if the pin fills nothing, required stays zeroed.
    input->GetAllocatorRequirements(&required);
    if (required.cbAlign == 0)
        required.cbAlign = 1;

    IMemAllocator* theirs = nullptr;
    HRESULT hr = input->GetAllocator(&theirs);
    // A successful call that returns no allocator falls through to our own.
    if (SUCCEEDED(hr) && theirs != nullptr) {
        hr = try_allocator(input, theirs, required);
        if (SUCCEEDED(hr)) {
            *allocator = theirs;
            return S_OK;
        }
        // The reference GetAllocator gave is dropped when that allocator is refused.
        theirs->Release();
    }
    IMemAllocator* ours = nullptr;
    const HRESULT made = CMemAllocator::create(&ours);
    if (FAILED(made))
        return made;
    // If this second try fails, its error is the one the connection fails with.
    hr = try_allocator(input, ours, required);
    if (FAILED(hr)) {
        ours->Release();
        return hr;
    }
    *allocator = ours;
    return S_OK;
}

HRESULT CBaseOutputPin::Active()
{
    if (allocator_ == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return allocator_->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (allocator_ == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return allocator_->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    if (sample == nullptr)
        return E_POINTER;
    *sample = nullptr;
    if (allocator_ == nullptr)
        return VFW_E_NO_ALLOCATOR;
    // This may block until a sample returns or Inactive decommits the allocator.
    return allocator_->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    if (sample == nullptr)
        return E_POINTER;
    if (input_pin_ == nullptr)
        return VFW_E_NOT_CONNECTED;
    // Samples go through IMemInputPin::Receive, while the other Deliver calls use the IPin in
    // connected_.
    return input_pin_->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (connected_ == nullptr)
        return VFW_E_NOT_CONNECTED;
    return connected_->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (connected_ == nullptr)
        return VFW_E_NOT_CONNECTED;
    return connected_->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (connected_ == nullptr)
        return VFW_E_NOT_CONNECTED;
    return connected_->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    if (connected_ == nullptr)
        return VFW_E_NOT_CONNECTED;
    return connected_->NewSegment(start, stop, rate);
}

}  // namespace graph
