#include "player/core/open_disk.h"

#include "platform/sync.h"
#include "player/core/hdd_log.h"

namespace player {

uint32_t shown_progress(uint32_t reported)
{
    // The bar reaches its end only when the thread has: the reader counts to
    // 1000 before its last work is done.
    return reported >= 1000 ? 900 : reported;
}

HDA_STATUS run_open_disk(IHVSourceFilter* filter, const lumbra::DriveRecord& record, const ProgressCallback& progress)
{
    if (!filter)
        return HDA_E_FAIL;
    hdd_log().log(kTagDiskThread, 1, "before open disk thread.");
    // The filter ignores both arguments: the drive type, and a name address
    // that a 32-bit argument cannot carry here.
    const uint32_t type = record.drive_type;
    platform::Thread worker;
    const bool started = worker.start([filter, type] {
        const HDA_STATUS st = filter->TrackInit(type, 0);
        hdd_log().log(kTagDiskThread, 1, "MZR ---- Open disk returning ************* ... \n");
        return static_cast<uint32_t>(st);
    });
    if (!started)
        return HDA_E_FAIL;
    hdd_log().log(kTagOpen, 1, "Skivra ---- before open disk ... \n");
    while (platform::wait_for(worker, kOpenDiskPollMs) == platform::kWaitTimeout) {
        uint32_t reported = 0;
        filter->GetProgress(&reported, 0);
        if (progress)
            progress(shown_progress(reported));
        hdd_log().log(kTagOpen, 1, "Skivra ---- open disk NOT ready ... \n");
    }
    worker.join();
    hdd_log().log(kTagOpen, 1, "Skivra ---- open disk ready ... \n");
    hdd_log().log(kTagOpen, 1, "Skivra ---- after open disk ... \n");
    return static_cast<HDA_STATUS>(worker.exit_code());
}

}  // namespace player
