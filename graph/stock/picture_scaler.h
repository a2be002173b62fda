// Scales 32-bit BGRX pictures (top row first, stride = width * 4) to another
// size with libswscale, for the video window's host. One thread scales; the
// conversion context is kept while the sizes stay the same.
#pragma once

#include "graph/stock/renderers.h"

struct SwsContext;

class PictureScaler {
public:
    PictureScaler() = default;
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // out receives in scaled to width x height (its start time copied);
    // false for an empty or inconsistent picture, a size out of range or a
    // conversion libswscale refuses.
    bool scale(const RenderedPicture& in, int width, int height, RenderedPicture* out);

private:
    SwsContext* context_ = nullptr;
};
