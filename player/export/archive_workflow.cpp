/*
 * Carries out one archive request along one of three routes, chosen from the options and the
 * picture size: the source's own DiskImage writer polled from this thread, the direct AVI writer,
 * or the archive graph on a volume. run checks the range and the channel first and returns before
 * playback is touched when either is bad. Each route then hands playback back to the host in its
 * own way. Only the graph route goes through finish, which rebuilds the playback graph.
 */
#include "player/export/archive_workflow.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/message_box.h"
#include "platform/sync.h"
#include "player/core/hdd_log.h"
#include "player/export/direct_export.h"
#include "player/export/graph_export.h"

namespace player {

namespace {

// Each timed-out wait of this length while DiskImage runs is one position sample and one progress
// report.
constexpr uint32_t kDiskImagePollMs = 300;

void error_box(const char* text, const char* caption = "Error")
{
    platform::message_box(text, caption, platform::kMbOk | platform::kMbIconError);
}

}  // namespace

// Every other value, unknown ones included, counts as the ZUZ family wherever this chooses the
// unit family.
bool is_mzr_drive_type(uint8_t t) { return t == 8 || t == 9 || t == 10; }

ArchiveResult ArchiveWorkflow::run(const ArchiveRequest& rq, ArchiveHost& host, const ArchiveCallbacks& cb)
{
    ArchiveResult r;
    if (!archive_range_ok(rq.begin, rq.end)) {
        error_box(kArchiveRangeMessage, "ERROR");
        r.status = ArchiveStatus::kBadRange;
        r.error = "the archive's end is not after its start";
        return r;
    }
    // A null source or a channel outside 0-15 returns here without a message box, before playback
    // is stopped, so the player keeps running.
    if (!rq.source || rq.channel < 0 || rq.channel > 15) {
        r.status = ArchiveStatus::kNoArchiveInfo;
        r.error = "no source filter or no such channel";
        return r;
    }
    host.stop_playback();
    const RoutePlan plan = choose_route(rq.options, rq.width, rq.height);
    if (plan.route == ArchiveRoute::kNativeFile) {
        native_file(rq, cb, &r);
        // The native route never released the playback graph, so it skips finish and only
        // re-enables playback and plays, whatever the result.
        rq.source->EnablePlayback(1);
        host.play();
        return r;
    }
    hdd_log().log(kTagOpen, 1, "OnVideoArchive ---- res = %d x %d, dh = %d, overlay = %d", int(rq.width),
                  int(rq.height), int(plan.double_height), int(plan.overlay));
    if (plan.route == ArchiveRoute::kAviDirect) {
        direct_avi(rq, cb, &r);
        rq.source->EnablePlayback(1);
        rq.source->ResumePlayback();
        host.play();
        return r;
    }
    // own keeps a volume opened from the path alive until run returns; a volume in the request is
    // only borrowed.
    std::unique_ptr<ArchiveVolume> own;
    ArchiveVolume* volume = rq.volume;
    if (!volume) {
        own = open_archive_volume(rq.path);
        volume = own.get();
    }
    // The playback graph is released before the archive graph runs; finish rebuilds it afterwards.
    host.release_playback_graph();
    run_graph_export(rq, plan, *volume, cb, &r);
    finish(rq, host, r);
    return r;
}

void ArchiveWorkflow::direct_avi(const ArchiveRequest& rq, const ArchiveCallbacks& cb, ArchiveResult* r)
{
    DirectExportRequest d;
    d.source = rq.source;
    d.channel = uint8_t(rq.channel);
    d.family = is_mzr_drive_type(rq.drive_type) ? UnitFamily::kMzr : UnitFamily::kZuz;
    d.width = uint16_t(rq.width);
    d.height = uint16_t(rq.height);
    d.begin = rq.begin;
    d.end = rq.end;
    d.path = rq.path;
    d.limits = rq.limits;
    d.log = &hdd_log();
    char text[32];
    // Channels are shown 1-based, so channel 0 gives "Archiving CH01...".
    std::snprintf(text, sizeof text, "Archiving CH%02d...", rq.channel + 1);
    ArchiveCallbacks titled = cb;
    if (cb.progress)
        titled.progress = [&cb, text = std::string(text)](uint32_t p, const std::string&) { cb.progress(p, text); };
    run_direct_export(d, titled, r);
}

// DiskImage writes the file on a thread of its own; this thread shows the
// position meanwhile. The reader's writer cannot be cancelled.
void ArchiveWorkflow::native_file(const ArchiveRequest& rq, const ArchiveCallbacks& cb, ArchiveResult* r)
{
    const bool mzr = is_mzr_drive_type(rq.drive_type);
    HDA_STATUS status = HDA_OK;
    platform::Thread worker;
    hdd_log().log(kTagOpen, 1, "Skivra ---- archive thread spawned ... ");
    // The worker writes status by reference; status is read only after join, so this thread sees
    // the worker's value.
    worker.start([&] {
        hdd_log().log(kTagOpen, 1, "Skivra ---- archive filename %s ... ", rq.path.c_str());
        status = rq.source->DiskImage(rq.path.c_str());
        return 0u;
    });
    // The loop ends once the wait returns anything other than a timeout, normally when DiskImage
    // has returned.
    while (platform::wait_for(worker, kDiskImagePollMs) == platform::kWaitTimeout) {
        uint32_t permille = 0, time = 0;
        rq.source->GetPos(&permille, 0, &time);
        hdd_log().log(kTagOpen, 6, "Skivra ---- archive MZR time %d ... ", int(time));
        // Progress is permille of the marked range, reported only once time reaches begin and
        // clamped to 1000. For example, begin 1000, end 3000 and time 2500 give 1500*1000/2000 =
        // 750.
        if (cb.progress && time >= rq.begin)
            cb.progress(uint32_t(std::min<uint64_t>(1000, uint64_t(time - rq.begin) * 1000 / (rq.end - rq.begin))),
                        native_archive_text(mzr));
    }
    worker.join();
    if (HDA_FAILED(status)) {
        r->status = ArchiveStatus::kWriteFailed;
        char code[16];
        std::snprintf(code, sizeof code, "0x%08x", unsigned(status));
        r->error = "the archive file " + rq.path + " could not be written (status " + code + ")";
        return;
    }
    struct stat st {};
    // If stat fails, the file is still listed, with size 0.
    r->files.push_back({rq.path, ::stat(rq.path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0});
    r->status = ArchiveStatus::kOk;
    r->complete = true;
    if (cb.progress)
        cb.progress(1000, native_archive_text(mzr));
}

void ArchiveWorkflow::finish(const ArchiveRequest& rq, ArchiveHost& host, const ArchiveResult&)
{
    hdd_log().log(kTagOpen, 1, "Skivra ---- arv finish normally");
    rq.source->ResumePlayback();
    hdd_log().log(kTagOpen, 1, "Skivra ---- arv finish display mode %d", 0);
    // When the rebuild fails, the drive is closed and the display is left unrestored.
    if (FAILED(host.rebuild_playback_graph())) {
        error_box("LumbraDlg build playback graph after archiving Error\n");
        host.close_drive();
        return;
    }
    hdd_log().log(kTagOpen, 1, "Skivra ---- successfully rebuild the playback graph");
    host.restore_display();
}

}  // namespace player
