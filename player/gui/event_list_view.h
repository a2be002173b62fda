// The window's event list (control 1046): three centred columns "Camera",
// "Event" and "Time", white text on black, whole rows selected. It shows a
// model::EventList, formatting only the rows on screen; a double click on a
// row asks to seek to its time.
//
// Window thread only.
#pragma once

#include <QAbstractTableModel>
#include <QTreeView>
#include <cstdint>

#include "player/model/event_list.h"

namespace player::gui {

class EventListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit EventListModel(QObject* parent)
        : QAbstractTableModel(parent)
    {
    }

    // list is borrowed (null: nothing); call again after it changed.
    void show_list(const model::EventList* list);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const model::EventList* list_ = nullptr;
};

class EventListView : public QTreeView {
    Q_OBJECT
public:
    explicit EventListView(QWidget* parent);

    // Shows list (borrowed) from its first row.
    void show_list(const model::EventList* list);
    int rows() const { return model_->rowCount(); }
    // The texts of a cell as shown, for tests and screenshots.
    QString cell(int row, int column) const;

signals:
    void event_chosen(uint32_t seconds);

private:
    EventListModel* model_;
    const model::EventList* list_ = nullptr;
};

}  // namespace player::gui
