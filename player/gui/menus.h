// The window's menus: the main menu of the menu button and the box menu of
// a right click, drawn in the skin's colours. Each entry carries its
// command (player/model/commands.h) as its data; the window runs the
// command of the entry chosen.
#pragma once

#include <QMenu>
#include <cstdint>

#include "player/model/audio_menu.h"

namespace player::gui {

struct MainMenuState {
    bool open = false;
    uint8_t overlay_flags = 0;
    model::AudioMenuState audio;
};

// Colours and item images of the skin's menus.
void style_menu(QMenu* menu);

void fill_main_menu(QMenu* menu, const MainMenuState& state);

// Set Channel 1..16 (data 0x10000 + channel), Display Mode 1/4/9/16 (the
// View commands), Snapshot and Archive.
inline constexpr uint32_t kSetChannelData = 0x10000;
void fill_box_menu(QMenu* menu, int box_channel, int display_mode);

}  // namespace player::gui
