// The two real sources of the ZUZ reader: a drive opened through the sector
// primitives (the driver device, or a plain device or image handle), and an
// archive file read at byte offsets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "drive/zuz/zuz_io.h"
#include "platform/handle.h"

namespace zuz {

// Opens drive `number` with the ZUZ content check; the handle goes into
// `handle` (the reader keeps it) and *sectors receives the drive's size.
// Null on failure (the primitives have shown their message), with why in
// plain words in *why.
std::unique_ptr<Io> open_drive_source(bool use_driver, std::unique_ptr<platform::Handle>& handle, const char* name,
                                      uint8_t number, uint32_t* sectors, std::string* why = nullptr);

// Opens an archive file read-only. Null on failure, after the message box
// "Cannot open file %s [Error code=%d]" followed by the system's reason,
// with the reason in *why.
std::unique_ptr<Io> open_file_source(const char* path, std::string* why = nullptr);

}  // namespace zuz
