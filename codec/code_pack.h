// Packing of 2- to 5-bit codes into byte streams, in either bit order:
// least significant bit first (the first code in the low bits of byte 0) or
// most significant bit first (the first code in the top bits of byte 0).
// Codes may straddle bytes. All functions stop at the end of either buffer
// and never touch memory past it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codec {

enum class BitOrder : uint8_t { kLsbFirst, kMsbFirst };

// Bytes needed for count codes of the given width.
constexpr size_t packed_size(size_t count, int bits) { return (count * static_cast<size_t>(bits) + 7) / 8; }

// Packs count codes (low `bits` bits of each) into out; a partial last byte
// is padded with zero bits. Returns the bytes written, 0 on bad arguments.
size_t pack_codes(BitOrder order, int bits, const uint8_t* codes, size_t count, uint8_t* out, size_t out_size);

// Unpacks up to max_codes whole codes from in; returns the number unpacked.
size_t unpack_codes(BitOrder order, int bits, const uint8_t* in, size_t in_size, uint8_t* codes, size_t max_codes);

}  // namespace codec
