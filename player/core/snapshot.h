// The UI-free half of a snapshot: the picture from a channel's decoder (a
// BMP file in memory), the default file name, which text goes onto the
// picture and where, and the file format a name asks for. Encoding and
// text drawing need Qt and live in player/snapshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/interfaces.h"
#include "lumbra/decoder_picture.h"

namespace player {

// Overlay bits the filter burns in (the decoder draws them).
inline constexpr uint8_t kOverlayTitle = 0x02;
inline constexpr uint8_t kOverlayTime = 0x04;

// "2010-05-01 12-30-00 CH 3": the picture's time (device seconds read as
// UTC) and the channel shown 1-16, blank-padded.
std::string snapshot_default_name(uint32_t time, int channel);

struct SnapshotText {
    std::string text;  // empty: nothing is written
    int x = 0;         // top left corner of the text
    int y = 0;
};

// What the snapshot writes: nothing when the filter burns in both title and
// time; the channel when it burns in the time only; the time when it burns
// in the title only (at the right edge); else time and channel.
SnapshotText snapshot_text(uint8_t overlay_flags, uint32_t time, int channel, int picture_width);

// JPEG when the name ends in "jpg" (any case), BMP for every other name.
bool snapshot_is_jpeg(const std::string& path);

// The decoder's current picture as a BMP file and its recording time
// (0 for the blue picture). E_FAIL before the first picture.
HRESULT copy_decoder_picture(IBaseFilter* decoder, std::vector<uint8_t>* bmp, uint32_t* seconds);
HRESULT copy_decoder_picture(IDecoderPicture* picture, std::vector<uint8_t>* bmp, uint32_t* seconds);

}  // namespace player
