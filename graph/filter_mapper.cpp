/*
 * Stores filter registrations as registry values under the legacy filter category's Instance key,
 * and reads them back. register_filter deletes the class's key, then writes the name, class
 * identifier, merit, pin count and one text line per pin. registered_filters walks every subkey
 * and rebuilds each entry, using parse_pin for the pin lines. CFilterMapper passes its two methods
 * straight to the free functions.
 */
#include "graph/filter_mapper.h"

#include <new>
#include <sstream>

#include "com/guid.h"
#include "platform/registry.h"

namespace graph {
namespace {

namespace reg = platform::registry;
using reg::Hive;

std::string instance_root() { return "CLSID\\" + com::guid_to_string(CLSID_LegacyAmFilterCategory) + "\\Instance"; }

// "name|out|rendered|{major},{minor};{major},{minor}"
std::string describe_pin(const REGFILTERPINS& pin)
{
    // A null pin name gives an empty first field. The line is later split by parse_pin on '|',
    // then ';', then ','.
    std::string line = pin.name != nullptr ? pin.name : "";
    line += pin.output ? "|out" : "|in";
    line += pin.rendered ? "|rendered|" : "|-|";
    // No types are written when the array is null, and a null major or minor is written as
    // GUID_NULL.
    for (ULONG t = 0; t < pin.type_count && pin.types != nullptr; ++t) {
        if (t != 0)
            line += ";";
        line += com::guid_to_string(pin.types[t].major != nullptr ? *pin.types[t].major : GUID_NULL);
        line += ",";
        line += com::guid_to_string(pin.types[t].minor != nullptr ? *pin.types[t].minor : GUID_NULL);
    }
    return line;
}

// Fewer than three fields gives a default pin: an empty name, input, not rendered and no types. A
// line without a fourth field keeps its name and flags but has no types.
RegisteredPin parse_pin(const std::string& line)
{
    RegisteredPin pin;
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '|');)
        fields.push_back(field);
    if (fields.size() < 3)
        return pin;
    pin.name = fields[0];
    pin.output = fields[1] == "out";
    pin.rendered = fields[2] == "rendered";
    if (fields.size() < 4)
        return pin;
    std::stringstream types(fields[3]);
    // A pair without a comma, or with a GUID that does not parse, is skipped, so one bad type does
    // not drop the others.
    for (std::string pair; std::getline(types, pair, ';');) {
        GUID major{}, minor{};
        const size_t comma = pair.find(',');
        if (comma == std::string::npos)
            continue;
        if (com::guid_from_string(pair.substr(0, comma), &major) &&
            com::guid_from_string(pair.substr(comma + 1), &minor)) {
            pin.types.emplace_back(major, minor);
        }
    }
    return pin;
}

}  // namespace

HRESULT register_filter(REFCLSID clsid, const char* name, DWORD merit, ULONG pin_count, const REGFILTERPINS* pins)
{
    // A null name, or null pins with a nonzero count, is refused before the registry is touched.
    if (name == nullptr || (pin_count != 0 && pins == nullptr))
        return E_POINTER;
    const std::string key = instance_root() + "\\" + com::guid_to_string(clsid);
    // The result of the delete is ignored, so a first registration with no existing key goes
    // ahead.
    reg::delete_key(Hive::ClassesRoot, key);  // no pins left over from an older registration
    // The && chain stops at the first failed write, and the pin loop runs only while ok holds. A
    // failure returns E_FAIL and leaves whatever was already written in place.
    bool ok = reg::set_string(Hive::ClassesRoot, key, "FriendlyName", name) &&
              reg::set_string(Hive::ClassesRoot, key, "CLSID", com::guid_to_string(clsid)) &&
              reg::set_dword(Hive::ClassesRoot, key, "Merit", merit) &&
              reg::set_dword(Hive::ClassesRoot, key, "Pins", pin_count);
    for (ULONG i = 0; ok && i < pin_count; ++i) {
        ok = reg::set_string(Hive::ClassesRoot, key, "Pin" + std::to_string(i), describe_pin(pins[i]));
    }
    return ok ? S_OK : E_FAIL;
}

HRESULT unregister_filter(REFCLSID clsid)
{
    const std::string key = instance_root() + "\\" + com::guid_to_string(clsid);
    // A failed delete_key gives S_FALSE rather than an error.
    return reg::delete_key(Hive::ClassesRoot, key) ? S_OK : S_FALSE;
}

std::vector<RegisteredFilter> registered_filters()
{
    std::vector<RegisteredFilter> result;
    const std::string root = instance_root();
    for (const std::string& sub : reg::subkeys(Hive::ClassesRoot, root)) {
        const std::string key = root + "\\" + sub;
        RegisteredFilter f;
        std::string text;
        // A subkey is skipped unless its CLSID value reads and parses as a GUID. The reads of the
        // name, merit and pin count are not checked.
        if (!reg::get_string(Hive::ClassesRoot, key, "CLSID", &text) || !com::guid_from_string(text, &f.clsid)) {
            continue;
        }
        reg::get_string(Hive::ClassesRoot, key, "FriendlyName", &f.name);
        reg::get_dword(Hive::ClassesRoot, key, "Merit", &f.merit);
        uint32_t count = 0;
        reg::get_dword(Hive::ClassesRoot, key, "Pins", &count);
        // At most 64 pins are read per filter, whatever Pins says. A missing PinN value is
        // skipped, so later pins move down in the list.
        for (uint32_t i = 0; i < count && i < 64; ++i) {
            if (reg::get_string(Hive::ClassesRoot, key, "Pin" + std::to_string(i), &text)) {
                f.pins.push_back(parse_pin(text));
            }
        }
        result.push_back(std::move(f));
    }
    return result;
}

CFilterMapper::CFilterMapper()
    : CUnknown("filter mapper")
{
}

HRESULT CFilterMapper::create(REFIID iid, void** object)
{
    return com::hand_out_new(object ? new (std::nothrow) CFilterMapper : nullptr, iid, object);
}

HRESULT CFilterMapper::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IFilterMapper2 || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IFilterMapper2*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CFilterMapper::RegisterFilter(REFCLSID clsid, const char* name, DWORD merit, ULONG pin_count,
                                      const REGFILTERPINS* pins)
{
    return register_filter(clsid, name, merit, pin_count, pins);
}

HRESULT CFilterMapper::UnregisterFilter(REFCLSID clsid) { return unregister_filter(clsid); }

}  // namespace graph
