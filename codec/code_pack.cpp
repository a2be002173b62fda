/*
 * Packs and unpacks fixed-width codes through a 32-bit accumulator that collects bits and emits or
 * takes whole bytes. Whether the low or the high bits go first is set by the BitOrder argument.
 * Widths from 1 to 8 are accepted.
 */
#include "codec/code_pack.h"

#include <cstring>

namespace codec {
namespace {

bool valid(int bits) { return bits >= 1 && bits <= 8; }

}  // namespace

size_t pack_codes(BitOrder order, int bits, const uint8_t* codes, size_t count, uint8_t* out, size_t out_size)
{
    if (!codes || !out || !valid(bits))
        return 0;
    // Output is clipped to out_size. Codes that do not fit are dropped, and the return value tells
    // how many bytes were written.
    const size_t bytes = packed_size(count, bits) < out_size ? packed_size(count, bits) : out_size;
    std::memset(out, 0, bytes);
    const unsigned mask = (1u << bits) - 1;
    uint32_t acc = 0;
    int filled = 0;
    size_t pos = 0;
    for (size_t i = 0; i < count && pos < bytes; ++i) {
        const uint32_t code = codes[i] & mask;
        if (order == BitOrder::kLsbFirst)
            acc |= code << filled;
        else
            acc = (acc << bits) | code;
        filled += bits;
        while (filled >= 8 && pos < bytes) {
            filled -= 8;
            if (order == BitOrder::kLsbFirst) {
                out[pos++] = static_cast<uint8_t>(acc);
                acc >>= 8;
            } else {
                out[pos++] = static_cast<uint8_t>(acc >> filled);
            }
        }
    }
    // Leftover bits form a last byte, shifted to its top in MSB-first order. Example: three 3-bit
    // codes give one full byte and one padded byte.
    if (filled > 0 && pos < bytes)
        out[pos++] = static_cast<uint8_t>(order == BitOrder::kLsbFirst ? acc : acc << (8 - filled));
    return pos;
}

size_t unpack_codes(BitOrder order, int bits, const uint8_t* in, size_t in_size, uint8_t* codes, size_t max_codes)
{
    if (!in || !codes || !valid(bits))
        return 0;
    const unsigned mask = (1u << bits) - 1;
    uint32_t acc = 0;
    int filled = 0;
    size_t pos = 0;
    size_t n = 0;
    while (n < max_codes) {
        // A byte is fetched only when fewer bits than one code are buffered. When the input runs
        // out, the trailing bits too few for a code are dropped. Example: 4 bytes of 3-bit codes
        // give 10 codes.
        if (filled < bits) {
            if (pos >= in_size)
                break;
            if (order == BitOrder::kLsbFirst)
                acc |= static_cast<uint32_t>(in[pos++]) << filled;
            else
                acc = (acc << 8) | in[pos++];
            filled += 8;
            continue;
        }
        if (order == BitOrder::kLsbFirst) {
            codes[n++] = static_cast<uint8_t>(acc & mask);
            acc >>= bits;
        } else {
            codes[n++] = static_cast<uint8_t>((acc >> (filled - bits)) & mask);
        }
        filled -= bits;
    }
    return n;
}

}  // namespace codec
