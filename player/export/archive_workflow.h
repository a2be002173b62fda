// The archive of a marked range of one channel, from the checked range to
// playback resumed: the recorder's own archive or disk-image file through
// DiskImage on a thread of its own, an AVI through the direct writer, or an
// AVI through the archive graph (decoder, overlay, double height, the MPEG-4
// V3 compressor, the multiplexer), on a CD or DVD changed as it fills.
// Afterwards ResumePlayback, the playback graph rebuilt, the display
// restored, and the player's play command.
//
// The save dialog and the progress dialog are the caller's: the request
// carries the dialog's choices, the callbacks take progress and answer
// Cancel. Messages go through platform::message_box with the Part's texts.
//
// One run at a time, on the caller's thread (the window's archive thread,
// the command line's main thread); the callbacks run on that thread.
#pragma once

#include <cstdint>
#include <string>

#include "graph/interfaces.h"
#include "lumbra/hv_source_filter.h"
#include "platform/log.h"
#include "player/export/archive_host.h"
#include "player/export/archive_result.h"
#include "player/export/archive_route.h"
#include "player/export/archive_volume.h"

namespace player {

struct ArchiveRequest {
    IHVSourceFilter* source = nullptr;     // borrowed
    IBaseFilter* source_filter = nullptr;  // the same filter, for the archive graph
    uint8_t drive_type = 17;               // 8, 9, 10: MZR family; 16, 17: ZUZ
    int channel = 0;                       // 0-15
    uint32_t begin = 1;                    // the marks
    uint32_t end = 1;
    ArchiveOptions options;
    uint32_t width = 0;  // the channel's decoded picture
    uint32_t height = 0;
    std::string path;                 // chosen in the save dialog
    AviWriterLimits limits;           // split size, buffers
    ArchiveVolume* volume = nullptr;  // null: the path's own volume
};

class ArchiveWorkflow {
public:
    // The whole archive command after the save dialog. The result says what
    // was written; nothing is left under a final name unless it is ok().
    ArchiveResult run(const ArchiveRequest& request, ArchiveHost& host, const ArchiveCallbacks& callbacks);

    // The archive graph route's poll: how long a running graph may neither
    // move the position nor grow the file before the data count as ended.
    static constexpr uint32_t kStallMs = 5000;
    static constexpr uint32_t kPollMs = 50;

private:
    void native_file(const ArchiveRequest& rq, const ArchiveCallbacks& cb, ArchiveResult* r);
    void direct_avi(const ArchiveRequest& rq, const ArchiveCallbacks& cb, ArchiveResult* r);
    void finish(const ArchiveRequest& rq, ArchiveHost& host, const ArchiveResult& r);
};

bool is_mzr_drive_type(uint8_t drive_type);

}  // namespace player
