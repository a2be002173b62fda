#include "filter/audio_decoder.h"

#include <cstring>

#include "codec/g711.h"
#include "drive/lvt_log.h"
#include "filter/pin_timing.h"
#include "lumbra/unit_header.h"

namespace lvt {

namespace {

constexpr uint32_t kG711PairHeader = 256;

}  // namespace

AudioFormat audio_format_of(uint8_t audio_type)
{
    switch (audio_type) {
    case 6: return {6, 1, 8};
    case 7: return {7, 1, 8};
    case 2: return {1, 2, 16};
    case 17:
    case 20:
    case 68: return {1, 1, 16};
    default: return {0, 0, 0};
    }
}

AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder() { lvt_log().log(kTagPins, 1, "Audio ---- after delete G723"); }

int32_t AudioDecoder::decode(uint8_t audio_type, const uint8_t* unit, size_t unit_length, uint8_t* out,
                             size_t out_size)
{
    if (!unit || !out)
        return -1;
    if (is_stream_description(unit, unit_length)) {
        if (out_size < 4)
            return -1;
        std::memcpy(out, "dddd", 4);
        return 4;
    }
    if (unit_length < lumbra::kUnitHeaderSize)
        return -1;
    uint32_t length = lumbra::get_le32(unit + 28);
    const size_t available = unit_length - lumbra::kUnitHeaderSize;
    if (length > available)
        length = uint32_t(available);
    const uint8_t* payload = unit + lumbra::kUnitHeaderSize;

    switch (audio_type) {
    case 6:
    case 7: {
        const int32_t n = copy_payload(payload, length, out, out_size);
        lvt_log().log(kTagPins, 1, "Audio PIN ---- decode AMU law length = %d", n);
        return n;
    }
    case 68: {
        const int32_t n = decode_g711_pairs(payload, length, out, out_size);
        lvt_log().log(kTagPins, 1, "Audio PIN ---- decode G711 length = %d", n);
        return n;
    }
    default:
        // TODO(filter): types 2 (and unknown codes), 17 and 20 decode through
        // the codec library's stereo IMA block, voice-library and G.723
        // decoders once they are in codec/.
        return -1;
    }
}

int32_t AudioDecoder::copy_payload(const uint8_t* payload, uint32_t length, uint8_t* out, size_t out_size)
{
    if (length > out_size)
        return -1;
    std::memcpy(out, payload, length);
    return int32_t(length);
}

// Two interleaved G.711 channels after a 256-byte header: channel 0 becomes
// 16-bit mono, so the output has the length of the input.
int32_t AudioDecoder::decode_g711_pairs(const uint8_t* payload, uint32_t length, uint8_t* out, size_t out_size)
{
    if (length < kG711PairHeader)
        return 0;
    const uint32_t codes = length - kG711PairHeader;
    const size_t samples = codes / 2;
    if (samples * 2 > out_size)
        return -1;
    for (size_t i = 0; i < samples; ++i) {
        const int16_t pcm = codec::mulaw_decode(payload[kG711PairHeader + 2 * i]);
        out[2 * i] = uint8_t(uint16_t(pcm));
        out[2 * i + 1] = uint8_t(uint16_t(pcm) >> 8);
    }
    return int32_t(samples * 2);
}

}  // namespace lvt
