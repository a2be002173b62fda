// What an archive run reports: the files it left (under their final names,
// only when the run succeeded), what went into them, and why it failed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lumbra/hv_source_filter.h"
#include "player/export/avi_direct_writer.h"

namespace player {

enum class ArchiveStatus {
    kOk,
    kCancelled,  // the user cancelled: nothing is left behind
    kBadRange,   // end not after begin
    kNoMemory,
    kNoArchiveInfo,  // ArchiveChannel failed
    kCannotCreate,   // the output or its scratch file could not be created
    kWriteFailed,    // a write, the close or the rename failed (error says why)
    kDiskFull,
    kReadFailed,   // the source stopped answering
    kGraphFailed,  // the archive graph could not be built or run
    kNoDisc,       // a removable disc could not be changed
};

// The status as the command line's JSON names it ("ok", "disk full", ...).
const char* archive_status_name(ArchiveStatus status);

struct ArchiveResult {
    ArchiveStatus status = ArchiveStatus::kOk;
    // The range was written whole: no unit skipped, not cut short.
    bool complete = false;
    std::vector<AviFilePart> files;
    uint64_t frames = 0;        // video frames in the files, empty ones included
    uint64_t dummy_frames = 0;  // empty frames of the timing repair
    uint64_t audio_bytes = 0;
    uint64_t skipped_units = 0;  // units with impossible lengths or codes
    uint32_t failed_reads = 0;   // reads of the source that failed during the run
    uint32_t fps = 0;            // the rate the files declare
    double seconds = 0;          // playing time of the video written
    // For a person: which file and the system's reason, or what failed.
    std::string error;

    bool ok() const { return status == ArchiveStatus::kOk; }
};

// The reads of the source that fail from its making on (the filter's
// GetInfo(kHVInfoReadFailures)). A block whose read failed plays as an empty
// one: the frames it held are missing from a file without any unit looking
// wrong, so a run counts them for failed_reads.
class ReadFailureWatch {
public:
    explicit ReadFailureWatch(IHVSourceFilter* source)
        : source_(source)
    {
        source_->GetInfo(kHVInfoReadFailures, &before_);
    }
    // Since the making; 0 when the filter does not answer now.
    uint32_t since() const
    {
        uint32_t now = before_;
        source_->GetInfo(kHVInfoReadFailures, &now);
        return now - before_;
    }

private:
    IHVSourceFilter* source_;
    uint32_t before_ = 0;
};

// The progress dialog's side of a run: progress 0..100 (0..1000 for a disk
// image) with a text, and a cancel flag read between steps. Either may be
// empty. Called on the thread that runs the archive.
struct ArchiveCallbacks {
    std::function<void(uint32_t progress, const std::string& text)> progress;
    std::function<bool()> cancelled;
};

}  // namespace player
