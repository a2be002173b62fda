/*
 * Table model and tree view for the event list. EventListModel reads rows on demand from a
 * borrowed model::EventList, so only the rows Qt asks for are formatted. EventListView styles the
 * view, sizes its columns and turns a double click into event_chosen with the row's seconds. The
 * model and the view each keep their own copy of the list pointer, and the view's show_list
 * updates both.
 */
#include "player/gui/event_list_view.h"

#include <QHeaderView>

namespace player::gui {

namespace {

// Camera, event and time, in that order, in both data and headerData.
constexpr int kColumns = 3;

}  // namespace

void EventListModel::show_list(const model::EventList* list)
{
    // A full reset, since any part of the borrowed list may have changed.
    beginResetModel();
    list_ = list;
    endResetModel();
}

int EventListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    if (parent.isValid() || !list_)
        return 0;
    // The list holds at most model::kMaxListedEvents rows.
    return static_cast<int>(list_->size());
}

int EventListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    // Checks the row against the list's current size before any row is read.
    if (!list_ || !index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= list_->size())
        return {};
    // Every cell is centred, whatever its column.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // The row is fetched and formatted again on each display request; nothing is cached.
    const model::EventRow row = list_->row(static_cast<size_t>(index.row()));
    switch (index.column()) {
    case 0:
        return QString::fromStdString(row.camera);
    case 1:
        return QString::fromStdString(row.event);
    case 2:
        return QString::fromStdString(row.time);
    default:
        return {};
    }
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    static const char* const kTitles[kColumns] = {"Camera", "Event", "Time"};
    // Sections outside the three columns get no title.
    return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section]) : QVariant();
}

EventListView::EventListView(QWidget* parent)
    : QTreeView(parent),
      model_(new EventListModel(this))
{
    setModel(model_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three columns in the skin's narrow column: a condensed face where the
    // machine has one, and the first two columns as wide as their widest text.
    QFont f = font();
    f.setPixelSize(10);
    f.setStretch(QFont::Condensed);
    setFont(f);
    header()->setFont(f);
    header()->setSectionsMovable(false);
    // The time column takes the remaining width.
    header()->setStretchLastSection(true);
    const QFontMetrics m(f);
    // Widths come from the header word and "MOTION" plus 8 pixels of padding, measured in the
    // condensed font set above.
    header()->resizeSection(0, m.horizontalAdvance(QStringLiteral("Camera")) + 8);
    header()->resizeSection(1, m.horizontalAdvance(QStringLiteral("MOTION")) + 8);
    setStyleSheet(QStringLiteral(
        "QTreeView { background: black; color: rgb(250, 250, 250); border: 1px solid #444c56;"
        " selection-background-color: #2f4f6e; selection-color: white; }"
        "QTreeView::item { padding: 0; }"
        "QHeaderView::section { background: #22272e; color: #c9d1d9; border: 0; border-right: 1px solid #444c56;"
        " padding: 1px 2px; }"
        "QScrollBar:vertical { width: 8px; background: #161b22; }"
        "QScrollBar::handle:vertical { background: #57606a; min-height: 16px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    // Uses the view's own list_ pointer, which show_list keeps equal to the model's.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (list_ && index.isValid())
            emit event_chosen(list_->row(static_cast<size_t>(index.row())).seconds);
    });
}

void EventListView::show_list(const model::EventList* list)
{
    list_ = list;
    model_->show_list(list);
    scrollToTop();
}

QString EventListView::cell(int row, int column) const
{
    // Goes through the model's DisplayRole, so the result is exactly the text the view shows. An
    // out-of-range cell gives an empty string.
    return model_->data(model_->index(row, column), Qt::DisplayRole).toString();
}

}  // namespace player::gui
