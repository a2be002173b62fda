// Writes a snapshot file: the decoder's picture with its text drawn on it
// (font family "Arial", 16 pixels, opaque green), encoded as JPEG or BMP as
// the name asks (snapshot_is_jpeg).
//
// Text drawing needs a QGuiApplication (a headless program creates one on
// the "offscreen" platform); the caller's thread must be the one that made it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/snapshot.h"

namespace player {

// false and *error when the picture cannot be read or the file not written
// ("cannot write PATH: No space left on device"). The file is written under
// a temporary name and renamed when whole: a failure leaves nothing under
// path.
bool save_snapshot(const std::vector<uint8_t>& bmp, const SnapshotText& text, const std::string& path,
                   std::string* error);

}  // namespace player
