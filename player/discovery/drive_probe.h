// Detection on the driver path: one drive number of the driver device,
// before any reader exists. The geometry gives the sector count; the
// signature tests of drive_detect.h run on sectors read through the device.
//
// What the probe read also identifies the disk: the fingerprint covers
// every signature sector it looked at, so a probe of another disk (or of
// the same disk rewritten) answers with another fingerprint, even where
// the device path and the size are the same.
#pragma once

#include <cstdint>
#include <string>

#include "platform/driver_device.h"

namespace discovery {

inline constexpr uint8_t kTypeUndecided = 255;

struct ProbeResult {
    uint32_t error = 0;  // the geometry request's errno: no drive, no access (EACCES), ...
    bool found = false;  // a known signature
    uint8_t type = kTypeUndecided;
    uint64_t len = 0;          // sectors
    float size = 0;            // len * 5.12e-7, in single precision as the list rule wants
    bool removable = false;    // media type 11
    uint64_t fingerprint = 0;  // of the sectors the signature tests read
};

ProbeResult probe_drive(platform::DriverDevice& device, uint32_t drive);

// Decimal gigabytes of a drive of len sectors, len * 512 / 10^9: as a
// float for the log, and as the whole gigabytes (truncated) of size_gb and
// the labels, counted in integers: in single precision a disk of exactly
// 500 GB would come out as 499.99997 and be labelled 499GB. Only drives of
// more than 5.0 GB are listed.
float drive_size(uint64_t len);
uint32_t size_gb(uint64_t len);
bool listed_size(uint64_t len);

// The path the driver device maps a drive number to; empty when none.
std::string device_path(const platform::DriverDevice& device, uint32_t drive);

}  // namespace discovery
