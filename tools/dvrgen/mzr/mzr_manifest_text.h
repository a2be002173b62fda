// A readable dump of an MZR manifest, for people comparing a reader's view
// of a drive or image with what dvrgen wrote.
#pragma once

#include <string>

#include "tools/dvrgen/mzr/mzr_recording.h"

namespace dvrgen::mzr {

// One line for the drive, then "segment", "block", "event" and "media" lines
// in ring order, then an "image" line when `image` is given. Returns 0 or -1.
int write_manifest_text(const Manifest& m, const ImageInfo* image, const std::string& path);

}  // namespace dvrgen::mzr
