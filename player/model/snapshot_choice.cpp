/*
 * Gates the snapshot on open media and a channel 0..15, and completes the typed file name.
 */
#include "player/model/snapshot_choice.h"

namespace player::model {

bool snapshot_allowed(bool open, int active_channel) { return open && active_channel >= 0 && active_channel < 16; }

std::string snapshot_save_name(const std::string& chosen, bool bmp_filter)
{
    if (chosen.empty())
        return chosen;
    const size_t slash = chosen.find_last_of('/');
    const size_t dot = chosen.find_last_of('.');
    // An extension needs a dot after the last slash, not straight after it, with a character
    // following: "a/.jpg" and "a." have none.
    const bool has_extension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) && dot + 1 < chosen.size();
    if (has_extension)
        return chosen;
    std::string name = chosen;
    // "shot." becomes "shot.jpg", not "shot..jpg".
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name + (bmp_filter ? ".bmp" : ".jpg");
}

}  // namespace player::model
