// The three primitives every reader stands on: opening a drive with its size
// check, ReadSector and WriteSector. Drives are read and written in whole
// 512-byte sectors addressed by a 32-bit sector number.
//
// use_driver selects the path: true goes through the driver device (the
// handle is a platform::DriverDevice and drive_number picks the drive),
// false through a plain handle (a platform::File opened read-only on a
// device or image file; drive_number is then only reported).
//
// The primitives hold no lock and keep no state between calls. On the driver
// path each request has its own event and overlapped record, so threads may
// share one handle. On the plain path each call is one positioned read or
// write, so sharing a handle is safe as well.
//
// Failures show a message box captioned "Error" (see each function) and
// return 0; the reader decides what a missing sector means.
#pragma once

#include "platform/handle.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr uint32_t kSectorBytes = 512;

// check_kind values of open_drive_handle.
inline constexpr uint32_t kCheckMzrSystem = 8;   // check_system_size decides
inline constexpr uint32_t kCheckZuzHeader = 16;  // sector 1 is read into sector_buffer

// Sector s lies at byte offset s * 512, handed on as two 32-bit halves.
struct SectorOffset {
    uint32_t high;  // s >> 23
    uint32_t low;   // (s << 9) mod 2^32
};
SectorOffset sector_offset(uint32_t sector);

// Reads sector_count sectors from start_sector into buffer, which holds at
// least sector_count * 512 bytes. Non-zero on success. A null handle or a
// count of 0 succeeds without reading.
int ReadSector(bool use_driver, platform::Handle* handle, uint32_t drive_number, void* buffer, uint32_t start_sector,
               uint32_t sector_count);
int WriteSector(bool use_driver, platform::Handle* handle, uint32_t drive_number, const void* buffer,
                uint32_t start_sector, uint32_t sector_count);

// Opens the drive (driver path: the driver device, asking it for drive
// drive_number; plain path: name, read-only), reads its geometry, stores the
// sector count in *total_sectors and runs the content check of check_kind.
// On success the handle goes into `handle` and the result is 1; on failure
// the slot is left as it was and the result is 0. The unit outputs are
// written only by the MZR check and may be null; sector_buffer (512 bytes)
// is required by checks 8 and 16.
// Every failure shows its message box (the system's text, then a line in
// plain words naming the drive or file) and, when why is not null, puts the
// plain words in *why.
int open_drive_handle(bool use_driver, std::unique_ptr<platform::Handle>& handle, const char* name,
                      uint32_t drive_number, uint32_t check_kind, uint32_t* unit_sectors, uint32_t* unit_count,
                      uint32_t* rounded_total, uint32_t* total_sectors, uint8_t* sector_buffer,
                      std::string* why = nullptr);

// The MZR size check: computes the system-area unit from the drive size,
// checks the signature at sector 2008 and reads the device sector at the
// top of the drive. 1 when the drive carries the MZR signature, else 0 with
// why it does not in *why (when not null), in plain words.
int check_system_size(bool use_driver, platform::Handle* handle, uint32_t drive_number, uint8_t* sector_buffer,
                      uint32_t total_sectors, uint32_t* unit_sectors, uint32_t* unit_count, uint32_t* rounded_total,
                      std::string* why = nullptr);

// The numbers check_system_size derives from the sector count.
struct SystemSize {
    uint32_t gib;            // whole GiB: total_sectors >> 21
    uint32_t unit_mib;       // smallest power of two above gib * 1024 / 3072, at least 32
    uint32_t unit_sectors;   // unit_mib * 2048
    uint32_t unit_count;     // gib * 1024 / unit_mib
    uint32_t rounded_total;  // total_sectors rounded down to a whole GiB
};
SystemSize system_size(uint32_t total_sectors);

// The MZR signature at sector 2008.
inline constexpr uint32_t kMzrSystemSector = 2008;
inline constexpr uint32_t kMzrSystemMagic = 0xAA5555AA;
