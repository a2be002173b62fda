// An output pin that delivers samples to an IMemInputPin through an agreed
// allocator.
//
// Allocator negotiation (CompleteConnect, application thread): the input
// pin's requirements and allocator are asked first; DecideBufferSize (the
// derived pin's) sets count and size on it; if the input pin has none or it
// does not suit, our own CMemAllocator is tried the same way. When
// DecideBufferSize refuses both, the connection fails with its error.
//
// Active commits the allocator, Inactive decommits it, which wakes a
// streaming thread blocked in GetDeliveryBuffer. GetDeliveryBuffer, Deliver
// and the Deliver* calls run on the pin's streaming thread.
#pragma once

#include "graph/base_pin.h"

namespace graph {

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char* object_name, CBaseFilter* filter, platform::CriticalSection* lock, HRESULT* hr,
                   const char* pin_name);
    ~CBaseOutputPin() override;

    // Sets the buffer count and size on allocator; props holds the input
    // pin's requirements (zero when it has none). A failure refuses it.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT DecideAllocator(IMemInputPin* input, IMemAllocator** allocator);

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receiver) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Input-side calls make no sense on an output pin.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    // Streaming thread. A sample with one reference, or a failure
    // (VFW_E_NOT_COMMITTED once the pin is inactive).
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
    // Hands sample to the connected input pin; the caller keeps its reference.
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* allocator() const { return allocator_; }

protected:
    // guarded by the filter lock, fixed while connected:
    IMemAllocator* allocator_ = nullptr;  // AddRef'd
    IMemInputPin* input_pin_ = nullptr;   // AddRef'd

private:
    HRESULT try_allocator(IMemInputPin* input, IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& required);
};

}  // namespace graph
