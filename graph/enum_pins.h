// Enumerators over a filter's pins and a pin's preferred media types. Both
// read the filter as it is at each call, and hold a reference on it (a pin's
// references are the filter's). The pin enumerator is out of sync once the
// filter's pins change, until Reset.
#pragma once

#include "graph/base_filter.h"
#include "graph/base_pin.h"
#include "graph/enumerator.h"

namespace graph {

class PinList {
public:
    using Item = IPin;
    static constexpr const char* kName = "pin enumerator";

    explicit PinList(CBaseFilter* filter);
    platform::CriticalSection* lock();
    bool in_sync();
    void resync();
    bool has(size_t i);
    bool hand_out(size_t i, IPin** out);

private:
    Counted<CBaseFilter> filter_;
    int version_;  // the filter's pin version at the last Reset
};

class MediaTypeList : public UnversionedList {
public:
    using Item = AM_MEDIA_TYPE;
    static constexpr const char* kName = "media type enumerator";

    explicit MediaTypeList(CBasePin* pin)
        : pin_(pin)
    {
    }
    bool has(size_t i);
    // A copy made with create_media_type, the caller's to delete.
    bool hand_out(size_t i, AM_MEDIA_TYPE** out);

private:
    bool type_at(size_t i, CMediaType* type);
    Counted<CBasePin> pin_;
};

using CEnumPins = CEnumerator<IEnumPins, IID_IEnumPins, PinList>;
using CEnumMediaTypes = CEnumerator<IEnumMediaTypes, IID_IEnumMediaTypes, MediaTypeList>;

}  // namespace graph
