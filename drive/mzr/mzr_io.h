// Where CHV_MZR's sectors come from: a recorder drive (through the sector
// primitives and the reader's drive handle) or an MZR image file. The reader
// addresses both in 512-byte sectors; every address it hands down has been
// checked to lie in [0, 2^32).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/handle.h"

namespace mzr {

class Disk {
public:
    virtual ~Disk() = default;
    // Reads count whole sectors from sector on; false when any of them is
    // missing (the buffer's content is then undefined).
    virtual bool read(uint8_t* buf, uint32_t sector, uint32_t count) = 0;
    virtual bool write(const uint8_t* buf, uint32_t sector, uint32_t count) = 0;
    // Whole sectors the disk holds, or kUnknownSectors when it cannot tell.
    virtual uint64_t sectors() const { return kUnknownSectors; }

    static constexpr uint64_t kUnknownSectors = UINT64_MAX;
};

// The reader's drive handle read and written through the sector primitives
// (driver device or plain handle). The handle stays owned by the reader.
std::unique_ptr<Disk> sector_disk(platform::Handle* handle, bool use_driver, uint32_t drive_number);

// A file read (and, when writable, written) by positioned I/O, so that the
// playback thread and a preloading worker may read at once. errno in *err on
// failure.
std::unique_ptr<Disk> open_file_disk(const std::string& path, bool writable, int* err);

}  // namespace mzr
