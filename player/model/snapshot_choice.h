// The window's snapshot before any picture is taken: whether there is one to
// take, and the file name the save dialog's answer stands for.
#pragma once

#include <string>

namespace player::model {

// Only with media open and an active channel 0..15.
bool snapshot_allowed(bool open, int active_channel);

// The name typed into the save dialog, completed: a name without an
// extension takes the chosen filter's (".jpg", or ".bmp" with the BMP
// filter); a name with one keeps it, and its extension alone decides the
// format (only "jpg" is JPEG).
std::string snapshot_save_name(const std::string& chosen, bool bmp_filter);

}  // namespace player::model
