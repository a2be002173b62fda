/*
 * Reads the MPEG-4 video object layer header bit by bit to recover the picture width and height,
 * and maps the first bytes of a record's trailer to a frame tag. A bounds-checked bit reader feeds
 * layer_size, which steps over the optional fields that come before the height. parse_vol_size
 * needs the video object and layer start codes right at the front of the stream. find_vol_size
 * scans for any layer start code and keeps the first size that is not zero. Both clear *out
 * whenever they fail, so a caller never sees a half-filled size.
 */
#include "drive/mzr/mzr_vol.h"

#include <cstring>

#include "drive/mzr/mzr_layout.h"

namespace mzr {
namespace {

// Reads bits most significant first; reading past the end sets `over`
// instead of touching memory outside the buffer.
class BitReader {
public:
    BitReader(const uint8_t* p, size_t len)
        : p_(p),
          bits_(len * 8)
    {
    }

    uint32_t get(unsigned n)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i) {
            // Once over is set, every later get returns 0 and over stays set, so layer_size can
            // check for truncation once, after its last read.
            if (pos_ >= bits_) {
                over = true;
                return 0;
            }
            // Bit pos_ is bit 7 - (pos_ & 7) of byte pos_ >> 3, so bit 0 of the stream is the top
            // bit of byte 0; pos_ 10, for example, reads byte 1 under mask 0x20.
            v = (v << 1) | ((p_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
            ++pos_;
        }
        return v;
    }
    void skip(unsigned n)
    {
        // Large skips go in 16-bit pieces so that each get stays within the 32-bit result:
        // skip(79) reads 16, 16, 16, 16, then 15.
        for (; n > 16; n -= 16)
            get(16);
        get(n);
    }

    bool over = false;

private:
    const uint8_t* p_;
    size_t bits_;
    size_t pos_ = 0;
};

}  // namespace

namespace {

// The video object layer header from right after its start code up to the
// picture height.
bool layer_size(const uint8_t* p, size_t len, VolSize* out)
{
    BitReader br(p, len);
    br.skip(1 + 8);       // random_accessible_vol, video_object_type_indication
    if (br.get(1))        // is_object_layer_identifier
        br.skip(4 + 3);   // verid, priority
    if (br.get(4) == 15)  // aspect_ratio_info: extended PAR follows
        br.skip(16);
    if (br.get(1)) {     // vol_control_parameters
        br.skip(2 + 1);  // chroma_format, low_delay
        if (br.get(1))   // vbv_parameters
            br.skip(79);
    }
    if (br.get(2) != 0)  // video_object_layer_shape: rectangular only
        return false;
    br.skip(1);  // marker
    const uint32_t resolution = br.get(16);
    br.skip(1);       // marker
    if (br.get(1)) {  // fixed_vop_rate: the increment takes the bits of resolution - 1
        unsigned bits = 1;
        // Picks the smallest width, at least 1 and at most 16, with 2^bits >= resolution:
        // resolution 30 gives 5 bits, because 32 >= 30; resolution 1 gives 1 bit.
        while (bits < 16 && (1u << bits) < resolution)
            ++bits;
        br.skip(bits);
    }
    br.skip(1);
    const uint32_t w = br.get(13);
    br.skip(1);
    const uint32_t h = br.get(13);
    // Checked only after every read, since over stays set once any field ran past the end.
    if (br.over || resolution == 0)
        return false;
    // Both fields are 13 bits wide, so the casts lose nothing.
    out->width = static_cast<uint16_t>(w);
    out->height = static_cast<uint16_t>(h);
    return true;
}

}  // namespace

bool parse_vol_size(const uint8_t* es, size_t len, VolSize* out)
{
    if (!es || !out)
        return false;
    *out = VolSize{};
    if (len < 8)
        return false;
    uint32_t vo = platform::load_be32(es);
    uint32_t vol = platform::load_be32(es + 4);
    // Both codes are read big-endian: the first must be a video object start code in 0x100-0x11F,
    // the second a layer start code in 0x120-0x12F.
    if (vo < 0x100 || vo > 0x11F || vol < 0x120 || vol > 0x12F)
        return false;
    if (!layer_size(es + 8, len - 8, out)) {
        *out = VolSize{};
        return false;
    }
    return true;
}

bool find_vol_size(const uint8_t* es, size_t len, VolSize* out)
{
    if (!es || !out)
        return false;
    *out = VolSize{};
    for (size_t i = 0; i + 4 <= len; ++i) {
        // Matches 00 00 01 followed by any byte from 0x20 to 0x2F, which is a layer start code;
        // the layer header begins 4 bytes later.
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1 || (es[i + 3] & 0xF0) != 0x20)
            continue;
        // A header that fails, or that parses to a zero width or height, is dropped, and the scan
        // goes on from the next byte.
        if (layer_size(es + i + 4, len - i - 4, out) && out->width > 0 && out->height > 0)
            return true;
        *out = VolSize{};
    }
    return false;
}

uint8_t trailer_frame_tag(const uint8_t* t, size_t len, uint8_t current)
{
    if (!t || len < 4)
        return current;
    // This tag is tested before the other tags and needs no flavour byte.
    if (std::memcmp(t, "LIAR", 4) == 0)
        return 32;
    bool tagged = get32(t, len, 0) == kTrailerTag || std::memcmp(t, "0ATM", 4) == 0;
    // The flavour byte must lie inside len; otherwise the tag stays unchanged.
    if (!tagged || len <= kTrailerFlavour)
        return current;
    if (t[kTrailerFlavour] == 3)
        return 1;
    if (t[kTrailerFlavour] == 5)
        return 8;
    return current;
}

}  // namespace mzr
