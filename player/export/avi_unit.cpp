/*
 * Checks one unit handed out by the source and turns it into a PreparedUnit that points at the
 * bytes its AVI chunk holds. prepare_unit rejects a null or too-short buffer, skips stream
 * descriptions, reads the media code at byte 19 and then hands audio to audio() and video to
 * zuz_video or mzr_video by family. Each helper reads its lengths from the unit and checks them
 * against the capacity with fits before it sets data and size. data points into the caller's
 * buffer, so a PreparedUnit stays valid only while that buffer still holds the unit.
 */
#include "player/export/avi_unit.h"

#include "platform/byte_order.h"

namespace player {

namespace {

using platform::fits;
using platform::load_le16;
using platform::load_le32;

constexpr size_t kHeader = lumbra::kUnitHeaderSize;
constexpr size_t kMzrArchiveHeader = 32;
constexpr size_t kPesHeader = 32;
constexpr uint32_t kTagIcop = lumbra::make_tag('I', 'C', 'O', 'P');
// "ICOP" products put a private header in front of the stream: 34 bytes
// before an I-frame's, 64 before a P-frame's.
constexpr size_t kIcopIFrameSkip = 34;
constexpr size_t kIcopPFrameSkip = 64;

// The recording time in ms. ZUZ counts the sub-second part in 100-ns units,
// MZR (the PES time stamp) in microseconds.
int64_t unit_time_ms(UnitFamily family, const uint8_t* unit)
{
    const int64_t seconds = load_le32(unit + 20);
    const uint32_t sub = load_le32(unit + 24);
    // Example: seconds 10 with sub 5'000'000 gives 10'500 ms for ZUZ; MZR needs sub 500'000 for
    // the same time.
    const uint32_t ms = family == UnitFamily::kZuz ? sub / 10'000 : sub / 1'000;
    return seconds * 1000 + ms;
}

UnitVerdict zuz_video(const uint8_t* unit, size_t capacity, bool key, PreparedUnit* out)
{
    const uint32_t tag = load_le32(unit);
    const uint32_t size = load_le32(unit + 8);
    const uint32_t vsize = load_le32(unit + 28);
    // vsize may not exceed size, and the header plus size must lie in the buffer, so reading vsize
    // bytes at kHeader stays inside.
    if (vsize > size || !fits(capacity, kHeader, size))
        return UnitVerdict::kBad;
    size_t skip = 0;
    if (tag == kTagIcop)
        skip = key ? kIcopIFrameSkip : kIcopPFrameSkip;
    // The ICOP bytes come off the front; vsize must be larger than them, or the chunk would be
    // empty and vsize - skip would wrap (a P-frame with vsize 64 is bad).
    if (vsize <= skip)
        return UnitVerdict::kBad;
    out->data = unit + kHeader + skip;
    out->size = vsize - skip;
    // Only ZUZ I-frames tagged M2VD get a prefix, built from the 16-bit values at bytes 12 and 14.
    if (key && tag == lumbra::kTagM2VD) {
        lumbra::make_vol_header(load_le16(unit + 12), load_le16(unit + 14), out->prefix);
        out->prefix_size = lumbra::kVolHeaderSize;
    }
    return UnitVerdict::kChunk;
}

UnitVerdict mzr_video(const uint8_t* unit, size_t capacity, PreparedUnit* out)
{
    const uint32_t length = load_le32(unit + 28);
    // length must exceed the PES header so the chunk is at least one byte; the packet must then
    // start with 00 00 01 and an MPEG video stream id (0xE0 to 0xEF).
    if (length <= kPesHeader || !fits(capacity, kMzrArchiveHeader, length))
        return UnitVerdict::kBad;
    const uint8_t* pes = unit + kMzrArchiveHeader;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[3] & 0xF0) != 0xE0)
        return UnitVerdict::kBad;
    out->data = pes + kPesHeader;
    out->size = length - kPesHeader;
    return UnitVerdict::kChunk;
}

UnitVerdict audio(UnitFamily family, const uint8_t* unit, size_t capacity, PreparedUnit* out)
{
    const uint32_t length = load_le32(unit + 28);
    // MZR's length counts the 32 bytes between the archive header and the
    // decoded audio.
    const size_t at = family == UnitFamily::kZuz ? 32 : kHeader;
    // For MZR, lead is the bytes of header that length counts: with the 64-byte header, length 100
    // gives 68 bytes at 64. A length below lead is bad.
    const size_t lead = family == UnitFamily::kZuz ? 0 : kHeader - kMzrArchiveHeader;
    if (length < lead || !fits(capacity, at, length - lead))
        return UnitVerdict::kBad;
    out->data = unit + at;
    out->size = length - lead;
    out->key = true;
    // Audio that decoded to nothing is skipped, not counted as bad.
    return out->size ? UnitVerdict::kChunk : UnitVerdict::kSkip;
}

}  // namespace

UnitVerdict prepare_unit(UnitFamily family, const uint8_t* unit, size_t capacity, PreparedUnit* out)
{
    // The header must fit before any field of it, such as byte 19, is read.
    if (!unit || !out || capacity < kHeader)
        return UnitVerdict::kBad;
    *out = PreparedUnit{};
    if (load_le32(unit) == lumbra::kStreamDescriptionTag)
        return UnitVerdict::kSkip;
    const uint8_t code = lumbra::base_media_code(unit[19]);
    if (code == lumbra::kMediaAudio)
        return audio(family, unit, capacity, out);
    if (code != lumbra::kMediaIFrame && code != lumbra::kMediaPFrame)
        return UnitVerdict::kBad;
    out->video = true;
    out->key = code == lumbra::kMediaIFrame;
    out->time_ms = unit_time_ms(family, unit);
    // video, key and time_ms are set before the family's check, and a kBad verdict leaves them
    // set.
    return family == UnitFamily::kZuz ? zuz_video(unit, capacity, out->key, out) : mzr_video(unit, capacity, out);
}

}  // namespace player
