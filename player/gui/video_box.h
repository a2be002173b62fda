// One box of the video panel: it hosts its channel's video window, fits
// each picture the renderer hands it into the box on the renderer's thread,
// and paints the newest of them on the window thread inside a border that
// shows whether the box's channel is the active one.
//
// The window hands pictures over at the stream's size and the box fits
// them itself (player/model/picture_fit.h): a general scaler reading every
// pixel of sixteen D1 streams costs more than decoding them.
//
// The renderer's thread only fits the picture into a buffer; the panel asks
// every box for a repaint of what came in at a steady pace, so the window
// thread wakes for a batch of pictures, not for each, and a slow window
// thread drops pictures instead of queueing them.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "graph/stock/renderers.h"

namespace player::gui {

class VideoBox : public QWidget {
    Q_OBJECT
public:
    VideoBox(int index, QWidget* parent);
    ~VideoBox() override;

    int index() const { return index_; }
    // Hosts a channel's window (borrowed until the next host() call; null:
    // none). The window is placed inside a border of border pixels, made
    // visible and left to show itself on its first picture. pictures (the
    // same renderer's, may be null) gives the last picture shown, so a box
    // that takes a channel while playback stands still is not left black.
    void host(IVideoWindow* window, IRenderedPictures* pictures, int border);
    // Hides the window it hosts and lets go of it.
    void release();
    void set_highlight(bool on);
    // Window thread: schedules a repaint when a picture came in since the
    // last one; true when it did.
    bool repaint_if_fresh();
    bool has_picture() const { return !shown_.isNull(); }
    // The picture shown now (window thread).
    const QImage& picture() const { return shown_; }
    // Pictures taken from the renderer (any thread).
    uint64_t pictures_taken() const { return taken_.load(); }

signals:
    void pressed(int box);
    void double_clicked(int box);
    void menu_requested(int box, QPoint global);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void place_window();
    // The renderer's thread.
    void take(const RenderedPicture& picture);

    const int index_;
    IVideoWindow* window_ = nullptr;  // window thread only
    int border_ = 1;                  // window thread only
    std::atomic<int> fit_width_{0};   // the picture area, set on the window thread
    std::atomic<int> fit_height_{0};
    bool highlight_ = false;  // window thread only
    QImage shown_;            // window thread only: the picture painted
    QImage scratch_;          // renderer thread only: the picture being copied

    std::mutex mutex_;
    QImage latest_;       // guarded by mutex_: the newest picture not yet painted
    bool fresh_ = false;  // guarded by mutex_: latest_ holds a picture not yet painted
    std::atomic<uint64_t> taken_{0};
};

}  // namespace player::gui
