// Little- and big-endian loads and stores for on-disk and wire records.
// Records are decoded field by field through these helpers rather than by
// casting a buffer to a struct, so layout and alignment never depend on the
// compiler and every read is checked against the buffer it comes from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Unchecked forms: the caller has already checked that the bytes exist.
inline uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t load_le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t load_le64(const uint8_t* p)
{
    return static_cast<uint64_t>(load_le32(p)) | (static_cast<uint64_t>(load_le32(p + 4)) << 32);
}
inline uint16_t load_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t load_be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void store_le16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_le32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void store_le64(uint8_t* p, uint64_t v)
{
    store_le32(p, static_cast<uint32_t>(v));
    store_le32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void store_be16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void store_be32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline uint64_t load_be64(const uint8_t* p) { return (static_cast<uint64_t>(load_be32(p)) << 32) | load_be32(p + 4); }
inline void store_be64(uint8_t* p, uint64_t v)
{
    store_be32(p, static_cast<uint32_t>(v >> 32));
    store_be32(p + 4, static_cast<uint32_t>(v));
}

// Records of recorders of either byte order: the order is a property of the
// drive, known only at run time. A big-endian 64-bit field is the plain
// big-endian byte order (high word first).
enum class ByteOrder : uint8_t { kLittle, kBig };

inline uint16_t load16(const uint8_t* p, ByteOrder o) { return o == ByteOrder::kBig ? load_be16(p) : load_le16(p); }
inline uint32_t load32(const uint8_t* p, ByteOrder o) { return o == ByteOrder::kBig ? load_be32(p) : load_le32(p); }
inline uint64_t load64(const uint8_t* p, ByteOrder o) { return o == ByteOrder::kBig ? load_be64(p) : load_le64(p); }
inline void store16(uint8_t* p, uint16_t v, ByteOrder o) { o == ByteOrder::kBig ? store_be16(p, v) : store_le16(p, v); }
inline void store32(uint8_t* p, uint32_t v, ByteOrder o) { o == ByteOrder::kBig ? store_be32(p, v) : store_le32(p, v); }
inline void store64(uint8_t* p, uint64_t v, ByteOrder o) { o == ByteOrder::kBig ? store_be64(p, v) : store_le64(p, v); }

// Checked forms: false (and *out untouched) when the field does not lie
// wholly inside buf[0, size). Offsets come from disk, so the sum is checked
// without overflow.
inline bool fits(size_t size, size_t offset, size_t width) { return offset <= size && width <= size - offset; }

inline bool read_le16(const uint8_t* buf, size_t size, size_t offset, uint16_t* out)
{
    if (!buf || !out || !fits(size, offset, 2))
        return false;
    *out = load_le16(buf + offset);
    return true;
}
inline bool read_le32(const uint8_t* buf, size_t size, size_t offset, uint32_t* out)
{
    if (!buf || !out || !fits(size, offset, 4))
        return false;
    *out = load_le32(buf + offset);
    return true;
}
inline bool read_le64(const uint8_t* buf, size_t size, size_t offset, uint64_t* out)
{
    if (!buf || !out || !fits(size, offset, 8))
        return false;
    *out = load_le64(buf + offset);
    return true;
}
inline bool read_be16(const uint8_t* buf, size_t size, size_t offset, uint16_t* out)
{
    if (!buf || !out || !fits(size, offset, 2))
        return false;
    *out = load_be16(buf + offset);
    return true;
}
inline bool read_be32(const uint8_t* buf, size_t size, size_t offset, uint32_t* out)
{
    if (!buf || !out || !fits(size, offset, 4))
        return false;
    *out = load_be32(buf + offset);
    return true;
}

// Checked forms for records whose own tests reject a zero (a magic, a count,
// a length): a field that does not lie wholly inside buf[0, size) reads as 0,
// so a short buffer fails those tests instead of being read past.
inline uint8_t get8(const uint8_t* buf, size_t size, size_t offset)
{
    return buf && fits(size, offset, 1) ? buf[offset] : 0;
}
inline uint16_t get16(const uint8_t* buf, size_t size, size_t offset, ByteOrder o = ByteOrder::kLittle)
{
    return buf && fits(size, offset, 2) ? load16(buf + offset, o) : 0;
}
inline uint32_t get32(const uint8_t* buf, size_t size, size_t offset, ByteOrder o = ByteOrder::kLittle)
{
    return buf && fits(size, offset, 4) ? load32(buf + offset, o) : 0;
}
inline uint64_t get64(const uint8_t* buf, size_t size, size_t offset, ByteOrder o = ByteOrder::kLittle)
{
    return buf && fits(size, offset, 8) ? load64(buf + offset, o) : 0;
}

}  // namespace platform
