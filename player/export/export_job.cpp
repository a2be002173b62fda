/*
 * Runs one export of the window and writes its manifest. run_export_job sends MKV and MP4 to the
 * lossless export on a reader of its own and every other kind through ArchiveWorkflow, which may
 * first set the marks. When the export succeeds, it completes the ManifestRun, opened before any
 * read, with the source, the scope, the output files and the merged sector ranges. ExportJob runs
 * the body on a worker thread and hands the outcome to progress.finish; the destructor cancels and
 * joins.
 */
#include "player/export/export_job.h"

#include "player/evidence/manifest_run.h"
#include "player/export/lossless_export.h"
#include "player/export/own_reader.h"
#include "player/export/session_archive_host.h"

namespace player {

namespace {

using model::ExportKind;
using model::ExportOutcome;
using model::ExportProgress;

ArchiveCallbacks callbacks_for(ExportProgress& progress, int scale)
{
    ArchiveCallbacks cb;
    // The percent is multiplied by scale: 50 % goes in as 500 with scale 10, and stays 50 for
    // native.
    cb.progress = [&progress, scale](uint32_t p, const std::string& text) { progress.set(int(p) * scale, text); };
    // Both lambdas keep a reference to progress, which must outlive the callbacks.
    cb.cancelled = [&progress] { return progress.cancelled(); };
    return cb;
}

// *marked: the request, with its marks as set.
void through_workflow(const ExportJobRequest& rq, PlaybackSession& session, ArchiveHost& host, ExportProgress& progress,
                      ArchiveRequest* marked, ExportOutcome* o)
{
    ArchiveRequest& a = *marked;
    // Marks that cannot be set end the job with ok false, with playback resumed first.
    if (rq.mark_range) {
        progress.set(0, "Setting In and Out");
        ArchiveMarks marks;
        if (!mark_archive_range(session, rq.mark_from, rq.mark_to, &marks)) {
            o->error = "the range " + std::to_string(rq.mark_from) + "-" + std::to_string(rq.mark_to) +
                       " cannot be marked in the recording";
            host.play();
            return;
        }
        // The marks go into *marked, which the caller uses for from, to and the manifest scope.
        a.begin = marks.begin;
        a.end = marks.end;
    }
    const ArchiveResult r =
        ArchiveWorkflow().run(a, host, callbacks_for(progress, rq.kind == ExportKind::kNative ? 1 : 10));
    o->ok = r.ok();
    o->cancelled = r.status == ArchiveStatus::kCancelled;
    o->error = r.error;
    o->frames = r.frames;
    // A successful but incomplete archive gets the text from its skipped-unit and failed-read
    // counts.
    if (r.ok() && !r.complete)
        o->incomplete = model::incomplete_text(r.skipped_units, r.failed_reads);
    for (const AviFilePart& f : r.files)
        o->files.push_back(f.name);
}

void lossless(const ExportJobRequest& rq, ArchiveHost& host, ExportProgress& progress, ExportOutcome* o)
{
    // Its reads are the manifest's: playback rests meanwhile.
    host.stop_playback();
    progress.set(0, "Indexing the recording");
    std::string why;
    std::unique_ptr<CHV_HDA> reader = open_own_reader(rq.record, &why);
    // With no reader, why holds the reason and becomes the outcome's error.
    if (!reader) {
        o->error = why;
        host.play();
        return;
    }
    LosslessRequest lr;
    lr.reader = reader.get();
    lr.mzr = is_mzr_reader_type(rq.record.drive_type);
    lr.channel = rq.archive.channel;
    lr.from = rq.archive.begin;
    lr.to = rq.archive.end;
    lr.path = rq.archive.path;
    const LosslessResult r = run_lossless_export(lr, callbacks_for(progress, 10));
    o->ok = r.ok();
    o->cancelled = r.status == ArchiveStatus::kCancelled;
    o->error = r.error;
    o->files = r.files;
    // Frames are summed over all tracks.
    for (const LosslessTrack& t : r.tracks)
        o->frames += t.frames;
    if (r.ok())
        o->incomplete = model::incomplete_text(r.skipped_units, reader->read_failures());
    // The reader is released before playback resumes, so the two never read at once.
    reader.reset();
    host.play();
}

}  // namespace

ExportOutcome run_export_job(const ExportJobRequest& rq, PlaybackSession& session, ArchiveHost& host,
                             ExportProgress& progress)
{
    ExportOutcome o;
    o.path = rq.archive.path;
    // Records the source's reads from here until finish().
    evidence::ManifestRun manifest("lumbra", rq.command);
    ArchiveRequest marked = rq.archive;
    if (rq.kind == ExportKind::kMkv || rq.kind == ExportKind::kMp4)
        lossless(rq, host, progress, &o);
    else
        through_workflow(rq, session, host, progress, &marked, &o);
    // For MKV and MP4, from and to stay unset, although marked, still the request's archive, gives
    // the manifest its scope.
    if (rq.kind == ExportKind::kAvi || rq.kind == ExportKind::kNative) {
        o.from = marked.begin;
        o.to = marked.end;
    }
    // A failed or cancelled export gets no manifest.
    if (!o.ok)
        return o;
    manifest.set_source(rq.source_path, rq.record.drive_type, rq.product);
    manifest.set_scope({uint32_t(rq.archive.channel)}, true, marked.begin, marked.end);
    for (const std::string& f : o.files)
        manifest.add_output(f);
    // Both lists merged: the record keeps them as whole, joined sectors.
    evidence::ReadRecord all;
    // Earlier and new reads pass through one ReadRecord in bytes, so overlapping or adjacent
    // ranges join.
    for (const std::vector<evidence::SectorRange>& list : {rq.earlier_reads, manifest.ranges_read()})
        for (const evidence::SectorRange& r : list)
            all.on_read(r.first * evidence::kSectorBytes, r.count * evidence::kSectorBytes);
    manifest.use_ranges(all.ranges());
    std::string error;
    // A manifest that fails leaves the export ok and sets manifest_error.
    if (manifest.finish(&o.manifest, &error) != 0)
        o.manifest_error = error;
    return o;
}

ExportJob::~ExportJob()
{
    // Cancel first, so a running job can end before join waits for it.
    if (progress_)
        progress_->cancel();
    worker_.join();
}

bool ExportJob::start(ExportJobRequest request, PlaybackSession& session, ArchiveHost& host, ExportProgress& progress)
{
    // Refuses while a job runs; a finished worker is joined before it starts again.
    if (worker_.started() && !worker_.finished())
        return false;
    worker_.join();
    progress_ = &progress;
    progress.reset();
    // The request moves into the worker; session, host and progress are held by reference and must
    // outlive the job, which the destructor's join ensures.
    return worker_.start([rq = std::move(request), &session, &host, &progress] {
        progress.finish(run_export_job(rq, session, host, progress));
        return 0u;
    });
}

}  // namespace player
