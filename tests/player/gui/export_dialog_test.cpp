// The archive's save dialog: the type list of the family, the options a
// type takes, the name following the type's extension, and what it hands
// to the archive.
#include "player/gui/export_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "gui_app.h"

using player::gui::ExportDialog;
using player::model::ExportKind;

namespace {

TEST(ExportDialog, TypeChoosesOptionsAndExtension)
{
    gui_test::app();
    ExportDialog d(player::model::export_file_types(16), QStringLiteral("/tmp/CH 1 clip.avi"));
    EXPECT_EQ(d.type_box()->count(), 4);
    EXPECT_EQ(d.type().kind, ExportKind::kAvi);
    EXPECT_TRUE(d.encoder_box()->isEnabled());
    EXPECT_TRUE(d.full_size_box()->isChecked());
    player::ArchiveOptions o = d.options();
    EXPECT_EQ(o.file_type, 1);
    EXPECT_TRUE(o.overlay_time && o.overlay_channel && o.full_size);
    EXPECT_FALSE(o.encoder);

    d.type_box()->setCurrentIndex(1);  // the recorder's own archive
    EXPECT_EQ(d.path(), "/tmp/CH 1 clip.avr");
    EXPECT_FALSE(d.encoder_box()->isEnabled());
    EXPECT_FALSE(d.full_size_box()->isChecked());
    EXPECT_FALSE(d.capture_box()->isEnabled());
    o = d.options();
    EXPECT_EQ(o.file_type, 2);
    EXPECT_FALSE(o.overlay_time || o.overlay_channel || o.full_size);

    d.type_box()->setCurrentIndex(3);
    EXPECT_EQ(d.type().kind, ExportKind::kMp4);
    EXPECT_EQ(d.path(), "/tmp/CH 1 clip.mp4");
    d.path_edit()->setText(QStringLiteral("/tmp/other"));
    EXPECT_EQ(d.path(), "/tmp/other.mp4");

    // A name with a type's extension starts the dialog on that type.
    ExportDialog m(player::model::export_file_types(8), QStringLiteral("/tmp/a.mkv"));
    EXPECT_EQ(m.type().kind, ExportKind::kMkv);
    EXPECT_EQ(m.type_box()->itemText(1), "MZR Disk Image (.mzr) (*.mzr)");
    EXPECT_FALSE(m.time_box()->isEnabled());
    EXPECT_FALSE(m.options().overlay_time);
}

}  // namespace
