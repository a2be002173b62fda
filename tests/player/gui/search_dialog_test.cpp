// "Search by event" on Qt's offscreen platform: it opens on the slider's
// window with every kind ticked and "All" chosen, and its pickers give the
// recorder's clock (the fields read as UTC) whatever the machine's zone.
#include "player/gui/search_dialog.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <cstdlib>
#include <ctime>

#include "gui_app.h"

using namespace player::model;

namespace {

constexpr uint32_t kTen = 1797069600;  // 2026-12-12 10:00:00 on the recorder's clock

TEST(SearchDialog, CriteriaAreTheRecordersClockAndTheChosenKinds)
{
    gui_test::app();
    setenv("TZ", "America/St_Johns", 1);  // -03:30: a zone no whole-hour slip hides
    tzset();
    player::gui::SearchDialog d(kTen, kTen + 3600, nullptr);
    EXPECT_EQ(d.windowTitle(), "Search by event");
    EXPECT_EQ(d.from()->text(), "2026/12/12 10:00:00");
    EXPECT_EQ(d.to()->text(), "2026/12/12 11:00:00");
    EXPECT_EQ(d.camera()->count(), 17);
    EXPECT_EQ(d.camera()->currentText(), "All");
    SearchCriteria c = d.criteria();
    EXPECT_EQ(c.start, kTen);
    EXPECT_EQ(c.end, kTen + 3600);
    EXPECT_EQ(search_channel(c), 16);
    EXPECT_EQ(search_type_mask(c), 15u);

    d.from()->setDateTime(QDateTime(QDate(2026, 12, 12), QTime(10, 20, 5), QTimeZone::utc()));
    d.to()->setDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0), QTimeZone::utc()));  // held to the window
    d.camera()->setCurrentIndex(0);
    d.kind(0)->setChecked(false);
    d.kind(1)->setChecked(false);
    d.kind(3)->setChecked(false);
    c = d.criteria();
    EXPECT_EQ(c.start, kTen + 20 * 60 + 5);
    EXPECT_EQ(c.end, kTen + 3600);
    EXPECT_EQ(d.camera()->currentText(), "01");
    EXPECT_EQ(search_channel(c), 0);
    EXPECT_EQ(search_type_mask(c), 4u);  // MOTION alone
    unsetenv("TZ");
    tzset();
}

}  // namespace
