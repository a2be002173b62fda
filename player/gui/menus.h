// The window's menus: the main menu of the menu button and the box menu of
// a right click, drawn in the skin's colours. Each entry carries its
// command (player/model/commands.h) as its data; the window runs the
// command of the entry chosen.
#pragma once

#include <QMenu>
#include <cstdint>
#include <string>
#include <vector>

#include "player/model/audio_menu.h"

namespace player::gui {

// A Load Drive entry: its label and command (20000 + its record), or a
// disabled line saying why a disk is missing from the list.
struct DriveItem {
    std::string text;
    uint32_t command = 0;  // 0: a disabled note
};

struct MainMenuState {
    bool open = false;
    std::vector<DriveItem> drives;
    bool can_format = false;  // a drive or a file was opened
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
