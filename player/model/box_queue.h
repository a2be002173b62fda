// Message boxes waiting for the window thread. Any thread posts a box; the
// window shows them one at a time. A box equal to one that waits or shows
// (same text and caption) joins it and raises its count instead of opening
// another window, so a burst of read failures from the reader's threads is
// one box that says how often it happened.
//
// post() and wake() from any thread; next(), showing() and done() on the
// window thread. Guarded by one mutex inside.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace player::model {

struct QueuedBox {
    std::string text;
    std::string caption;
    unsigned buttons = 0;
    uint32_t count = 1;  // how often it was raised
};

class BoxQueue {
public:
    // True when the window thread must be woken (nothing was pending for it
    // yet); false when the box joined one or a wake is already under way.
    bool post(const std::string& text, const std::string& caption, unsigned buttons);

    // Window thread, on being woken: clears the pending wake. Returns the box
    // to show next when none shows (it then shows until done()).
    bool next(QueuedBox* box);
    // The box that shows, with its count as it stands.
    bool showing(QueuedBox* box) const;
    void done();
    size_t waiting() const;

private:
    mutable std::mutex mutex_;
    std::deque<QueuedBox> waiting_;  // guarded by mutex_
    QueuedBox showing_;              // guarded by mutex_
    bool is_showing_ = false;        // guarded by mutex_
    bool wake_pending_ = false;      // guarded by mutex_
};

// The text a box shows: its own, and "(raised N times)" below when it came
// more than once.
std::string shown_text(const QueuedBox& box);

}  // namespace player::model
