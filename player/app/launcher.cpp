/*
 * Carries out the command-line options once the main window exists. It opens the path or drive;
 * on_opened then applies layout, start time, speed and search, and moves on to a snapshot, an
 * export and a screenshot, each step starting the next when it completes. Snapshots are found by
 * polling the controller on a timer, exports through the export_finished signal, and the
 * screenshot after a single-shot delay. A failure while a screenshot is expected ends the program
 * with code 1; otherwise snapshot trouble is reported and the run continues.
 */
#include "player/app/launcher.h"

#include <QCoreApplication>
#include <QPixmap>
#include <cstdio>

#include "platform/message_box.h"
#include "player/model/device_time.h"
#include "player/model/export_choice.h"

namespace player::app {

namespace {

// How far past T the first picture may lie (recording seconds), and how long
// the window waits for it (wall seconds, for slow machines and slow speeds).
constexpr uint32_t kSnapshotSeconds = 10;
constexpr int kSnapshotWaitMs = 30000;
constexpr int kSnapshotPollMs = 20;

}  // namespace

Launcher::Launcher(gui::MainWindow* window, const model::LaunchOptions& options)
    : QObject(window),
      window_(window),
      options_(options)
{
    connect(&window_->controller(), &gui::PlayerController::open_finished, this, &Launcher::on_opened);
    snapshot_poll_.setInterval(kSnapshotPollMs);
    connect(&snapshot_poll_, &QTimer::timeout, this, &Launcher::poll_snapshot);
    connect(&window_->controller(), &gui::PlayerController::export_finished, this, &Launcher::on_exported);
}

void Launcher::start()
{
    gui::PlayerController& c = window_->controller();
    // With neither a path nor a drive no open is asked for, and only the screenshot, if any, is
    // scheduled here.
    if (!options_.path.empty())
        c.open_path(options_.path);
    else if (options_.drive >= 0)
        c.open_drive(options_.drive);
    else if (!options_.screenshot.empty())
        QTimer::singleShot(static_cast<int>(options_.after_seconds * 1000), this, &Launcher::take_screenshot);
}

void Launcher::on_opened(bool ok, const QString& why)
{
    // Only the open the command line asked for.
    if (handled_)
        return;
    handled_ = true;
    if (!ok) {
        if (!options_.screenshot.empty())
            fail(why);
        return;
    }
    gui::PlayerController& c = window_->controller();
    // The command line's layout is for this run: the stored one stays.
    if (options_.layout >= 0)
        c.set_display_mode(options_.layout, false);
    // With a snapshot the start time is where playback goes on after it.
    if (options_.has_at && !options_.snapshot.given)
        c.go_to(options_.at);
    if (options_.speed_index != 0)
        c.set_speed(options_.speed_index, options_.direction);
    if (options_.search.given) {
        model::SearchCriteria criteria;
        criteria.start = options_.search.from;
        criteria.end = options_.search.to;
        criteria.camera = options_.search.camera;
        // Each bit of the mask picks one event kind: mask 5 (1 + 4) searches alarms and motion.
        criteria.alarm = options_.search.mask & 1;
        criteria.event = options_.search.mask & 2;
        criteria.motion = options_.search.mask & 4;
        criteria.video_loss = options_.search.mask & 8;
        c.search(criteria);
    }
    if (options_.snapshot.given)
        start_snapshot();
    else
        go_on();
}

void Launcher::start_snapshot()
{
    gui::PlayerController& c = window_->controller();
    // A channel that cannot be shown skips the snapshot, reported through snapshot_failed.
    if (!c.show_channel(options_.snapshot.channel))
        return snapshot_failed(QStringLiteral("channel %1 cannot be shown").arg(options_.snapshot.channel));
    c.go_to(options_.snapshot.at);
    snapshot_clock_.start();
    snapshot_poll_.start();
}

void Launcher::poll_snapshot()
{
    gui::PlayerController& c = window_->controller();
    const uint32_t at = options_.snapshot.at;
    uint32_t shown = 0;
    // A picture counts when its time lies from at to at + 10 seconds, e.g. 100 to 110 for at 100.
    if (c.picture_time(options_.snapshot.channel, &shown) && shown >= at && shown <= at + kSnapshotSeconds) {
        snapshot_poll_.stop();
        return save_snapshot();
    }
    uint32_t now = 0;
    // Gives up once playback has gone past that window, after 30 wall seconds, or when the
    // recording has closed.
    const bool passed = c.session().current_time(&now) && now > at + kSnapshotSeconds;
    if (passed || snapshot_clock_.elapsed() > kSnapshotWaitMs || !c.is_open()) {
        snapshot_poll_.stop();
        snapshot_failed(QStringLiteral("channel %1 shows no recorded picture from %2 to %3")
                            .arg(options_.snapshot.channel)
                            .arg(QString::fromStdString(model::picker_text(at)),
                                 QString::fromStdString(model::picker_text(at + kSnapshotSeconds))));
    }
}

void Launcher::save_snapshot()
{
    gui::PlayerController& c = window_->controller();
    gui::PlayerController::Snapshot shot;
    if (!c.take_snapshot(&shot))
        return snapshot_failed(QStringLiteral("channel %1 has no picture to save").arg(options_.snapshot.channel));
    std::string error;
    const bool saved = c.save_snapshot(shot, options_.snapshot.file, &error);
    // finish_snapshot runs whether or not the save worked, before the result is checked.
    c.finish_snapshot();
    if (!saved)
        return snapshot_failed(QString::fromStdString(error));
    std::printf("lumbra: channel %d at %s saved to %s\n", shot.channel, model::picker_text(shot.time).c_str(),
                options_.snapshot.file.c_str());
    std::fflush(stdout);
    go_on();
}

void Launcher::snapshot_failed(const QString& why)
{
    const QString text = QStringLiteral("the snapshot was not saved: %1").arg(why);
    // With a screenshot expected the program ends with code 1; otherwise the error goes to stderr
    // and a message box, then the run goes on.
    if (!options_.screenshot.empty())
        return fail(text);
    std::fprintf(stderr, "lumbra: %s\n", qPrintable(text));
    platform::message_box("The snapshot was not saved: " + why.toStdString(), "Error", platform::kMbOk);
    go_on();
}

// After the snapshot (if any): playback goes on from the start time asked
// for, and the screenshot's clock starts.
void Launcher::go_on()
{
    // Playback returns to the asked start time only after a snapshot, since on_opened skipped that
    // go_to.
    if (options_.snapshot.given && options_.has_at)
        window_->controller().go_to(options_.at);
    // export_started_ keeps a second go_on from starting the export again.
    if (options_.exported.given && !export_started_)
        return start_export();
    if (!options_.screenshot.empty())
        QTimer::singleShot(static_cast<int>(options_.after_seconds * 1000), this, &Launcher::take_screenshot);
}

// As the Archive command with every text overlay off and no new size: an
// AVI is the direct copy of what was recorded.
void Launcher::start_export()
{
    export_started_ = true;
    gui::PlayerController& c = window_->controller();
    const model::LaunchExport& e = options_.exported;
    model::ExportFileType type;
    // The export kind follows from the file's extension among the types the recording offers.
    if (!model::export_type_of_path(e.file, c.export_types(), &type))
        return fail(QStringLiteral("%1: this recording exports to .avi, .mkv or .mp4 (or its own archive format)")
                        .arg(QString::fromStdString(e.file)));
    ArchiveOptions options;
    options.full_size = false;
    options.overlay_time = false;
    options.overlay_channel = false;
    if (!c.show_channel(e.channel))
        return fail(QStringLiteral("channel %1 cannot be shown").arg(e.channel));
    c.start_export(type.kind, options, e.file, e.channel, e.from, e.to);
}

void Launcher::on_exported(bool ok, bool, const QString& text)
{
    // Ignores exports not started from the command line.
    if (!export_started_)
        return;
    // A failed export with a screenshot pending is only reported, and the screenshot is still
    // taken.
    if (!ok && options_.screenshot.empty())
        return fail(text);
    std::fprintf(ok ? stdout : stderr, "lumbra: %s\n", qPrintable(text));
    std::fflush(ok ? stdout : stderr);
    if (options_.screenshot.empty()) {
        QCoreApplication::exit(0);
        return;
    }
    QTimer::singleShot(static_cast<int>(options_.after_seconds * 1000), this, &Launcher::take_screenshot);
}

void Launcher::take_screenshot()
{
    const QPixmap image = window_->grab();
    // A null grab and a failed PNG write both end the program with code 1.
    if (image.isNull() || !image.save(QString::fromStdString(options_.screenshot), "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(QString::fromStdString(options_.screenshot)));
    QCoreApplication::exit(0);
}

void Launcher::fail(const QString& why)
{
    std::fprintf(stderr, "lumbra: %s\n", qPrintable(why));
    QCoreApplication::exit(1);
}

}  // namespace player::app
