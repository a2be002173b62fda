/*
 * Builds the information text from the reader's numbers, turning the audio and resolution codes
 * into names.
 */
#include "player/core/info_text.h"

namespace player {

namespace {

const char* audio_name(uint8_t audio_type)
{
    switch (audio_type) {
    case 2:
        return "ADPCM Stereo ";
    case 6:
        return "ALAW Single ";
    case 7:
        return "MULAW Single ";
    case 20:
        return "G723_ADPCM Single ";
    default:
        // Any unlisted audio code shows as "None".
        return "None";
    }
}

// The standard is told by the size the resolution code implies: 480 lines
// (D1), 720 or 360 pixels a line (half D1, CIF) are NTSC.
std::string resolution_name(uint32_t resolution, uint32_t width, uint32_t height)
{
    // Example: code 1 with width 720 gives "HALF D1 NTSC", with any other width "HALF D1 PAL"; an
    // unknown code leaves the resolution line empty.
    switch (resolution) {
    case 0:
        return std::string("D1") + (height == 480 ? " NTSC" : " PAL");
    case 1:
        return std::string("HALF D1") + (width == 720 ? " NTSC" : " PAL");
    case 2:
        return std::string("CIF") + (width == 360 ? " NTSC" : " PAL");
    default:
        return "";
    }
}

}  // namespace

std::string info_text(uint32_t fps, uint8_t audio_type, uint32_t resolution, uint32_t width, uint32_t height,
                      int active_channel, const std::string& damage)
{
    // The channel is shown counted from one, so active_channel -1 shows as 0; the Source line is
    // added only for a non-empty damage.
    return "Video: MPEG4 FPS: " + std::to_string(fps) + "\r\nAudio: " + audio_name(audio_type) +
           "\r\nResolution: " + resolution_name(resolution, width, height) +
           "\r\nActive Channel: " + std::to_string(active_channel + 1) +
           (damage.empty() ? "" : "\r\nSource: " + damage);
}

}  // namespace player
