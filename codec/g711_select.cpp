/*
 * Expands one selected channel of interleaved G.711 bytes into 16-bit little-endian samples.
 */
#include "codec/g711_select.h"

#include "codec/pcm_bytes.h"

namespace codec {

int32_t g711_select_decode(const G711Select& sel, const uint8_t* in, size_t size, uint8_t* out, size_t out_size)
{
    if (!in || !out || size > INT32_MAX / 2)
        return -1;
    size_t first = 0;
    size_t stride = 1;
    if (sel.channel >= 0 && sel.channels > 0 && sel.channel < sel.channels) {
        first = static_cast<size_t>(sel.channel);
        stride = static_cast<size_t>(sel.channels);
    }
    // An out-of-range or negative selection reads every byte. Example: 10 bytes, channel 1 of 2,
    // give 5 samples from bytes 1, 3, 5, 7 and 9.
    const size_t count = size > first ? (size - first + stride - 1) / stride : 0;
    if (out_size / 2 < count)
        return -1;
    for (size_t i = 0; i < count; ++i)
        put_s16le(out + 2 * i, g711_decode(sel.law, in[first + i * stride]));
    return static_cast<int32_t>(count);
}

}  // namespace codec
