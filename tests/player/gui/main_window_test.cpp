// The window on Qt's offscreen platform, over the real core, filter module
// and decoder, playing a small dvrgen archive: what a click, a double click
// or a key does reaches the core; commands wait for an open; a failed open
// says why; a burst of boxes is one box; a searched event is played on a
// double click, and MZR drives are refused the search; the slider seeks and
// zooms; a snapshot is saved or says why it is not.
#include "player/gui/main_window.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMessageBox>
#include <QTimeZone>
#include <QTest>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "gui_app.h"
#include "platform/message_box.h"
#include "player/core/play_control.h"
#include "player/gui/menus.h"
#include "player/gui/search_dialog.h"
#include "player/model/commands.h"
#include "tools/dvrgen/zuz/zuz_recording.h"
#include "player/support/recordings.h"
#include "player/evidence/manifest_verify.h"

using namespace player::model;
using player::gui::MainWindow;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gui_test::app();
        // ctest runs each test in a process of its own, two at a time: each
        // process writes its own archive.
        archive_ = new std::string(
            (std::filesystem::path(::testing::TempDir()) / ("lumbra_gui_test_" + std::to_string(getpid()) + ".avr"))
                .string());
        player_test::ZuzArchivePlan plan;
        plan.channels = 4;
        plan.minutes = 1;
        plan.audio = false;
        ASSERT_TRUE(player_test::write_zuz_archive(*archive_, plan));
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove(*archive_);
        delete archive_;
    }

    void SetUp() override
    {
        window_ = std::make_unique<MainWindow>(gui_test::skin_root());
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void TearDown() override
    {
        window_->close();
        window_.reset();
    }

    void open()
    {
        ASSERT_TRUE(window_->controller().open_path(*archive_));
        ASSERT_TRUE(gui_test::wait_until([&] { return window_->controller().is_open(); }));
        ASSERT_EQ(window_->controller().play_state(), player::kStateRun);
    }
    // The playback time, once it is inside [from, to].
    bool plays_between(uint32_t from, uint32_t to)
    {
        return gui_test::wait_until([&] {
            uint32_t now = 0;
            return window_->controller().session().current_time(&now) && now >= from && now <= to;
        });
    }
    void click(uint32_t command)
    {
        auto* b = window_->button(command);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    static std::string* archive_;
    std::unique_ptr<MainWindow> window_;
};

std::string* MainWindowTest::archive_ = nullptr;

TEST_F(MainWindowTest, ButtonsAndKeysReachThePlayState)
{
    open();
    auto& c = window_->controller();
    click(kCmdPlay);
    EXPECT_EQ(c.play_state(), player::kStatePause);
    QTest::keyClick(window_.get(), Qt::Key_Space);
    EXPECT_EQ(c.play_state(), player::kStateRun);
    click(kCmdFaster);
    EXPECT_EQ(c.speed_label(), "2x");
    EXPECT_EQ(window_->button(kCmdSlower)->toolTip(), "2x");
    QTest::keyClick(window_.get(), Qt::Key_Minus);
    click(kCmdSlower);
    EXPECT_EQ(c.speed_label(), "0.50x");
    click(kCmdPlayBackward);
    EXPECT_EQ(c.direction(), -1);
    EXPECT_EQ(c.speed_label(), "-0.50x");
    QTest::keyClick(window_.get(), Qt::Key_Right);
    EXPECT_EQ(c.play_state(), player::kStateStep);
    EXPECT_EQ(c.direction(), 1);
    click(kCmdEnd);
    EXPECT_EQ(c.play_state(), player::kStatePause);
}

TEST_F(MainWindowTest, LayoutChoiceAndZoomReachTheFilterMask)
{
    open();
    auto& c = window_->controller();
    auto& panel = window_->panel_view();
    click(kCmdView4);
    EXPECT_EQ(c.panel().mode(), 1);
    EXPECT_EQ(c.panel().mask(), 0x000Fu);
    EXPECT_EQ(panel.visible_boxes(), 4);
    // Pictures reach the boxes of the layout.
    ASSERT_TRUE(gui_test::wait_until([&] { return panel.box(0)->pictures_taken() > 2; }));

    QTest::mouseDClick(panel.box(2), Qt::LeftButton);
    EXPECT_EQ(c.panel().mode(), 0);
    EXPECT_EQ(c.panel().channel(0), 2);
    EXPECT_EQ(panel.visible_boxes(), 1);
    EXPECT_EQ(c.panel().active_channel(), 2);
    QTest::mouseDClick(panel.box(0), Qt::LeftButton);
    EXPECT_EQ(c.panel().mode(), 1);
    EXPECT_EQ(panel.visible_boxes(), 4);

    QTest::keyClick(window_.get(), Qt::Key_9);
    EXPECT_EQ(c.panel().mode(), 2);
    EXPECT_EQ(c.panel().mask(), 0x01FFu);
    EXPECT_EQ(panel.visible_boxes(), 9);
}

TEST_F(MainWindowTest, GoSeeksToThePickersTimeReadAsUtc)
{
    // The machine's zone must not shift what the recorder's clock says.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    open();
    auto& c = window_->controller();
    const uint32_t target = dvrgen::kStandardStart + 42;
    window_->picker()->setFocus(Qt::MouseFocusReason);  // as a click in it does
    EXPECT_TRUE(window_->picker()->hasFocus());
    EXPECT_FALSE(c.picker_follows());  // the user holds the picker
    window_->picker()->setDateTime(QDateTime::fromSecsSinceEpoch(target, QTimeZone::utc()));
    EXPECT_EQ(window_->picker()->text(), "2026/12/12 10:00:42");
    QTest::keyClick(window_->picker(), Qt::Key_Return);
    EXPECT_TRUE(c.picker_follows());
    EXPECT_EQ(c.play_state(), player::kStateRun);
    uint32_t now = 0;
    ASSERT_TRUE(c.session().current_time(&now));
    EXPECT_GE(now, target - 1);
    EXPECT_LE(now, target + 2);
    EXPECT_TRUE(window_->isVisible());  // Enter never closes the window
    unsetenv("TZ");
    tzset();
}

TEST_F(MainWindowTest, BoxMenuMarksTheBoxChannelAndSetChannelSwaps)
{
    open();
    auto& c = window_->controller();
    c.set_display_mode(1, false);
    QMenu menu;
    player::gui::fill_box_menu(&menu, c.panel().channel(0), c.panel().mode());
    const QList<QAction*> top = menu.actions();
    ASSERT_GE(top.size(), 2);
    const QList<QAction*> channels = top[0]->menu()->actions();
    ASSERT_EQ(channels.size(), 16);
    EXPECT_TRUE(channels[0]->isChecked());
    EXPECT_FALSE(channels[1]->isChecked());
    EXPECT_TRUE(top[1]->menu()->actions()[1]->isChecked());  // Display Mode 4
    ASSERT_TRUE(c.set_channel(0, 1));
    EXPECT_EQ(c.panel().channel(0), 1);
    EXPECT_EQ(c.panel().channel(1), 0);
    EXPECT_EQ(c.panel().active_channel(), 1);
}

TEST_F(MainWindowTest, CommandsWaitForTheOpenAndCloseIsQueued)
{
    auto& c = window_->controller();
    ASSERT_TRUE(c.open_path(*archive_));
    ASSERT_TRUE(c.opening());
    EXPECT_FALSE(c.command(kCmdPlay));
    EXPECT_FALSE(c.open_path(*archive_));
    EXPECT_FALSE(c.command(kCmdCloseMedia));  // queued
    ASSERT_TRUE(gui_test::wait_until([&] { return !c.opening(); }));
    // The queued Close ran once the open had ended: nothing is open.
    EXPECT_FALSE(c.is_open());
    EXPECT_EQ(window_->panel_view().visible_boxes(), 0);
}

TEST_F(MainWindowTest, FailedOpenSaysWhyAndLeavesNothingOpen)
{
    const std::string junk =
        (std::filesystem::path(::testing::TempDir()) / ("lumbra_gui_junk_" + std::to_string(getpid()) + ".avr"))
            .string();
    {
        std::FILE* f = std::fopen(junk.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 4096; ++i)
            std::fputc(i * 7, f);
        std::fclose(f);
    }
    auto& c = window_->controller();
    QString why;
    QObject::connect(&c, &player::gui::PlayerController::open_finished, [&](bool, const QString& w) { why = w; });
    ASSERT_TRUE(c.open_path(junk));
    ASSERT_TRUE(gui_test::wait_until([&] { return !c.opening(); }));
    std::filesystem::remove(junk);
    EXPECT_FALSE(c.is_open());
    EXPECT_TRUE(why.startsWith("Cannot open")) << why.toStdString();
    ASSERT_TRUE(gui_test::wait_until([&] { return window_->message_boxes().showing() != nullptr; }));
    EXPECT_EQ(window_->message_boxes().showing()->windowTitle(), "Error");
    // Nothing opened, so play does nothing and nothing crashes.
    EXPECT_FALSE(c.command(kCmdPlay));
}

TEST_F(MainWindowTest, BurstOfBoxesFromThreadsIsOneBoxWithItsCount)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                platform::message_box("Read error", "Error", platform::kMbOk);
        });
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(gui_test::wait_until([&] {
        QMessageBox* b = window_->message_boxes().showing();
        return b && b->text().contains("400");
    }));
    EXPECT_EQ(window_->message_boxes().showing()->text(), "Read error\n\n(raised 400 times)");
    int boxes = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        boxes += qobject_cast<QMessageBox*>(w) && w->isVisible() ? 1 : 0;
    EXPECT_EQ(boxes, 1);
}

