/*
 * Reads and writes the six settings by walking one table that pairs each registry value name with
 * its Settings member, so both functions cover the same values in the same order.
 */
#include "player/model/settings.h"

#include "platform/registry.h"

namespace player::model {

namespace {

using platform::registry::Hive;

struct Field {
    const char* name;
    uint32_t Settings::*value;
};

constexpr Field kFields[] = {
    {"Model", &Settings::model}, {"DisplayMode", &Settings::display_mode},
    {"Video", &Settings::video}, {"Audio", &Settings::audio},
    {"Delay", &Settings::delay}, {"HDD", &Settings::hdd},
};

}  // namespace

Settings read_settings()
{
    Settings s;
    for (const Field& f : kFields) {
        uint32_t v = 0;
        // When a value can't be read, the member keeps its initializer default.
        if (platform::registry::get_dword(Hive::CurrentUser, kSettingsKey, f.name, &v))
            s.*f.value = v;
    }
    return s;
}

bool write_settings(const Settings& settings)
{
    bool ok = true;
    for (const Field& f : kFields)
        ok = platform::registry::set_dword(Hive::CurrentUser, kSettingsKey, f.name, settings.*f.value) && ok;
    return ok;
}

}  // namespace player::model
