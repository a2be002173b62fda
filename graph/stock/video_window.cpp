/*
 * Keeps visibility, auto-show and position under mutex_, and the host with its scaler and scaled
 * buffer under host_mutex_. present reads a snapshot under mutex_ and releases it before calling
 * the host under host_mutex_, so the two locks are never held together.
 */
#include "graph/stock/video_window.h"

void VideoWindow::set_owner(PictureHost host)
{
    PictureHost old;
    {
        std::lock_guard lock(host_mutex_);
        // The previous host moves into old, which is destroyed at the end of the function, after
        // the lock is released.
        old.swap(host_);
        host_ = std::move(host);
    }
    // The old host (and what it captured) goes outside the lock: its
    // destructor may take locks of the host's own.
}

void VideoWindow::set_visible(bool visible)
{
    std::lock_guard lock(mutex_);
    visible_ = visible;
}

bool VideoWindow::visible() const
{
    std::lock_guard lock(mutex_);
    return visible_;
}

void VideoWindow::set_auto_show(bool auto_show)
{
    std::lock_guard lock(mutex_);
    auto_show_ = auto_show;
}

bool VideoWindow::auto_show() const
{
    std::lock_guard lock(mutex_);
    return auto_show_;
}

HRESULT VideoWindow::set_position(LONG left, LONG top, LONG width, LONG height)
{
    if (width < 0 || height < 0)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    return S_OK;
}

void VideoWindow::position(LONG* left, LONG* top, LONG* width, LONG* height) const
{
    std::lock_guard lock(mutex_);
    *left = left_;
    *top = top_;
    *width = width_;
    *height = height_;
}

void VideoWindow::rearm_auto_show()
{
    std::lock_guard lock(mutex_);
    first_picture_ = true;
}

void VideoWindow::present(const RenderedPicture& picture)
{
    bool shown;
    LONG width, height;
    {
        std::lock_guard lock(mutex_);
        if (auto_show_ && first_picture_)
            visible_ = true;
        // Cleared on every picture, so auto-show acts once per run and a later hide holds until
        // rearm_auto_show.
        first_picture_ = false;
        shown = visible_;
        width = width_;
        height = height_;
    }
    std::lock_guard lock(host_mutex_);
    if (!shown || !host_)
        return;
    // Scaled only when both window sides are positive and differ from the picture. For example, a
    // 320x240 window gets a 640x480 picture scaled, while a width of 0 passes it unchanged. A
    // failed scale shows nothing.
    if (width > 0 && height > 0 && (width != picture.width || height != picture.height)) {
        if (scaler_.scale(picture, width, height, &scaled_))
            host_(scaled_);
        return;
    }
    host_(picture);
}
