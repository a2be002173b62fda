// lumbra-cli export PATH --channel C|all --from T --to T OUT.mkv|OUT.mp4:
// the recorded video copied unchanged into Matroska or MP4 with each frame
// at its recording time, the recording time as subtitles (MKV) and in
// OUT.mkv.csv / OUT.mp4.csv. Any other output name goes to the AVI export.
// Ctrl-C cancels (nothing is left behind).
#include <csignal>
#include <cstring>

#include <nlohmann/json.hpp>

#include "drive/hda.h"
#include "player/export/lossless_export.h"
#include "player/export/lossless_muxer.h"
#include "tools/cli/avi_export_commands.h"
#include "tools/cli/evidence_commands.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/manifest_notes.h"

namespace cli {

namespace {

// Set by the SIGINT handler and polled through cb.cancelled. It is a volatile sig_atomic_t so that
// the handler's write is well defined.
volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

int bad(FILE* err, const std::string& what)
{
    std::fprintf(err,
                 "lumbra-cli: %s\n"
                 "usage: lumbra-cli export PATH --channel C|all --from T --to T OUT.mkv|OUT.mp4\n"
                 "T: device seconds or YYYY-MM-DDTHH:MM:SS; C: channel 0-15\n",
                 what.c_str());
    return 2;
}

// channel stays -2 until --channel is given; parse refuses -2, and -1 stands for all.
struct Options {
    int channel = -2;  // -1: all
    bool has_from = false, has_to = false;
    uint32_t from = 0, to = 0;
    std::string target;
};

// Scanning starts at argv[2] because argv[1] is PATH. An option takes the next argument only when
// that value is valid; otherwise the option itself is reported as the bad argument. The first
// argument without a dash is the output, and a second one is refused.
bool parse(int argc, char** argv, Options* o, std::string* why)
{
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        uint32_t n = 0;
        if (!std::strcmp(a, "--channel") && v && (!std::strcmp(v, "all") || (parse_number(v, &n) && n < 16))) {
            // strcmp is non-zero when v is not "all", so a number was parsed into n.
            o->channel = std::strcmp(v, "all") ? int(n) : -1;
            ++i;
        } else if (!std::strcmp(a, "--from") && v && parse_time(v, &o->from)) {
            o->has_from = true, ++i;
        } else if (!std::strcmp(a, "--to") && v && parse_time(v, &o->to)) {
            o->has_to = true, ++i;
        } else if (a[0] != '-' && o->target.empty()) {
            o->target = a;
        } else {
            *why = std::string("bad argument ") + a;
            return false;
        }
    }
    // All four are required, whatever order they come in.
    if (o->channel < -1 || !o->has_from || !o->has_to || o->target.empty()) {
        *why = "export needs --channel, --from, --to and an output file";
        return false;
    }
    return true;
}

// failed_reads: reads of the source that failed during the export (their
// blocks gave no frames), which make it incomplete.
std::string result_json(const std::string& path, const Options& o, const player::LosslessResult& r,
                        uint32_t failed_reads)
{
    using Json = nlohmann::ordered_json;
    Json files = Json::array();
    for (const std::string& f : r.files)
        files.push_back(f);
    Json tracks = Json::array();
    for (const player::LosslessTrack& t : r.tracks)
        tracks.push_back({{"channel", t.channel}, {"frames", t.frames}, {"bytes", t.bytes}, {"retimed", t.retimed}});
    // "complete" is true only when the export succeeded, no unit was skipped and no read of the
    // source failed, which matches the exit code of run_lossless.
    Json j{{"path", path},
           {"channel", o.channel < 0 ? Json("all") : Json(o.channel)},
           {"from", o.from},
           {"to", o.to},
           {"route", "lossless"},
           {"status", player::archive_status_name(r.status)},
           {"files", files},
           {"tracks", tracks},
           {"audio", r.audio},
           {"audio_units", r.audio_units},
           {"audio_bytes", r.audio_bytes},
           {"skipped_units", r.skipped_units},
           {"failed_reads", failed_reads},
           {"seconds", r.seconds},
           {"complete", r.ok() && r.skipped_units == 0 && failed_reads == 0}};
    if (!r.error.empty())
        j["error"] = r.error;
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int run_lossless(const std::string& path, const Options& o, FILE* out, FILE* err)
{
    if (o.to < o.from) {
        std::fprintf(err, "lumbra-cli: --to must not be before --from\n");
        return 2;
    }
    Opened opened;
    CHV_HDA* reader = open_indexed(path, &opened, err);
    if (!reader)
        return 1;
    player::LosslessRequest rq;
    rq.reader = reader;
    rq.mzr = opened.type == kTypeMzrDrive || opened.type == kTypeMzrImage;
    rq.channel = o.channel;
    rq.from = o.from;
    rq.to = o.to;
    rq.path = o.target;
    // Starts at 101 so that a first report below 100% always prints. After that a line appears
    // only when the tens digit changes: 37 after 29 prints, 38 after 37 does not.
    uint32_t shown = 101;
    player::ArchiveCallbacks cb;
    cb.progress = [err, &shown](uint32_t p, const std::string& what) {
        if (p / 10 != shown / 10)
            std::fprintf(err, "lumbra-cli: export %u%% (%s)\n", p, what.c_str());
        shown = p;
    };
    cb.cancelled = [] { return interrupted != 0; };
    // Cleared before the handler is installed, so a Ctrl-C from an earlier export cannot cancel
    // this one; the previous handler is restored whatever the result.
    interrupted = 0;
    auto* previous = std::signal(SIGINT, on_interrupt);
    // Only the difference counts, so read failures the reader met before the export, such as while
    // opening, are not blamed on it.
    const uint32_t failures_before = reader->read_failures();
    const player::LosslessResult r = player::run_lossless_export(rq, cb);
    std::signal(SIGINT, previous);
    const uint32_t failed_reads = reader->read_failures() - failures_before;
    // The JSON is printed before the outcome is judged, so a failed or incomplete export still
    // reports its files and counts.
    std::fprintf(out, "%s\n", result_json(path, o, r, failed_reads).c_str());
    if (!r.ok()) {
        std::fprintf(err, "lumbra-cli: the export of %s failed: %s\n", path.c_str(), r.error.c_str());
        return 1;
    }
    // Failed reads are checked before skipped units; either one gives exit code 1 while the output
    // file stays on disk.
    if (failed_reads > 0) {
        std::fprintf(err,
                     "lumbra-cli: the export of %s is incomplete: %u read(s) of the source failed (the log names "
                     "their sectors) and their frames are missing; %s is kept, marked incomplete\n",
                     path.c_str(), failed_reads, o.target.c_str());
        return 1;
    }
    if (r.skipped_units > 0) {
        // Kept, as it holds what could be read, but never reported as a
        // success: the JSON says "complete": false.
        std::fprintf(err,
                     "lumbra-cli: the export of %s is incomplete: %llu unit(s) of the source had impossible lengths "
                     "or codes and were skipped; %s is kept, marked incomplete\n",
                     path.c_str(), static_cast<unsigned long long>(r.skipped_units), o.target.c_str());
        return 1;
    }
    // Source, scope and outputs are noted only after a complete success, from the channels that
    // actually got tracks.
    note_source(path, opened.type, reader->hda_info(kInfoProduct));
    std::vector<uint32_t> channels;
    for (const player::LosslessTrack& t : r.tracks)
        channels.push_back(t.channel);
    note_scope(channels, true, o.from, o.to);
    for (const std::string& f : r.files)
        note_output(f);
    return 0;
}

}  // namespace

int run_export_any(int argc, char** argv, FILE* out, FILE* err)
{
    Options o;
    std::string why;
    player::Container container;
    // The output name decides: .mkv and .mp4 are lossless, the rest AVI.
    bool lossless = false;
    // Any argument without a dash whose name player::container_of accepts, PATH included, selects
    // the lossless route.
    for (int i = 2; i < argc; ++i)
        if (argv[i][0] != '-' && player::container_of(argv[i], &container))
            lossless = true;
    if (!lossless)
        return run_avi_export_command(argc, argv, out, err);
    // Checked only after the dispatch, so the AVI route does its own argument checks.
    if (argc < 2)
        return bad(err, "no path");
    if (!parse(argc, argv, &o, &why))
        return bad(err, why);
    return run_lossless(argv[1], o, out, err);
}

}  // namespace cli
