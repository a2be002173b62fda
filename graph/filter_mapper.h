// Filter registration for the graph editor's list: name, merit and pins of
// each filter class, kept in the classes hive under
//   CLSID\{LegacyAmFilterCategory}\Instance\{clsid}
// with the values "FriendlyName", "CLSID", "Merit" (a number) and "Pins",
// "Pin0", "Pin1", ... (one readable line per pin). A module's
// DllRegisterServer calls register_filter (or the COM class). Any thread;
// the registry serialises the writes.
#pragma once

#include <string>
#include <vector>

#include "com/unknown.h"
#include "graph/control_interfaces.h"

namespace graph {

HRESULT register_filter(REFCLSID clsid, const char* name, DWORD merit, ULONG pin_count, const REGFILTERPINS* pins);
HRESULT unregister_filter(REFCLSID clsid);

struct RegisteredPin {
    std::string name;
    bool output = false;
    bool rendered = false;
    std::vector<std::pair<GUID, GUID>> types;  // major, minor
};

struct RegisteredFilter {
    CLSID clsid{};
    std::string name;
    DWORD merit = 0;
    std::vector<RegisteredPin> pins;
};

// Every registered filter, as written by register_filter.
std::vector<RegisteredFilter> registered_filters();

class CFilterMapper : public IFilterMapper2, public com::CUnknown {
public:
    CFilterMapper();
    static HRESULT create(REFIID iid, void** object);
    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT RegisterFilter(REFCLSID clsid, const char* name, DWORD merit, ULONG pin_count,
                           const REGFILTERPINS* pins) override;
    HRESULT UnregisterFilter(REFCLSID clsid) override;
};

}  // namespace graph
