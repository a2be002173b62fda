#include "player/gui/seek_slider.h"

#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

#include "player/model/timeline.h"

namespace player::gui {

SeekSlider::SeekSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(model::kSliderMin, model::kSliderMax);
    setPageStep(10);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 10px; background: #d0d7de; border: 1px solid #57606a; border-radius: 3px; }"
        "QSlider::sub-page:horizontal { background: #8cb4e8; border: 1px solid #57606a; border-radius: 3px; }"
        "QSlider::handle:horizontal { width: 10px; margin: -6px 0; background: #f0f3f6; border: 1px solid #24292f;"
        " border-radius: 2px; }"));
    connect(this, &QSlider::sliderReleased, this, [this] { emit seek_requested(value()); });
}

void SeekSlider::show_position(int position)
{
    if (isSliderDown())
        return;
    const QSignalBlocker block(this);
    setValue(position);
}

int SeekSlider::position_at(int x) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    if (span <= 0)
        return value();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.left() - handle.width() / 2, span);
}

void SeekSlider::mousePressEvent(QMouseEvent* event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle::SubControl hit =
        style()->hitTestComplexControl(QStyle::CC_Slider, &option, event->position().toPoint(), this);
    if (event->button() == Qt::LeftButton && hit != QStyle::SC_SliderHandle) {
        // A click in the channel: seek to the time under the mouse.
        const int p = position_at(event->position().toPoint().x());
        show_position(p);
        emit seek_requested(p);
        event->accept();
        return;
    }
    QSlider::mousePressEvent(event);
}

}  // namespace player::gui
