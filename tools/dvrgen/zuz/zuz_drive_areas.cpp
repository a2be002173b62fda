/*
 * Checks a ZUZ recording description, places the drive's fixed areas and writes the header, block
 * table and log table in the recorder's byte order. write_zuz_image calls validate_recording
 * before plan_layout, and the resulting DriveLayout feeds build_header. write_table and write_log
 * write their areas through the caller's OutputFile at fixed offsets. The tag from zuz_product_tag
 * decides both the audio type and the model name in the header.
 */
#include "tools/dvrgen/zuz/zuz_drive_areas.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/dvrgen/byte_order.h"
#include "tools/dvrgen/zuz/zuz_layout.h"

namespace dvrgen {

using namespace zuz;

// Maps a product and sub-product to a four-letter tag. Unknown codes, and product 1 with a
// sub-product other than 0 or 2, give an empty string, which the other functions treat as an
// unknown model.
std::string zuz_product_tag(uint32_t product, uint32_t sub_product)
{
    switch (product) {
    case kProductKTRA:
        return "KTRA";
    case kProductOBLE:
        return "OBLE";
    case kProductM2:
        return sub_product == 0 ? "M2VD" : sub_product == 2 ? "M264" : "";
    case 2:
    case 4:
    case 5:
        return "T264";
    case 16:
    case 18:
    case 19:
        return "SRBC";
    default:
        return "";
    }
}

// Works from the tag: KTRA and M2VD give 20, M264 gives 68, every other known tag gives 17, and an
// empty tag gives 0, meaning no audio.
int zuz_audio_type(uint32_t product, uint32_t sub_product)
{
    std::string tag = zuz_product_tag(product, sub_product);
    if (tag == "KTRA" || tag == "M2VD")
        return 20;
    if (tag == "M264")
        return 68;
    return tag.empty() ? 0 : 17;
}

// Returns GEN_E_ARG at the first rule broken. For example, a block size of 65536 passes: it is 128
// sectors and lies between 64 KiB and 2 MiB.
int validate_recording(const ZuzRecording& rec)
{
    bool size_ok = (rec.width == 352 && rec.height == 288) || (rec.width == 704 && rec.height == 240) ||
                   (rec.width == 704 && rec.height == 480) || (rec.width == 704 && rec.height == 576);
    // Any product code is written, so that readers can be tested on models
    // they do not know; only the known ones get audio and private headers.
    if (!size_ok)
        return GEN_E_ARG;
    if (rec.fps < 1 || rec.fps > 30 || rec.gop < 1 || rec.gop > 600 || rec.quantiser < 2 || rec.quantiser > 31)
        return GEN_E_ARG;
    // Record positions are kept in 16-bit counts of 32-byte units.
    if (rec.block_size % kSector != 0 || rec.block_size < (64u << 10) || rec.block_size > (2u << 20))
        return GEN_E_ARG;
    if (rec.stale_blocks > 32 || rec.start_round == 0)
        return GEN_E_ARG;
    // seen catches duplicate channel numbers. The 0..15 test comes first, and || stops at the
    // first true test, so the index is always in range.
    bool seen[16] = {};
    for (const ChannelPlan& c : rec.channels) {
        if (c.channel < 0 || c.channel > 15 || seen[c.channel] || c.phase_ms >= 1000)
            return GEN_E_ARG;
        seen[c.channel] = true;
        uint32_t last = 0;
        // Segments must be non-empty and in order. Touching is allowed, so [10,20) then [20,30)
        // passes, but a start below the previous end fails.
        for (const Segment& s : c.schedule) {
            if (s.end <= s.start || s.start < last)
                return GEN_E_ARG;
            last = s.end;
        }
    }
    return GEN_OK;
}

// Fills the log and mini-table positions before the size check, so these fields are set even when
// GEN_E_ARG is returned.
int plan_layout(const ZuzRecording& rec, DriveLayout* l)
{
    l->drive_bytes = rec.drive_bytes;
    l->log_start = uint64_t(kLogFirstSector) * kSector;
    l->log_size = kLogSectors * kSector;
    l->mini_start = kMiniStart;
    if (rec.drive_bytes <= kMiniStart)
        return GEN_E_ARG;
    // The table is sized for every block that could fit behind it; the video
    // area then starts after the table, so slightly fewer blocks fit.
    uint64_t most = (rec.drive_bytes - kMiniStart) / rec.block_size;
    // Worked example with kMiniStart 8,396,800, a 1 GiB drive and 1 MiB blocks: most is 1015 and
    // the table takes 16240 bytes, rounded up to 16384. v_start is 8,413,184, rounded up to 9 MiB,
    // so slots is 1015, nh_bytes 16240 and nh 32.
    uint64_t table = (most * kEntrySize + kSector - 1) / kSector * kSector;
    l->v_start = (kMiniStart + table + kVideoAlign - 1) / kVideoAlign * kVideoAlign;
    if (rec.drive_bytes < l->v_start + rec.block_size)
        return GEN_E_ARG;
    uint64_t slots = (rec.drive_bytes - l->v_start) / rec.block_size;
    // The 0x0FFFFFFF limit keeps slots * 16 within 32 bits when nh_bytes is computed below.
    if (slots > 0x0FFFFFFF || rec.start_slot >= slots)
        return GEN_E_ARG;
    l->slots = uint32_t(slots);
    l->nh_bytes = l->slots * kEntrySize;
    l->nh = (l->nh_bytes + kSector - 1) / kSector;
    return GEN_OK;
}

// A nonzero header_channels is used as given. Otherwise the highest channel plus one is rounded up
// to 4, 8 or 16, so channels 0 and 5 give 8, and no channels give 4.
uint16_t header_channels(const ZuzRecording& rec)
{
    if (rec.header_channels != 0)
        return rec.header_channels;
    int top = 0;
    for (const ChannelPlan& c : rec.channels)
        top = std::max(top, c.channel + 1);
    return top <= 4 ? 4 : top <= 8 ? 8 : 16;
}

void build_header(const ZuzRecording& rec, const DriveLayout& l, uint32_t used_blocks, bool big, uint32_t ts,
                  uint32_t te, uint8_t h[512])
{
    // The sector is zeroed first, so the fields not written here, such as format time and flags,
    // stay 0.
    std::memset(h, 0, 512);
    put_u32(h + kHdrMagic, rec.magic_f ? kMagicDriveF : kMagicDriveD, big);
    put_u32(h + kHdrVersion, 0x00020001, big);
    put_u32(h + kHdrProduct, rec.product, big);
    put_u32(h + kHdrSubProduct, rec.sub_product, big);
    put_u16(h + kHdrChannels, header_channels(rec), big);
    put_u16(h + kHdrVideoSystem, rec.height == 240 || rec.height == 480 ? 1 : 0, big);  // 1 = NTSC
    // The model name is at most 4 + 8 bytes, within the 16-byte field, so zero padding remains. An
    // unknown product writes only "DVR-".
    std::string model = "DVR-" + zuz_product_tag(rec.product, rec.sub_product).substr(0, 8);
    std::memcpy(h + kHdrModelName, model.data(), model.size());
    // This is a single byte, so it reads the same in either order. It comes from rec.big_endian,
    // while every other field follows the big argument.
    h[kHdrByteOrder] = rec.big_endian ? 0 : 1;
    put_u32(h + kHdrBlocks, l.slots, big);
    put_u64(h + kHdrMiniStart, l.mini_start, big);
    put_u64(h + kHdrDriveBytes, l.drive_bytes, big);
    put_u32(h + kHdrNh, l.nh, big);
    put_u32(h + kHdrNhBytes, l.nh_bytes, big);
    put_u32(h + kHdrBlockSize, rec.block_size, big);
    put_u64(h + kHdrLogStart, l.log_start, big);
    put_u32(h + kHdrLogSize, l.log_size, big);
    put_u64(h + kHdrVStart, l.v_start, big);
    // The end of the last whole slot: 9 MiB + 1015 × 1 MiB = 1 GiB in the example above.
    put_u64(h + kHdrVEnd, l.v_start + uint64_t(l.slots) * rec.block_size, big);
    put_u32(h + kHdrBlocksUsed, used_blocks, big);
    put_u32(h + kHdrTs, ts, big);
    put_u32(h + kHdrTe, te, big);
}

void put_entry(uint8_t* p, const TableEntry& e, bool big)
{
    p[kEntType] = e.type;
    p[kEntCamera] = e.camera;
    put_u16(p + kEntFlag, e.flag, big);
    put_u32(p + kEntStart, e.start, big);
    put_u32(p + kEntEnd, e.end, big);
    put_u32(p + kEntRound, e.round, big);
}

// The buffer covers every slot, so the whole table is rewritten. Entries of type 0 are left as
// zero bytes rather than encoded.
int write_table(OutputFile& out, uint64_t offset, const std::vector<TableEntry>& table, bool big)
{
    std::vector<uint8_t> bytes(table.size() * kEntrySize, 0);
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].type != 0)
            put_entry(&bytes[i * kEntrySize], table[i], big);
    return out.write_at(offset, bytes.data(), bytes.size()) == 0 ? GEN_OK : GEN_E_FILE;
}

int write_log(OutputFile& out, const std::vector<LogRecordPlan>& log, bool big)
{
    // A table that fills the whole area has no end record: readers then stop
    // after the area's last group.
    size_t room = size_t(kLogSectors) * kSector / kLogRecord;
    if (log.size() > room)
        return GEN_E_ARG;
    // room is 16383 × 512 / 16 = 524,224 records. One extra zeroed record follows the last entry,
    // unless the log already fills the room.
    std::vector<uint8_t> bytes(std::min(log.size() + 1, room) * kLogRecord, 0);
    for (size_t i = 0; i < log.size(); ++i) {
        // Each 16-byte record holds kind, channel, a u16 code, then time and two parameters as
        // u32.
        uint8_t* p = &bytes[i * kLogRecord];
        p[0] = log[i].kind;
        p[1] = log[i].channel;
        put_u16(p + 2, log[i].code, big);
        put_u32(p + 4, log[i].time, big);
        put_u32(p + 8, log[i].param1, big);
        put_u32(p + 12, log[i].param2, big);
    }
    return out.write_at(uint64_t(kLogFirstSector) * kSector, bytes.data(), bytes.size()) == 0 ? GEN_OK : GEN_E_FILE;
}

}  // namespace dvrgen
