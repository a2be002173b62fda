/*
 * Unpacks 3-bit codes into a reusable buffer and runs each one through the G.726 state, which
 * persists across calls.
 */
#include "codec/g723_decoder.h"

#include "codec/code_pack.h"
#include "codec/pcm_bytes.h"

namespace codec {

G723Decoder::G723Decoder(CodecLog log)
    : log_(log),
      codes_(kInitialCodeBuffer)
{
    g726_reset(&state_, 3);
}

int32_t G723Decoder::decode(const uint8_t* in, size_t length, uint8_t* out, size_t out_size)
{
    // Only whole codes count: 4 bytes hold 32 bits, so they give 10 codes.
    const size_t count = code_count(length);
    if (count > INT32_MAX / 2)
        return -1;
    // A null out is a size query: the count is returned and the state is left untouched.
    if (!out)
        return static_cast<int32_t>(count);
    if ((!in && length > 0) || out_size / 2 < count)
        return -1;
    // The buffer only grows, so later units of the same size reuse it.
    if (codes_.size() < count) {
        log_line(log_, 1, "G723 decoder ---- need bigger buffer old %d vs new %d, reallocating...",
                 static_cast<int>(codes_.size()), static_cast<int>(count));
        codes_.assign(count, 0);
    }
    // A trailing part of a three-byte group yields the whole codes it holds.
    const size_t got = unpack_codes(BitOrder::kLsbFirst, 3, in, length, codes_.data(), count);
    for (size_t i = 0; i < got; ++i)
        put_s16le(out + 2 * i, g726_decode(&state_, codes_[i]));
    return static_cast<int32_t>(got);
}

}  // namespace codec
