// The player's log "HDD.log" (level 5, so every line of the player is
// written). Tags name the part of the player that writes: the open sequence
// and the graph, the play commands, the open-disk thread.
#pragma once

#include "platform/log.h"

namespace player {

inline constexpr int kTagOpen = 12345;       // open sequence, graph building, release
inline constexpr int kTagControl = 3456;     // play-state changes, speed, seeks
inline constexpr int kTagDiskThread = 1111;  // the open-disk thread

platform::Log& hdd_log();

}  // namespace player
