// Fits a 32-bit picture into a box of another size, for the video boxes:
// each pixel of the box is the mean of four pixels of the picture, taken at
// the quarter points of the area it covers. A box of a quarter of a D1
// picture's width reads about a tenth of its pixels, where a general
// scaler reads every one: sixteen boxes at 25 pictures a second cost little.
// Growing a picture repeats its pixels.
//
// Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace player::model {

struct PixelsIn {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;  // bytes a row
};

struct PixelsOut {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
};

// False (nothing written) for an empty picture or box, or a stride shorter
// than its row.
bool fit_picture(const PixelsIn& in, const PixelsOut& out);

}  // namespace player::model
