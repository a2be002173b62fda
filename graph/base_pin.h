// The base of every pin: connection with media-type negotiation, the
// connected pin, direction, name, media-type enumeration.
//
// A pin's references are its filter's: AddRef / Release go to the filter,
// which owns the pin.
//
// Threads and locks: connection (Connect, ReceiveConnection, Disconnect)
// runs on the application's thread under the filter lock, and only while
// the filter is stopped; connected_ and mt_ are guarded by it and do not
// change while the filter is active, so streaming threads read them freely.
// Active / Inactive / Run are called by the filter under the filter lock.
// EndOfStream, BeginFlush, EndFlush and NewSegment arrive on the upstream
// streaming thread (flushes on the application thread).
//
// Negotiation (output side, Connect): a complete type is tried alone; else
// our own types (GetMediaType 0, 1, ...) and then the receiver's that fit the
// partial type, each through CheckMediaType here and ReceiveConnection there,
// then CompleteConnect. Failures: VFW_E_ALREADY_CONNECTED,
// VFW_E_NOT_STOPPED, VFW_E_INVALID_DIRECTION, VFW_E_TYPE_NOT_ACCEPTED (a
// complete type refused), VFW_E_NO_ACCEPTABLE_TYPES (nothing agreed), or the
// error of CompleteConnect (e.g. the allocator refused by DecideBufferSize).
#pragma once

#include <atomic>
#include <string>

#include "com/unknown.h"
#include "graph/interfaces.h"
#include "graph/media_type.h"
#include "platform/sync.h"

namespace graph {

class CBaseFilter;

class CBasePin : public IPin, public com::CUnknown {
public:
    CBasePin(const char* object_name, CBaseFilter* filter, platform::CriticalSection* lock, HRESULT* hr,
             const char* pin_name, PIN_DIRECTION direction);
    ~CBasePin() override;

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Overridables, called under the filter lock.
    // S_OK accepts the type; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // The type at position: S_OK, or VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    virtual HRESULT SetMediaType(const CMediaType* type);
    // Checks the other pin before any type is tried (direction here).
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT CompleteConnect(IPin* receiver);
    // Undoes CheckConnect / CompleteConnect.
    virtual HRESULT BreakConnect();
    // Filter state changes: Stopped -> Paused, -> Stopped, -> Running.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    bool IsConnected() const { return connected_ != nullptr; }
    IPin* GetConnected() const { return connected_; }
    const CMediaType& CurrentMediaType() const { return mt_; }
    const std::string& Name() const { return name_; }
    PIN_DIRECTION direction() const { return direction_; }
    CBaseFilter* filter() const { return filter_; }
    bool IsStopped() const;
    bool IsFlushing() const { return flushing_.load(); }

protected:
    CBaseFilter* const filter_;
    platform::CriticalSection* const lock_;  // the filter lock
    const std::string name_;
    const PIN_DIRECTION direction_;
    // guarded by the filter lock, fixed while the filter is active:
    IPin* connected_ = nullptr;  // AddRef'd
    CMediaType mt_;
    std::atomic<bool> flushing_{false};
    // Segment of the stream (NewSegment): upstream streaming thread.
    REFERENCE_TIME segment_start_ = 0;
    REFERENCE_TIME segment_stop_ = 0;
    double segment_rate_ = 1.0;

private:
    HRESULT agree_media_type(IPin* receiver, const AM_MEDIA_TYPE* partial);
    HRESULT try_types_of(IPin* source, IPin* receiver, const AM_MEDIA_TYPE* partial, HRESULT* first_error);
    HRESULT attempt_connection(IPin* receiver, const CMediaType& type, bool* type_refused);
    void drop_connection();
};

}  // namespace graph
