// Which reader a path is for, decided by the detection the player shares
// (player/discovery/drive_detect.h): archives and disk images by their
// extension, drives and raw drive images by their signature sectors.
#pragma once

#include <cstdint>
#include <string>

#include "player/discovery/drive_detect.h"

namespace cli {

// 16 or 8 for a drive image, 17 for a ZUZ archive, 9 for an MZR disk image;
// 0 with *error naming the path when it cannot be read, carries no recorder
// signature, or carries one of a layout lumbra has no reader for.
uint8_t detect_type(const std::string& path, std::string* error);

inline const char* family_of(uint8_t type)
{
    const char* name = discovery::family_name(type);
    return name ? name : "unknown";
}

}  // namespace cli
