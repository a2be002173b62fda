// CHV_ZUZ event search, and the segment and event-block lists of the
// player's timeline.
#include <cstring>

#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_log.h"
#include "lumbra/hv_records.h"

using namespace zuz;

namespace {

// Hit record: u32 time at 0, u32 type at 4, channel byte at 10.
constexpr size_t kHitRecord = 12;
// Segment record: u32 start at 0, u32 channel at 8, the rest zeroed.
constexpr size_t kSegmentRecord = 28;
// Event record: u32 start at 0, u32 flag at 4, channel byte at 10; slot 0 holds the count instead.
constexpr size_t kEventRecord = 12;

}  // namespace

HDA_STATUS CHV_ZUZ::evm_control(uint32_t code, uintptr_t a, uintptr_t b)
{
    // Range and filter are only stored under hda_lock; the count and results codes read them
    // later, so a caller sets both first and asks for the count before the results.
    switch (code) {
    case kEvmRange: {
        platform::ScopedLock lock(hda_lock);
        evm_start = static_cast<uint32_t>(a);
        evm_end = static_cast<uint32_t>(b);
        return HDA_OK;
    }
    case kEvmFilter: {
        platform::ScopedLock lock(hda_lock);
        evm_ch = static_cast<uint8_t>(a);
        evm_type = static_cast<uint16_t>(b);
        return HDA_OK;
    }
    case kEvmCount:
        // For the count and results codes, a carries the caller's output pointer; zero is refused.
        if (!a)
            return HDA_E_FAIL;
        *reinterpret_cast<uint32_t*>(a) = evm_search_number(evm_ch);
        return HDA_OK;
    case kEvmResults:
        if (!a)
            return HDA_E_FAIL;
        return evm_search_result(reinterpret_cast<uint8_t*>(a), evm_ch);
    default:
        return HDA_E_ARG;
    }
}

// The walk both searches share: the event blocks of channel c that reach into
// [evm_start, evm_end), and in their trailers the events of a wanted type
// whose own time lies in that range. A block holds up to a few minutes, so
// its events are filtered one by one; otherwise a search would report events
// outside the range asked for.
void CHV_ZUZ::evm_collect_locked(int c, bool result, std::vector<EventHit>& hits)
{
    const Channel& p = pcd[c];
    // A channel whose block list lies wholly outside the range adds nothing.
    if (p.blocks == 0 || !(p.list.front().start < evm_end && p.list.back().end > evm_start))
        return;
    const char* who = result ? "evm_search_result" : "evm_search_number";
    uint8_t trl[kSector];
    for (uint32_t i = 0; i < p.blocks; ++i) {
        const Entry& e = p.list[i];
        // Only blocks that end after evm_start and carry a drive event bit also set in evm_type
        // have their trailer read.
        if (e.end > evm_start && (e.flag & kFlagDriveEvents & evm_type) != 0) {
            const uint32_t block = e.round;
            // The trailer is the block's last sector; if it cannot be read, the failure is logged
            // and the block adds no hits.
            if (!block_in_source(block) || !read_bytes(block_offset(block) + hdr.bs - kSector, trl, kSector)) {
                zlog(3, "ZUZ %s() ---- ch = %d block = %d trailer cannot be read", who, c, block);
            } else {
                const Trailer t = parse_trailer(trl, kSector, swap);
                TrailerEvents ev;
                // The block's start and end bound the event times, so offsets that land past the
                // block's end are dropped.
                trailer_events(trl, kSector, t.order, e.start, e.end, ev);
                zlog(3, "ZUZ %s() ---- ch = %d magic = 0x%x ver = 0x%x block = %d, event version = 0x%x, number = %d",
                     who, c, t.magic, get32(trl, kSector, kTrlVersion, Order::kLittle), block,
                     get32(trl, kSector, kTrlEventVersion, Order::kLittle), ev.number);
                // number - used counts both the records beyond 48 and those dropped: 60 stored
                // with 3 dropped gives 12 + 3 = 15.
                if (ev.number > kMaxTrailerEvents || ev.dropped)
                    zlog(3, "ZUZ %s() ---- ch = %d block = %d: %d event records out of range skipped", who, c, block,
                         static_cast<int>(ev.number - ev.used));
                for (uint32_t k = 0; k < ev.used; ++k) {
                    const TrailerEvent& te_ = ev.ev[k];
                    if ((te_.type & evm_type) == 0 || te_.time < evm_start || te_.time >= evm_end)
                        continue;
                    hits.push_back({te_.time, te_.type, static_cast<uint8_t>(c)});
                }
            }
        }
        // The walk stops once the next block starts at or after evm_end, relying on the list's
        // order.
        if (i + 1 < p.blocks && p.list[i + 1].start >= evm_end)
            break;
    }
}

uint32_t CHV_ZUZ::evm_search_number(uint32_t c)
{
    platform::ScopedLock lock(hda_lock);
    std::vector<EventHit> hits;
    // kAllChannels walks every listed channel; a value above it finds no hits but is still
    // recorded as reported.
    if (c == lumbra::kAllChannels) {
        for (int k = 0; k < nch; ++k)
            evm_collect_locked(chlist[k], false, hits);
    } else if (c < lumbra::kAllChannels) {
        evm_collect_locked(static_cast<int>(c), false, hits);
    }
    const uint32_t n = static_cast<uint32_t>(hits.size());
    zlog(3, "ZUZ evm_search_number() ---- ch %d caught %d events: start time = %d, end time = %d, type = %d\n", c, n,
         evm_start, evm_end, evm_type);
    // Remembering the exact query lets the results call cap its list to the count the caller sized
    // its buffer by.
    evm_reported.valid = true;
    evm_reported.start = evm_start;
    evm_reported.end = evm_end;
    evm_reported.type = evm_type;
    evm_reported.ch = static_cast<uint8_t>(c);
    evm_reported.count = n;
    return n;
}

