/*
 * Moves pictures from the renderer's thread to the screen through three images. take() fits each
 * picture into scratch_ and swaps it into latest_ under mutex_, and paintEvent swaps latest_ into
 * shown_, so the buffers rotate rather than being allocated for each picture. host() wires the
 * window's owner callback to take(), and release() unwires it before the images are cleared.
 * fit_width_ and fit_height_ are set by place_window on the window thread and tell the renderer's
 * thread the size to fit to.
 */
#include "player/gui/video_box.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "player/model/picture_fit.h"

namespace player::gui {

namespace {

const QColor kNormalColour(0, 0, 0);
const QColor kHighlightColour(0, 250, 0);

}  // namespace

VideoBox::VideoBox(int index, QWidget* parent)
    : QWidget(parent),
      index_(index)
{
    // paintEvent fills every pixel, so Qt need not clear the background first. The box stays
    // hidden until the panel shows it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

VideoBox::~VideoBox() { release(); }

void VideoBox::host(IVideoWindow* window, IRenderedPictures* pictures, int border)
{
    // Hosting the same window again keeps it and only places it again with the new border.
    const bool changed = window != window_;
    if (changed)
        release();
    border_ = border;
    place_window();
    if (changed) {
        // The last picture the channel showed, so that a box taking a
        // channel while playback stands still is not left black.
        RenderedPicture last;
        // This happens before put_Owner hands take() to the renderer, so no renderer call of
        // take() runs alongside this one, and the fit size used is the one place_window just set.
        if (window && pictures && SUCCEEDED(pictures->CopyLastPicture(&last)))
            take(last);
    }
    window_ = window;
    if (!window_)
        return;
    window_->put_Owner([this](const RenderedPicture& picture) { take(picture); });
    place_window();
    window_->put_Visible(1);
    window_->put_AutoShow(1);
}

void VideoBox::release()
{
    if (!window_)
        return;
    window_->put_Visible(0);
    window_->put_AutoShow(0);
    // Waits out a picture in flight: take() is not called after this.
    window_->put_Owner({});
    window_->NotifyOwnerMessage();
    window_ = nullptr;
    // Only after the owner is cleared, so no take() can refill latest_ once it is emptied.
    std::lock_guard lock(mutex_);
    latest_ = QImage();
    fresh_ = false;
    shown_ = QImage();
}

bool VideoBox::repaint_if_fresh()
{
    {
        std::lock_guard lock(mutex_);
        // fresh_ is checked under the lock, but update() is called outside it, which keeps the
        // lock short.
        if (!fresh_)
            return false;
    }
    update();
    return true;
}

void VideoBox::set_highlight(bool on)
{
    if (on == highlight_)
        return;
    highlight_ = on;
    update();
}

void VideoBox::place_window()
{
    // The picture area inside the border, never below 1: a box 352 pixels wide with border 1 fits
    // pictures 350 wide.
    fit_width_ = std::max(1, width() - 2 * border_);
    fit_height_ = std::max(1, height() - 2 * border_);
    // Pictures at the stream's size: take() fits them.
    if (window_)
        window_->SetWindowPosition(0, 0, 0, 0);
}

void VideoBox::take(const RenderedPicture& picture)
{
    const size_t row = static_cast<size_t>(picture.width) * 4;
    // Drops a picture that has no size or fewer bytes than width × 4 × height; for example, 352 ×
    // 288 needs 405,504 bytes.
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() < row * picture.height)
        return;
    // Before the first place_window these are 0, and the picture's own size is used.
    const int w = fit_width_ > 0 ? fit_width_.load() : picture.width;
    const int h = fit_height_ > 0 ? fit_height_.load() : picture.height;
    // Reallocated only when the fit size changes.
    if (scratch_.width() != w || scratch_.height() != h)
        scratch_ = QImage(w, h, QImage::Format_RGB32);
    // BGRX rows are what Format_RGB32 holds on a little-endian machine.
    if (!model::fit_picture({picture.pixels.data(), picture.width, picture.height, row},
                            {scratch_.bits(), w, h, static_cast<size_t>(scratch_.bytesPerLine())}))
        return;
    // Counts only pictures that were fitted, not those dropped above.
    ++taken_;
    std::lock_guard lock(mutex_);
    // Whatever latest_ held becomes the next scratch_, so a picture not yet painted is overwritten
    // rather than queued.
    std::swap(latest_, scratch_);
    fresh_ = true;
}

void VideoBox::paintEvent(QPaintEvent*)
{
    {
        std::lock_guard lock(mutex_);
        if (fresh_) {
            // The old shown_ goes back into latest_ for take() to reuse as its next scratch;
            // setting fresh_ to false keeps it from being painted again.
            std::swap(shown_, latest_);
            fresh_ = false;
        }
    }
    QPainter p(this);
    // Fills the whole box in the border colour, then draws the picture, or black, over all but
    // border_ pixels at each edge.
    p.fillRect(rect(), highlight_ ? kHighlightColour : kNormalColour);
    const QRect inner = rect().adjusted(border_, border_, -border_, -border_);
    if (shown_.isNull())
        p.fillRect(inner, Qt::black);
    else
        p.drawImage(inner, shown_);
}

void VideoBox::resizeEvent(QResizeEvent* event)
{
    place_window();
    QWidget::resizeEvent(event);
}

void VideoBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(index_);
}

void VideoBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit double_clicked(index_);
}

void VideoBox::contextMenuEvent(QContextMenuEvent* event)
{
    // Emitted before menu_requested, so receivers see the press before the menu request.
    emit pressed(index_);
    emit menu_requested(index_, event->globalPos());
}

}  // namespace player::gui
