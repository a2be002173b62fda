// Writes a ".mzr" disk image of a time range of a drive that write_drive made,
// as a recorder's player does after the user marked the range during playback.
//
// Range: from the first video entry (ring order) with time >= `from` to the
// last video entry with time <= `to`. Image sector 0 is the drive's device
// header with the archive words 37-54 filled in; sectors 1-10 the end
// segment's header; from sector 11 the raw disk sectors from the start record's
// sector to the end block's start + 2448, over the ring's end when the range
// wraps. Words 49, 50, 53, 54 carry the drive's latest and oldest positions and
// word 39 the segment count a reader works with after scanning the drive (the
// last used segment + 1 on a drive written once). Holes of the drive stay
// holes in the image.
#pragma once

#include <string>

#include "tools/dvrgen/mzr/mzr_recording.h"

namespace dvrgen::mzr {

// Returns 0, or -1 with `error` set (no entries in the range, I/O failure).
int write_image(const std::string& drive_path, const Manifest& drive, uint32_t from, uint32_t to,
                const std::string& image_path, ImageInfo* info, std::string* error);

}  // namespace dvrgen::mzr
