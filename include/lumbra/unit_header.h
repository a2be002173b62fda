// The 64-byte header in front of every unit a reader hands out and the pins
// deliver as one sample: both readers write it through write_unit_header,
// decoders, the AVI writer and the command line read it through
// parse_unit_header. All fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_order.h"

namespace lumbra {

inline constexpr size_t kUnitHeaderSize = 64;
inline constexpr uint32_t kStreamDescriptionTag = 0x12345678u;

// Media codes of units.
inline constexpr uint8_t kMediaIFrame = 0x81;
inline constexpr uint8_t kMediaPFrame = 0x82;
inline constexpr uint8_t kMediaSkippedIFrame = 0x83;
inline constexpr uint8_t kMediaAudio = 0x84;
inline constexpr uint8_t kMediaIFrameWithAudio = 0x91;
inline constexpr uint8_t kMediaPFrameWithAudio = 0x92;

// The fields of bytes 0 to 31; nothing parsed here is trusted yet. Bytes 32
// to 63 carry what each reader adds (a ZUZ frame trailer, words of an MZR
// media record) and are the reader's to fill.
struct UnitHeader {
    uint32_t tag = 0;      // product tag, MZR frame tag, or kStreamDescriptionTag
    uint32_t seconds = 0;  // recording time, device seconds (0 in MZR audio units)
    uint32_t size = 0;     // bytes in the data field (ZUZ), total length (MZR)
    uint16_t width = 0;    // ZUZ audio: frames of voice-library audio
    uint16_t height = 0;
    uint8_t option = 0;
    uint8_t res = 0;  // MZR resolution code; 0 from ZUZ
    uint8_t channel = 0;
    uint8_t kind = 0;           // media code, or the audio type of a ZUZ audio unit
    uint32_t time_seconds = 0;  // ZUZ: the recording time again; MZR: PTS seconds
    uint32_t sub_second = 0;    // ZUZ: 100-ns units of the recording time; MZR: PTS microseconds
    uint32_t vsize = 0;         // video bytes without meta data / payload length
};

inline constexpr size_t kUnitHeaderFieldBytes = 32;

// Writes bytes 0 to 31 of unit, every one of them, so that nothing of an
// earlier unit in the same buffer survives in a field this unit leaves 0.
// The 32-byte header of an MZR archive frame is exactly this part.
inline void write_unit_header(const UnitHeader& h, uint8_t* unit)
{
    platform::store_le32(unit, h.tag);
    platform::store_le32(unit + 4, h.seconds);
    platform::store_le32(unit + 8, h.size);
    platform::store_le16(unit + 12, h.width);
    platform::store_le16(unit + 14, h.height);
    unit[16] = h.option;
    unit[17] = h.res;
    unit[18] = h.channel;
    unit[19] = h.kind;
    platform::store_le32(unit + 20, h.time_seconds);
    platform::store_le32(unit + 24, h.sub_second);
    platform::store_le32(unit + 28, h.vsize);
}

// False when fewer than 64 bytes are given.
inline bool parse_unit_header(const uint8_t* unit, size_t length, UnitHeader* out)
{
    if (!unit || !out || length < kUnitHeaderSize)
        return false;
    out->tag = platform::load_le32(unit);
    out->seconds = platform::load_le32(unit + 4);
    out->size = platform::load_le32(unit + 8);
    out->width = platform::load_le16(unit + 12);
    out->height = platform::load_le16(unit + 14);
    out->option = unit[16];
    out->res = unit[17];
    out->channel = unit[18];
    out->kind = unit[19];
    out->time_seconds = platform::load_le32(unit + 20);
    out->sub_second = platform::load_le32(unit + 24);
    out->vsize = platform::load_le32(unit + 28);
    return true;
}

// A unit that is only a stream description: the tag in its first four bytes.
inline bool is_stream_description(const uint8_t* unit, size_t length)
{
    uint32_t tag = 0;
    return platform::read_le32(unit, length, 0, &tag) && tag == kStreamDescriptionTag;
}

// Codes 0x91 and 0x92 stand for 0x81 and 0x82 wherever a code is tested.
inline uint8_t base_media_code(uint8_t kind)
{
    return (kind == kMediaIFrameWithAudio || kind == kMediaPFrameWithAudio) ? uint8_t(kind - 0x10) : kind;
}

// The fixed MPEG-4 video-object-layer header put in front of I-frames of
// products that record none (tag "M2VD"): 30 bytes, with the picture size and
// the interlace flag (height 480 and more) patched into bytes 23 to 27.
inline constexpr size_t kVolHeaderSize = 30;

inline void make_vol_header(uint16_t width, uint16_t height, uint8_t out[kVolHeaderSize])
{
    static constexpr uint8_t kFixed[kVolHeaderSize] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20, 0x02, 0x48,
                                                       0x0D, 0xC0, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x80,
                                                       0x00, 0x97, 0x53, 0x0A, 0x2C, 0x08, 0x3C, 0x28, 0x8C, 0x1F};
    for (size_t i = 0; i < kVolHeaderSize; ++i)
        out[i] = kFixed[i];
    const unsigned w = width, h = height;
    const bool interlaced = h >= 480;
    out[23] = uint8_t((w >> 12) + 10);
    out[24] = uint8_t(w >> 4);
    out[25] = uint8_t((((h >> 10) & 7) | 8) + ((w << 4) & 0xFF));
    out[26] = uint8_t(h >> 2);
    out[27] = uint8_t((h << 6) + (interlaced ? 0x38 : 0x28));
}

inline constexpr uint32_t make_tag(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kTagM2VD = make_tag('M', '2', 'V', 'D');

}  // namespace lumbra
