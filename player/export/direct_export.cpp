/*
 * Copies the units of one channel, as recorded, into an AVI through AviDirectWriter and reports
 * the result in an ArchiveResult. run_direct_export allocates the unit buffer and reads the audio
 * type with ArchiveChannel. It settles the frame rate, probing units in advance through UnitPull,
 * then opens the writer and runs unit_loop until the data ends, the user cancels, a read fails or
 * a write fails. UnitPull serves the probed copies before it pulls again, so no unit is lost to
 * the probe and the order stays as recorded. Every failure closes with writer.abort, a message box
 * and a status; a clean end calls writer.finish and lists the files.
 */
#include "player/export/direct_export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "platform/byte_order.h"
#include "platform/message_box.h"
#include "player/export/export_log.h"

namespace player {

namespace {

// Units looked at in advance when the filter knows no frame rate.
constexpr size_t kProbeUnits = 96;
// The probe stops once the video times span more than this; measure_fps gives 0 below half of it.
constexpr int64_t kProbeSpanMs = 1000;

void error_box(const std::string& text)
{
    platform::message_box(text, "Error", platform::kMbOk | platform::kMbIconError);
}

// These errors report kDiskFull and the disk-full box; any other write error reports kWriteFailed.
bool disk_full(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Pulls units from GetOneFrame, with a look-ahead that keeps copies of the
// units it has already pulled.
class UnitPull {
public:
    // buffer is borrowed and must hold kUnitBufferSize bytes for as long as the UnitPull is used.
    UnitPull(IHVSourceFilter* source, uint8_t* buffer)
        : source_(source),
          buffer_(buffer)
    {
    }

    // 1: a unit in unit(), 0: no more, or a failure status.
    uint32_t next()
    {
        // Probed copies go out first, in the order they were pulled, before any new GetOneFrame
        // call.
        if (!ahead_.empty()) {
            current_ = std::move(ahead_.front());
            ahead_.pop_front();
            from_ahead_ = true;
            return 1;
        }
        from_ahead_ = false;
        // The status comes back unchanged; unit() then points at the shared buffer, which the next
        // pull overwrites.
        return source_->GetOneFrame(buffer_);
    }
    const uint8_t* unit() const { return from_ahead_ ? current_.data() : buffer_; }
    // A copy's capacity is the bytes it kept, so prepare_unit checks its lengths against those and
    // not against the full buffer.
    size_t capacity() const { return from_ahead_ ? current_.size() : kUnitBufferSize; }

    // Looks ahead until the video units span a second; the frame rate they
    // show, 0 when they show none.
    uint32_t probe_fps(UnitFamily family)
    {
        std::vector<int64_t> times;
        // At most kProbeUnits units are held, whether or not they are video.
        while (ahead_.size() < kProbeUnits) {
            if (source_->GetOneFrame(buffer_) != 1)
                break;
            PreparedUnit u;
            // Only video units that prepare to kChunk give a time, but every pulled unit is kept,
            // so each one is still written in turn.
            if (prepare_unit(family, buffer_, kUnitBufferSize, &u) == UnitVerdict::kChunk && u.video)
                times.push_back(u.time_ms);
            ahead_.push_back(copy_of_buffer());
            // Example: units every 40 ms stop the probe at 1040 ms with 27 times, which
            // measure_fps turns into 25 fps.
            if (times.size() > 1 && times.back() - times.front() > kProbeSpanMs)
                break;
        }
        return measure_fps(times.data(), times.size());
    }

private:
    std::vector<uint8_t> copy_of_buffer() const
    {
        // The header says how much of the buffer the unit used; a length
        // that cannot be right keeps the header only, and fails later.
        const uint32_t length = platform::load_le32(buffer_ + 28);
        // The copy keeps 64 bytes plus the larger of the lengths at 28 and 8: a ZUZ unit with size
        // 5000 keeps 5064 bytes. It is capped at the buffer size.
        const size_t used =
            std::min<size_t>(kUnitBufferSize, 64 + size_t(std::max(length, platform::load_le32(buffer_ + 8))));
        return std::vector<uint8_t>(buffer_, buffer_ + used);
    }

    IHVSourceFilter* source_;
    uint8_t* buffer_;
    // Copies taken by probe_fps, oldest first; current_ owns the one that unit() serves.
    std::deque<std::vector<uint8_t>> ahead_;
    std::vector<uint8_t> current_;
    bool from_ahead_ = false;
};

void report_write_failure(platform::Log* log, int error, const std::string& file, ArchiveResult* r)
{
    // Both the status and the message box follow disk_full, so ENOSPC gives kDiskFull with the
    // disk-full box.
    r->status = disk_full(error) ? ArchiveStatus::kDiskFull : ArchiveStatus::kWriteFailed;
    r->error = "cannot write " + file + ": " + system_reason(error);
    export_log(log, 1, "hv_avi_func: returned error with code %d.", error);
    if (disk_full(error))
        error_box("Disk full! Archiving aborted. \nPress OK to continue.");
    else
        error_box("Cannot write archive file " + file + "!\n" + system_reason(error));
}

}  // namespace

// count - 1 intervals over the span: 7 times from 0 to 1000 ms give 6 fps, and 61 times over 500
// ms give 120, clamped to 60.
uint32_t measure_fps(const int64_t* times, size_t count)
{
    if (!times || count < 2)
        return 0;
    const int64_t span = times[count - 1] - times[0];
    // Fewer than 2 times, or a span under 500 ms, gives 0 so that the caller falls back to the
    // filter's rate.
    if (span < kProbeSpanMs / 2)
        return 0;
    const double fps = double(count - 1) * 1000.0 / double(span);
    return uint32_t(std::clamp(std::lround(fps), 1L, 60L));
}

namespace {

// Bundles what unit_loop needs; it holds references, so the request and the callbacks must outlive
// it.
struct Run {
    const DirectExportRequest& rq;
    const ArchiveCallbacks& cb;
    ArchiveResult* r;

