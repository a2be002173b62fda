/*
 * Renders the test picture into a Picture's planes. Canvas scales coordinates on the virtual 352 x
 * 288 canvas to the real size with integer arithmetic and fills clipped rectangles in the luma
 * plane only. glyph builds characters from seven-segment bits, and text lays them out at a fixed
 * advance. draw_picture resets luma to the background, then draws the label, the channel block,
 * the time and the marker. It does not touch u and v, so the grey chroma comes from resize, which
 * must run first so that the planes match width and height.
 */
#include "tools/dvrgen/picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace dvrgen {

namespace {

constexpr int kCanvasW = 352;
constexpr int kCanvasH = 288;

// Segment bits: a top, b top right, c bottom right, d bottom, e bottom left,
// f top left, g middle.
enum : uint8_t { SA = 1, SB = 2, SC = 4, SD = 8, SE = 16, SF = 32, SG = 64 };

// Characters with no pattern here, such as the space between date and time or after "CH", give 0
// and draw nothing, leaving a gap of one advance; '1' and ':' are drawn by glyph itself.
uint8_t segments_of(char c)
{
    switch (c) {
    case '0':
        return SA | SB | SC | SD | SE | SF;
    case '2':
        return SA | SB | SG | SE | SD;
    case '3':
        return SA | SB | SG | SC | SD;
    case '4':
        return SF | SG | SB | SC;
    case '5':
        return SA | SF | SG | SC | SD;
    case '6':
        return SA | SF | SG | SE | SC | SD;
    case '7':
        return SA | SB | SC;
    case '8':
        return SA | SB | SC | SD | SE | SF | SG;
    case '9':
        return SA | SB | SC | SD | SF | SG;
    case '-':
        return SG;
    case 'C':
        return SA | SD | SE | SF;
    case 'H':
        return SB | SC | SE | SF | SG;
    default:
        return 0;
    }
}

// Draws on the virtual canvas; coordinates are scaled to the real picture.
class Canvas {
public:
    explicit Canvas(Picture& pic)
        : pic_(pic)
    {
    }

    void fill(int x, int y, int w, int h, uint8_t luma)
    {
        // Both corners are scaled rather than the size, so two rectangles sharing an edge on the
        // canvas still meet after rounding; at 704 x 576, x 24 maps to 48 and x 60 to 120.
        int x0 = sx(x), x1 = sx(x + w), y0 = sy(y), y1 = sy(y + h);
        // Clamping clips anything drawn past the picture edge; a rectangle wholly outside ends up
        // as an empty row or column range.
        x0 = std::clamp(x0, 0, pic_.width);
        x1 = std::clamp(x1, 0, pic_.width);
        y0 = std::clamp(y0, 0, pic_.height);
        y1 = std::clamp(y1, 0, pic_.height);
        for (int row = y0; row < y1; ++row)
            std::memset(&pic_.y[size_t(row) * pic_.width + x0], luma, size_t(x1 - x0));
    }

    // One character of w x h with strokes t thick.
    void glyph(char c, int x, int y, int w, int h, int t, uint8_t luma)
    {
        if (c == ':') {
            fill(x + w / 2 - t / 2, y + h / 4, t, t, luma);
            fill(x + w / 2 - t / 2, y + 3 * h / 4 - t, t, t, luma);
            return;
        }
        if (c == '1') {
            // One stroke in the middle of the cell, so "12" does not read "  12".
            fill(x + w / 2 - t / 2, y, t, h, luma);
            return;
        }
        uint8_t s = segments_of(c);
        // Top of the middle bar, centred on h / 2: for h 64 and t 8 it starts 28 below the glyph's
        // top.
        int mid = y + h / 2 - t / 2;
        if (s & SA)
            fill(x, y, w, t, luma);
        if (s & SG)
            fill(x, mid, w, t, luma);
        if (s & SD)
            fill(x, y + h - t, w, t, luma);
        if (s & SF)
            fill(x, y, t, h / 2, luma);
        if (s & SB)
            fill(x + w - t, y, t, h / 2, luma);
        // The lower verticals take h - h / 2 rows, so an odd height is still covered to the
        // bottom.
        if (s & SE)
            fill(x, y + h / 2, t, h - h / 2, luma);
        if (s & SC)
            fill(x + w - t, y + h / 2, t, h - h / 2, luma);
    }

    void text(const char* s, int x, int y, int w, int h, int t, int advance, uint8_t luma)
    {
        for (; *s; ++s, x += advance)
            glyph(*s, x, y, w, h, t, luma);
    }

private:
    int sx(int x) const { return x * pic_.width / kCanvasW; }
    int sy(int y) const { return y * pic_.height / kCanvasH; }

    Picture& pic_;
};

}  // namespace

void Picture::resize(int w, int h)
{
    width = w;
    height = h;
    y.assign(size_t(w) * h, kBackgroundLuma);
    u.assign(size_t(w / 2) * (h / 2), 128);
    v.assign(size_t(w / 2) * (h / 2), 128);
}

// 308 = 280 + 56 / 2 and 56 = 24 + 64 / 2, the centre of the rectangle draw_picture fills, scaled
// the same way Canvas scales.
void channel_block_centre(int width, int height, int* x, int* y)
{
    *x = 308 * width / kCanvasW;
    *y = 56 * height / kCanvasH;
}

void format_device_time(uint32_t sec, char out[20])
{
    time_t t = time_t(sec);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char text[64];  // room for any int, so the compiler sees no truncation
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    // Exactly 19 characters are copied; years reachable from 32-bit seconds have four digits, so
    // no field is cut.
    std::memcpy(out, text, 19);
    out[19] = 0;
}

void draw_picture(Picture& pic, int channel, uint32_t sec, uint32_t ms)
{
    std::fill(pic.y.begin(), pic.y.end(), uint8_t(kBackgroundLuma));
    Canvas c(pic);

    char label[16];
    // channel is zero-based, so channel 0 reads "CH 01".
    std::snprintf(label, sizeof label, "CH %02d", channel + 1);
    c.text(label, 24, 24, 36, 64, 8, 48, kTextLuma);
    c.fill(280, 24, 56, 64, uint8_t(channel_luma(channel)));

    char when[20];
    format_device_time(sec, when);
    c.text(when, 24, 200, 12, 24, 3, 16, kTextLuma);

    // 64-bit arithmetic because sec * 1000 overflows 32 bits; sec 1 and ms 80 give step 27, 27 %
    // 19 = 8, so the marker is at x 24 + 8 * 16 = 152.
    uint64_t step = (uint64_t(sec) * 1000 + ms) / 40;
    c.fill(24 + int(step % 19) * 16, 248, 16, 16, kTextLuma);
}

}  // namespace dvrgen
