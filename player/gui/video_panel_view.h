// The video panel: sixteen boxes laid out as the panel model says (1, 4, 9
// or 16 of them), each hosting the video window of its channel. Clicks,
// double clicks and right clicks on a box go out as signals; the window
// turns them into model changes and calls show_panel() again.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

#include "graph/stock/renderers.h"
#include "player/gui/video_box.h"
#include "player/model/video_panel.h"

namespace player::gui {

class VideoPanelView : public QWidget {
    Q_OBJECT
public:
    // The video window and the picture interface of a channel; null without a graph.
    using WindowOf = std::function<IVideoWindow*(int channel)>;
    using PicturesOf = std::function<IRenderedPictures*(int channel)>;

    explicit VideoPanelView(QWidget* parent);

    // Shows the panel's current layout with the channels' windows, or, with
    // no windows (no graph), empty boxes.
    void show_panel(const model::VideoPanel& panel, const WindowOf& window_of, const PicturesOf& pictures_of);
    // Hides every box and lets go of every window (before the graph goes).
    void release_all();
    void show_highlights(const model::VideoPanel& panel);

    VideoBox* box(int index) { return boxes_[static_cast<size_t>(index)]; }
    int visible_boxes() const;
    // What to show on an empty panel ("" for nothing).
    void set_hint(const QString& hint);

signals:
    void box_pressed(int box);
    void box_double_clicked(int box);
    void box_menu(int box, QPoint global);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Repaints the boxes that got pictures, 50 times a second while
    // windows are hosted: above any frame rate the recorders write.
    QTimer repaint_;
    std::array<VideoBox*, model::kMaxBoxes> boxes_{};
    QString hint_;
};

}  // namespace player::gui
