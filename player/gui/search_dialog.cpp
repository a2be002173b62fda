/*
 * Builds the event-search dialog and reads its choices back as model::SearchCriteria. The
 * constructor makes two UTC pickers through picker(), bounded by the given window and showing its
 * start and its end. It also makes a camera list and four event boxes that start ticked.
 * criteria() then turns the pickers' fields into device seconds, and the list index and ticks into
 * the criteria's other fields. criteria() reads the widgets as they stand at the time of the call.
 */
#include "player/gui/search_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QTimeZone>
#include <QVBoxLayout>

#include "player/model/device_time.h"

namespace player::gui {

namespace {

QDateTime utc_of(uint32_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()); }

// The picker's fields as device seconds; 0 when they are outside 1970..2106.
uint32_t device_seconds_of(const QDateTimeEdit* picker)
{
    // The pickers are in UTC, so toUTC leaves the shown fields as they are, and they go straight
    // to model::device_seconds.
    const QDateTime t = picker->dateTime().toUTC();
    uint32_t seconds = 0;
    model::device_seconds(t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                          t.time().second(), &seconds);
    return seconds;
}

}  // namespace

SearchDialog::SearchDialog(uint32_t start, uint32_t end, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Search by event"));
    from_ = picker(start, end, start);
    to_ = picker(start, end, end);
    camera_ = new QComboBox(this);
    // Items 0..15 are cameras 1..16 as two digits (1 gives "01"), so the list index is the camera
    // number less one; "All" comes after them.
    for (int c = 1; c <= 16; ++c)
        camera_->addItem(QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0')));
    camera_->addItem(QStringLiteral("All"));
    camera_->setCurrentIndex(model::kAllCameras);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("From"), from_);
    form->addRow(QStringLiteral("To"), to_);
    form->addRow(QStringLiteral("Camera"), camera_);

    auto* types = new QGroupBox(QStringLiteral("Event"), this);
    auto* grid = new QGridLayout(types);
    const char* const names[4] = {"ALARM", "EVENT", "MOTION", "VLOSS"};
    for (int bit = 0; bit < 4; ++bit) {
        // Index bit follows names (0 alarm, 1 event, 2 motion, 3 video loss), which criteria()
        // reads back in the same order. bit / 2 and bit % 2 lay them out two by two, so MOTION
        // lands at row 1, column 0.
        kinds_[bit] = new QCheckBox(QString::fromLatin1(names[bit]), types);
        kinds_[bit]->setChecked(true);
        grid->addWidget(kinds_[bit], bit / 2, bit % 2);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(types);
    layout->addWidget(buttons);
}

QDateTimeEdit* SearchDialog::picker(uint32_t start, uint32_t end, uint32_t shown)
{
    auto* p = new QDateTimeEdit(this);
    p->setTimeSpec(Qt::UTC);
    p->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // An end before start narrows the range to the single instant start, so the picker still gets
    // a range it can hold.
    p->setDateTimeRange(utc_of(start), utc_of(end < start ? start : end));
    p->setDateTime(utc_of(shown));
    return p;
}

model::SearchCriteria SearchDialog::criteria() const
{
    model::SearchCriteria c;
    c.start = device_seconds_of(from_);
    c.end = device_seconds_of(to_);
    // The list index as it stands: 0..15 for cameras 01..16, 16 for All.
    c.camera = camera_->currentIndex();
    c.alarm = kinds_[0]->isChecked();
    c.event = kinds_[1]->isChecked();
    c.motion = kinds_[2]->isChecked();
    c.video_loss = kinds_[3]->isChecked();
    return c;
}

}  // namespace player::gui
