// The window a video renderer draws into. There is no windowing system
// underneath: the window hands each picture to its host (the player's video
// box), scaled to the window's size when it has one, and shows itself on the
// first picture of each run when auto-show is on. Without a host it draws
// nothing.
//
// Threads: the setters and getters run on the application's thread,
// present() on the renderer's streaming thread. The host is called on that
// thread with host_mutex_ held and no other lock, so set_owner waits out a
// call in flight: once it returns, the old host is never called again. A
// host must therefore not call set_owner from its own callback.
#pragma once

#include <mutex>

#include "graph/stock/picture_scaler.h"
#include "graph/stock/renderers.h"

class VideoWindow {
public:
    // An empty host detaches.
    void set_owner(PictureHost host);
    void set_visible(bool visible);
    bool visible() const;
    void set_auto_show(bool auto_show);
    bool auto_show() const;
    // E_INVALIDARG for a negative width or height; 0 means the stream's size.
    HRESULT set_position(LONG left, LONG top, LONG width, LONG height);
    void position(LONG* left, LONG* top, LONG* width, LONG* height) const;

    // A run starts: auto-show acts again on the next picture.
    void rearm_auto_show();
    // Streaming thread: one picture at the stream's size.
    void present(const RenderedPicture& picture);

private:
    mutable std::mutex mutex_;
    // guarded by mutex_:
    bool visible_ = false;
    bool auto_show_ = true;
    bool first_picture_ = true;  // no picture yet since the run started
    LONG left_ = 0;
    LONG top_ = 0;
    LONG width_ = 0;
    LONG height_ = 0;

    std::mutex host_mutex_;
    // guarded by host_mutex_:
    PictureHost host_;
    PictureScaler scaler_;
    RenderedPicture scaled_;
};
