// An input pin that receives samples through IMemInputPin.
//
// Receive, EndOfStream and NewSegment arrive on the upstream streaming
// thread; BeginFlush / EndFlush on the application thread. The allocator
// (GetAllocator / NotifyAllocator) is settled on the application thread
// while stopped, under the filter lock. CheckStreaming tells a derived
// Receive whether a sample may be taken now.
#pragma once

#include "graph/base_pin.h"

namespace graph {

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const char* object_name, CBaseFilter* filter, platform::CriticalSection* lock, HRESULT* hr,
                  const char* pin_name);
    ~CBaseInputPin() override;

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // A CMemAllocator of our own unless one was notified.
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    // The base only checks the state (CheckStreaming).
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveCanBlock() override { return S_OK; }

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // S_OK when a sample may be received; S_FALSE while flushing or after
    // end-of-stream; VFW_E_WRONG_STATE when stopped; VFW_E_NOT_CONNECTED.
    HRESULT CheckStreaming();
    bool read_only() const { return read_only_; }

protected:
    IMemAllocator* allocator_ = nullptr;  // guarded by the filter lock; AddRef'd
    bool read_only_ = false;              // guarded by the filter lock
};

}  // namespace graph
