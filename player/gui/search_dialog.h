// "Search by event": the criteria of an event search. Two date-time pickers
// ("yyyy/MM/dd HH:mm:ss") held to the window they start with, the camera
// ("01" .. "16" or "All", which is chosen at first) and the four event kinds
// (all ticked at first). The pickers show and take the recorder's clock:
// their fields are device seconds read as UTC, whatever the machine's zone.
//
// Window thread only.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <cstdint>

#include "player/model/event_search.h"

namespace player::gui {

class SearchDialog : public QDialog {
    Q_OBJECT
public:
    // start, end: the slider's visible window (device seconds).
    SearchDialog(uint32_t start, uint32_t end, QWidget* parent);

    // What is chosen now (read when the dialog was accepted).
    model::SearchCriteria criteria() const;

    QDateTimeEdit* from() const { return from_; }
    QDateTimeEdit* to() const { return to_; }
    QComboBox* camera() const { return camera_; }
    QCheckBox* kind(int bit) const { return bit >= 0 && bit < 4 ? kinds_[bit] : nullptr; }

private:
    QDateTimeEdit* picker(uint32_t start, uint32_t end, uint32_t shown);

    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
    QComboBox* camera_ = nullptr;
    QCheckBox* kinds_[4] = {};
};

}  // namespace player::gui
