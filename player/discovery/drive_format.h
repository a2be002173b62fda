// Formatting a recorder drive: the sectors the recorders and our detection
// look at are blanked, so that a recorder lays the drive out afresh and
// discovery no longer lists it. The sequence depends only on the drive's
// size (never on fields read from it) and is the same for both families:
//   - sectors 0..2079 (the ZUZ header at sector 1, the MZR block index of
//     segment 0, block 0 at 2008, the "ICOP" mark and boot word in sector 0);
//   - the sector at last_unit (the third layout's probe);
//   - the MZR device header at top - h * 2048;
//   - the 40 block-index sectors at 2008 + k * 2048 of the first h - 1 blocks.
//
// Before the first write the drive is probed again and must still be the
// disk that was chosen: the same device behind the drive number, the same
// size, the same signature and the same signature sectors. Disks come and
// go, and drive numbers follow them; a stale choice must never blank
// another disk. Success means every write completed and a probe afterwards
// finds no recorder signature left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/log.h"
#include "player/discovery/drive_list.h"

namespace discovery {

struct SectorRun {
    uint64_t start = 0;
    uint32_t count = 0;
};

// The writes of a format of a drive of len sectors, in order; runs that
// would not fit on the drive are left out.
std::vector<SectorRun> format_plan(uint64_t len);

enum class FormatStatus {
    kDone,
    kNoDevice,     // the driver device did not open
    kChanged,      // the drive is not the one chosen (or cannot be read now)
    kWriteFailed,  // a write did not complete; nothing after it was written
    kStillSigned,  // every write completed, yet a signature is still found
};

struct FormatResult {
    FormatStatus status = FormatStatus::kNoDevice;
    std::string why;       // in plain words, when not done
    uint32_t writes = 0;   // writes that completed
    uint32_t planned = 0;  // writes in the plan
};

FormatResult format_drive(const DriveIdentity& target, platform::Log* log);

// The check format_drive makes before its first write, alone: empty when
// drive target.drive_number is still the disk target describes, else why
// not, in plain words.
std::string drive_changed(const DriveIdentity& target);

}  // namespace discovery
