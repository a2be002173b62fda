// What `lumbra` does with its command line once the window is up: opens the
// path or drive, then applies the layout, speed and start time asked for;
// with --screenshot it lets the window play for the seconds asked for, saves
// an image of the whole window and ends the program (non-zero, with the
// reason on stderr, when the open or the save fails).
#pragma once

#include <QObject>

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
    void take_screenshot();
    void fail(const QString& why);

    gui::MainWindow* window_;
    model::LaunchOptions options_;
    bool handled_ = false;
};

}  // namespace player::app