TEST_F(MainWindowTest, SearchedEventIsPlayedOnDoubleClickAndCancelSaysNothing)
{
    open();
    auto& c = window_->controller();
    auto* list = window_->event_list();
    EXPECT_TRUE(list->isVisible());  // the recording's events, after the open
    EXPECT_GT(list->rows(), 0);

    // Cancel closes the dialog, and no box says anything was searched.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<player::gui::SearchDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    window_->run(kCmdSearch);
    gui_test::wait_until([] { return false; }, 200);
    EXPECT_EQ(window_->message_boxes().showing(), nullptr);

    // The standard recording: one motion event a channel 15 + 5c seconds in
    // (channel 1's falls into its pause from 20 s to 40 s), and channel 1's
    // video loss when it records again.
    SearchCriteria all;
    all.start = dvrgen::kStandardStart;
    all.end = dvrgen::kStandardStart + 60;
    ASSERT_TRUE(c.search(all));
    ASSERT_EQ(list->rows(), 4);
    int loss = -1;
    for (int r = 0; r < list->rows(); ++r)
        if (list->cell(r, 1) == "VLOSS")
            loss = r;
    ASSERT_GE(loss, 0);
    EXPECT_EQ(list->cell(loss, 0), "02");
    EXPECT_EQ(list->cell(loss, 2), "2026/12/12 10:00:40");

    c.command(kCmdPlay);  // paused: the double click alone must move and play
    ASSERT_EQ(c.play_state(), player::kStatePause);
    const QRect row = list->visualRect(list->model()->index(loss, 2));
    // A double click as the window system delivers it: press, release,
    // double click, release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(c.play_state(), player::kStateRun);
    EXPECT_TRUE(plays_between(dvrgen::kStandardStart + 40, dvrgen::kStandardStart + 43));

    SearchCriteria none = all;
    none.end = dvrgen::kStandardStart + 10;  // before the first event
    EXPECT_FALSE(c.search(none));
    ASSERT_TRUE(gui_test::wait_until([&] { return window_->message_boxes().showing() != nullptr; }));
    EXPECT_EQ(window_->message_boxes().showing()->text(), "No events are found that meet search conditions");
    EXPECT_EQ(list->rows(), 4);  // the last hits stay
}

