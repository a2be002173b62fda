// The player's own sector reads and writes on the driver device, for drive
// discovery and formatting (no reader exists then). Each request waits at
// most 1000 ms; one still running then is cancelled and fails.
//
// Results are errno values (0: every byte moved), so a caller can tell
// "past the end of the drive" (EIO from a short transfer), "no such drive"
// (ENODEV), "read-only image" (EROFS) and "timed out" (ETIMEDOUT) apart.
#pragma once

#include <cstdint>

#include "platform/driver_device.h"

namespace discovery {

inline constexpr uint32_t kRequestWaitMs = 1000;

uint32_t read_sectors(platform::DriverDevice& device, uint32_t drive, uint64_t start, uint32_t count, void* buf);
uint32_t write_sectors(platform::DriverDevice& device, uint32_t drive, uint64_t start, uint32_t count, const void* buf);

// The drive's geometry (the 24-byte record decoded); an errno value when
// there is no such drive or it cannot be opened (EACCES, ...).
uint32_t read_geometry(platform::DriverDevice& device, uint32_t drive, platform::DiskGeometry* out);

}  // namespace discovery