uint32_t CHV_ZUZ::evm_search_result(uint8_t* buffer, uint32_t c)
{
    platform::ScopedLock lock(hda_lock);
    zlog(3, "ZUZ evm_search_result() ---- start time = %d, end time = %d, camera = %d, type = %d", evm_start, evm_end,
         c, evm_type);
    std::vector<EventHit> hits;
    if (c == lumbra::kAllChannels) {
        for (int k = 0; k < nch; ++k)
            evm_collect_locked(chlist[k], true, hits);
    } else if (c < lumbra::kAllChannels) {
        evm_collect_locked(static_cast<int>(c), true, hits);
    }
    // The caller sized its buffer by the count it was given; a trailer that
    // reads differently the second time must not make the list longer.
    size_t n = hits.size();
    // The cap applies only when range, type and channel match the counted query; counted 5 but now
    // finding 6 writes 5.
    if (evm_reported.valid && evm_reported.start == evm_start && evm_reported.end == evm_end &&
        evm_reported.type == evm_type && evm_reported.ch == c && n > evm_reported.count) {
        zlog(3, "ZUZ evm_search_result() ---- %d events found, %d reported: list cut", static_cast<int>(n),
             evm_reported.count);
        n = evm_reported.count;
    }
    // The buffer must hold n records of 12 bytes; only bytes 0-7 and 10 of each are written.
    for (size_t k = 0; k < n; ++k) {
        uint8_t* r = buffer + k * kHitRecord;
        store_le32(r, hits[k].time);
        store_le32(r + 4, hits[k].type);
        r[10] = hits[k].channel;
        zlog(3, "ZUZ evm_search_result() ---- get event %d channel = %d type = %d", static_cast<int>(k),
             hits[k].channel, hits[k].type);
    }
    zlog(3, "ZUZ evm_search_result() ---- ch %d caught %d events: start time = %d, end time = %d, type = %d\n", c,
         static_cast<int>(n), evm_start, evm_end, evm_type);
    return static_cast<uint32_t>(n);
}

HDA_STATUS CHV_ZUZ::export_segment(uint8_t* records)
{
    if (!records)
        return HDA_E_FAIL;
    platform::ScopedLock lock(hda_lock);
    // With no segments, a single record is written holding the recording start ts and channel 255.
    if (segments == 0) {
        std::memset(records, 0, kSegmentRecord);
        store_le32(records, ts);
        store_le32(records + 8, 255);
        zlog(3, "ZUZ export_segment() ---- only one segment time = %d", ts);
        return HDA_OK;
    }
    // The caller's buffer must hold segments records, all zeroed before filling.
    std::memset(records, 0, static_cast<size_t>(segments) * kSegmentRecord);
    size_t n = 0;
    for (int k = 0; k < nch; ++k) {
        const int c = chlist[k];
        const Channel& p = pcd[c];
        uint32_t written = 0;
        // Each channel writes at most rec records, and the total stops at segments.
        for (uint32_t i = 0; i < p.blocks && written < p.rec && n < segments; ++i) {
            // A channel's first block always opens a segment; a later one does only where
            // opens_segment says the gap from the previous end starts one.
            if (i > 0 && !opens_segment(p.list[i - 1].end, p.list[i].start))
                continue;
            uint8_t* r = records + n * kSegmentRecord;
            store_le32(r, p.list[i].start);
            store_le32(r + 8, static_cast<uint32_t>(c));
            ++written;
            ++n;
        }
    }
    return HDA_OK;
}

// The event blocks are picked by the same flag bits that counted them
// (bits 0-3 on drives, 0-7 in archives), so the list holds exactly the
// blocks `events` counted.
HDA_STATUS CHV_ZUZ::export_event(uint8_t* records)
{
    if (!records)
        return HDA_E_FAIL;
    platform::ScopedLock lock(hda_lock);
    const uint16_t mask = type == kTypeZuzArchive ? kFlagArchiveEvents : kFlagDriveEvents;
    // Slot 0 holds the count, so events + 1 records are zeroed and hits start at slot 1.
    std::memset(records, 0, (static_cast<size_t>(events) + 1) * kEventRecord);
    size_t n = 0;
    for (int k = 0; k < nch; ++k) {
        const int c = chlist[k];
        const Channel& p = pcd[c];
        uint32_t written = 0;
        // Each channel writes at most p.event records, and the total stops at events.
        for (uint32_t i = 0; i < p.blocks && written < p.event && n < events; ++i) {
            const Entry& e = p.list[i];
            if ((e.flag & mask) == 0)
                continue;
            uint8_t* r = records + (n + 1) * kEventRecord;
            store_le32(r, e.start);
            store_le32(r + 4, e.flag);
            r[10] = static_cast<uint8_t>(c);
            zlog(3, "ZUZ export_event() ---- event %d time = %d, type = %d", static_cast<int>(n), e.start, e.flag);
            ++written;
            ++n;
        }
    }
    // The count is written last, as the records actually filled, which can fall short of events.
    store_le32(records, static_cast<uint32_t>(n));
    return HDA_OK;
}
