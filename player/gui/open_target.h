// What the window opens for a path or a drive number: archives and disk
// images by their extension, raw drive images and drives by their recorder
// signature (the detection shared with the command line). A raw image plays as the
// drive it was taken from: drive 0 of the driver device, mapped onto the
// image read-only.
#pragma once

#include <string>

#include "player/core/media_choice.h"

namespace player::gui {

// False, with *why in plain words, when there is nothing to open.
bool choose_path(const std::string& path, MediaChoice* choice, std::string* why);
bool choose_drive_number(int number, MediaChoice* choice, std::string* why);

}  // namespace player::gui
