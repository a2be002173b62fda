// The window's export on Qt's offscreen platform, over the real core,
// filter module and decoder, on a small dvrgen archive: In and Out set the
// range and show its times, a reversed range gets its message and nothing
// starts, Archive asks the save dialog (Cancel plays on), an AVI and an MKV of the marked range are written with their
// manifests (which verify against the archive) while the window thread
// keeps turning, Cancel reaches the job, a failure names the file, and
// playback goes on after each; closing the window during an export waits
// for it. After an open, the clock report's walk marks the recording's gap.
#include "player/gui/main_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTest>
#include <filesystem>

#include <unistd.h>

#include "gui_app.h"
#include "player/core/play_control.h"
#include "player/evidence/manifest_verify.h"
#include "player/gui/export_dialog.h"
#include "player/model/commands.h"
#include "player/support/recordings.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

using namespace player::model;
using player::gui::MainWindow;
namespace fs = std::filesystem;

namespace {

class MainWindowExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gui_test::app();
        dir_ = new fs::path(fs::path(::testing::TempDir()) / ("lumbra_gui_export_" + std::to_string(getpid())));
        fs::create_directories(*dir_);
        player_test::ZuzArchivePlan plan;
        plan.channels = 2;  // channel 1 pauses 20 s a third of the way in
        plan.minutes = 1;
        plan.audio = false;
        ASSERT_TRUE(player_test::write_zuz_archive(archive(), plan));
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*dir_);
        delete dir_;
    }
    static std::string archive() { return (*dir_ / "rec.avr").string(); }
    static std::string out(const std::string& name) { return (*dir_ / name).string(); }

    void SetUp() override
    {
        window_ = std::make_unique<MainWindow>(gui_test::skin_root());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        auto& c = window_->controller();
        connect_finished();
        ASSERT_TRUE(c.open_path(archive()));
        ASSERT_TRUE(gui_test::wait_until([&] { return c.is_open(); }));
    }
    void TearDown() override
    {
        window_->close();
        window_.reset();
    }

    void connect_finished()
    {
        QObject::connect(&window_->controller(), &player::gui::PlayerController::export_finished, window_.get(),
                         [this](bool ok, bool cancelled, const QString& text) {
                             finished_ = true;
                             ok_ = ok;
                             cancelled_ = cancelled;
                             text_ = text.toStdString();
                         });
    }
    bool playing_past(uint32_t t)
    {
        return gui_test::wait_until([&] {
            uint32_t now = 0;
            return window_->controller().session().current_time(&now) && now >= t;
        });
    }
    // In at start + from, Out at start + to, by the buttons, while playing.
    void mark(uint32_t from, uint32_t to)
    {
        ASSERT_TRUE(playing_past(dvrgen::kStandardStart + from));
        QTest::mouseClick(window_->button(kCmdArchiveIn), Qt::LeftButton);
        ASSERT_TRUE(playing_past(dvrgen::kStandardStart + to));
        QTest::mouseClick(window_->button(kCmdArchiveOut), Qt::LeftButton);
    }
    // The direct copy unless options are given.
    bool run_export(ExportKind kind, const std::string& path, const player::ArchiveOptions* given = nullptr)
    {
        finished_ = false;
        player::ArchiveOptions options;
        options.full_size = false;
        options.overlay_time = options.overlay_channel = false;
        if (given)
            options = *given;
        if (!window_->controller().start_export(kind, options, path, 0))
            return false;
        return gui_test::wait_until([&] { return finished_; }, 60000);
    }
    void expect_verified(const std::string& file)
    {
        evidence::VerifyReport report;
        std::string error;
        ASSERT_TRUE(evidence::verify_manifest(file + ".manifest.json", archive(), &report, &error)) << error;
        EXPECT_TRUE(report.ok()) << evidence::verify_json(report);
        EXPECT_GE(report.outputs_checked, 1u);
        EXPECT_GT(report.ranges_checked, 1u) << "the header and what the export read";
    }

    static fs::path* dir_;
    std::unique_ptr<MainWindow> window_;
    bool finished_ = false, ok_ = false, cancelled_ = false;
    std::string text_;
};

fs::path* MainWindowExportTest::dir_ = nullptr;

