/*
 * Maps an audio type code to the format the audio pin announces, and wraps the codec library's
 * decoders so that decoder state carries over between units.
 */
#include "filter/audio_decoder.h"

#include "drive/lvt_log.h"

namespace lvt {

namespace {

void write_pin_line(void*, int level, const char* line) { lvt_log().log(kTagPins, level, "%s", line); }

}  // namespace

// Code 2 gives PCM (tag 1) with 2 channels of 16 bits, and codes 6 and 7 give 1 channel of 8 bits.
// Any other unlisted code gives all zeros.
AudioFormat audio_format_of(uint8_t audio_type)
{
    switch (audio_type) {
    case 6:
        return {6, 1, 8};
    case 7:
        return {7, 1, 8};
    case 2:
        return {1, 2, 16};
    case 17:
    case 20:
    case 68:
        return {1, 1, 16};
    default:
        return {0, 0, 0};
    }
}

AudioDecoder::AudioDecoder()
    : decoders_(codec::CodecLog{&write_pin_line, nullptr})
{
    // A nonzero reset status is logged only; the object is still built.
    if (const uint32_t status = decoders_.voice_reset_status())
        lvt_log().log(kTagPins, 1, "Audio ---- voice audio decoder init error = %d", int(status));
}

AudioDecoder::~AudioDecoder() { lvt_log().log(kTagPins, 1, "Audio ---- after delete G723"); }

int32_t AudioDecoder::decode(uint8_t audio_type, const uint8_t* unit, size_t unit_length, uint8_t* out, size_t out_size)
{
    const int32_t n = decoders_.decode_unit(audio_type, unit, unit_length, out, out_size);
    // A zero or negative decoder result both become -1.
    return n > 0 ? n : -1;
}

}  // namespace lvt