TEST_F(MainWindowTest, SliderShowsTheEventsSeeksWhereClickedAndZooms)
{
    open();
    auto& c = window_->controller();
    auto* slider = window_->slider();
    const Timeline& t = c.timeline();
    const uint32_t length = t.latest() - t.earliest();
    EXPECT_EQ(c.event_bars().count(), static_cast<int>(std::min<uint32_t>(length, slider->channel_width())));
    int painted = 0;
    for (int i = 0; i < c.event_bars().count(); ++i)
        painted += c.event_bars().slot(i) != 0;
    EXPECT_GT(painted, 0);
    // A minute is less than the finest zoom window: nothing to zoom into.
    for (uint32_t b : {kCmdScaleIn, kCmdScaleOut, kCmdScaleBackward, kCmdScaleForward})
        EXPECT_FALSE(window_->button(b)->isEnabled()) << b;

    // A click in the channel at three quarters seeks there and plays on.
    const QPoint at(slider->channel_left() + slider->channel_width() * 3 / 4, slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, {}, at);
    const uint32_t target = t.earliest() + length * 3 / 4;
    EXPECT_TRUE(plays_between(target - 1, target + 2));

    // The zoom command reaches the timeline all the same, and its window
    // stays the whole recording.
    window_->run(kCmdScaleIn);
    EXPECT_EQ(t.zoom_level(), 1);
    EXPECT_EQ(t.window_start(), t.earliest());
    EXPECT_EQ(t.window_end(), t.latest());
}

