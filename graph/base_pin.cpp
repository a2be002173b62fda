/*
 * Implements the pin half of a connection. On the output side Connect negotiates a type and calls
 * the other pin's ReceiveConnection, which checks and stores the one type it is offered. Both
 * sides run CheckConnect, CheckMediaType, SetMediaType and CompleteConnect under the filter lock
 * while the filter is stopped, and each failure unwinds through drop_connection or BreakConnect so
 * the pin ends up unconnected. References belong to the owning filter, and the streaming calls
 * only record flush and segment state for derived pins.
 */
#include "graph/base_pin.h"

#include <cstdio>

#include "graph/base_filter.h"
#include "graph/enum_pins.h"
#include "graph/errors.h"

namespace graph {
namespace {

}  // namespace

CBasePin::CBasePin(const char* object_name, CBaseFilter* filter, platform::CriticalSection* lock, HRESULT* hr,
                   const char* pin_name, PIN_DIRECTION direction)
    : CUnknown(object_name),
      filter_(filter),
      lock_(lock),
      name_(pin_name != nullptr ? pin_name : ""),
      direction_(direction)
{
    // Construction does not fail; a null filter or lock is reported only through hr, and only when
    // hr is given.
    if (hr != nullptr && (filter == nullptr || lock == nullptr))
        *hr = E_POINTER;
}

CBasePin::~CBasePin()
{
    if (connected_ != nullptr)
        connected_->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IPin || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IPin*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// A reference to the pin is counted on the filter that owns it.
ULONG CBasePin::NonDelegatingAddRef() { return filter_->NonDelegatingAddRef(); }
ULONG CBasePin::NonDelegatingRelease() { return filter_->NonDelegatingRelease(); }

bool CBasePin::IsStopped() const { return filter_->IsStopped(); }

HRESULT CBasePin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type)
{
    if (receiver == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(*lock_);
    if (connected_ != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // Checked once before any type, so that a pin that cannot connect at all
    // (same direction, no transport, an input not yet connected) says why.
    const HRESULT hr = CheckConnect(receiver);
    // The result is kept, but the check is undone at once because attempt_connection runs
    // CheckConnect again for every type it tries. For example, two output pins fail here with
    // VFW_E_INVALID_DIRECTION before any type is enumerated.
    BreakConnect();
    if (FAILED(hr))
        return hr;
    return agree_media_type(receiver, type);
}

HRESULT CBasePin::agree_media_type(IPin* receiver, const AM_MEDIA_TYPE* partial)
{
    // A fully specified type is the only candidate, and its own error is returned
    // (VFW_E_TYPE_NOT_ACCEPTED when refused) rather than VFW_E_NO_ACCEPTABLE_TYPES. A null or
    // partial type falls through to enumeration.
    if (partial != nullptr && !CMediaType(*partial).IsPartiallySpecified()) {
        bool refused = false;
        return attempt_connection(receiver, CMediaType(*partial), &refused);
    }
    // first_error is shared by both passes, so an error recorded while trying our types still
    // stands if all of the receiver's types fail.
    HRESULT first_error = VFW_E_NO_ACCEPTABLE_TYPES;
    // Our own preferences first, then the receiver's.
    if (try_types_of(this, receiver, partial, &first_error) == S_OK)
        return S_OK;
    if (try_types_of(receiver, receiver, partial, &first_error) == S_OK)
        return S_OK;
    return first_error;
}

HRESULT CBasePin::try_types_of(IPin* source, IPin* receiver, const AM_MEDIA_TYPE* partial, HRESULT* first_error)
{
    IEnumMediaTypes* types = nullptr;
    if (FAILED(source->EnumMediaTypes(&types)) || types == nullptr)
        return S_FALSE;
    HRESULT result = S_FALSE;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
        CMediaType candidate(*type);
        delete_media_type(type);
        if (partial != nullptr && !candidate.MatchesPartial(*partial))
            continue;
        bool refused = false;
        // Example: type A is refused by CheckMediaType, so refused stays true and it is ignored.
        // Type B passes both sides, but CompleteConnect fails with E_FAIL, and that becomes
        // first_error. A later failure of type C does not replace it, because first_error is no
        // longer VFW_E_NO_ACCEPTABLE_TYPES.
        const HRESULT hr = attempt_connection(receiver, candidate, &refused);
        if (SUCCEEDED(hr)) {
            result = S_OK;
            break;
        }
        // A failure after both sides took the type (an allocator the pin
        // cannot use, say) is what the caller hears about.
        if (!refused && *first_error == VFW_E_NO_ACCEPTABLE_TYPES)
            *first_error = hr;
    }
    types->Release();
    return result;
}

// type_refused tells try_types_of whether a failure was only a rejection of this type. It starts
// true, is cleared when CheckConnect fails, and after ReceiveConnection stays true only for
// VFW_E_TYPE_NOT_ACCEPTED.
HRESULT CBasePin::attempt_connection(IPin* receiver, const CMediaType& type, bool* type_refused)
{
    *type_refused = true;
    HRESULT hr = CheckConnect(receiver);
    if (FAILED(hr)) {
        BreakConnect();
        *type_refused = false;
        return hr;
    }
    if (CheckMediaType(&type) != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    connected_ = receiver;
    connected_->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr))
        hr = receiver->ReceiveConnection(this, &type);
    if (FAILED(hr)) {
        drop_connection();
        *type_refused = hr == VFW_E_TYPE_NOT_ACCEPTED;
        return hr;
    }
    *type_refused = false;
    hr = CompleteConnect(receiver);
    if (FAILED(hr)) {
        // The receiver has already stored the connection, so it is disconnected before this side
        // drops its own. Otherwise it would stay connected to a pin that is not connected to it.
        receiver->Disconnect();
        drop_connection();
        return hr;
    }
    return S_OK;
}

void CBasePin::drop_connection()
{
    if (connected_ != nullptr) {
        connected_->Release();
        connected_ = nullptr;
    }
    mt_ = CMediaType();
    BreakConnect();
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (connector == nullptr || type == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(*lock_);
    if (connected_ != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // The input side sees only the one type offered. Refusing it with VFW_E_TYPE_NOT_ACCEPTED lets
    // the connecting pin count it as a refusal and go on to its next candidate.
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    const CMediaType offered(*type);
    if (CheckMediaType(&offered) != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    connected_ = connector;
    connected_->AddRef();
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        drop_connection();
        return hr;
    }
    return S_OK;
}

HRESULT CBasePin::Disconnect()
{
    platform::ScopedLock lock(*lock_);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (connected_ == nullptr)
        return S_FALSE;
    // Only this side is released; the peer pin keeps its connection until it is disconnected as
    // well.
    drop_connection();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin)
{
    if (pin == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(*lock_);
    *pin = connected_;
    if (connected_ == nullptr)
        return VFW_E_NOT_CONNECTED;
    connected_->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(*lock_);
    if (connected_ == nullptr) {
        *type = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return copy_media_type(type, mt_);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    info->pFilter = filter_;
    // The caller must release pFilter. snprintf cuts the name to fit achName and zero-terminates
    // it.
    filter_->NonDelegatingAddRef();
    info->dir = direction_;
    std::snprintf(info->achName, sizeof info->achName, "%s", name_.c_str());
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (direction == nullptr)
        return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(*lock_);
    const CMediaType offered(*type);
    return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    return CEnumMediaTypes::create(MediaTypeList(this), types);
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT CBasePin::EndOfStream() { return S_OK; }

HRESULT CBasePin::BeginFlush()
{
    flushing_ = true;
    return S_OK;
}

HRESULT CBasePin::EndFlush()
{
    flushing_ = false;
    return S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    segment_start_ = start;
    segment_stop_ = stop;
    segment_rate_ = rate;
    return S_OK;
}

// By default a pin offers no types of its own, so negotiation relies on the receiver's types.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::SetMediaType(const CMediaType* type)
{
    if (type == nullptr)
        return E_POINTER;
    mt_ = *type;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin)
{
    PIN_DIRECTION other;
    if (FAILED(pin->QueryDirection(&other)))
        return E_FAIL;
    return other == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::BreakConnect() { return S_OK; }

}  // namespace graph
