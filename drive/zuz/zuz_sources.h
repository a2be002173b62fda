// The two real sources of the ZUZ reader: a drive opened through the sector
// primitives (the driver device, or a plain device or image handle), and an
// archive file read at byte offsets.
#pragma once

#include <cstdint>
#include <memory>

#include "drive/zuz/zuz_io.h"
#include "platform/handle.h"

namespace zuz {

// Opens drive `number` with the ZUZ content check; the handle goes into
// `handle` (the reader keeps it) and *sectors receives the drive's size.
// Null on failure (the primitives have shown their message).
std::unique_ptr<Io> open_drive_source(bool use_driver, std::unique_ptr<platform::Handle>& handle, const char* name,
                                      uint8_t number, uint32_t* sectors);

// Opens an archive file read-only. Null on failure, after the message box
// "Cannot open file %s [Error code=%d]".
std::unique_ptr<Io> open_file_source(const char* path);

}  // namespace zuz
