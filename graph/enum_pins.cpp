/*
 * Implements the two lists that CEnumerator drives. The pin list compares the filter's pin version
 * with the one taken at construction or Reset. The media-type list asks the pin afresh for each
 * index.
 */
#include "graph/enum_pins.h"

#include <climits>

namespace graph {

PinList::PinList(CBaseFilter* filter)
    : filter_(filter),
      version_(filter->pin_version())
{
}

platform::CriticalSection* PinList::lock() { return filter_->filter_lock(); }

bool PinList::in_sync() { return version_ == filter_->pin_version(); }

void PinList::resync() { version_ = filter_->pin_version(); }

bool PinList::has(size_t i) { return i < static_cast<size_t>(filter_->GetPinCount()); }

bool PinList::hand_out(size_t i, IPin** out)
{
    CBasePin* pin = has(i) ? filter_->GetPin(static_cast<int>(i)) : nullptr;
    if (pin == nullptr)
        return false;
    *out = pin;
    pin->AddRef();
    return true;
}

bool MediaTypeList::type_at(size_t i, CMediaType* type)
{
    // The INT_MAX check keeps the cast to int from wrapping, so an index beyond that range reads
    // as no entry.
    return i <= INT_MAX && pin_->GetMediaType(static_cast<int>(i), type) == S_OK;
}

bool MediaTypeList::has(size_t i)
{
    CMediaType type;
    return type_at(i, &type);
}

bool MediaTypeList::hand_out(size_t i, AM_MEDIA_TYPE** out)
{
    CMediaType type;
    if (!type_at(i, &type))
        return false;
    *out = create_media_type(type);
    return *out != nullptr;
}

}  // namespace graph
