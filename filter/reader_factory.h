// The readers this module builds in, by drive type.
#pragma once

#include <cstdint>
#include <memory>

#include "drive/hda.h"

namespace lvt {

// CHV_MZR for types 8 and 9, CHV_ZUZ for 16 and 17; null for other types and
// for families whose reader this build lacks.
std::unique_ptr<CHV_HDA> create_reader(uint8_t type);

}  // namespace lvt
