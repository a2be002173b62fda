// The Audio submenu as the main menu shows it: "ON/Off" checked while sound
// is on, then one entry a channel, "Channel 1" .. "Channel 4" for the MZR
// family and .. "Channel 16" for ZUZ. A source that reports audio type 1
// greys "Channel 3" and "Channel 4"; the channel whose sound plays carries
// the radio mark when the media has audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player::model {

struct MenuEntry {
    std::string text;
    uint32_t command = 0;
    bool enabled = true;
    bool checked = false;  // a check mark, or the radio mark of a radio entry
    bool radio = false;
};

struct AudioMenuState {
    uint8_t disk_family = 16;   // 8 MZR, 16 ZUZ
    bool sound_on = true;       // the "Audio" setting
    uint8_t reported_type = 0;  // GetAudioType
    bool media_has_audio = false;
    int audio_channel = -1;  // the channel whose sound plays (0-based), -1 none
};

std::vector<MenuEntry> audio_menu(const AudioMenuState& state);

// The channel (0-based) of an audio-channel command, -1 for another command.
int audio_channel_of(uint32_t command);

}  // namespace player::model
