// Which reader a path is for: archives and disk images by their extension,
// raw drive images by the signature sectors the player's drive discovery
// tests (the plain-handle rules, as for a file).
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// 17 for ".avr", 9 for ".mzr"; for other files 16 (ZUZ header) or 8 (MZR
// system signature); 0 when nothing is recognised or the file cannot be read.
uint8_t detect_type(const std::string& path, std::string* error);

inline const char* family_of(uint8_t type) { return type == 8 || type == 9 ? "MZR" : "ZUZ"; }

}  // namespace cli
