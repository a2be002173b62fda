// The synthetic picture dvrgen encodes for every frame: a person watching
// playback reads the channel and the recording time off the screen, and
// tests check a few pixels after decoding.
//
// Layout on a virtual 352 x 288 canvas, scaled to the real picture size
// (x * width / 352, y * height / 288):
// - background luma 16, chroma 128 (black);
// - "CH nn" (channel shown 1-16) in 7-segment characters of 36 x 64 at (24, 24),
//   luma 235;
// - the channel block: a solid rectangle (280, 24)-(336, 88) of luma
//   channel_luma(channel) = 40 + 12 * channel (channel 0-15), chroma 128;
//   after lossy coding its centre stays within a few levels of that value;
// - the recording time "YYYY-MM-DD HH:MM:SS" (device seconds read as UTC) in
//   characters of 12 x 24 at (24, 200), luma 235;
// - a 16 x 16 marker of luma 235 at y 248 that steps 16 pixels right every
//   frame interval of 40 ms of recording time (19 positions from x 24), so
//   motion shows while playing.
#pragma once

#include <cstdint>
#include <vector>

namespace dvrgen {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y;  // width x height
    std::vector<uint8_t> u;  // (width / 2) x (height / 2)
    std::vector<uint8_t> v;

    void resize(int w, int h);
};

inline constexpr int kBackgroundLuma = 16;
inline constexpr int kTextLuma = 235;
inline constexpr int channel_luma(int channel) { return 40 + 12 * channel; }

// Centre of the channel block in real picture coordinates.
void channel_block_centre(int width, int height, int* x, int* y);

// Draws the whole picture for `channel` at recording time sec.ms.
void draw_picture(Picture& pic, int channel, uint32_t sec, uint32_t ms);

// "YYYY-MM-DD HH:MM:SS" for device seconds.
void format_device_time(uint32_t sec, char out[20]);

}  // namespace dvrgen
