// What the Touch probe learns from an I-frame record: the picture size from
// the MPEG-4 video object layer header at the start of the elementary
// stream, and the trailer flavour after the record, which decides the tag
// the frame header carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mzr {

struct VolSize {
    uint16_t width = 0;
    uint16_t height = 0;
};

// Parses the video object and video object layer start codes and the layer
// header up to the picture height (ISO/IEC 14496-2, most significant bit
// first). Returns false, and leaves *out zero, for anything it does not
// follow: other start codes, a non-rectangular shape, a fixed VOP rate, or
// data that ends before the height.
bool parse_vol_size(const uint8_t* es, size_t len, VolSize* out);

// frame_tag from the trailer at trailer[0, len): 1 for the short trailer,
// 8 for the long one, 32 for "LIAR", else `current` unchanged.
uint8_t trailer_frame_tag(const uint8_t* trailer, size_t len, uint8_t current);

}  // namespace mzr
