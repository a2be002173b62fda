// libavcodec as an independent reference for the codec tests: a decoder kept
// open across calls so that codec state carries over, as in our decoders.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;

namespace codec_test {

class AvDecoder {
public:
    // codec_name: a libavcodec decoder ("adpcm_g726le", "pcm_alaw", ...);
    // bits: bits per coded sample (G.726 code size), 0 when not needed.
    AvDecoder(const char* codec_name, int bits);
    ~AvDecoder();
    AvDecoder(const AvDecoder&) = delete;
    AvDecoder& operator=(const AvDecoder&) = delete;

    bool ok() const { return ctx_ != nullptr; }
    // Decodes one packet; returns its 16-bit samples (empty on error).
    std::vector<int16_t> decode(const std::vector<uint8_t>& packet);

private:
    ::AVCodecContext* ctx_ = nullptr;
};

// Encodes with a libavcodec encoder in one call (state from a fresh encoder).
std::vector<uint8_t> av_encode(const char* codec_name, const std::vector<int16_t>& pcm);

}  // namespace codec_test
