#include "graph/stock/picture_scaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// Far beyond any window; keeps width * height * 4 well inside an int.
constexpr int kMaxSide = 8192;

bool valid_size(int width, int height) { return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide; }

}  // namespace

PictureScaler::~PictureScaler() { sws_freeContext(context_); }

bool PictureScaler::scale(const RenderedPicture& in, int width, int height, RenderedPicture* out)
{
    if (!out || !valid_size(in.width, in.height) || !valid_size(width, height) ||
        in.pixels.size() < static_cast<size_t>(in.width) * in.height * 4)
        return false;
    // Fast bilinear halves the cost of plain bilinear for a D1 picture into
    // a box of the 16-window layout (stock_video_renderer_bench), and a
    // preview box shows no difference.
    context_ = sws_getCachedContext(context_, in.width, in.height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_BGRA,
                                    SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_)
        return false;
    out->width = width;
    out->height = height;
    out->start = in.start;
    out->pixels.resize(static_cast<size_t>(width) * height * 4);
    const uint8_t* src[4] = {in.pixels.data(), nullptr, nullptr, nullptr};
    const int src_stride[4] = {in.width * 4, 0, 0, 0};
    uint8_t* dst[4] = {out->pixels.data(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {width * 4, 0, 0, 0};
    return sws_scale(context_, src, src_stride, 0, in.height, dst, dst_stride) == height;
}
