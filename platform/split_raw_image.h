// A raw drive image cut into numbered pieces, as dd | split and most
// acquisition tools leave it: NAME.001, NAME.002, ... read as one image in
// number order. The set is every piece from .001 on until the first number
// that has no file; the pieces may be of any sizes.
#pragma once

#include "platform/disk_image.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// first: the ".001" piece. Read-only: writes give EROFS.
int open_split_raw_image(const std::string& first, std::unique_ptr<DiskImage>* out);

// The piece names of the set that first (NAME.001) starts, as they would be
// looked for; the suffix keeps the case and width of first's ("001").
std::string split_piece_name(const std::string& first, unsigned number);

}  // namespace platform
