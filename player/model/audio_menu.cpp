/*
 * Builds the Audio submenu from a snapshot of the audio state and maps a channel command back to
 * its channel. Entry n carries kCmdAudioChannel1 + (n - 1), so the two functions agree on
 * numbering.
 */
#include "player/model/audio_menu.h"

#include "player/model/commands.h"

namespace player::model {

std::vector<MenuEntry> audio_menu(const AudioMenuState& state)
{
    std::vector<MenuEntry> menu;
    menu.push_back({"ON/Off", kCmdAudioOnOff, true, state.sound_on, false});
    // A disk family of 8 lists four channel entries; any other value lists sixteen.
    const int channels = state.disk_family == 8 ? 4 : 16;
    for (int n = 1; n <= channels; ++n) {
        MenuEntry e;
        e.text = "Channel " + std::to_string(n);
        e.command = kCmdAudioChannel1 + static_cast<uint32_t>(n - 1);
        e.radio = true;
        // Sources of type 1 carry sound on two channels only.
        e.enabled = !(state.reported_type == 1 && (n == 3 || n == 4));
        // No entry is marked while the media has no audio, even if audio_channel holds a channel.
        e.checked = state.media_has_audio && state.audio_channel == n - 1;
        menu.push_back(e);
    }
    return menu;
}

int audio_channel_of(uint32_t command)
{
    // Command 32883 gives 2, the third channel; every other command, kCmdAudioOnOff included,
    // gives -1.
    if (command < kCmdAudioChannel1 || command > kCmdAudioChannelLast)
        return -1;
    return static_cast<int>(command - kCmdAudioChannel1);
}

}  // namespace player::model
