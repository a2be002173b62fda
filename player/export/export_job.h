// One export of the window, run on a worker thread of its own so that the
// window thread never waits: AVI and the recorder's own archive or disk
// image through the archive workflow (which stops playback and brings it
// back), MKV and MP4 through the lossless export on a reader of its own
// (playback stopped meanwhile and resumed after). When the files are whole
// their manifest goes beside them, as the command line's export writes it,
// listing the source's sectors read while the job ran and before it.
//
// Progress, Cancel and the outcome go through a model::ExportProgress.
// start() and join() on the window thread; while the job runs, the session
// and the host are the worker's alone (the window's command gate sees to
// it). The destructor cancels and joins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumbra/hv_records.h"
#include "platform/sync.h"
#include "player/evidence/read_record.h"
#include "player/core/playback_session.h"
#include "player/export/archive_host.h"
#include "player/export/archive_workflow.h"
#include "player/model/export_choice.h"
#include "player/model/export_progress.h"

namespace player {

struct ExportJobRequest {
    model::ExportKind kind = model::ExportKind::kAvi;
    // source, filter, drive type, channel, marks, options, picture size,
    // path: as the archive workflow takes them.
    ArchiveRequest archive;
    // Set the marks first, on the worker, as In and Out would at these
    // device seconds (a headless run); otherwise the request's marks stand.
    // The lossless export needs no marks: it reads from begin to end.
    bool mark_range = false;
    uint32_t mark_from = 0, mark_to = 0;
    // The open recording: a reader of its own reads it (MKV, MP4), and the
    // manifest names it. source_path: the file or device the readers read.
    lumbra::DriveRecord record{};
    std::string source_path;
    uint32_t product = 0;  // four ASCII bytes, 0 unknown
    std::vector<std::string> command{"lumbra", "export"};
    // What was read before the job began (the window's reads since the
    // open): a reader keeps what it read while playing, so an export's
    // bytes may have come from the source long before it started. The
    // manifest lists these and what the job read.
    std::vector<evidence::SectorRange> earlier_reads;
};

class ExportJob {
public:
    ExportJob() = default;
    ~ExportJob();
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    // False when a job runs already or no thread could be started.
    bool start(ExportJobRequest request, PlaybackSession& session, ArchiveHost& host, model::ExportProgress& progress);
    bool running() const { return worker_.started(); }
    // Waits for the worker (at once after progress reports finished).
    void join() { worker_.join(); }

private:
    platform::Thread worker_;
    model::ExportProgress* progress_ = nullptr;  // the window's, set by start()
};

// The body of a job, on the calling thread (the worker; tests).
model::ExportOutcome run_export_job(const ExportJobRequest& request, PlaybackSession& session, ArchiveHost& host,
                                    model::ExportProgress& progress);

}  // namespace player
