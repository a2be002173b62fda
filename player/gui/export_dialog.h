// The archive's save dialog: the output's name (typed, or chosen with
// Browse...), its type from the open recording's list, and the options:
// "Select Archiving Encoder", "Full size", "Capture data" (text or binary),
// "Interlaced", and the text overlay ("Date/Time", "Channel", "Add Text"
// with its text, three colours). The options a type does not take are
// disabled (the AVI-only boxes unchecked too), and the name follows the
// type's extension.
//
// Window thread only.
#pragma once

#include <QDialog>
#include <vector>

#include "player/export/archive_route.h"
#include "player/model/export_choice.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace player::gui {

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    ExportDialog(std::vector<model::ExportFileType> types, const QString& path, QWidget* parent = nullptr);

    model::ExportFileType type() const;
    // The options as the archive takes them (file type 1 AVI, 2 the
    // recorder's own file).
    ArchiveOptions options() const;
    // The name with the type's extension.
    QString path() const;

    // For tests and screenshots.
    QComboBox* type_box() const { return type_; }
    QLineEdit* path_edit() const { return path_; }
    QCheckBox* encoder_box() const { return encoder_; }
    QCheckBox* full_size_box() const { return full_size_; }
    QCheckBox* capture_box() const { return capture_; }
    QCheckBox* time_box() const { return time_; }
    QCheckBox* channel_box() const { return channel_; }

    void accept() override;

private:
    void type_changed(int index);
    void browse();
    QWidget* build_options();
    QWidget* build_overlay();

    std::vector<model::ExportFileType> types_;
    QLineEdit* path_ = nullptr;
    QComboBox* type_ = nullptr;
    QCheckBox* encoder_ = nullptr;
    QCheckBox* full_size_ = nullptr;
    QCheckBox* capture_ = nullptr;
    QRadioButton* capture_text_ = nullptr;
    QRadioButton* capture_binary_ = nullptr;
    QCheckBox* interlaced_ = nullptr;
    QGroupBox* overlay_ = nullptr;
    QCheckBox* time_ = nullptr;
    QCheckBox* channel_ = nullptr;
    QCheckBox* add_text_ = nullptr;
    QLineEdit* text_ = nullptr;
    QComboBox* colours_[3] = {};
    QString confirmed_;  // a name Browse... chose (its dialog asked about replacing it)
};

}  // namespace player::gui
