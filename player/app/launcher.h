// What `lumbra` does with its command line once the window is up: opens the
// path or drive, then applies the layout, speed and start time asked for,
// runs the event search (its hits fill the event list) and takes the
// snapshot (channel C is shown and made active, playback seeks to T, and
// the first picture of C at or after T is saved as the Snapshot button
// saves it; playback then goes on), then the export (In and Out set at its
// times, channel C written as Archive writes it; without --screenshot the
// program ends with it); with --screenshot it lets the window
// play for the seconds asked for, saves an image of the whole window and
// ends the program (non-zero, with the reason on stderr, when the open, the
// snapshot or the save fails).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "player/gui/main_window.h"
#include "player/model/launch_options.h"

namespace player::app {

class Launcher : public QObject {
    Q_OBJECT
public:
    Launcher(gui::MainWindow* window, const model::LaunchOptions& options);

    // Starts the open (or, with nothing to open, the screenshot's clock).
    void start();

private:
    void on_opened(bool ok, const QString& why);
    void start_snapshot();
    void poll_snapshot();
    void save_snapshot();
    void snapshot_failed(const QString& why);
    void go_on();
    void start_export();
    void on_exported(bool ok, bool cancelled, const QString& text);
    void take_screenshot();
    void fail(const QString& why);

    gui::MainWindow* window_;
    model::LaunchOptions options_;
    bool handled_ = false;
    bool export_started_ = false;
    QTimer snapshot_poll_;  // waits for channel C's picture at T
    QElapsedTimer snapshot_clock_;
};

}  // namespace player::app
