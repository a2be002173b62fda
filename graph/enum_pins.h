// Enumerators over a filter's pins and a pin's preferred media types. They
// hold a reference on the filter (a pin's references are the filter's).
// One thread at a time per enumerator.
#pragma once

#include "com/unknown.h"
#include "graph/interfaces.h"

namespace graph {

class CBaseFilter;
class CBasePin;

class CEnumPins : public IEnumPins, public com::CUnknown {
public:
    // Starts at the beginning, or where other stands when given.
    CEnumPins(CBaseFilter* filter, const CEnumPins* other);
    ~CEnumPins() override;

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumPins** clone) override;

private:
    CBaseFilter* const filter_;  // AddRef'd
    int position_ = 0;
    int version_;
};

class CEnumMediaTypes : public IEnumMediaTypes, public com::CUnknown {
public:
    CEnumMediaTypes(CBasePin* pin, int position);
    ~CEnumMediaTypes() override;

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMediaTypes** clone) override;

private:
    CBasePin* const pin_;  // AddRef'd
    int position_;
};

}  // namespace graph
