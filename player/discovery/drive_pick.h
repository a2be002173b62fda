// A drive named by its number, as "drive:N" on a command line or --drive N:
// probed through the driver device exactly as the Load Drive list probes
// it, and opened through the device as the window opens a listed drive.
// The size floor of the list (more than 5.0 GB) does not apply to a drive
// asked for by number; its signature must be one a reader here opens.
#pragma once

#include <cstdint>
#include <string>

#include "player/discovery/drive_list.h"

namespace discovery {

inline constexpr const char* kDrivePrefix = "drive:";

// "drive:N" with N a drive number 0..15; false for anything else (a path).
bool parse_drive_arg(const std::string& arg, uint32_t* number);

// Drive number as the driver device sees it now. False, with *why in
// plain words (no such drive, permission and how to get it, no recorder
// signature, a layout without a reader), when it is not a drive to open.
bool find_drive(uint32_t number, ListedDrive* out, std::string* why);

}  // namespace discovery
