// The Load Drive list: the 16 drive records the window offers, rebuilt
// every time the main menu is about to pop up (the attached disks may have
// changed since), and the menu entries made from them.
//
// Drive numbers from the first one probed (the HDD setting, 1 by default,
// so the system disk 0 is never touched) to 15 are probed through the
// driver device. A drive with a known signature and more than 5.0 GB fills
// the next record, whatever its family; only MZR (8) and ZUZ (16) records
// get an entry, and entry j always opens record j (command 20000 + j), so
// entries keep their record numbers even where a record between them has
// none.
//
// UI-free; window thread only (probing blocks, each request for at most
// 1000 ms).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumbra/hv_records.h"
#include "platform/log.h"
#include "player/discovery/drive_probe.h"

namespace discovery {

inline constexpr int kDriveRecords = 16;
inline constexpr uint32_t kLoadDriveCommand = 20000;

// Which disk a record stands for, as the probe saw it. Formatting compares
// a fresh probe with this before it writes anything.
struct DriveIdentity {
    uint8_t drive_number = 0;
    uint8_t drive_type = kTypeUndecided;
    std::string device_path;  // what the driver device maps the number to
    uint64_t len = 0;         // sectors
    uint64_t fingerprint = 0;
};

struct ListedDrive {
    lumbra::DriveRecord record{};
    DriveIdentity identity;
    bool removable = false;
};

// Every drive number probed, listed or not (lumbra-cli drives --all, and
// the disks the user has no access to).
struct ProbedDrive {
    uint32_t number = 0;
    std::string path;
    ProbeResult probe;
    int record = -1;  // the record it fills, -1 when not listed
};

struct DriveEntry {
    int record = 0;
    uint32_t command = 0;  // kLoadDriveCommand + record
    std::string label;     // "MZR%02d %dGB" or "Meridel%02d %dGB"
};

// The entry label of record j; empty for the types that get no entry.
std::string drive_label(int j, uint8_t type, uint32_t size_gb);

class DriveList {
public:
    // Probes first..15 afresh; log (may be null) receives the lines of the
    // window's discovery. false when the driver device cannot be opened
    // (the list is then empty).
    bool rebuild(int first, platform::Log* log);

    int count() const { return static_cast<int>(records_.size()); }
    // Record j, 0 <= j < count().
    const ListedDrive& record(int j) const { return records_[static_cast<size_t>(j)]; }
    // The Load Drive entries; log (may be null) receives one line per entry.
    std::vector<DriveEntry> entries(platform::Log* log = nullptr) const;
    const std::vector<ProbedDrive>& probed() const { return probed_; }
    // The drives that exist but could not be read for want of permission.
    std::vector<ProbedDrive> denied() const;

private:
    std::vector<ListedDrive> records_;
    std::vector<ProbedDrive> probed_;
};

// The record of a probed drive: "\\.\PHYSICALDRIVE%d", its number, type and
// size_gb.
ListedDrive listed_drive(uint32_t number, const std::string& path, const ProbeResult& probe);

// What a person reads about a drive they may not read: the device, and
// how to get access.
std::string denied_text(const ProbedDrive& d);

}  // namespace discovery
