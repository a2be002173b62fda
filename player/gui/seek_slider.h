// The seek slider: positions 0..1000 across the timeline's window, drawn by
// hand so that the recorded events show as coloured bars along it (in the
// channel and across the tic area above and below it), under a thumb.
//
// A click in the channel beside the thumb asks to seek to the position under
// the mouse (page left or right); dragging the thumb asks to seek as it goes
// (thumb track, at most one request per kTrackMs while seeks keep the window
// thread busy) and where it is let go (thumb position). The refresh moves the
// thumb while playing, except while the user holds it.
//
// Window thread only.
#pragma once

#include <QSlider>
#include <QTimer>

#include "player/model/clock_marks.h"
#include "player/model/event_bars.h"
#include "player/model/timeline.h"

namespace player::gui {

class SeekSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int kThumbWidth = 11;
    static constexpr int kChannelHeight = 10;
    static constexpr int kTrackMs = 100;

    explicit SeekSlider(QWidget* parent);

    // Moves the thumb without seeking (the refresh); ignored while held.
    void show_position(int position);
    // The bars to paint (borrowed; null: none). Repaints.
    void set_bars(const model::EventBars* bars);
    // The clock report's marks over the timeline's window (both borrowed;
    // null: none): gaps dark grey in the channel, backward steps green
    // above and below it. A tooltip says what lies under the mouse.
    void set_clock_marks(const model::ClockMarks* marks, const model::Timeline* timeline);

    // The channel the positions run along, in the slider's own pixels: its
    // width is what the event bars are sliced by (0 for a slider of no size).
    int channel_left() const { return kThumbWidth / 2; }
    int channel_width() const;

signals:
    // request: a model::SliderRequest code.
    void seek_requested(int position, int request);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The wheel would move the thumb without seeking: it is left to the window.
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    double x_of(int position) const;
    int position_at(double x) const;
    QRect thumb_rect() const;
    QRect channel_rect() const;
    void paint_bars(class QPainter& p, const QRect& band, bool tic) const;
    void paint_clock_marks(class QPainter& p, const QRect& channel) const;

    const model::EventBars* bars_ = nullptr;
    const model::ClockMarks* clock_ = nullptr;
    const model::Timeline* timeline_ = nullptr;
    QTimer track_;        // throttles the thumb-track requests of a drag
    double grab_dx_ = 0;  // where in the thumb the mouse holds it
};

}  // namespace player::gui
