// The base of a source filter: a list of CSourceStream output pins, each
// with its own streaming thread.
//
// The pins register themselves when constructed and leave the list when
// destroyed; the derived filter owns them (std::unique_ptr) and destroys
// them in its destructor. The list order is the creation order, which is
// the order of EnumPins.
//
// The state lock is the filter lock of CBaseFilter: Run / Pause / Stop, pin
// connection and the pin list are guarded by it. A derived filter that
// overrides Run / Pause / Stop takes state_lock() itself.
#pragma once

#include <vector>

#include "graph/base_filter.h"

namespace graph {

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(const char* object_name, REFCLSID clsid);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    // Pins call these from their constructor and destructor.
    HRESULT AddPin(CSourceStream* pin);
    HRESULT RemovePin(CSourceStream* pin);

    platform::CriticalSection* state_lock() { return &state_lock_; }

protected:
    platform::CriticalSection state_lock_;

private:
    std::vector<CSourceStream*> pins_;  // guarded by state_lock_; borrowed
};

}  // namespace graph
