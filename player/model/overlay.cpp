/*
 * Maps the three Overlay commands to their flag bits and other commands to 0, which a toggle then
 * leaves unchanged.
 */
#include "player/model/overlay.h"

#include "player/model/commands.h"

namespace player::model {

uint8_t overlay_bit(uint32_t command)
{
    switch (command) {
    case kCmdOverlayTitle:
        return kOverlayTitleBit;
    case kCmdOverlayTime:
        return kOverlayTimeBit;
    case kCmdOverlayMeta:
        return kOverlayMetaBit;
    default:
        return 0;
    }
}

}  // namespace player::model
