// The window's Load Drive list and format command over drives attached
// through the drive map: entries keep their record numbers, choosing one
// opens that drive, and the format writes only after both questions, to
// the disk that was opened, and says done only when it is.
#include "player/gui/main_window.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "gui_app.h"
#include "platform/message_box.h"
#include "player/discovery/disk_fixtures.h"
#include "player/discovery/drive_detect.h"
#include "player/gui/menus.h"
#include "player/model/commands.h"

using namespace disk_fixtures;
using player::gui::MainWindow;

namespace {

QMenu* submenu(QMenu& menu, const QString& title)
{
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

bool carries_signature(const std::string& path)
{
    uint8_t type = 0;
    std::string why;
    return discovery::detect_path(path, &type, &why);
}

class DriveMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gui_test::app();
        setenv("LUMBRA_REGISTRY", dir_.file("registry.ini").c_str(), 1);
        icop_ = dir_.file("icop.dd");
        zuz_ = dir_.file("zuz.img");
        other_ = dir_.file("other.img");
        icop_drive(icop_, gb_sectors(40));
        zuz_drive(zuz_, 6000000000ull);
        zuz_drive(other_, 6000000000ull);
        // Drive 0 is never probed; record 0 is the ICOP disk (no entry),
        // record 1 the ZUZ drive.
        map("0=" + zuz_ + ";1=" + icop_ + ";2=" + zuz_);
        window_ = std::make_unique<MainWindow>(gui_test::skin_root());
        window_->show();
    }
    void TearDown() override
    {
        window_->close();
        window_.reset();
        unsetenv(platform::kDriveMapEnv);
    }
    void map(const std::string& text) { setenv(platform::kDriveMapEnv, text.c_str(), 1); }

    test_support::ScratchDir dir_;
    std::string icop_, zuz_, other_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace

TEST_F(DriveMenuTest, LoadDriveEntriesAndFormat)
{
    QMenu menu;
    player::gui::fill_main_menu(&menu, window_->main_menu_state());
    QMenu* drives = submenu(menu, QStringLiteral("Load Drive"));
    ASSERT_TRUE(drives);
    ASSERT_EQ(drives->actions().size(), 1);
    EXPECT_EQ(drives->actions()[0]->text(), QStringLiteral("Meridel01 6GB"));
    EXPECT_EQ(drives->actions()[0]->data().toUInt(), player::model::kCmdLoadDrive0 + 1);
    for (QAction* a : menu.actions()) {
        if (a->data().toUInt() == player::model::kCmdFormat) {
            EXPECT_FALSE(a->isEnabled()) << "nothing chosen yet";
        }
    }

    // Choosing the entry opens drive 2.
    window_->run(player::model::kCmdLoadDrive0 + 1);
    ASSERT_TRUE(gui_test::wait_until([&] { return window_->controller().is_open(); }, 60000));
    EXPECT_EQ(window_->controller().selected_drive(), 2);
    EXPECT_EQ(window_->controller().media_name(), QStringLiteral("Meridel01 6GB"));

    // Cancel at the second question: nothing is written, the drive plays on.
    {
        platform::MessageBoxRecorder boxes(platform::kIdOk);
        int asked = 0;
        platform::set_message_box_hook([&asked](const std::string&, const std::string&, unsigned) {
            return ++asked == 2 ? platform::kIdCancel : platform::kIdOk;
        });
        EXPECT_EQ(window_->controller().format_drive(), discovery::FormatOutcome::kCancelled);
        EXPECT_EQ(asked, 2);
    }
    EXPECT_TRUE(window_->controller().is_open());
    EXPECT_TRUE(carries_signature(zuz_));

    // The menu is rebuilt while the drive plays and drive 2 is now another
    // disk: the format refuses it, and the other disk keeps its recording.
    map("1=" + icop_ + ";2=" + other_);
    {
        platform::MessageBoxRecorder boxes(platform::kIdOk);
        EXPECT_EQ(window_->controller().format_drive(), discovery::FormatOutcome::kFailed);
        ASSERT_FALSE(boxes.boxes().empty());
        EXPECT_EQ(boxes.boxes().back().caption, "Error");
        EXPECT_NE(boxes.boxes().back().text.find("not the chosen " + zuz_), std::string::npos)
            << boxes.boxes().back().text;
    }
    EXPECT_TRUE(carries_signature(other_));
    EXPECT_TRUE(window_->controller().is_open()) << "a refused format leaves the drive playing";

    // Back as it was: both questions answered OK, the drive is formatted.
    map("1=" + icop_ + ";2=" + zuz_);
    {
        platform::MessageBoxRecorder boxes(platform::kIdOk);
        EXPECT_EQ(window_->controller().format_drive(), discovery::FormatOutcome::kDone);
        ASSERT_EQ(boxes.boxes().size(), 3u);
        EXPECT_EQ(boxes.boxes()[2].text, discovery::kFormattedText);
    }
    EXPECT_FALSE(window_->controller().is_open()) << "no reader holds a drive being formatted";
    EXPECT_FALSE(carries_signature(zuz_));
    EXPECT_TRUE(window_->main_menu_state().drives.empty()) << "the formatted drive is no longer listed";

    // A disk the user may not read is a disabled line saying what to do.
    platform::set_driver_hook([](const platform::DriverCall& c) {
        platform::DriverFault f;
        if (c.code == platform::kIoctlQmtGeometry && c.drive_number == 1)
            f.fail_now = EACCES;
        return f;
    });
    const player::gui::MainMenuState s = window_->main_menu_state();
    platform::set_driver_hook(nullptr);
    ASSERT_EQ(s.drives.size(), 1u);
    EXPECT_EQ(s.drives[0].command, 0u);
    EXPECT_EQ(s.drives[0].text, "No access to " + icop_ + ": join the \"disk\" group or use sudo");
}

// A file open: the format says it cannot format it and writes nothing.
TEST_F(DriveMenuTest, FormatRefusesAFile)
{
    window_->controller().open_path(dir_.file("absent.avr"));
    EXPECT_EQ(window_->controller().selected_drive(), 0);
    platform::MessageBoxRecorder boxes(platform::kIdOk);
    EXPECT_EQ(window_->controller().format_drive(), discovery::FormatOutcome::kNotADrive);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, discovery::kNotADriveText);
    EXPECT_EQ(boxes.boxes()[0].caption, "WARNING");
}