    bool cancelled() const { return cb.cancelled && cb.cancelled(); }
    void progress(const uint8_t* unit)
    {
        // Progress follows the time at byte 4 over begin..end: begin 1000, end 1200 and t 1050
        // give 25 %. There is no report with no range or before begin.
        const uint32_t t = platform::load_le32(unit + 4);
        if (!cb.progress || rq.end <= rq.begin || t < rq.begin)
            return;
        const uint64_t p = uint64_t(t - rq.begin) * 100 / (rq.end - rq.begin);
        cb.progress(uint32_t(std::min<uint64_t>(p, 100)), "");
    }
};

// The unit loop. 0 when the data ended, else the writer's errno, or -1 for
// a cancel, -2 for a failed read.
int unit_loop(Run& run, UnitPull& pull, AviDirectWriter& writer)
{
    // Units before the first I-frame are dropped, so the file begins on a key frame.
    bool started = false;
    for (;;) {
        if (run.cancelled())
            return -1;
        const uint32_t got = pull.next();
        if (got == 0)
            return 0;
        // Any status other than 0 and 1 counts as a failed read.
        if (HDA_FAILED(got) || got != 1)
            return -2;
        const uint8_t* unit = pull.unit();
        // The code and length are read here only for the log lines; prepare_unit does the checked
        // reads.
        const uint8_t code = lumbra::base_media_code(unit[19]);
        const uint32_t length = platform::load_le32(unit + 28);
        if (!started && code != lumbra::kMediaIFrame) {
            export_log(run.rq.log, 6, "Skivra ---- hr = %d drop frame type 0x%x length %d ... ", int(got), code,
                       int(length));
            continue;
        }
        started = true;
        run.progress(unit);
        PreparedUnit u;
        const UnitVerdict v = prepare_unit(run.rq.family, unit, pull.capacity(), &u);
        // Bad units are counted and make the result incomplete, but the loop goes on.
        if (v == UnitVerdict::kBad) {
            ++run.r->skipped_units;
            export_log(run.rq.log, 1, "Skivra ---- bad unit ch %d: type %x length %u skipped", int(run.rq.channel),
                       unit[19], length);
            continue;
        }
        if (v == UnitVerdict::kSkip)
            continue;
        // A write error ends the loop with the writer's errno, which run_direct_export reports.
        if (const int e = writer.write(u))
            return e;
        export_log(run.rq.log, 6, "Skivra ---- archived one media ch %d: type %x length %d time %d ... \n",
                   int(run.rq.channel), code, int(u.size), int(platform::load_le32(unit + 20)));
    }
}

}  // namespace

void run_direct_export(const DirectExportRequest& rq, const ArchiveCallbacks& cb, ArchiveResult* r)
{
    if (!r)
        return;
    *r = ArchiveResult{};
    if (!rq.source) {
        r->status = ArchiveStatus::kNoArchiveInfo;
        r->error = "no source";
        return;
    }
    // nothrow, so a failed allocation shows the memory box instead of throwing.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kUnitBufferSize]);
    if (!buffer) {
        error_box("System has no memory!");
        r->status = ArchiveStatus::kNoMemory;
        r->error = "no memory for the unit buffer";
        return;
    }
    // Only the header is cleared; ArchiveChannel then fills it, and byte 0 gives the audio type.
    std::memset(buffer.get(), 0, lumbra::kUnitHeaderSize);
    if (HDA_FAILED(rq.source->ArchiveChannel(buffer.get(), rq.channel))) {
        error_box("Cannot get archive info from drive!");
        r->status = ArchiveStatus::kNoArchiveInfo;
        r->error = "cannot get archive info from the drive";
        return;
    }
    const uint8_t audio_type = buffer[0];
    // The file declares the rate the recording shows in its first second.
    // The filter's rate counts the frames of the last second played, which
    // after a seek or a short play is a part of a second; it serves when
    // the range is too short to tell, and 6 when it knows none either.
    UnitPull pull(rq.source, buffer.get());
    // The probe comes first; the filter's rate is asked only when the probe gives 0, and 6 is used
    // when both give 0.
    uint32_t fps = pull.probe_fps(rq.family);
    if (fps == 0)
        rq.source->GetFrameRate(&fps, rq.channel);
    if (fps == 0)
        fps = 6;
    export_log(rq.log, 1, "Skivra ---- ch %d resolution %d x %d frame rate = %d audio type = %d... ", int(rq.channel),
               int(rq.width), int(rq.height), int(fps), int(audio_type));

    AviStreams streams;
    streams.width = rq.width;
    streams.height = rq.height;
    streams.fps = fps;
    streams.audio = archive_audio_format(audio_type);
    // A format tag of 0 means the archive has no audio stream.
    streams.has_audio = streams.audio.format_tag != 0;
    const bool mzr = rq.family == UnitFamily::kMzr;
    if (mzr)
        export_log(rq.log, 1, "AVI header ---- audio type = %d... ", int(audio_type));
    AviDirectWriter writer(mzr ? "PENTA" : "SOLO", rq.log);
    if (const int e = writer.open(rq.path, streams, rq.limits)) {
        // The message names a temporary file when the file that failed is the path with ".tmp".
        const bool tmp = writer.failed_file() == rq.path + ".tmp";
        export_log(rq.log, 1, "Skivra ---- cannot open archive file to write ... ");
        error_box(tmp ? "cannot create tmp file for archiving!" : "Cannot create archive file!");
        r->status = ArchiveStatus::kCannotCreate;
        r->error = "cannot create " + writer.failed_file() + ": " + system_reason(e);
        return;
    }
    r->fps = fps;
    // Read failures are counted from here on, covering the probed units only if ReadFailureWatch
    // counts from earlier.
    const ReadFailureWatch failures(rq.source);
    Run run{rq, cb, r};
    int e = unit_loop(run, pull, writer);
    r->failed_reads = failures.since();
    // finish runs only after a clean end; its errno takes the same path as a write error.
    if (e == 0)
        e = writer.finish();
    r->frames = writer.stats().frames;
    r->dummy_frames = writer.stats().dummy_frames;
    r->audio_bytes = writer.stats().audio_bytes;
    // Example: 150 frames at 6 fps give 25 seconds.
    r->seconds = double(r->frames) / fps;
    if (e == -1) {
        writer.abort();
        r->status = ArchiveStatus::kCancelled;
        r->error = "cancelled";
    } else if (e == -2) {
        writer.abort();
        r->status = ArchiveStatus::kReadFailed;
        r->error = "the source stopped delivering units";
        error_box("Cannot read from drive!");
    } else if (e != 0) {
        // The failed file's name is taken before abort, since it goes into the error text.
        const std::string file = writer.failed_file();
        writer.abort();
        report_write_failure(rq.log, e, file, r);
    } else {
        r->files = writer.parts();
        // A file is complete only with no skipped units and no failed reads; otherwise it still
        // counts as ok.
        r->complete = r->skipped_units == 0 && r->failed_reads == 0;
        if (cb.progress)
            cb.progress(100, "");
    }
}

}  // namespace player
