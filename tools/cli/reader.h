// Opening a path with the reader of its family, as the filter would: raw
// drive images are attached as drive 0 through the drive map and read
// through the driver device; archives and disk images are opened as files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "drive/hda.h"

namespace cli {

struct Opened {
    std::unique_ptr<CHV_HDA> reader;  // null when no reader exists for the type
    uint8_t type = 0;
    HDA_STATUS status = HDA_E_FAIL;  // of drive_open, then of track_init
    std::string error;               // what went wrong, for stderr
};

// type 0: detect it from the path. "drive:N" opens drive N of the driver
// device as it is numbered now.
Opened open_path(const std::string& path, uint8_t type);

}  // namespace cli
