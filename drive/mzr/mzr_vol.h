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
// follow: other start codes, a non-rectangular shape, or data that ends
// before the height.
bool parse_vol_size(const uint8_t* es, size_t len, VolSize* out);

// The same layer header found anywhere in es (after a visual object
// sequence, user data or a private header): the first video object layer
// start code whose header gives a size that is not 0 x 0. Both families
// take the picture size from it when their own headers give none.
bool find_vol_size(const uint8_t* es, size_t len, VolSize* out);

// frame_tag from the trailer at trailer[0, len): 1 for the short trailer,
// 8 for the long one, 32 for "LIAR", else `current` unchanged.
uint8_t trailer_frame_tag(const uint8_t* trailer, size_t len, uint8_t current);

}  // namespace mzr
