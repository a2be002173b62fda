/*
 * Queues message boxes posted from any thread so that the window thread shows one at a time,
 * merging repeats into a count. post() fills the queue and reports whether a wake is needed. The
 * woken thread calls next() to take the front box, showing() to read its growing count, and done()
 * to free the slot for the next box.
 */
#include "player/model/box_queue.h"

namespace player::model {

bool BoxQueue::post(const std::string& text, const std::string& caption, unsigned buttons)
{
    std::lock_guard lock(mutex_);
    // A repeat of the box on screen only raises its count; the buttons of the repeat are not kept.
    if (is_showing_ && showing_.text == text && showing_.caption == caption) {
        ++showing_.count;
    } else {
        bool joined = false;
        for (QueuedBox& b : waiting_) {
            if (b.text == text && b.caption == caption) {
                ++b.count;
                joined = true;
                break;
            }
        }
        if (!joined)
            waiting_.push_back({text, caption, buttons, 1});
    }
    // Only the first post after a next() asks for a wake, so a burst of posts wakes the window
    // once.
    if (wake_pending_)
        return false;
    wake_pending_ = true;
    return true;
}

bool BoxQueue::next(QueuedBox* box)
{
    std::lock_guard lock(mutex_);
    // The wake is cleared even when nothing comes out, so a later post wakes the thread again.
    wake_pending_ = false;
    if (is_showing_ || waiting_.empty())
        return false;
    showing_ = std::move(waiting_.front());
    waiting_.pop_front();
    is_showing_ = true;
    if (box)
        *box = showing_;
    return true;
}

bool BoxQueue::showing(QueuedBox* box) const
{
    std::lock_guard lock(mutex_);
    if (is_showing_ && box)
        *box = showing_;
    return is_showing_;
}

void BoxQueue::done()
{
    std::lock_guard lock(mutex_);
    is_showing_ = false;
    showing_ = QueuedBox{};
}

size_t BoxQueue::waiting() const
{
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::string shown_text(const QueuedBox& box)
{
    // A count of 3 gives the text, a blank line, then "(raised 3 times)".
    if (box.count <= 1)
        return box.text;
    return box.text + "\n\n(raised " + std::to_string(box.count) + " times)";
}

}  // namespace player::model
