// The window's format command: which drive, the two questions, closing the
// open media, the format itself and what the user is told afterwards.
//
//   selected_drive -1 (nothing chosen yet): nothing happens.
//   selected_drive 0 (a file is open): "The playing media is not an Halvarin
//     video drive..." and nothing is written.
//   selected_drive 1..16 (a Load Drive entry, all 16 of them): the erase
//     question, then a second one naming the disk; only OK to both goes on.
//     The drive must still be the disk chosen (drive_format.h); then the
//     open media is released (no reader may hold the drive) and the drive
//     formatted, checked once more right before the first write.
//
// "The video drive has been successfully formatted!" is shown only when
// every write completed; otherwise the user reads what failed.
//
// UI-free: the questions go through platform::message_box. Window thread.
#pragma once

#include <functional>
#include <string>

#include "platform/log.h"
#include "player/discovery/drive_list.h"

namespace discovery {

struct FormatRequest {
    int selected_drive = -1;
    // The drive opened as selected_drive, as its probe saw it then (needed
    // for 1..16; the list has been rebuilt since, so its record j may now
    // stand for another disk).
    const ListedDrive* drive = nullptr;
    // Releases the open media (the player's ReleaseAll); may be empty.
    std::function<void()> release;
};

enum class FormatOutcome { kNothing, kNotADrive, kCancelled, kDone, kFailed };

FormatOutcome run_format(const FormatRequest& request, platform::Log* log);

inline constexpr const char* kNotADriveText =
    "The playing media is not an Halvarin video drive \nand cannot be formatted.";
inline constexpr const char* kEraseQuestion =
    "This will erase the entire video content on the hard drive! \nAre you sure you want to proceed?";
inline constexpr const char* kFormattedText = "The video drive has been successfully formatted!";

}  // namespace discovery
