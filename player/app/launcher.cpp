#include "player/app/launcher.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

namespace player::app {

Launcher::Launcher(gui::MainWindow* window, const model::LaunchOptions& options)
    : QObject(window), window_(window), options_(options)
{
    connect(&window_->controller(), &gui::PlayerController::open_finished, this, &Launcher::on_opened);
}

void Launcher::start()
{
    gui::PlayerController& c = window_->controller();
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
    if (options_.has_at)
        c.go_to(options_.at);
    if (options_.speed_index != 0)
        c.set_speed(options_.speed_index, options_.direction);
    if (!options_.screenshot.empty())
        QTimer::singleShot(static_cast<int>(options_.after_seconds * 1000), this, &Launcher::take_screenshot);
}

void Launcher::take_screenshot()
{
    const QPixmap image = window_->grab();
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
