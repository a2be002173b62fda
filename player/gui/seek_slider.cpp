/*
 * Draws and drives the seek slider. The constructor fixes the range and the drag throttle,
 * paintEvent layers the event bars, the clock marks, the channel and the thumb, and the mouse
 * handlers turn clicks and drags into seek_requested signals. Pixels and positions meet in x_of
 * and position_at, both measured from channel_left() across channel_width(), so bars, marks and
 * thumb line up. show_position and the drag move the value with signals blocked, so a move reaches
 * the player only through seek_requested. set_bars and set_clock_marks store borrowed pointers
 * that paintEvent and the tooltip read until they are replaced.
 */
#include "player/gui/seek_slider.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "player/model/slider_request.h"
#include "player/model/timeline.h"

namespace player::gui {

namespace {

using namespace player::model;

const QColor kChannelGround(0xd0, 0xd7, 0xde);
const QColor kChannelEdge(0x57, 0x60, 0x6a);
const QColor kThumbFace(0xf0, 0xf3, 0xf6);
const QColor kThumbEdge(0x24, 0x29, 0x2f);
const QColor kGapMark(0x46, 0x46, 0x46);
const QColor kBackwardMark(0x00, 0xa8, 0x3c);

QColor qt_colour(Rgb c) { return QColor(c.r, c.g, c.b); }

}  // namespace

SeekSlider::SeekSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(kSliderMin, kSliderMax);
    setPageStep(10);
    setFocusPolicy(Qt::NoFocus);
    track_.setSingleShot(true);
    track_.setInterval(kTrackMs);
    // Single-shot: mouseMoveEvent starts it only when it is idle, so a drag yields at most one
    // thumb-track request per kTrackMs. The request carries the value at the moment the timer
    // fires, and the isSliderDown check drops one that fires once the thumb is let go.
    connect(&track_, &QTimer::timeout, this, [this] {
        if (isSliderDown())
            emit seek_requested(value(), kSliderThumbTrack);
    });
}

void SeekSlider::show_position(int position)
{
    if (isSliderDown())
        return;
    // Blocks valueChanged, so that moving the thumb for display never reads as a user move.
    const QSignalBlocker block(this);
    setValue(position);
    update();
}

void SeekSlider::set_bars(const EventBars* bars)
{
    bars_ = bars;
    update();
}

void SeekSlider::set_clock_marks(const ClockMarks* marks, const Timeline* timeline)
{
    clock_ = marks;
    timeline_ = timeline;
    update();
}

int SeekSlider::channel_width() const { return std::max(0, width() - kThumbWidth); }

double SeekSlider::x_of(int position) const
{
    // Maps a position to a pixel in a straight line. With a 311-pixel slider, channel_width is 300
    // and channel_left is 5, so position 500 of 0..1000 lands at 5 + 300 × 500 / 1000 = 155.
    return channel_left() + double(channel_width()) * (position - kSliderMin) / (kSliderMax - kSliderMin);
}

int SeekSlider::position_at(double x) const
{
    const int p = page_click_position(static_cast<int>(std::lround(x)), channel_left(), channel_width());
    // A negative result from page_click_position keeps the current value, so an x that gives no
    // position leaves the thumb where it is.
    return p < 0 ? value() : p;
}

QRect SeekSlider::thumb_rect() const
{
    // Centred on the value's pixel, one pixel in from the top and the bottom.
    const int x = static_cast<int>(std::lround(x_of(value()))) - kThumbWidth / 2;
    return QRect(x, 1, kThumbWidth, height() - 2);
}

QRect SeekSlider::channel_rect() const
{
    return QRect(channel_left(), (height() - kChannelHeight) / 2, channel_width(), kChannelHeight);
}

// Bars of the slots' colours: part i runs from channel left + i x width /
// count to channel left + (i + 1) x width / count.
void SeekSlider::paint_bars(QPainter& p, const QRect& band, bool tic) const
{
    const int count = bars_ ? bars_->count() : 0;
    if (count < 1)
        return;
    const double left = channel_left(), width = channel_width();
    for (int i = 0; i < count; ++i) {
        const int colour = bars_->slot(i);
        // Slots with no colour (zero or less) leave the ground showing.
        if (colour <= 0)
            continue;
        const double x0 = left + i * width / count, x1 = left + (i + 1) * width / count;
        // At least one pixel wide, so a slot still shows when count exceeds the width and a slot
        // is narrower than a pixel.
        p.fillRect(QRectF(x0, band.top(), std::max(1.0, x1 - x0), band.height()),
                   qt_colour(tic ? tic_colour(colour) : channel_colour(colour)));
    }
}

void SeekSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The tic area: the whole height less two pixels at top and bottom.
    paint_bars(p, QRect(0, 2, width(), height() - 4), true);
    const QRect channel = channel_rect();
    // When disabled: a darker ground and, further down, no thumb.
    p.fillRect(channel.adjusted(0, 1, 0, -1), isEnabled() ? kChannelGround : kChannelGround.darker(130));
    paint_bars(p, channel.adjusted(0, 1, 0, -1), false);
    paint_clock_marks(p, channel.adjusted(0, 1, 0, -1));
    p.setPen(kChannelEdge);
    p.drawRect(channel.adjusted(0, 0, -1, -1));
    if (!isEnabled())
        return;
    const QRect thumb = thumb_rect();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kThumbEdge);
    p.setBrush(isSliderDown() ? kThumbFace.darker(115) : kThumbFace);
    p.drawRoundedRect(QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.drawLine(QPointF(thumb.center().x() + 0.5, thumb.top() + 4),
               QPointF(thumb.center().x() + 0.5, thumb.bottom() - 4));
}

void SeekSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return QSlider::mousePressEvent(event);
    event->accept();
    const double x = event->position().x();
    const QRect thumb = thumb_rect();
    if (x >= thumb.left() && x <= thumb.right()) {
        // Keeps the mouse's offset from the thumb's centre, so the drag does not make the thumb
        // jump to the pointer.
        grab_dx_ = x - x_of(value());
        setSliderDown(true);
        update();
        return;
    }
    // A click in the channel: the position under the mouse, not a page step.
    const int p = position_at(x);
    // The side of the thumb picks the request code. show_position moves the thumb at once, since
    // the slider is not held here.
    const int request = x < thumb.left() ? kSliderPageLeft : kSliderPageRight;
    show_position(p);
    emit seek_requested(p, request);
}

void SeekSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!isSliderDown())
        return QSlider::mouseMoveEvent(event);
    event->accept();
    // Taking off grab_dx_ keeps the thumb's centre at the same offset from the pointer as when it
    // was grabbed.
    const int p = position_at(event->position().x() - grab_dx_);
    // No change in position: no repaint and no request.
    if (p == value())
        return;
    {
        const QSignalBlocker block(this);
        setValue(p);
    }
    update();
    if (!track_.isActive())
        track_.start();
}

void SeekSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isSliderDown())
        return QSlider::mouseReleaseEvent(event);
    event->accept();
    // Stopped first, so no thumb-track request follows the final thumb-position one.
    track_.stop();
    setSliderDown(false);
    update();
    emit seek_requested(value(), kSliderThumbPosition);
}

void SeekSlider::paint_clock_marks(QPainter& p, const QRect& channel) const
{
    // Marks need both the report and the timeline's window, and a report with no spans has nothing
    // to lay out.
    if (!clock_ || !timeline_ || clock_->spans().empty())
        return;
    const int left = channel_left();
    for (const ClockMark& m : clock_->layout(timeline_->window_start(), timeline_->window_end(), channel_width())) {
        if (m.kind == ClockMarkKind::kGap) {
            // m.x0 and m.x1 count from the channel's left, hence the shift by left.
            p.fillRect(QRect(left + m.x0, channel.top(), m.x1 - m.x0, channel.height()), kGapMark);
        } else {
            // Above and below the channel, so that what the channel shows
            // of the stretch recorded twice stays visible.
            const int w = std::max(2, m.x1 - m.x0);
            // At least two pixels wide, so a step one pixel wide or narrower still shows.
            p.fillRect(QRect(left + m.x0, 0, w, channel.top() - 1), kBackwardMark);
            p.fillRect(QRect(left + m.x0, channel.bottom() + 2, w, height() - channel.bottom() - 2), kBackwardMark);
        }
    }
}

bool SeekSlider::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && clock_ && timeline_ && !clock_->spans().empty()) {
        auto* help = static_cast<QHelpEvent*>(e);
        // describe() takes x relative to the channel, like the marks of layout(); an empty answer
        // shows the legend alone.
        const int x = help->pos().x() - channel_left();
        const std::string here =
            clock_->describe(x, timeline_->window_start(), timeline_->window_end(), channel_width());
        const QString legend = QString::fromLatin1(clock_marks_legend());
        QToolTip::showText(help->globalPos(), here.empty() ? legend : QString::fromStdString(here) + "\n\n" + legend,
                           this);
        // Returning true marks the tooltip event as handled here, so QSlider does not handle it
        // too.
        return true;
    }
    return QSlider::event(e);
}

void SeekSlider::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace player::gui
