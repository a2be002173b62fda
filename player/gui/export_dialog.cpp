/*
 * Save As dialog for an export, with a file name and browse button, a file type list, an options
 * group and a text-overlay group. Choosing a type runs type_changed, which enables only the
 * options that export_option_use allows for that kind, unchecks the others and passes the name
 * through export_path_for. options() and path() read the widgets back into ArchiveOptions and a
 * final path. accept() keeps the dialog open on an empty name, and asks before replacing an
 * existing file unless the file dialog already asked about that same name.
 */
#include "player/gui/export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace player::gui {

namespace {

using model::ExportKind;

// Length limit of the overlay text, applied by the line edit and again in options().
constexpr int kMaxText = 256;
// The index in this list is what options() stores in ArchiveOptions::colours.
const char* const kColours[] = {"White", "Black", "Yellow", "Red", "Green", "Blue"};

}  // namespace

ExportDialog::ExportDialog(std::vector<model::ExportFileType> types, const QString& path, QWidget* parent)
    : QDialog(parent),
      types_(std::move(types))
{
    setWindowTitle(QStringLiteral("Save As"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* name_row = new QHBoxLayout;
    path_ = new QLineEdit(path, this);
    path_->setMinimumWidth(360);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    connect(browse, &QPushButton::clicked, this, &ExportDialog::browse);
    name_row->addWidget(path_);
    name_row->addWidget(browse);
    form->addRow(QStringLiteral("File name:"), name_row);
    type_ = new QComboBox(this);
    for (const model::ExportFileType& t : types_)
        type_->addItem(QString::fromStdString(t.filter()));
    form->addRow(QStringLiteral("Save as type:"), type_);
    layout->addLayout(form);
    auto* groups = new QHBoxLayout;
    groups->addWidget(build_options());
    groups->addWidget(build_overlay());
    layout->addLayout(groups);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(type_, &QComboBox::currentIndexChanged, this, &ExportDialog::type_changed);
    // The name's extension picks the type it starts with.
    model::ExportFileType chosen;
    // Falls back to the first type when the extension matches none; if several types share the
    // extension, the last one wins.
    int index = 0;
    if (model::export_type_of_path(path.toStdString(), types_, &chosen))
        for (size_t i = 0; i < types_.size(); ++i)
            if (types_[i].extension == chosen.extension)
                index = static_cast<int>(i);
    type_->setCurrentIndex(index);
    // Called directly because the combo already stands at index 0 after its first addItem.
    // setCurrentIndex(0) therefore emits no change, and the widgets would otherwise stay unset.
    type_changed(index);
}

QWidget* ExportDialog::build_options()
{
    auto* box = new QGroupBox(QStringLiteral("Options"), this);
    auto* v = new QVBoxLayout(box);
    encoder_ = new QCheckBox(QStringLiteral("Select Archiving Encoder"), box);
    full_size_ = new QCheckBox(QStringLiteral("Full size"), box);
    // Full size starts checked, and capture starts with text as its format.
    full_size_->setChecked(true);
    capture_ = new QCheckBox(QStringLiteral("Capture data"), box);
    capture_text_ = new QRadioButton(QStringLiteral("Text (*.txt)"), box);
    capture_binary_ = new QRadioButton(QStringLiteral("Binary (*.bin)"), box);
    capture_text_->setChecked(true);
    auto* capture_row = new QHBoxLayout;
    capture_row->addSpacing(20);
    capture_row->addWidget(capture_text_);
    capture_row->addWidget(capture_binary_);
    interlaced_ = new QCheckBox(QStringLiteral("Interlaced"), box);
    for (QWidget* w :
         {static_cast<QWidget*>(encoder_), static_cast<QWidget*>(full_size_), static_cast<QWidget*>(capture_)})
        v->addWidget(w);
    v->addLayout(capture_row);
    v->addWidget(interlaced_);
    v->addStretch(1);
    // The two format buttons are usable only while capture is both checked and enabled.
    auto follow = [this] {
        const bool on = capture_->isChecked() && capture_->isEnabled();
        capture_text_->setEnabled(on);
        capture_binary_->setEnabled(on);
    };
    connect(capture_, &QCheckBox::toggled, this, follow);
    follow();
    return box;
}

QWidget* ExportDialog::build_overlay()
{
    overlay_ = new QGroupBox(QStringLiteral("Text Overlay"), this);
    auto* v = new QVBoxLayout(overlay_);
    time_ = new QCheckBox(QStringLiteral("Date/Time"), overlay_);
    channel_ = new QCheckBox(QStringLiteral("Channel"), overlay_);
    add_text_ = new QCheckBox(QStringLiteral("Add Text"), overlay_);
    time_->setChecked(true);
    channel_->setChecked(true);
    text_ = new QLineEdit(overlay_);
    text_->setMaxLength(kMaxText);
    text_->setEnabled(false);
    connect(add_text_, &QCheckBox::toggled, text_, &QLineEdit::setEnabled);
    for (QWidget* w : {static_cast<QWidget*>(time_), static_cast<QWidget*>(channel_), static_cast<QWidget*>(add_text_),
                       static_cast<QWidget*>(text_)})
        v->addWidget(w);
    auto* colour_row = new QHBoxLayout;
    colour_row->addWidget(new QLabel(QStringLiteral("Text Color"), overlay_));
    // Defaults by kColours index: Black, White, Yellow.
    const int defaults[3] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        colours_[i] = new QComboBox(overlay_);
        for (const char* c : kColours)
            colours_[i]->addItem(QString::fromLatin1(c));
        colours_[i]->setCurrentIndex(defaults[i]);
        colour_row->addWidget(colours_[i]);
    }
    v->addLayout(colour_row);
    return overlay_;
}

model::ExportFileType ExportDialog::type() const
{
    const int i = type_->currentIndex();
    // An index out of range, including -1 for an empty combo, yields a default-constructed type.
    return i >= 0 && i < static_cast<int>(types_.size()) ? types_[static_cast<size_t>(i)] : model::ExportFileType{};
}

void ExportDialog::type_changed(int)
{
    const model::ExportFileType t = type();
    const model::ExportOptionUse use = model::export_option_use(t.kind);
    // Unchecking before disabling keeps a greyed-out box from carrying a stale tick into
    // options().
    for (QCheckBox* b : {encoder_, full_size_, capture_}) {
        if (!(b == encoder_ ? use.encoder : b == full_size_ ? use.full_size : use.capture_data))
            b->setChecked(false);
    }
    encoder_->setEnabled(use.encoder);
    full_size_->setEnabled(use.full_size);
    capture_->setEnabled(use.capture_data);
    capture_text_->setEnabled(use.capture_data && capture_->isChecked());
    capture_binary_->setEnabled(use.capture_data && capture_->isChecked());
    // Interlaced is enabled only for AVI.
    interlaced_->setEnabled(t.kind == ExportKind::kAvi);
    overlay_->setEnabled(use.overlays);
    // Passes the name through export_path_for with the new type, so the shown name follows the
    // chosen type.
    path_->setText(QString::fromStdString(model::export_path_for(path_->text().toStdString(), t)));
}

ArchiveOptions ExportDialog::options() const
{
    ArchiveOptions o;
    const model::ExportFileType t = type();
    // The native kind is file type 2; every other kind is 1.
    o.file_type = t.kind == ExportKind::kNative ? 2 : 1;
    o.encoder = encoder_->isChecked();
    o.full_size = full_size_->isChecked();
    // 0 without capture, 1 for text, 2 for binary.
    o.capture_data = capture_->isChecked() ? (capture_binary_->isChecked() ? 2 : 1) : 0;
    const bool overlays = model::export_option_use(t.kind).overlays;
    // When the type takes no overlays, all three overlay flags are false whatever the boxes show.
    o.overlay_time = overlays && time_->isChecked();
    o.overlay_channel = overlays && channel_->isChecked();
    o.overlay_text = overlays && add_text_->isChecked();
    o.text = text_->text().left(kMaxText).toStdString();
    o.interlaced = interlaced_->isChecked();
    for (int i = 0; i < 3; ++i)
        o.colours[i] = colours_[i]->currentIndex();
    return o;
}

QString ExportDialog::path() const
{
    // Trimmed and then normalised for the selected type; accept() uses this same result.
    return QString::fromStdString(model::export_path_for(path_->text().trimmed().toStdString(), type()));
}

void ExportDialog::browse()
{
    QStringList filters;
    for (const model::ExportFileType& t : types_)
        filters << QString::fromStdString(t.filter());
    // Preselects the filter of the current type in the file dialog.
    QString selected = filters.value(type_->currentIndex());
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), path(),
                                                        filters.join(QStringLiteral(";;")), &selected);
    if (chosen.isEmpty())
        return;
    // Gives -1 when the returned filter is not one of this dialog's.
    const int index = static_cast<int>(filters.indexOf(selected));
    path_->setText(chosen);
    confirmed_ = chosen;  // the file dialog asked about replacing it
    // Changing the index runs type_changed through the signal. Otherwise it is called directly, so
    // the chosen name still gets normalised for the type.
    if (index >= 0 && index != type_->currentIndex())
        type_->setCurrentIndex(index);
    else
        type_changed(type_->currentIndex());
}

void ExportDialog::accept()
{
    const QString p = path();
    // An empty name keeps the dialog open, with no message.
    if (p.isEmpty())
        return;
    path_->setText(p);
    // Skips the question only when the normalised name equals the name the file dialog returned.
    if (QFileInfo::exists(p) && p != confirmed_ &&
        QMessageBox::question(this, QStringLiteral("Save As"),
                              QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(p)) !=
            QMessageBox::Yes)
        return;
    QDialog::accept();
}

}  // namespace player::gui
