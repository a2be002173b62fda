/*
 * Paints a skin button from up to four pixmaps; state() picks one from the enabled, down and hover
 * flags. set_images swaps the normal and hover pixmaps at run time. enterEvent and leaveEvent keep
 * the hover flag that state() reads, and each change of that flag or of the images schedules a
 * repaint.
 */
#include "player/gui/skin_button.h"

#include <QPainter>

namespace player::gui {

namespace {

QPixmap load(const std::string& path)
{
    QPixmap p;
    // An empty path leaves a null pixmap, which paintEvent skips.
    if (!path.empty())
        p.load(QString::fromStdString(path));
    return p;
}

}  // namespace

SkinButton::SkinButton(const model::SkinButton& skin, QSize size, QWidget* parent)
    : QAbstractButton(parent)
{
    for (int i = 0; i < 4; ++i)
        images_[i] = load(skin.images[i]);
    normal_path_ = QString::fromStdString(skin.images[model::kNormal]);
    hover_path_ = QString::fromStdString(skin.images[model::kHover]);
    setGeometry(skin.left, skin.top, size.width(), size.height());
    setToolTip(QString::fromStdString(skin.tooltip));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void SkinButton::set_images(const QString& normal, const QString& hover)
{
    // The same paths as now: no reload from disk and no repaint.
    if (normal == normal_path_ && hover == hover_path_)
        return;
    normal_path_ = normal;
    hover_path_ = hover;
    images_[model::kNormal] = QPixmap(normal);
    images_[model::kHover] = QPixmap(hover);
    // Pressed shares the hover pixmap; the disabled image from the skin stays as it was.
    images_[model::kPressed] = images_[model::kHover];
    update();
}

int SkinButton::state() const
{
    // Disabled wins over pressed, and pressed over hover; the number returned indexes images_.
    if (!isEnabled())
        return model::kDisabled;
    if (isDown())
        return model::kPressed;
    return hover_ ? model::kHover : model::kNormal;
}

void SkinButton::paintEvent(QPaintEvent*)
{
    const QPixmap& image = images_[state()];
    if (image.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(rect(), image);
}

void SkinButton::enterEvent(QEnterEvent* event)
{
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent* event)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace player::gui