TEST_F(MainWindowExportTest, InAndOutShowTheirTimesAndAReversedRangeStartsNothing)
{
    auto& c = window_->controller();
    c.press_box(0);
    EXPECT_TRUE(window_->mark_text(false).isEmpty());
    // No marks yet: the range message, and playback goes on.
    window_->run(kCmdArchive);
    ASSERT_TRUE(gui_test::wait_until([&] { return window_->message_boxes().showing() != nullptr; }));
    EXPECT_EQ(window_->message_boxes().showing()->text().toStdString(), player::kArchiveRangeMessage);
    EXPECT_EQ(window_->message_boxes().showing()->windowTitle(), "ERROR");
    window_->message_boxes().showing()->accept();
    EXPECT_FALSE(c.exporting());
    EXPECT_EQ(c.play_state(), player::kStateRun);

    mark(3, 5);
    EXPECT_GE(c.marks().begin, dvrgen::kStandardStart + 3);
    EXPECT_GT(c.marks().end, c.marks().begin);
    EXPECT_EQ(window_->mark_text(false).toStdString(), player::ArchiveMarks::archive_time_text(c.marks().begin));
    EXPECT_EQ(window_->mark_text(true).toStdString(), player::ArchiveMarks::archive_time_text(c.marks().end));
    // In after Out is refused the same way.
    ASSERT_TRUE(playing_past(c.marks().end + 1));
    QTest::mouseClick(window_->button(kCmdArchiveIn), Qt::LeftButton);
    ASSERT_GT(c.marks().begin, c.marks().end);
    window_->run(kCmdArchive);
    ASSERT_TRUE(gui_test::wait_until([&] { return window_->message_boxes().showing() != nullptr; }));
    window_->message_boxes().showing()->accept();
    EXPECT_FALSE(c.exporting());
    // Closing the media clears them.
    c.command(kCmdCloseMedia);
    EXPECT_TRUE(window_->mark_text(false).isEmpty());
    EXPECT_TRUE(window_->mark_text(true).isEmpty());
}

TEST_F(MainWindowExportTest, AviAndMkvAreWrittenWithManifestsAndPlaybackGoesOn)
{
    auto& c = window_->controller();
    mark(2, 6);
    const std::string avi = out("clip.avi"), mkv = out("clip.mkv");
    ASSERT_TRUE(run_export(ExportKind::kAvi, avi));
    ASSERT_TRUE(ok_) << text_;
    EXPECT_NE(text_.find(avi), std::string::npos) << text_;
    EXPECT_EQ(window_->status_text().toStdString(), text_);
    EXPECT_GT(fs::file_size(avi), 1000u);
    EXPECT_FALSE(fs::exists(avi + ".tmp"));
    expect_verified(avi);
    EXPECT_TRUE(c.is_open());
    EXPECT_EQ(c.play_state(), player::kStateRun);
    EXPECT_TRUE(window_->panel_view().isVisible());

    ASSERT_TRUE(run_export(ExportKind::kMkv, mkv));
    ASSERT_TRUE(ok_) << text_;
    EXPECT_TRUE(fs::exists(mkv + ".csv"));
    expect_verified(mkv);
    EXPECT_EQ(c.play_state(), player::kStateRun);

    // The save dialog's defaults (time and channel drawn on) re-encode
    // through the archive graph, which takes the playback graph down: it
    // comes back standing still, and its pictures reach the window again
    // once played.
    const player::ArchiveOptions defaults;
    const std::string drawn = out("drawn.avi");
    ASSERT_TRUE(run_export(ExportKind::kAvi, drawn, &defaults));
    ASSERT_TRUE(ok_) << text_;
    expect_verified(drawn);
    ASSERT_TRUE(c.is_open());
    EXPECT_EQ(c.play_state(), player::kStateStop);
    const uint64_t shown = window_->panel_view().box(0)->pictures_taken();
    QTest::mouseClick(window_->button(kCmdPlay), Qt::LeftButton);
    EXPECT_EQ(c.play_state(), player::kStateRun);
    EXPECT_TRUE(gui_test::wait_until([&] { return window_->panel_view().box(0)->pictures_taken() > shown + 2; }));
}

