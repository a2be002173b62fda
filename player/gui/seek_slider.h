// The seek slider: positions 0..1000 across the timeline's window. A click
// beside the thumb seeks to the position under the mouse, a drag seeks
// where the thumb is let go; the arrow keys' line steps do not seek. The
// refresh moves the thumb while playing, except while the user holds it.
#pragma once

#include <QSlider>

namespace player::gui {

class SeekSlider : public QSlider {
    Q_OBJECT
public:
    explicit SeekSlider(QWidget* parent);

    // Moves the thumb without seeking (the refresh); ignored while held.
    void show_position(int position);

signals:
    void seek_requested(int position);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int position_at(int x) const;
};

}  // namespace player::gui
