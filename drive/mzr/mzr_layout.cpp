/*
 * Decodes the recorder's segment headers, events, block indexes and media entries from raw byte
 * buffers, and derives time stamps and drive geometry. Each parser reads through the
 * bounds-checked get loads, so a short or null buffer yields zeroed fields rather than a fault.
 * Validity is judged afterwards by has_magic, valid and entry_usable.
 */
#include "drive/mzr/mzr_layout.h"

namespace mzr {

SegHeader parse_seg_header(const uint8_t* buf, size_t len)
{
    SegHeader h;
    // A null buffer gives an all-zero header, which has_magic rejects.
    if (!buf)
        return h;
    h.magic = get32(buf, len, 0);
    h.start = get32(buf, len, kSegStartTime);
    h.end = get32(buf, len, kSegEndTime);
    h.event_count = get16(buf, len, kSegEventCount);
    h.block_count = get16(buf, len, kSegBlockCount);
    return h;
}

bool parse_seg_event(const uint8_t* buf, size_t len, uint32_t i, SegEvent* out)
{
    // The event count comes from the buffer itself and is capped at kMaxSegEvents (283), so a
    // damaged count cannot index past the header. fits then checks the event against len.
    if (!buf || !out || i >= kMaxSegEvents || i >= get16(buf, len, kSegEventCount))
        return false;
    size_t at = kSegEvents + static_cast<size_t>(i) * kEventBytes;
    if (!fits(len, at, kEventBytes))
        return false;
    out->time = get32(buf, len, at + kEventTime);
    out->type = get32(buf, len, at + kEventType);
    return true;
}

BlockIndex parse_block_index(const uint8_t* buf, size_t len)
{
    BlockIndex b;
    if (!buf)
        return b;
    b.magic = get32(buf, len, 0);
    b.start = get32(buf, len, kIndexStartTime);
    b.count = get16(buf, len, kIndexCount);
    return b;
}

bool parse_entry(const uint8_t* buf, size_t len, uint32_t i, MediaEntry* out)
{
    // The highest slot, 681, ends at 20 + 681 * 30 + 30 = 20,480 bytes, exactly kIndexBytes, so a
    // full index buffer holds every slot.
    if (!buf || !out || i >= kIndexSlots)
        return false;
    size_t at = kIndexEntries + static_cast<size_t>(i) * kEntryBytes;
    if (!fits(len, at, kEntryBytes))
        return false;
    out->magic = get32(buf, len, at);
    out->offset = get32(buf, len, at + kEntryOffset);
    out->time = get32(buf, len, at + kEntryTime);
    out->size = get32(buf, len, at + kEntrySize);
    out->channel = get8(buf, len, at + kEntryChannel);
    out->type = map_type(get8(buf, len, at + kEntryType));
    out->res = get8(buf, len, at + kEntryRes);
    return true;
}

bool entry_usable(const MediaEntry& e)
{
    bool type_ok = e.type == kTypeIFrame || e.type == kTypePFrame || e.type == kTypeAudio;
    return e.magic == kEntryMagic && e.time >= kMinValidTime && e.channel < 16 && type_ok && e.size >= kRecordHeader &&
           e.size < kMaxMediaSize;
}

bool record_fits(const MediaEntry& e, size_t data_len, size_t extra)
{
    // The sum is taken in 64 bits, so an offset and size near 2^32 read from disk cannot wrap
    // round and pass.
    uint64_t end = static_cast<uint64_t>(e.offset) + kRecordHeader + e.size + extra;
    return end <= data_len;
}

Pts pts_from_pes(const uint8_t* p)
{
    // Gathers the 33-bit stamp from five bytes as 3, 8, 7, 8 and 7 bits, dropping the marker bits.
    uint64_t pts = (static_cast<uint64_t>((p[0] >> 1) & 0x07) << 30) | (static_cast<uint64_t>(p[1]) << 22) |
                   (static_cast<uint64_t>(p[2] >> 1) << 15) | (static_cast<uint64_t>(p[3]) << 7) |
                   static_cast<uint64_t>(p[4] >> 1);
    // Only the low 32 bits are scaled, so the product stays below 2^39. For example, a stamp of
    // 10,000,000 gives 1,080,000,000, that is 108 s and 0 usec.
    uint64_t product = (pts & 0xFFFFFFFFu) * 108u;
    Pts out;
    out.sec = static_cast<uint32_t>(product / 10000000u);
    out.usec = static_cast<uint32_t>((product % 10000000u) / 10u);
    return out;
}

Geometry geometry_for(uint32_t total_sectors)
{
    uint32_t gib = total_sectors >> 21;
    // Example: a drive of 2^31 sectors has gib 1024 and k 341, so p climbs to 512. Segments are
    // then 512 MiB (1,048,576 sectors) and seg_num is 2048. Below 3 GiB k is 0, and for k up to 15
    // the floor keeps 32 MiB.
    uint32_t k = gib * 1024 / 3072;
    uint32_t unit_mib = 32;
    if (k != 0) {
        uint32_t p = 1;
        while (p <= k)
            p <<= 1;
        unit_mib = p < 32 ? 32 : p;
    }
    Geometry g;
    g.seg_size = unit_mib * 2048;
    g.seg_num = gib * 1024 / unit_mib;
    // kGibSectors is a power of two, so the mask rounds down to whole GiB.
    g.sys_size = total_sectors & ~(kGibSectors - 1);
    return g;
}

}  // namespace mzr
