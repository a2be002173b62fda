// A button drawn from the skin's images: normal, hover, pressed and
// disabled, each of which may be missing (a missing image draws nothing).
// Hovering shows the hover image and the tool tip. The button never takes
// the keyboard focus, so the window's keys (space above all) keep their
// meaning after a click.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include "player/model/skin.h"

namespace player::gui {

class SkinButton : public QAbstractButton {
    Q_OBJECT
public:
    SkinButton(const model::SkinButton& skin, QSize size, QWidget* parent);

    // Replaces the normal and hover images (the play buttons' pause swap);
    // pressed follows hover.
    void set_images(const QString& normal, const QString& hover);
    // The state drawn now: 0 normal, 1 hover, 2 pressed, 3 disabled.
    int state() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap images_[4];
    QString normal_path_;
    QString hover_path_;
    bool hover_ = false;
};

}  // namespace player::gui