TEST_F(MainWindowExportTest, ArchiveCommandAsksTheSaveDialog)
{
    auto& c = window_->controller();
    mark(2, 4);
    c.press_box(0);
    // Cancelled: nothing is written and playback goes on.
    QString offered;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<player::gui::ExportDialog*>(QApplication::activeModalWidget())) {
            offered = d->path();
            EXPECT_EQ(c.play_state(), player::kStateStop) << "playback stops for the dialog";
            d->reject();
        }
    });
    window_->run(kCmdArchive);
    EXPECT_TRUE(offered.endsWith(".avi")) << offered.toStdString();
    EXPECT_FALSE(c.exporting());
    EXPECT_EQ(c.play_state(), player::kStateRun);

    // Saved as MP4: the dialog's type and name reach the export.
    const std::string mp4 = out("dialog.mp4");
    finished_ = false;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<player::gui::ExportDialog*>(QApplication::activeModalWidget())) {
            d->type_box()->setCurrentIndex(3);
            d->path_edit()->setText(QString::fromStdString(out("dialog")));
            d->accept();
        }
    });
    window_->run(kCmdArchive);
    ASSERT_TRUE(gui_test::wait_until([&] { return finished_; }, 60000));
    ASSERT_TRUE(ok_) << text_;
    EXPECT_TRUE(fs::exists(mp4));
    expect_verified(mp4);
}

TEST_F(MainWindowExportTest, CancelReachesTheJobAndAFailureNamesTheFile)
{
    auto& c = window_->controller();
    ASSERT_TRUE(c.set_speed(7, 1));  // 8x: a long range marked in a few seconds
    mark(1, 40);
    const std::string avi = out("cancelled.avi");
    player::ArchiveOptions options;
    options.full_size = false;
    options.overlay_time = options.overlay_channel = false;
    finished_ = false;
    ASSERT_TRUE(c.start_export(ExportKind::kAvi, options, avi, 0));
    EXPECT_TRUE(c.exporting());
    EXPECT_FALSE(c.command(kCmdPlay)) << "the media is the export's";
    ASSERT_NE(window_->export_progress(), nullptr);
    EXPECT_TRUE(window_->export_progress()->isVisible());
    window_->export_progress()->cancel();
    ASSERT_TRUE(gui_test::wait_until([&] { return finished_; }, 60000));
    // A short export may be whole before Cancel reaches it; a cancelled one
    // leaves nothing.
    if (cancelled_) {
        EXPECT_FALSE(fs::exists(avi));
        EXPECT_FALSE(fs::exists(avi + ".tmp"));
        EXPECT_FALSE(fs::exists(avi + ".manifest.json"));
    } else {
        EXPECT_TRUE(ok_) << text_;
    }
    EXPECT_FALSE(window_->export_progress()->isVisible());
    EXPECT_EQ(c.play_state(), player::kStateRun);

    // A folder that is not there: the box names the file and the reason.
    const std::string nowhere = out("missing/clip.mkv");
    ASSERT_TRUE(run_export(ExportKind::kMkv, nowhere));
    EXPECT_FALSE(ok_);
    EXPECT_NE(text_.find(nowhere), std::string::npos) << text_;
    EXPECT_NE(text_.find("No such file or directory"), std::string::npos) << text_;
    EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(MainWindowExportTest, ClosingDuringAnExportWaitsForItThenCloses)
{
    auto& c = window_->controller();
    ASSERT_TRUE(c.set_speed(7, 1));
    mark(1, 40);
    const std::string mkv = out("closing.mkv");
    player::ArchiveOptions options;
    finished_ = false;
    ASSERT_TRUE(c.start_export(ExportKind::kMkv, options, mkv, 0));
    window_->close();
    // The close is queued (and the export cancelled): the media is the
    // export's until it has stopped.
    EXPECT_TRUE(window_->isVisible() || finished_);
    ASSERT_TRUE(gui_test::wait_until([&] { return finished_ && !window_->isVisible(); }, 60000));
    EXPECT_FALSE(c.is_open());
    if (cancelled_)
        EXPECT_FALSE(fs::exists(mkv));
}

TEST_F(MainWindowExportTest, ClockMarksShowTheRecordingsGap)
{
    auto& c = window_->controller();
    ASSERT_TRUE(gui_test::wait_until([&] { return !c.clock_marks().spans().empty(); }, 60000));
    bool gap_on_channel_1 = false;
    for (const ClockSpan& s : c.clock_marks().spans())
        if (s.kind == ClockMarkKind::kGap && s.channel == 1 && s.to_us - s.from_us >= 19000000)
            gap_on_channel_1 = true;
    EXPECT_TRUE(gap_on_channel_1);
    const auto marks = c.clock_marks().layout(c.timeline().window_start(), c.timeline().window_end(),
                                              window_->slider()->channel_width());
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front().kind, ClockMarkKind::kGap);
    c.command(kCmdCloseMedia);
    EXPECT_TRUE(c.clock_marks().spans().empty());
}

}  // namespace
