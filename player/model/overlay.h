// The Overlay menu's three flags, handed to the source filter's SetOverlay:
// 0x02 camera title, 0x04 time, 0x08 meta data.
#pragma once

#include <cstdint>

namespace player::model {

inline constexpr uint8_t kOverlayTitleBit = 0x02;
inline constexpr uint8_t kOverlayTimeBit = 0x04;
inline constexpr uint8_t kOverlayMetaBit = 0x08;

// The bit an Overlay command toggles; 0 for another command.
uint8_t overlay_bit(uint32_t command);
// The flags after the command.
inline uint8_t toggle_overlay(uint8_t flags, uint32_t command)
{
    return static_cast<uint8_t>(flags ^ overlay_bit(command));
}

}  // namespace player::model
