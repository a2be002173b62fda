/*
 * Decodes the on-disk structures: the header sector, the 16-byte table entries, a block's trailer
 * and its iframe index, and frame records split into their video, audio, meta and trailer parts.
 * The header, the trailer and frames read little-endian first and fall back to big-endian only
 * when swap is allowed. Every field goes through the get16, get32 and get64 helpers, which are
 * given the buffer size.
 */
#include "drive/zuz/zuz_layout.h"

namespace zuz {

static bool header_magic(uint32_t magic) { return magic == kMagicHeaderD || magic == kMagicHeaderF; }

// When swap is allowed and the little-endian magic fails, big-endian is chosen and converted is
// set. The final magic check in that order makes a sector matching neither order return false,
// with its fields still filled.
bool parse_header(const uint8_t* sector, bool swap, Header& out)
{
    out = Header{};
    if (!sector)
        return false;
    Order order = Order::kLittle;
    if (!header_magic(get32(sector, kSector, kHdrMagic, order))) {
        if (!swap)
            return false;
        order = Order::kBig;
        out.converted = true;
    }
    const size_t n = kSector;
    out.order = order;
    out.magic = get32(sector, n, kHdrMagic, order);
    out.product = get32(sector, n, kHdrProduct, order);
    out.sub_product = get32(sector, n, kHdrSubProduct, order);
    out.channels = get16(sector, n, kHdrChannels, order);
    out.blocks = get32(sector, n, kHdrBlocks, order);
    out.mini_start = get64(sector, n, kHdrMiniStart, order);
    out.nh = get32(sector, n, kHdrNh, order);
    out.nh_bytes = get32(sector, n, kHdrNhBytes, order);
    out.bs = get32(sector, n, kHdrBs, order);
    out.log_start = get64(sector, n, kHdrLogStart, order);
    out.log_size = get32(sector, n, kHdrLogSize, order);
    out.v_start = get64(sector, n, kHdrVStart, order);
    out.ts = get32(sector, n, kHdrTs, order);
    out.te = get32(sector, n, kHdrTe, order);
    return header_magic(out.magic);
}

// Layout: type in byte 0, camera in byte 1, flag at 2, start at 4, end at 8, round at 12. Null or
// short data yields a default Entry.
Entry parse_entry(const uint8_t* data, size_t size, Order order)
{
    Entry e;
    if (!data || size < kEntrySize)
        return e;
    e.type = data[0];
    e.camera = data[1];
    e.flag = get16(data, size, 2, order);
    e.start = get32(data, size, 4, order);
    e.end = get32(data, size, 8, order);
    e.round = get32(data, size, 12, order);
    return e;
}

Trailer parse_trailer(const uint8_t* data, size_t size, bool swap)
{
    Trailer t;
    if (!data || size < kSector)
        return t;
    t.order = Order::kLittle;
    // Big-endian is chosen without checking that its magic matches, so t.magic holds whatever the
    // chosen order reads.
    if (swap && get32(data, size, kTrlMagic, Order::kLittle) != kMagicTrailer)
        t.order = Order::kBig;
    t.entry = parse_entry(data, size, t.order);
    t.magic = get32(data, size, kTrlMagic, t.order);
    t.iframes = get16(data, size, kTrlIframes, t.order);
    t.ipages = data[kTrlIpages];
    return t;
}

// The iframe index takes ipages sectors but never more than the whole sectors before the trailer
// sector. A bs smaller than a sector leaves room for no entries.
uint32_t iframe_capacity(uint8_t ipages, uint32_t bs)
{
    uint64_t room = static_cast<uint64_t>(ipages) * kSector;
    uint64_t before_trailer = bs >= kSector ? bs - kSector : 0;
    if (room > before_trailer)
        room = before_trailer - before_trailer % kSector;
    return static_cast<uint32_t>(room / kIframeEntrySize);
}

bool read_iframe(const uint8_t* block, size_t trailer_off, const Trailer& trl, uint32_t k, IframeEntry& out)
{
    const size_t index_bytes = static_cast<size_t>(trl.ipages) * kSector;
    // The index sits in the ipages sectors just before trailer_off, and entry k must lie wholly
    // inside it.
    if (!block || k >= trl.iframes || index_bytes > trailer_off ||
        static_cast<size_t>(k) * kIframeEntrySize + kIframeEntrySize > index_bytes)
        return false;
    const size_t off = trailer_off - index_bytes + static_cast<size_t>(k) * kIframeEntrySize;
    out.sec = get16(block, trailer_off, off, trl.order);
    out.unit = get16(block, trailer_off, off + 4, trl.order);
    return true;
}

FrameCheck parse_frame(const uint8_t* data, size_t avail, bool swap, Frame& out)
{
    out = Frame{};
    if (!data || avail < kUnit)
        return FrameCheck::kNone;
    Order order = Order::kLittle;
    if (get32(data, avail, 0, order) != kMagicFrame) {
        if (!swap || get32(data, avail, 0, Order::kBig) != kMagicFrame)
            return FrameCheck::kNone;
        order = Order::kBig;
    }
    out.order = order;
    out.sec = get32(data, avail, kFrmSec, order);
    out.ms = get16(data, avail, kFrmMs, order);
    out.kind = get16(data, avail, kFrmKind, order);
    out.width8 = data[kFrmWidth8];
    out.height8 = data[kFrmHeight8];
    out.seq = get32(data, avail, kFrmSeq, order);
    out.units = get16(data, avail, kFrmUnits, order);
    out.aoff = get16(data, avail, kFrmAoff, order);
    out.moff = get16(data, avail, kFrmMoff, order);
    out.toff = get16(data, avail, kFrmToff, order);
    out.inum = get16(data, avail, kFrmInum, order);
    // The fields are filled even when the check fails, so callers must look at the result before
    // using them.
    if (out.units == 0 || out.length() > avail)
        return FrameCheck::kTooLong;
    return FrameCheck::kOk;
}

// After the first unit, the payload is laid out in units: video from 0 up to aoff, audio from aoff
// up to moff, meta from moff up to toff, then the frame trailer. Each of the first three parts
// opens with a 4-byte length. With aoff 3, the video length may be at most 3 units less 4 bytes.
bool frame_parts(const uint8_t* record, const Frame& f, bool private_header, FrameParts& out)
{
    out = FrameParts{};
    const uint32_t payload = f.payload();
    const uint32_t units = payload / kUnit;
    if (!record || f.aoff > units || f.moff > units || f.toff > units)
        return false;
    const uint8_t* pay = record + kUnit;
    const uint32_t vpart = static_cast<uint32_t>(f.aoff) * kUnit;
    if (vpart < 4)
        return false;
    uint32_t vlen = get32(pay, payload, 0, f.order);
    if (vlen > vpart - 4)
        return false;
    out.video_off = kUnit + 4;
    if (private_header) {
        if (vlen < kPrivateVideoHeader)
            return false;
        vlen -= kPrivateVideoHeader;
        out.video_off += kPrivateVideoHeader;
    }
    out.video_len = vlen;

    if (f.moff > f.aoff) {
        const uint32_t from = static_cast<uint32_t>(f.aoff) * kUnit;
        const uint32_t part = (static_cast<uint32_t>(f.moff) - f.aoff) * kUnit;
        out.has_audio = true;
        out.audio_off = kUnit + from + 4;
        out.audio_len = get32(pay, payload, from, f.order);
        // An audio length that overruns its part is still reported, with audio_fits false.
        out.audio_fits = out.audio_len <= part - 4;
    }
    if (f.toff > f.moff) {
        const uint32_t from = static_cast<uint32_t>(f.moff) * kUnit;
        const uint32_t part = (static_cast<uint32_t>(f.toff) - f.moff) * kUnit;
        uint32_t mlen = get32(pay, payload, from, f.order);
        // The meta length is clipped to kMaxMeta and then to its part, never rejected.
        if (mlen > kMaxMeta)
            mlen = kMaxMeta;
        if (mlen > part - 4)
            mlen = part - 4;
        out.meta_off = kUnit + from + 4;
        out.meta_len = mlen;
    }
    const uint32_t tfrom = static_cast<uint32_t>(f.toff) * kUnit;
    out.trailer_off = kUnit + tfrom;
    out.trailer_len = payload - tfrom < kMaxFrameTrailer ? payload - tfrom : kMaxFrameTrailer;
    return true;
}

}  // namespace zuz
