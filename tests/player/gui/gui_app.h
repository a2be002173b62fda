// What the window tests share: one QApplication on Qt's offscreen platform
// for the test program, the skin the build painted, and a wait that keeps
// the event loop turning until a condition holds.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

namespace gui_test {

inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "player_gui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *a;
}

// The folder beside `lumbra` that holds res/GUI1024.ini and img/.
inline std::string skin_root() { return std::string(LUMBRA_TEST_BUILD_DIR) + "/player/app"; }

inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout_ms)
            return false;
        // A short nested loop sleeps until events come instead of spinning.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace gui_test
