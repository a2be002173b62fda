// Writes a synthetic MZR recorder drive as a sparse file of the drive's full
// size, touching only the sectors in use: media data, block indexes, segment
// headers and the device header.
//
// Device header words written: 0 = "MZRD" (non-zero magic), 5 = the segment
// written last, 42 = 0 and 46 = the highest segment in use (the range a
// recorder's format clears). All other words are zero.
#pragma once

#include <string>

#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_recording.h"

namespace dvrgen::mzr {

// Returns 0 and fills the manifest, or -1 with `error` set.
int write_drive(const Recording& rec, FrameSource& source, const std::string& path, Manifest* manifest,
                std::string* error);

}  // namespace dvrgen::mzr