TEST_F(MainWindowTest, SnapshotIsSavedOrSaysWhichFileAndWhy)
{
    open();
    auto& c = window_->controller();
    player::gui::PlayerController::Snapshot shot;
    EXPECT_FALSE(c.take_snapshot(&shot));  // no channel is active yet
    c.press_box(1);
    ASSERT_TRUE(gui_test::wait_until([&] {
        uint32_t t = 0;
        return c.picture_time(1, &t);
    }));
    ASSERT_TRUE(c.take_snapshot(&shot));
    EXPECT_EQ(c.play_state(), player::kStatePause);
    EXPECT_EQ(shot.channel, 1);
    EXPECT_EQ(shot.default_name.substr(shot.default_name.size() - 4), "CH 2");

    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("lumbra_gui_snapshot_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string jpeg = (dir / (shot.default_name + ".jpg")).string();
    std::string error;
    ASSERT_TRUE(c.save_snapshot(shot, jpeg, &error)) << error;
    QImage saved(QString::fromStdString(jpeg));
    EXPECT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), 352);
    // Its manifest lies beside it and holds up, the recording read again.
    evidence::VerifyReport report;
    ASSERT_TRUE(evidence::verify_manifest(jpeg + ".manifest.json", *archive_, &report, &error)) << error;
    EXPECT_TRUE(report.ok()) << evidence::verify_json(report);
    EXPECT_EQ(report.outputs_checked, 1u);
    EXPECT_GT(report.ranges_checked, 1u) << "the header and what the window read";

    const std::string nowhere = (dir / "missing" / "shot.bmp").string();
    EXPECT_FALSE(c.save_snapshot(shot, nowhere, &error));
    EXPECT_NE(error.find(nowhere), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    c.finish_snapshot();
    EXPECT_EQ(c.play_state(), player::kStateRun);
    std::filesystem::remove_all(dir);
}

TEST_F(MainWindowTest, SearchIsRefusedOnMzrDrivesBeforeAnyDialog)
{
    const std::string drive =
        (std::filesystem::path(::testing::TempDir()) / ("lumbra_gui_mzr_" + std::to_string(getpid()) + ".dd")).string();
    player_test::MzrDrivePlan plan;
    plan.seconds = 20;
    ASSERT_TRUE(player_test::write_mzr_drive(drive, plan));
    auto& c = window_->controller();
    ASSERT_TRUE(c.open_path(drive));
    ASSERT_TRUE(gui_test::wait_until([&] { return c.is_open(); }));
    bool dialog = false;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<player::gui::SearchDialog*>(QApplication::activeModalWidget())) {
            dialog = true;
            d->reject();
        }
    });
    window_->run(kCmdSearch);
    ASSERT_TRUE(gui_test::wait_until([&] { return window_->message_boxes().showing() != nullptr; }));
    EXPECT_FALSE(dialog);
    EXPECT_EQ(window_->message_boxes().showing()->text(), "This function is not available for MZR/MZX series.");
    EXPECT_EQ(window_->message_boxes().showing()->windowTitle(), "ERROR");
    std::filesystem::remove(drive);
}

}  // namespace
