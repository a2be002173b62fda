// What the player is asked to open: the drive record it hands to OpenDrive
// and the family that picks the source filter's class.
//
// Files are told apart by their extension, as the open-file dialog does:
// ".mzr" is an MZR disk image (type 9), ".arv" an MZR archive (type 10, which
// only an MZR-family filter with archive support opens), anything else a ZUZ
// archive (type 17). Drives carry the type that drive discovery found (8 or
// 16) and the number the driver device knows them by.
#pragma once

#include <cstdint>
#include <string>

#include "lumbra/com.h"
#include "lumbra/hv_records.h"

namespace player {

inline constexpr uint8_t kFamilyMzr = 8;
inline constexpr uint8_t kFamilyZuz = 16;

struct MediaChoice {
    lumbra::DriveRecord record{};
    uint8_t disk_family = 0;  // kFamilyMzr or kFamilyZuz
    std::string model_text;   // what the DVR-model box shows for a file
};

// false (and *error says why) when the path does not fit the record's name
// field: a cut-off name would open another file or none.
bool choose_file(const std::string& path, MediaChoice* choice, std::string* error);

// A drive: number 0..15 (the driver device's numbering), type 8 or 16.
bool choose_drive(uint8_t number, uint8_t drive_type, uint32_t size_gb, MediaChoice* choice, std::string* error);

// A path as the drive detection shared with lumbra-cli sees it: a raw image
// of a recorder drive is chosen as drive image_drive, which the caller
// attaches to the image (through the drive map) before opening; an archive
// or disk image as a file, by choose_file's rule; ".arv" by its name alone.
// False (and *error says why, naming the path) when the path cannot be read
// or carries no recorder signature, so that nothing is opened at all.
bool choose_path(const std::string& path, uint8_t image_drive, MediaChoice* choice, std::string* error);

// The source filter's class for a family.
const CLSID& source_filter_class(uint8_t disk_family);

}  // namespace player
