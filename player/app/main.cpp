// lumbra: the player's window. See player/model/launch_options.h for the
// command line.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "player/app/launcher.h"
#include "player/gui/main_window.h"
#include "player/model/launch_options.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<std::string> args;
    const QStringList list = QCoreApplication::arguments();
    for (qsizetype i = 1; i < list.size(); ++i)
        args.push_back(list[i].toStdString());
    player::model::LaunchOptions options;
    std::string why;
    if (!player::model::parse_launch_options(args, &options, &why)) {
        std::fprintf(stderr, "lumbra: %s\n%s", why.c_str(), player::model::launch_usage());
        return 2;
    }
    if (options.help) {
        std::fputs(player::model::launch_usage(), stdout);
        return 0;
    }
    // The skin sits beside the program ("res/GUI1024.ini", "img/"), unless
    // LUMBRA_SKIN_DIR names another folder.
    const char* skin = std::getenv("LUMBRA_SKIN_DIR");
    const std::string root = skin && *skin ? skin : QCoreApplication::applicationDirPath().toStdString();
    player::gui::MainWindow window(root);
    if (!options.screenshot.empty() || options.exported.given)
        window.message_boxes().set_echo(true);
    window.show();
    player::app::Launcher launcher(&window, options);
    // From inside the event loop: an open that fails at once must be able
    // to end the program.
    QTimer::singleShot(0, &launcher, &player::app::Launcher::start);
    return app.exec();
}
