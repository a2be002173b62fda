// Helpers shared by the voice codec tests: aligned and deliberately
// misaligned state objects, frames, and test signals.
#pragma once

#include "codec/hi_voice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace codec_test {

// A state object at an odd address: the library must not assume alignment.
struct VoiceState {
    alignas(16) uint8_t storage[2 * HI_VOICE_STATE_SIZE + 16] = {};
    void* get() { return storage + 1; }
    void* decoder_half() { return storage + 1 + HI_VOICE_STATE_SIZE; }
};

inline std::vector<int16_t> tone(size_t count, double hz = 440.0, double amplitude = 12000.0)
{
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        pcm[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * t) +
                                      0.3 * amplitude * std::sin(2 * M_PI * 3.7 * hz * t));
    }
    return pcm;
}

inline double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& got)
{
    double sig = 0, err = 0;
    const size_t n = std::min(ref.size(), got.size());
    for (size_t i = 0; i < n; ++i) {
        sig += double(ref[i]) * ref[i];
        err += double(ref[i] - got[i]) * (ref[i] - got[i]);
    }
    return 10 * std::log10(sig / std::max(err, 1.0));
}

// Frame buffer of the largest size plus slack, so over-long reads would hit
// the sanitizer's red zone only if the library ignored the limits.
inline std::vector<uint16_t> frame_buffer() { return std::vector<uint16_t>(HI_VOICE_MAX_FRAME_WORDS, 0); }

}  // namespace codec_test
