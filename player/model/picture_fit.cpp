#include "player/model/picture_fit.h"

#include <cstring>

namespace player::model {

namespace {

// The mean of two packed 8-bit-per-channel pixels, rounding down: no
// channel carries into the next.
inline uint32_t mean(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1); }

// Source positions of the quarter points of each output cell along one
// axis: first[i] at a quarter, second[i] at three quarters.
void quarter_points(int in, int out, std::vector<int>* first, std::vector<int>* second)
{
    first->resize(static_cast<size_t>(out));
    second->resize(static_cast<size_t>(out));
    for (int i = 0; i < out; ++i) {
        // In units of 1/4 output pixel: (4i + 1) / (4 out) of the input.
        const int64_t a = (int64_t(4 * i + 1) * in) / (int64_t(4) * out);
        const int64_t b = (int64_t(4 * i + 3) * in) / (int64_t(4) * out);
        (*first)[static_cast<size_t>(i)] = static_cast<int>(a < in ? a : in - 1);
        (*second)[static_cast<size_t>(i)] = static_cast<int>(b < in ? b : in - 1);
    }
}

}  // namespace

bool fit_picture(const PixelsIn& in, const PixelsOut& out)
{
    if (!in.data || !out.data || in.width <= 0 || in.height <= 0 || out.width <= 0 || out.height <= 0 ||
        in.stride < size_t(in.width) * 4 || out.stride < size_t(out.width) * 4)
        return false;
    if (in.width == out.width && in.height == out.height) {
        for (int y = 0; y < out.height; ++y)
            std::memcpy(out.data + out.stride * y, in.data + in.stride * y, size_t(out.width) * 4);
        return true;
    }
    std::vector<int> x0, x1, y0, y1;
    quarter_points(in.width, out.width, &x0, &x1);
    quarter_points(in.height, out.height, &y0, &y1);
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* r0 = in.data + in.stride * size_t(y0[size_t(y)]);
        const uint8_t* r1 = in.data + in.stride * size_t(y1[size_t(y)]);
        uint8_t* o = out.data + out.stride * size_t(y);
        for (int x = 0; x < out.width; ++x) {
            uint32_t a, b, c, d;
            std::memcpy(&a, r0 + size_t(x0[size_t(x)]) * 4, 4);
            std::memcpy(&b, r0 + size_t(x1[size_t(x)]) * 4, 4);
            std::memcpy(&c, r1 + size_t(x0[size_t(x)]) * 4, 4);
            std::memcpy(&d, r1 + size_t(x1[size_t(x)]) * 4, 4);
            const uint32_t m = mean(mean(a, b), mean(c, d));
            std::memcpy(o + size_t(x) * 4, &m, 4);
        }
    }
    return true;
}

}  // namespace player::model
