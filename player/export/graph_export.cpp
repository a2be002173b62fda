/*
 * Archives one channel through an ArchiveGraph into numbered parts that stay under a ".part" name
 * until they are whole. run_graph_export sets the overlay, reads the audio flag with
 * ArchiveChannel, then calls one_file for part 0, 1, 2 and so on. one_file builds and runs the
 * graph and polls until the part is done, cancelled, failed, full, or large enough to split. A
 * full disc gets its finished parts renamed and is changed before the next part; a full volume of
 * another kind ends the run. Finally the pending parts are renamed on success or removed on
 * failure, and a success sums frames and audio from summarize_avi.
 */
#include "player/export/graph_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/message_box.h"
#include "platform/sync.h"
#include "player/core/hdd_log.h"
#include "lumbra/unit_header.h"
#include "player/export/archive_graph.h"
#include "player/export/avi_format.h"

namespace player {

namespace {

// Bounds on the retries below.
constexpr int kSpaceTries = 5;
constexpr int kNewFileTries = 10;
constexpr uint32_t kNewFileWaitMs = 10'000;
constexpr uint32_t kDiscWaitMs = 1000;

constexpr const char* kDiscFull =
    " Disk has reached its capacity! Please wait CD/DVD burning software to eject the disk. \n IMPORTANT:\n Do NOT "
    "press OK before CD/DVD tray has opened. Make sure you dismiss all pop-up    \n messages from your CD/DVD "
    "burning software. Insert a new blank disk and close the  \n CD/DVD tray. Press OK to continue. Press Cancel to "
    "abort.";
constexpr const char* kNoDisc =
    "No disk found! Please make sure you have correctly inserted a blank disk of the right type (CD or DVD) \nand "
    "closed the CD/DVD tray. \nPress OK to continue. Press Cancel to abort.";

enum class FileEnd { kDone, kCancelled, kFull, kSplit, kFailed };

bool ask(const char* text) { return platform::message_box(text, "Error", platform::kMbOkCancel) == platform::kIdOk; }

// A file that cannot be stat'ed counts as 0 bytes, so a part not yet created shows no growth.
uint64_t file_size(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// A pause that Cancel does not shorten but that is no sleep on a race: the
// disc drive's own time.
void wait_ms(uint32_t ms)
{
    // The event is local and nothing sets it, so the wait always runs the full ms.
    platform::Event never(true, false);
    platform::wait_for(never, ms);
}

struct GraphRun {
    GraphRun(const ArchiveRequest& request, const RoutePlan& route, ArchiveVolume& target,
             const ArchiveCallbacks& callbacks, ArchiveResult* result)
        : rq(request),
          plan(route),
          volume(target),
          cb(callbacks),
          r(result)
    {
    }

    const ArchiveRequest& rq;
    const RoutePlan& plan;
    ArchiveVolume& volume;
    const ArchiveCallbacks& cb;
    ArchiveResult* r;
    bool audio = false;
    ArchiveGraph graph;
    // Names are added by one_file and cleared once the parts are renamed.
    std::vector<std::string> pending;  // final names of files still under temporary names

    bool cancelled() const { return cb.cancelled && cb.cancelled(); }

    bool usable_space(uint64_t* usable)
    {
        // Each failed read asks the user; Cancel, or kSpaceTries failures, gives false.
        for (int i = 0; i < kSpaceTries; ++i) {
            uint64_t avail = 0;
            if (volume.available_bytes(&avail)) {
                *usable = player::usable_space(avail);
                // The free bytes are logged as whole GiB plus the bytes below 2^30; the total
                // fields are always 0.
                hdd_log().log(
                    kTagOpen, 1,
                    "Skivra ---- Drive %s available bytes %dGB %uB total bytes %dGB %uB total free bytes %dGB %uB",
                    rq.path.c_str(), int(avail >> 30), unsigned(avail & 0x3FFFFFFF), 0, 0u, 0, 0u);
                return true;
            }
            if (!ask("Cannot detect the size of the inserted disk! \nPress OK to retry. Press Cancel to abort."))
                return false;
        }
        return false;
    }

    FileEnd poll(const std::string& temp, uint64_t usable);
    FileEnd one_file(size_t n);
    bool change_disc();
    void fail(ArchiveStatus status, const std::string& error)
    {
        r->status = status;
        // The first error text stays; a later call changes only the status.
        if (r->error.empty())
            r->error = error;
    }
};

FileEnd GraphRun::poll(const std::string& temp, uint64_t usable)
{
    // Example: split_bytes of 2048 MiB gives 1984 MiB, because 64 MiB is less than an eighth; 256
    // MiB gives 224 MiB.
    const uint64_t split = rq.limits.split_bytes - std::min<uint64_t>(rq.limits.split_bytes / 8, 64u << 20);
    uint32_t last_time = 0;
    uint64_t last_size = 0;
    uint32_t last_move = platform::tick_count();
    for (;;) {
        bool aborted = false;
        // The graph's end comes first: an abort counts as a failure, and a clean end as done.
        if (graph.wait_end(ArchiveWorkflow::kPollMs, &aborted))
            return aborted ? FileEnd::kFailed : FileEnd::kDone;
        if (cancelled())
            return FileEnd::kCancelled;
        uint32_t permille = 0, time = 0;
        rq.source->GetPos(&permille, 0, &time);
        // The percent follows the source's time over begin..end and is capped at 100.
        if (time >= rq.begin && cb.progress)
            cb.progress(uint32_t(std::min<uint64_t>(100, uint64_t(time - rq.begin) * 100 / (rq.end - rq.begin))), "");
        hdd_log().log(kTagOpen, 6, "Skivra ---- archive time %d ... \n", int(time));
        const uint64_t size = file_size(temp);
        // Any change of time or size restarts the stall clock; neither moving for longer than
        // kStallMs ends the part as done.
        if (time != last_time || size != last_size)
            last_move = platform::tick_count();
        last_time = time;
        last_size = size;
        // A full volume is checked before the split, and both before the end of the range.
        if (size >= usable)
            return FileEnd::kFull;
        if (size >= split)
            return FileEnd::kSplit;
        if (time >= rq.end || platform::tick_count() - last_move > ArchiveWorkflow::kStallMs)
            return FileEnd::kDone;
    }
}

FileEnd GraphRun::one_file(size_t n)
{
    const std::string name = AviDirectWriter::part_name(rq.path, n);
    const std::string temp = name + ".part";
    // The graph writes to the temporary name; the part gets its final name from part_name with
    // index n.
    HRESULT hr = graph.build(rq.source_filter, rq.channel, 1, plan.double_height, audio, temp);
    // A changed disc may take the burning software a while to let go of.
    for (int i = 0; FAILED(hr) && n > 0 && volume.is_disc() && i < kNewFileTries; ++i) {
        hdd_log().log(kTagOpen, 1, "Skivra ---- give 10 seconds to Roxio ");
        wait_ms(kNewFileWaitMs);
        hr = graph.build(rq.source_filter, rq.channel, 1, plan.double_height, audio, temp);
    }
    if (FAILED(hr)) {
        fail(ArchiveStatus::kGraphFailed, "cannot build the archive graph for " + name);
        return FileEnd::kFailed;
    }
    uint64_t usable = 0;
    // A space reading that fails or is cancelled ends the run with kCancelled.
    if (!usable_space(&usable)) {
        fail(ArchiveStatus::kCancelled, "the free space of the disk cannot be read");
        graph.release();
        return FileEnd::kFailed;
    }
    rq.source->SetSpeed(1000, 1, 0);
    hr = graph.run();
    hdd_log().log(kTagOpen, 1, "Skivra ---- Archive graph now running ...");
    FileEnd end = FAILED(hr) ? FileEnd::kFailed : poll(temp, usable);
    const HRESULT stopped = graph.stop();
    // A failed run, stop or poll is reported with the mux error; an error text holding "No space"
    // gives kDiskFull.
    if (FAILED(hr) || FAILED(stopped) || end == FileEnd::kFailed) {
        const std::string why = graph.mux_error();
        fail(why.find("No space") != std::string::npos ? ArchiveStatus::kDiskFull : ArchiveStatus::kWriteFailed,
             "cannot write " + name + (why.empty() ? "" : ": " + why));
        end = FileEnd::kFailed;
    }
    graph.release();
    // A cancelled or failed part is deleted and is not listed.
    if (end == FileEnd::kCancelled || end == FileEnd::kFailed) {
        ::unlink(temp.c_str());
        return end;
    }
    pending.push_back(name);
    // The part is listed with the size of its temporary file at this point.
    r->files.push_back({name, file_size(temp)});
    return end;
}

bool GraphRun::change_disc()
{
    hdd_log().log(kTagOpen, 1, "Skivra ---- before ejecting disk... ");
    bool ejected = false;
    // Up to kEjectTries, waiting kDiscWaitMs after each failure.
    for (int i = 0; i < kEjectTries && !ejected; ++i) {
        ejected = volume.eject();
        if (!ejected)
            wait_ms(kDiscWaitMs);
    }
    if (!ejected) {
        platform::message_box("The disc could not be ejected. Archiving aborted.", "Error", platform::kMbOk);
        fail(ArchiveStatus::kNoDisc, "the disc could not be ejected");
        return false;
    }
    if (!ask(kDiscFull)) {
        fail(ArchiveStatus::kCancelled, "cancelled");
        return false;
    }
    // Each check without a disc asks again; Cancel, or more than kDiscChecks failures, ends the
    // run.
    for (int i = 0; !volume.disc_present(); ++i) {
        if (i >= kDiscChecks || !ask(kNoDisc)) {
            fail(i >= kDiscChecks ? ArchiveStatus::kNoDisc : ArchiveStatus::kCancelled, "no disc in the drive");
            return false;
        }
        wait_ms(kDiscWaitMs);
    }
    return true;
}

}  // namespace

void run_graph_export(const ArchiveRequest& rq, const RoutePlan& plan, ArchiveVolume& volume,
                      const ArchiveCallbacks& cb, ArchiveResult* r)
{
    GraphRun g(rq, plan, volume, cb, r);
    hdd_log().log(kTagOpen, 1, "Skivra ---- after specify encoder");
    rq.source->SetOverlay(plan.overlay_bits);
    hdd_log().log(kTagOpen, 1, "Skivra ---- archive overlay flag = %d ... \n", plan.overlay_bits);
    uint8_t info[lumbra::kUnitHeaderSize] = {};
    if (HDA_FAILED(rq.source->ArchiveChannel(info, uint8_t(rq.channel)))) {
        platform::message_box("Cannot get archive info from drive!", "Error", platform::kMbOk | platform::kMbIconError);
        g.fail(ArchiveStatus::kNoArchiveInfo, "cannot get archive info from the drive");
        return;
    }
    // A nonzero byte 0 of the archive info means the graph takes audio.
    g.audio = info[0] != 0;
    const ReadFailureWatch failures(rq.source);
    char text[32];
    // The channel is shown counted from 1.
    std::snprintf(text, sizeof text, "Archiving CH%2d ...", rq.channel + 1);
    if (cb.progress)
        cb.progress(0, text);
    hdd_log().log(kTagOpen, 1, "Skivra ---- archive AVI start time %d ... ", int(rq.begin));
    hdd_log().log(kTagOpen, 1, "Skivra ---- archive AVI end time %d ... ", int(rq.end));
    bool ok = false;
    // kSplit and a full disc go on to part n + 1; done, cancelled, failed or a full fixed volume
    // end the loop.
    for (size_t n = 0;; ++n) {
        const FileEnd end = g.one_file(n);
        if (end == FileEnd::kDone) {
            ok = true;
            break;
        }
        if (end == FileEnd::kCancelled)
            g.fail(ArchiveStatus::kCancelled, "cancelled");
        if (end == FileEnd::kCancelled || end == FileEnd::kFailed)
            break;
        if (end == FileEnd::kFull && !volume.is_disc()) {
            platform::message_box("Disk full! Archiving aborted. \nPress OK to continue.", "Error", platform::kMbOk);
            // pending.back() is the part just written, since one_file adds a full part to pending.
            g.fail(ArchiveStatus::kDiskFull, "cannot write " + g.pending.back() + ": " + system_reason(ENOSPC));
            break;
        }
        if (end == FileEnd::kFull) {
            // This file is whole on its disc, which goes now.
            for (const std::string& name : g.pending)
                if (std::rename((name + ".part").c_str(), name.c_str()) != 0)
                    g.fail(ArchiveStatus::kWriteFailed, "cannot rename " + name + ": " + system_reason(errno));
            g.pending.clear();
            // A failed rename or disc change ends the run before the next part.
            if (!r->error.empty() || !g.change_disc())
                break;
        }
        hdd_log().log(kTagOpen, 1, "Skivra ---- new file name %s... ",
                      AviDirectWriter::part_name(rq.path, n + 1).c_str());
    }
    for (const std::string& name : g.pending) {
        const std::string temp = name + ".part";
        // Renames stop at the first failure; that part and every part after it are deleted.
        if (ok && std::rename(temp.c_str(), name.c_str()) != 0) {
            ok = false;
            g.fail(ArchiveStatus::kWriteFailed, "cannot rename " + name + ": " + system_reason(errno));
        }
        if (!ok)
            ::unlink(temp.c_str());
    }
    if (!ok) {
        // What stays is only what went away on full discs.
        std::vector<AviFilePart> kept;
        for (const AviFilePart& f : r->files)
            if (::access(f.name.c_str(), F_OK) == 0)
                kept.push_back(f);
        r->files = kept;
        return;
    }
    r->failed_reads = failures.since();
    r->status = ArchiveStatus::kOk;
    // A success is complete only if no read failed.
    r->complete = r->failed_reads == 0;
    for (const AviFilePart& f : r->files) {
        AviSummary s;
        if (summarize_avi(f.name, &s)) {
            r->frames += s.video_frames;
            r->audio_bytes += s.audio_bytes;
            // fps comes from the last part that summarize_avi could read.
            r->fps = s.fps;
        }
    }
    // With no readable part, fps stays 0 and so do the seconds.
    r->seconds = r->fps ? double(r->frames) / r->fps : 0;
    if (cb.progress)
        cb.progress(100, text);
}

}  // namespace player
