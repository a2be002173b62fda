// The stores dvrgen writes ZUZ records with: a recorder of either byte order is
// simulated by passing `big`, on top of platform's byte-order helpers. The
// buffers are never cast to structures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_order.h"

namespace dvrgen {

inline platform::ByteOrder order(bool big) { return big ? platform::ByteOrder::kBig : platform::ByteOrder::kLittle; }

inline void put_u16(uint8_t* p, uint16_t v, bool big) { platform::store16(p, v, order(big)); }
inline void put_u32(uint8_t* p, uint32_t v, bool big) { platform::store32(p, v, order(big)); }
inline void put_u64(uint8_t* p, uint64_t v, bool big) { platform::store64(p, v, order(big)); }

}  // namespace dvrgen
