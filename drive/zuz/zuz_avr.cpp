/*
 * Implements the stateless helpers declared alongside it. trailer_events reads a trailer's event
 * records and clips them to the block's time span. log_group_records and archive_header read
 * through get16, get32 and get64 in a given order and write little-endian. archive_part_name and
 * file_error_text only build strings, so none of these functions keeps state between calls.
 */
#include "drive/zuz/zuz_avr.h"

#include <cstdio>
#include <cstring>

namespace zuz {

namespace {

// The header fields that byte-order conversion touches, by width.
constexpr size_t kHeader16[] = {20, 22};
constexpr size_t kHeader32[] = {0, 4, 8, 12, 16, 24, 112, 132, 136, 140, 152, 172, 176, 180};
constexpr size_t kHeader64[] = {116, 124, 144, 156, 164};

}  // namespace

void trailer_events(const uint8_t* trl, size_t size, Order order, uint32_t block_start, uint32_t block_end,
                    TrailerEvents& out)
{
    // Resetting first zeroes used and dropped, which the loop only increments, so a reused
    // TrailerEvents starts clean.
    out = TrailerEvents{};
    out.number = get32(trl, size, kTrlEventCount, order);
    // number keeps the stored count, so callers can see an overflow: a stored 60 reads only 48
    // records.
    const uint32_t n = out.number < kMaxTrailerEvents ? out.number : kMaxTrailerEvents;
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t type = get16(trl, size, kTrlEventTypes + 2 * k, order);
        // Widening to 64 bits stops start plus offset from wrapping; start 1000 with offset 65535
        // gives 66535, dropped when block_end is 4600.
        const uint64_t time = static_cast<uint64_t>(block_start) + get16(trl, size, kTrlEventOffsets + 2 * k, order);
        if (time > block_end) {
            ++out.dropped;
            continue;
        }
        // Kept records are packed at the front of ev, so used can be smaller than the capped n
        // when some were dropped.
        out.ev[out.used].time = static_cast<uint32_t>(time);
        out.ev[out.used].type = type;
        ++out.used;
    }
}

size_t log_group_records(const uint8_t* group, size_t bytes, bool swap, uint8_t* out, bool* ended)
{
    const Order order = swap ? Order::kBig : Order::kLittle;
    *ended = false;
    size_t done = 0;
    // Only whole 16-byte records are handled; a trailing partial record is neither copied nor
    // counted in the result.
    for (; done + kLogRecord <= bytes; done += kLogRecord) {
        const uint8_t* r = group + done;
        const uint32_t time = get32(r, kLogRecord, 4, order);
        // The zero-time record is not copied, so done counts only the bytes before it.
        if (time == 0) {
            *ended = true;
            break;
        }
        uint8_t* w = out + done;
        w[0] = r[0];
        w[1] = r[1];
        store_le16(w + 2, get16(r, kLogRecord, 2, order));
        store_le32(w + 4, time);
        store_le32(w + 8, get32(r, kLogRecord, 8, order));
        store_le32(w + 12, get32(r, kLogRecord, 12, order));
    }
    return done;
}

void archive_header(const uint8_t* source, const Header& hdr, uint32_t blocks, uint32_t ts, uint32_t te,
                    uint8_t out[kSector])
{
    // Copying the whole sector first leaves every field not rewritten below exactly as the source
    // holds it.
    std::memcpy(out, source, kSector);
    // A little-endian source needs no conversion: the copy already holds its fields in that order.
    if (hdr.order == Order::kBig) {
        for (size_t off : kHeader16)
            store_le16(out + off, get16(source, kSector, off, Order::kBig));
        for (size_t off : kHeader32)
            store_le32(out + off, get32(source, kSector, off, Order::kBig));
        for (size_t off : kHeader64)
            platform::store_le64(out + off, get64(source, kSector, off, Order::kBig));
    }
    // Computed in 64 bits before rounding up to sectors; 1024 blocks of 16-byte entries give 16384
    // bytes, 32 sectors.
    const uint64_t table_bytes = static_cast<uint64_t>(kEntrySize) * blocks;
    store_le32(out + kHdrBlocks, blocks);
    // The table starts right after the blocks, at blocks x bs.
    platform::store_le64(out + kHdrMiniStart, static_cast<uint64_t>(blocks) * hdr.bs);
    store_le32(out + kHdrNh, static_cast<uint32_t>((table_bytes + kSector - 1) / kSector));
    store_le32(out + kHdrNhBytes, static_cast<uint32_t>(table_bytes));
    platform::store_le64(out + kHdrVStart, 0);
    store_le32(out + kHdrTs, ts);
    store_le32(out + kHdrTe, te);
}

std::string archive_part_name(const std::string& path, uint32_t part)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%u.avr", part);
    // Paths shorter than four characters are kept whole before the suffix; "day.avr" with part 2
    // gives "day-2.avr".
    return path.substr(0, path.size() >= 4 ? path.size() - 4 : 0) + suffix;
}

}  // namespace zuz

namespace zuz {

std::string file_error_text(const char* what, const std::string& path, int error)
{
    char text[1400];
    // snprintf truncates a message longer than the buffer rather than overrunning it.
    std::snprintf(text, sizeof text, "%s %s: %s", what, path.c_str(), std::strerror(error));
    return text;
}

}  // namespace zuz
