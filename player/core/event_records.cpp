/*
 * Reads the recording's event list into a vector through one zeroed block whose first record slot
 * carries the count the filter filled and whose later slots carry the records.
 */
#include "player/core/event_records.h"

#include <cstring>
#include <memory>
#include <new>

#include "player/core/hdd_log.h"

namespace player {

HRESULT read_event_records(IHVSourceFilter* source, std::vector<lumbra::EventRecord>* events)
{
    if (!source || !events)
        return E_POINTER;
    events->clear();
    uint32_t count = 0;
    if (HDA_FAILED(source->GetEventCount(&count)))
        count = 0;
    if (count > lumbra::kMaxEventRecords) {
        hdd_log().log(kTagOpen, 1, "Skivra ---- event count %u is more than a drive lists: no event list\n", count);
        return S_FALSE;
    }
    // One record more than counted: with count 3 the block holds 4 records, the filled count in
    // the first slot and the records from the second on.
    const size_t bytes = (static_cast<size_t>(count) + 1) * sizeof(lumbra::EventRecord);
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes]());
    if (!block)
        return E_OUTOFMEMORY;
    if (HDA_FAILED(source->GetEvents(block.get())))
        return S_OK;
    uint32_t filled = 0;
    std::memcpy(&filled, block.get(), sizeof filled);
    // A filled count above the asked one is ignored, so no more than count records are copied.
    if (filled < count)
        count = filled;
    events->resize(count);
    if (count)
        std::memcpy(events->data(), block.get() + sizeof(lumbra::EventRecord), count * sizeof(lumbra::EventRecord));
    return S_OK;
}

}  // namespace player
