// The player's six stored settings, kept in the user's registry hive under
// "software\Halvarin\QMT7" as DWORD values. A value that is missing or
// unreadable takes its default; writing stores all six at once.
#pragma once

#include <cstdint>

namespace player::model {

inline constexpr const char* kSettingsKey = "software\\Halvarin\\QMT7";

struct Settings {
    uint32_t model = 1;         // "Model": kept, no effect on playback
    uint32_t display_mode = 1;  // "DisplayMode": the layout restored at every open
    uint32_t video = 1;         // "Video": kept
    uint32_t audio = 1;         // "Audio": sound on (1) or off (0)
    uint32_t delay = 200;       // "Delay": kept
    uint32_t hdd = 1;           // "HDD": the first drive number drive discovery probes
};

Settings read_settings();
// False when the registry could not be written (the player goes on: a lost
// setting is not worth a message).
bool write_settings(const Settings& settings);

}  // namespace player::model
