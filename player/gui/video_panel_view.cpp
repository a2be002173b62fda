/*
 * Lays out the video boxes of the panel and hands each one its channel's window. The constructor
 * makes all model::kMaxBoxes boxes once, at the panel's place. show_panel places, hosts and shows
 * the mode's first boxes and hides the rest. It then starts or stops a 20 ms timer that asks each
 * visible box to repaint when a picture came in. show_highlights changes only the borders, and
 * release_all lets every box go and stops the timer.
 */
#include "player/gui/video_panel_view.h"

#include <QPainter>

namespace player::gui {

VideoPanelView::VideoPanelView(QWidget* parent)
    : QWidget(parent)
{
    const model::BoxRect r = model::panel_rect();
    setGeometry(r.left, r.top, r.width, r.height);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < model::kMaxBoxes; ++i) {
        auto* b = new VideoBox(i, this);
        connect(b, &VideoBox::pressed, this, &VideoPanelView::box_pressed);
        connect(b, &VideoBox::double_clicked, this, &VideoPanelView::box_double_clicked);
        connect(b, &VideoBox::menu_requested, this, &VideoPanelView::box_menu);
        boxes_[static_cast<size_t>(i)] = b;
    }
    // Every 20 ms the window thread repaints only the boxes that have a fresh picture, so pictures
    // are painted in batches.
    repaint_.setInterval(20);
    connect(&repaint_, &QTimer::timeout, this, [this] {
        for (VideoBox* b : boxes_)
            if (b->isVisible())
                b->repaint_if_fresh();
    });
}

void VideoPanelView::show_panel(const model::VideoPanel& panel, const WindowOf& window_of,
                                const PicturesOf& pictures_of)
{
    const int mode = panel.mode();
    // Only boxes 0..shown-1 are in the layout.
    const int shown = model::boxes_in_mode(mode);
    const model::BoxRect origin = model::panel_rect();
    // Boxes leaving the layout let go first, so that a channel's window is
    // never hosted by two boxes at once.
    for (int i = shown; i < model::kMaxBoxes; ++i) {
        boxes_[static_cast<size_t>(i)]->release();
        boxes_[static_cast<size_t>(i)]->hide();
    }
    // Every box of the layout lets go before any hosts: a channel moving
    // from one box to another is never hosted twice.
    for (int i = 0; i < shown; ++i)
        boxes_[static_cast<size_t>(i)]->release();
    for (int i = 0; i < shown; ++i) {
        const int c = panel.channel(i);
        VideoBox* b = boxes_[static_cast<size_t>(i)];
        const model::BoxRect r = model::box_rect(mode, i);
        // Box rects are in the window's coordinates, and the boxes are children of the panel, so
        // the panel's origin is taken off.
        b->setGeometry(r.left - origin.left, r.top - origin.top, r.width, r.height);
        // With no lookup, or no window for the channel, the box hosts nothing and is hidden and
        // disabled below.
        IVideoWindow* w = window_of ? window_of(c) : nullptr;
        // Pictures are asked for only when there is a window to go with them.
        b->host(w, w && pictures_of ? pictures_of(c) : nullptr, model::box_border(mode));
        b->set_highlight(panel.highlighted(i));
        b->setVisible(w != nullptr);
        b->setEnabled(w != nullptr);
    }
    // The timer runs only while there is a box to repaint.
    if (visible_boxes() > 0)
        repaint_.start();
    else
        repaint_.stop();
    update();
}

void VideoPanelView::show_highlights(const model::VideoPanel& panel)
{
    // Boxes beyond the mode are hidden, so their highlight is left as it is.
    for (int i = 0; i < model::boxes_in_mode(panel.mode()); ++i)
        boxes_[static_cast<size_t>(i)]->set_highlight(panel.highlighted(i));
}

void VideoPanelView::release_all()
{
    repaint_.stop();
    for (VideoBox* b : boxes_) {
        b->release();
        b->hide();
    }
    update();
}

int VideoPanelView::visible_boxes() const
{
    int n = 0;
    for (const VideoBox* b : boxes_)
        n += b->isVisible() ? 1 : 0;
    return n;
}

void VideoPanelView::set_hint(const QString& hint)
{
    hint_ = hint;
    update();
}

void VideoPanelView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // The hint shows only over a panel with no visible box.
    if (hint_.isEmpty() || visible_boxes() > 0)
        return;
    p.setPen(QColor(0x8b, 0x94, 0x9e));
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, hint_);
}

}  // namespace player::gui
