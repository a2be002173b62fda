// lumbra-cli export: opens the source as the player does, marks the range
// with In and Out, and runs the archive workflow on one channel. Ctrl-C
// cancels (nothing is left behind).
#include <csignal>
#include <string>

#include "player/export/archive_workflow.h"
#include "player/export/session_archive_host.h"
#include "tools/cli/avi_export_commands.h"
#include "tools/cli/json_text.h"
#include "tools/cli/manifest_notes.h"
#include "tools/cli/play_commands.h"

namespace cli {

namespace {

// This is written only by on_interrupt and read by cb.cancelled; volatile sig_atomic_t is the type
// a signal handler may write.
volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

// SIGINT cancels the export while it runs; the previous handler returns after.
class InterruptCancels {
public:
    // Installs on_interrupt and keeps the handler it replaced, so the destructor can restore it.
    InterruptCancels() { previous_ = std::signal(SIGINT, on_interrupt); }
    ~InterruptCancels() { std::signal(SIGINT, previous_); }

private:
    void (*previous_)(int) = nullptr;
};

void print_result(FILE* out, const std::string& path, const AviExportOptions& o, uint32_t from, uint32_t to,
                  bool reencode, const player::ArchiveResult& r)
{
    std::string files = "[";
    for (const auto& f : r.files)
        files += (files.size() > 1 ? "," : "") + std::string("{\"name\":") + json_text(f.name) +
                 ",\"bytes\":" + std::to_string(f.bytes) + "}";
    files += "]";
    std::fprintf(out,
                 "{\"path\":%s,\"channel\":%u,\"from\":%u,\"to\":%u,\"route\":\"%s\",\"status\":\"%s\","
                 "\"files\":%s,\"frames\":%llu,\"dummy_frames\":%llu,\"audio_bytes\":%llu,\"skipped_units\":%llu,"
                 "\"failed_reads\":%u,\"fps\":%u,\"seconds\":%.3f,\"complete\":%s%s%s}\n",
                 json_text(path).c_str(), o.channel, from, to, reencode ? "reencode" : "direct",
                 player::archive_status_name(r.status), files.c_str(), (unsigned long long)r.frames,
                 (unsigned long long)r.dummy_frames, (unsigned long long)r.audio_bytes,
                 (unsigned long long)r.skipped_units, r.failed_reads, r.fps, r.seconds, r.complete ? "true" : "false",
                 r.error.empty() ? "" : ",\"error\":", r.error.empty() ? "" : json_text(r.error).c_str());
}

}  // namespace

int run_avi_export(const std::string& path, const AviExportOptions& o, FILE* out, FILE* err)
{
    player::MediaChoice choice;
    if (!choose_media(path, &choice, err))
        return 1;
    player::PlaybackSession session;
    if (!open_session(session, path, player::SessionOptions{}, err))
        return 1;
    IHVSourceFilter* source = session.source();
    player::ArchiveMarks marks;
    // An empty or reversed range is refused before any marks are set on the session.
    if (o.to <= o.from) {
        std::fprintf(err, "lumbra-cli: --to must be after --from\n");
        return 1;
    }
    // This turns the requested seconds into marks. On failure, the message quotes the session's
    // own begin and end times.
    if (!player::mark_archive_range(session, o.from, o.to, &marks)) {
        std::fprintf(err, "lumbra-cli: %s: the range %u-%u is outside the recording (%u-%u)\n", path.c_str(), o.from,
                     o.to, session.begin_time(), session.end_time());
        return 1;
    }
    player::ComRef<IBaseFilter> filter;
    // The request carries both the source and its IBaseFilter interface, taken from the same
    // object.
    source->QueryInterface(IID_IBaseFilter, filter.put_void());

    player::ArchiveRequest rq;
    rq.source = source;
    rq.source_filter = filter.get();
    rq.drive_type = choice.record.drive_type;
    rq.channel = int(o.channel);
    rq.begin = marks.begin;
    rq.end = marks.end;
    rq.width = session.image_width();
    rq.height = session.image_height();
    rq.path = o.target;
    rq.options.encoder = o.reencode;
    rq.options.full_size = o.double_height;
    rq.options.overlay_channel = o.title;
    rq.options.overlay_time = o.time;
    rq.options.overlay_meta = o.meta;
    // The plan can leave double_height off even when it was asked for; that only draws a warning,
    // and the export goes on.
    const player::RoutePlan plan = player::choose_route(rq.options, rq.width, rq.height);
    if (o.double_height && !plan.double_height)
        std::fprintf(err, "lumbra-cli: a %ux%u picture is not doubled (only 704 wide and 288 high or less)\n", rq.width,
                     rq.height);

    // 101 lies outside 0 to 100, so a first report below 100 always prints. After that, a line is
    // printed each time p moves into a new tens band: 9 followed by 12 prints 12, while 12
    // followed by 15 prints nothing.
    uint32_t shown = 101;
    player::ArchiveCallbacks cb;
    cb.progress = [err, &shown](uint32_t p, const std::string&) {
        if (p / 10 != shown / 10)
            std::fprintf(err, "lumbra-cli: export %u%%\n", p);
        shown = p;
    };
    // The workflow polls this to learn of Ctrl-C.
    cb.cancelled = [] { return interrupted != 0; };
    player::SessionArchiveHost host(session, player::GraphOptions{}, 0, false);
    player::ArchiveResult r;
    {
        InterruptCancels cancels;
        r = player::ArchiveWorkflow().run(rq, host, cb);
    }
    // The route is reported as "reencode" only when the plan chose the AVI graph, and as "direct"
    // otherwise.
    print_result(out, path, o, marks.begin, marks.end, plan.route == player::ArchiveRoute::kAviGraph, r);
    // The JSON has already been printed by now, so a failure still leaves its status and error on
    // out.
    if (!r.ok()) {
        std::fprintf(err, "lumbra-cli: the export of %s failed: %s\n", path.c_str(), r.error.c_str());
        return 1;
    }
    if (!r.complete) {
        // Kept, as it holds what could be read, but never reported as a
        // success: the JSON says "complete": false and why.
        std::fprintf(err,
                     "lumbra-cli: the export of %s is incomplete: %llu unit(s) of the source had impossible lengths "
                     "or codes and were skipped, %u read(s) of the source failed; %s is kept, marked incomplete\n",
                     path.c_str(), static_cast<unsigned long long>(r.skipped_units), r.failed_reads, o.target.c_str());
        return 1;
    }
    // The manifest notes are written only after a complete success, so failed or partial exports
    // leave no source, scope or output note.
    uint32_t product = 0;
    source->GetInfo(0, &product);
    note_source(path, choice.record.drive_type, product);
    note_scope({o.channel}, true, marks.begin, marks.end);
    for (const auto& f : r.files)
        note_output(f.name);
    return 0;
}

}  // namespace cli
