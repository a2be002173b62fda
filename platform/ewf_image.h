// EnCase (EWF) images through libewf: NAME.E01 and the segments that follow
// it (NAME.E02, ...), read as the drive they were acquired from. Read-only.
// Without libewf in the build, opening gives ENOTSUP.
#pragma once

#include "platform/disk_image.h"

#include <memory>
#include <string>

namespace platform {

// first: the ".E01" segment; libewf finds the others beside it.
int open_ewf_image(const std::string& first, std::unique_ptr<DiskImage>* out);

}  // namespace platform
