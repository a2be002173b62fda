// In and Out, the export and the clock marks of the slider.
#include <cstring>

#include "platform/drive_map.h"
#include "platform/message_box.h"
#include "player/core/com_ref.h"
#include "player/core/hdd_log.h"
#include "player/gui/player_controller.h"
#include "player/model/commands.h"
#include "player/model/device_time.h"
#include "player/model/refresh.h"

namespace player::gui {

namespace {

using namespace player::model;

// The window reads the export's progress about ten times a second.
constexpr int kExportPollMs = 100;

std::string source_path_of(const lumbra::DriveRecord& record)
{
    // record.name need not end in a NUL inside its array: strnlen stops at the array's size.
    std::string path(record.name, strnlen(record.name, sizeof record.name));
    // A file keeps its name; for a drive, platform::drive_path is given the number and the path.
    if (record.drive_number != lumbra::kFileDriveNumber)
        platform::drive_path(record.drive_number, &path);
    return path;
}

}  // namespace

QString PlayerController::busy_text() const
{
    // While an export runs it is named first; otherwise the gate is busy because of an open, named
    // by name_.
    if (gate_.exporting())
        return QStringLiteral("Please wait: the export is still running (Cancel ends it).");
    return QStringLiteral("Please wait: %1 is still being opened.").arg(name_);
}

void PlayerController::clear_marks()
{
    // Both marks go back to ArchiveMarks' defaults, which are below kFirstRecordingTime, so
    // mark_text shows them as empty.
    marks_ = ArchiveMarks{};
    emit marks_changed();
}

QString PlayerController::mark_text(bool out) const
{
    const uint32_t t = out ? marks_.end : marks_.begin;
    // The marks start at 1: no time a recording has.
    if (t < kFirstRecordingTime)
        return QString();
    return QString::fromStdString(ArchiveMarks::archive_time_text(t));
}

bool PlayerController::mark_in()
{
    // Both marks are set from the filter's current position, so the gate and an open session are
    // checked first.
    if (gate_.admit(kCmdArchiveIn) != Admission::kRun || !is_open())
        return false;
    const HDA_STATUS s = marks_.mark_in(session_.source());
    // The log line and marks_changed follow even when the filter reports a failure; only the
    // return value reflects it.
    hdd_log().log(kTagControl, 1, "Skivra ---- archive in %d", static_cast<int>(marks_.begin));
    emit marks_changed();
    return !HDA_FAILED(s);
}

bool PlayerController::mark_out()
{
    if (gate_.admit(kCmdArchiveOut) != Admission::kRun || !is_open())
        return false;
    const HDA_STATUS s = marks_.mark_out(session_.source());
    hdd_log().log(kTagControl, 1, "Skivra ---- archive out %d", static_cast<int>(marks_.end));
    emit marks_changed();
    return !HDA_FAILED(s);
}

std::vector<ExportFileType> PlayerController::export_types() const
{
    // The save dialog's types depend only on the drive type of the record that was opened.
    return export_file_types(choice_.record.drive_type);
}

bool PlayerController::prepare_export(int* channel)
{
    if (gate_.admit(kCmdArchive) != Admission::kRun || !is_open())
        return false;
    const int c = panel_.active_channel();
    if (c < 0) {
        emit refused(QStringLiteral("Archive: click the video box of the channel to archive first."));
        return false;
    }
    // A reversed range gets its box here, and playback is not stopped because the export does not
    // start.
    if (!archive_range_ok(marks_.begin, marks_.end)) {
        platform::message_box(kArchiveRangeMessage, "ERROR", platform::kMbOk | platform::kMbIconError);
        return false;
    }
    // Playback stops for the save dialog; the window then owes either start_export or
    // export_declined, and the latter plays forward again.
    session_.play().stop();
    note_transport();
    if (channel)
        *channel = c;
    return true;
}

void PlayerController::export_declined()
{
    if (!is_open())
        return;
    session_.play().play_forward();
    note_transport();
}

bool PlayerController::start_export(ExportKind kind, const ArchiveOptions& options, const std::string& path,
                                    int channel, uint32_t mark_from, uint32_t mark_to)
{
    // A headless run needs both times; if either one is 0, the marks set in the window are used.
    const bool headless = mark_from != 0 && mark_to != 0;
    // Channels 0..15 only; every refusal here is reported through export_finished.
    if (gate_.admit(kCmdArchive) != Admission::kRun || !is_open() || channel < 0 || channel > 15 || path.empty()) {
        emit export_finished(false, false, QStringLiteral("The export cannot start: no recording is open"));
        return false;
    }
    // A headless run skips this check because its range comes from mark_from and mark_to, not from
    // marks_.
    if (!headless && !archive_range_ok(marks_.begin, marks_.end)) {
        platform::message_box(kArchiveRangeMessage, "ERROR", platform::kMbOk | platform::kMbIconError);
        return false;
    }
    ExportJobRequest rq;
    rq.kind = kind;
    ArchiveRequest& a = rq.archive;
    a.source = session_.source();
    ComRef<IBaseFilter> filter;
    a.source->QueryInterface(IID_IBaseFilter, filter.put_void());
    a.source_filter = filter.get();
    a.drive_type = choice_.record.drive_type;
    a.channel = channel;
    a.begin = marks_.begin;
    a.end = marks_.end;
    a.options = options;
    // The caller's file_type is overwritten: 2 for the native kind, 1 for every other kind.
    a.options.file_type = kind == ExportKind::kNative ? 2 : 1;
    a.width = session_.image_width();
    a.height = session_.image_height();
    a.path = path;
    // Lossless kinds (MKV, MP4) take a headless range directly as begin and end. The other kinds
    // keep the current marks and have the worker set In and Out (mark_range). For example, a
    // headless MKV run from 1000 to 2000 gets begin = 1000 and end = 2000 with mark_range false.
    const bool lossless = kind == ExportKind::kMkv || kind == ExportKind::kMp4;
    rq.mark_range = headless && !lossless;
    rq.mark_from = mark_from;
    rq.mark_to = mark_to;
    if (headless && lossless) {
        a.begin = mark_from;
        a.end = mark_to;
    }
    rq.record = choice_.record;
    rq.source_path = source_path_of(choice_.record);
    session_.source()->GetInfo(kHVInfoProduct, &rq.product);
    rq.command = {"lumbra", "export", rq.source_path, "--channel", std::to_string(channel)};
    // The recorded command names the range that was asked for: the marks in the window, or the
    // headless times.
    if (!headless)
        rq.command.insert(rq.command.end(), {"--from", std::to_string(a.begin), "--to", std::to_string(a.end)});
    else
        rq.command.insert(rq.command.end(), {"--from", std::to_string(mark_from), "--to", std::to_string(mark_to)});
    rq.command.push_back(path);
    // The reads made since the open go into the job's manifest alongside its own.
    rq.earlier_reads = evidence_.ranges();

    // The job's reads are its manifest's: the walk gives way, and comes
    // back afterwards if it had not ended.
    retire_clock_walk();
    // The order matters: the walk and the sampler stop reading, the gate turns to exporting, and
    // then the window lets go of the graph's windows, all before the host is built on the session.
    sampler_.stop();
    gate_.begin_export();
    emit export_started();
    export_host_ = std::make_unique<SessionArchiveHost>(session_, graph_options_, overlay_flags_, true);
    // If no thread can start, each step is undone in reverse, and panel_changed has the window
    // host its windows again.
    if (!export_job_.start(std::move(rq), session_, *export_host_, export_progress_)) {
        gate_.end_export();
        export_host_.reset();
        start_sampler();
        emit panel_changed();
        emit export_finished(false, false, QStringLiteral("The export cannot start: no thread could be started"));
        return false;
    }
    if (!export_poll_.isActive()) {
        export_poll_.setInterval(kExportPollMs);
        // UniqueConnection keeps a second export from connecting poll_export twice to the same
        // timer.
        connect(&export_poll_, &QTimer::timeout, this, &PlayerController::poll_export, Qt::UniqueConnection);
        export_poll_.start();
    }
    return true;
}

void PlayerController::poll_export()
{
    const ExportProgress::View v = export_progress_.view();
    // Progress is emitted on every tick, even when it has not changed.
    emit export_progress(v.permille, QString::fromStdString(v.text));
    if (v.finished)
        finish_export();
}

void PlayerController::finish_export()
{
    // The timer stops first so that no tick can finish the export twice; the job is joined before
    // its host is destroyed.
    export_poll_.stop();
    export_job_.join();
    export_host_.reset();
    // Commands the gate queued during the export, such as Close and Exit, come back here and run
    // only at the end, after all cleanup.
    const std::vector<uint32_t> queued = gate_.end_export();
    const ExportOutcome o = export_progress_.outcome();
    // In and Out show the range exported (a headless run set them on the
    // worker).
    if (o.from >= kFirstRecordingTime && o.to > o.from) {
        marks_.begin = o.from;
        marks_.end = o.to;
        emit marks_changed();
    }
    if (session_.is_open()) {
        // The graph may be a new one: its windows are hosted again, and the
        // layout's pins and the sampler come back.
        apply_display_mode(false);
        start_sampler();
        note_transport();
        // A walk that was set aside before it finished is started again from the beginning.
        if (!clock_marks_done_)
            start_clock_walk();
    } else {
        // The playback graph could not be rebuilt: the workflow closed the
        // drive.
        emit media_released();
        forget_media();
    }
    // A manifest error makes even a successful run a failure. An incomplete run gets its warning
    // box and is reported with ok false, its files kept.
    if (o.ok && o.manifest_error.empty()) {
        if (!o.incomplete.empty())
            platform::message_box(export_done_text(o), "Warning", platform::kMbOk | platform::kMbIconWarning);
        emit export_finished(o.incomplete.empty(), false, QString::fromStdString(export_done_text(o)));
    } else if (o.cancelled) {
        emit export_finished(false, true, QStringLiteral("Export cancelled: nothing was kept."));
    } else {
        const std::string text = export_failure_text(o);
        platform::message_box(text, "Error", platform::kMbOk | platform::kMbIconError);
        emit export_finished(false, false, QString::fromStdString(text));
    }
    // Each queued command goes through command() and the gate again, now that the gate is free.
    for (uint32_t c : queued)
        command(c);
}

void PlayerController::retire_clock_walk()
{
    if (clock_walk_) {
        // The running walk is cancelled but not waited for; the sweep below joins it once it has
        // ended.
        clock_walk_->cancel();
        retired_walks_.push_back(std::move(clock_walk_));
    }
    // Those that have ended are joined at once.
    std::erase_if(retired_walks_, [](const std::unique_ptr<ClockWalk>& w) {
        if (w->running())
            return false;
        // stop() joins an ended walk before its entry is erased.
        w->stop();
        return true;
    });
}

void PlayerController::start_clock_walk()
{
    retire_clock_walk();
    clock_walk_ = std::make_unique<ClockWalk>();
    // Marked as not done, so that an export that finishes before this walk reports will start a
    // new walk.
    clock_marks_done_ = false;
    // A report that arrives after its media was closed is not this media's.
    const uint32_t walk = ++walk_number_;
    // The callback runs on the walk's thread, so its spans are moved into a queued call that runs
    // on the window thread.
    const bool started = clock_walk_->start(choice_.record, [this, walk](std::vector<ClockSpan> spans) {
        QMetaObject::invokeMethod(
            this,
            [this, walk, spans = std::move(spans)]() mutable {
                // Stale reports are dropped. If walk 4 is running when release_media counts
                // walk_number_ up to 5, the report tagged 4 is ignored.
                if (walk != walk_number_ || !session_.is_open())
                    return;
                clock_marks_.set_spans(std::move(spans));
                clock_marks_done_ = true;
                emit clock_marks_changed();
            },
            Qt::QueuedConnection);
    });
    // A walk that cannot start is only logged: clock_marks_done_ stays false and the marks stay
    // empty.
    if (!started)
        hdd_log().log(kTagOpen, 1, "clock report ---- no thread for the walk");
}

}  // namespace player::gui
