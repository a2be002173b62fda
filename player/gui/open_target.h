// What the window opens for a path or a drive: archives and disk images by
// their extension, raw drive images (one file, split NAME.001..., EnCase
// NAME.E01...) and drives by their recorder signature (the detection shared
// with the command line). A drive image plays as the drive it was taken
// from: drive 0 of the driver device, mapped onto the image read-only.
#pragma once

#include <string>

#include "player/core/media_choice.h"
#include "player/discovery/drive_list.h"

namespace player::gui {

// False, with *why in plain words, when there is nothing to open.
bool choose_path(const std::string& path, MediaChoice* choice, std::string* why);
// A drive by number, probed now as the Load Drive list probes it; *drive
// receives what the probe saw (the identity a format checks again).
bool choose_drive_number(int number, MediaChoice* choice, discovery::ListedDrive* drive, std::string* why);
// Record j of the Load Drive list as it was built at the last pop-up.
bool choose_listed_drive(const discovery::ListedDrive& drive, MediaChoice* choice, std::string* why);

}  // namespace player::gui
