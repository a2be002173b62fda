// The window under load, on Qt's offscreen platform with the real filter,
// decoders and renderers:
//   - 16 channels of 704x576 at 25 fps playing at 1x in the 16-box layout:
//     CPU seconds per second of video (decoding, conversion, scaling and
//     painting together; goal under 0.5) and the longest stretch the window
//     thread is busy in one go (goal under 50 ms);
//   - from the start of the window on the demo recording to pictures in
//     every box of the 4-box layout (goal under 1 s).
// The 16-channel drive is kept in the temporary folder between runs.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "gui_app.h"
#include "platform/registry.h"
#include "player/gui/main_window.h"
#include "player/model/settings.h"
#include "support/bench_clock.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

using test_support::cpu_seconds;
using test_support::now_seconds;

constexpr int kChannels = 16;
constexpr int kFps = 25;

std::string make_drive(const std::string& name, const dvrgen::ZuzRecording& rec)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    if (std::filesystem::exists(path))
        return path;
    std::fprintf(stderr, "writing %s ...\n", path.c_str());
    const std::string part = path + ".part";
    if (dvrgen::write_zuz_image(rec, part, nullptr) != dvrgen::GEN_OK)
        return "";
    std::filesystem::rename(part, path);
    return path;
}

dvrgen::ZuzRecording d1_recording()
{
    dvrgen::StandardOptions o;
    o.channels = kChannels;
    o.minutes = 2;
    o.width = 704;
    o.height = 576;
    o.fps = kFps;
    o.gop = kFps;
    o.audio = false;
    o.reuse_video = true;
    o.drive_bytes = 8ull << 30;
    for (int c = 0; c < kChannels; ++c)
        o.records.push_back({c, {{0, 120}}});
    return dvrgen::zuz_standard_recording(o);
}

// The longest time the window thread was busy in one go, seen as the
// lateness of a 5 ms heartbeat timer: a tick comes late by as long as the
// thread was held up.
class BusyWatch {
public:
    BusyWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = now_seconds();
            if (last_ > 0)
                longest_ = std::max(longest_, now - last_ - 0.005);
            last_ = now;
        });
        timer_.start();
    }
    void reset()
    {
        longest_ = 0;
        last_ = 0;
    }
    double longest_ms() const { return longest_ * 1000; }

private:
    QTimer timer_;
    double last_ = 0;
    double longest_ = 0;
};

// Lets the event loop run for a while without spinning.
void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool every_box_has_pictures(player::gui::MainWindow& w, int boxes)
{
    for (int b = 0; b < boxes; ++b)
        if (w.panel_view().box(b)->pictures_taken() == 0 || !w.panel_view().box(b)->has_picture())
            return false;
    return true;
}

void start_to_pictures()
{
    const std::string demo = make_drive("lumbra_window_bench_demo.dd", dvrgen::zuz_demo_recording(3));
    player::model::Settings s;
    s.display_mode = 1;  // the 4-box layout at open
    player::model::write_settings(s);
    const double t0 = now_seconds();
    player::gui::MainWindow w(gui_test::skin_root());
    w.show();
    w.controller().open_path(demo);
    const bool ok = gui_test::wait_until([&] { return every_box_has_pictures(w, 4); }, 20000);
    const double t1 = now_seconds();
    std::printf("start to pictures in all 4 boxes (demo): %s%.0f ms (goal < 1000 ms; Qt's start-up before the "
                "window not counted)\n",
                ok ? "" : "NOT REACHED after ", (t1 - t0) * 1000);
}

void sixteen_d1_channels(BusyWatch& busy)
{
    const std::string path = make_drive("lumbra_window_bench_16d1.dd", d1_recording());
    if (path.empty()) {
        std::fprintf(stderr, "dvrgen failed\n");
        return;
    }
    player::gui::MainWindow w(gui_test::skin_root());
    w.show();
    auto& c = w.controller();
    c.open_path(path);
    if (!gui_test::wait_until([&] { return c.is_open(); }, 120000)) {
        std::fprintf(stderr, "open failed\n");
        return;
    }
    c.set_display_mode(3, false);
    if (!gui_test::wait_until([&] { return every_box_has_pictures(w, kChannels); }, 20000))
        std::fprintf(stderr, "not every box got a picture\n");
    uint32_t v0 = 0, v1 = 0;
    c.session().current_time(&v0);
    uint64_t p0 = 0;
    for (int b = 0; b < kChannels; ++b)
        p0 += w.panel_view().box(b)->pictures_taken();
    busy.reset();
    const double t0 = now_seconds(), c0 = cpu_seconds();
    run_for(20000);
    const double t1 = now_seconds(), c1 = cpu_seconds();
    c.session().current_time(&v1);
    uint64_t p1 = 0;
    for (int b = 0; b < kChannels; ++b)
        p1 += w.panel_view().box(b)->pictures_taken();
    std::printf("16 x 704x576 at 25 fps, 1x, 16 boxes: %u s of video in %.1f s; %.0f pictures/s reached the boxes "
                "(real time needs %d/s)\n",
                v1 - v0, t1 - t0, double(p1 - p0) / (t1 - t0), kChannels * kFps);
    // At 1x a second of video is a second of wall time; GetPos counts whole
    // seconds only, so the wall clock is the finer measure.
    std::printf("  CPU %.3f s per second of video (goal < 0.5); longest window-thread stretch %.1f ms (goal < 50)\n",
                (c1 - c0) / (t1 - t0), busy.longest_ms());
}

}  // namespace

int main()
{
    const std::filesystem::path state = std::filesystem::temp_directory_path() / "lumbra_window_bench";
    std::filesystem::create_directories(state);
    setenv("LUMBRA_LOG_DIR", (state / "log").c_str(), 0);
    setenv("LUMBRA_REGISTRY", (state / "registry.ini").c_str(), 0);
    setenv("LUMBRA_BUILD_DIR", LUMBRA_TEST_BUILD_DIR, 0);
    gui_test::app();
    BusyWatch busy;
    start_to_pictures();
    sixteen_d1_channels(busy);
    return 0;
}
