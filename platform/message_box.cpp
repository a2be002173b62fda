/*
 * Routes each message box to the installed hook, or else prints "caption: text" to stderr and
 * returns a fixed answer for the button set. The hook is one global guarded by a mutex;
 * MessageBoxRecorder installs itself on construction, records every box and answers with its set
 * value, and puts the previous hook back on destruction.
 */
#include "platform/message_box.h"

#include <cstdio>

namespace platform {

namespace {

std::mutex g_hook_mutex;
MessageBoxHook g_hook;  // guarded by g_hook_mutex

int default_handler(const std::string& text, const std::string& caption, unsigned buttons)
{
    std::string line = caption + ": " + text;
    // A newline is added only when the text does not already end with one.
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return default_message_box_answer(buttons);
}

}  // namespace

int default_message_box_answer(unsigned buttons)
{
    // The mask keeps only the button set; Ok gives kIdOk, abort/retry/ignore gives kIdAbort,
    // yes/no gives kIdNo, and every other set gives kIdCancel.
    switch (buttons & kMbButtonMask) {
    case kMbOk:
        return kIdOk;
    case kMbAbortRetryIgnore:
        return kIdAbort;
    case kMbYesNo:
        return kIdNo;
    case kMbOkCancel:
    case kMbYesNoCancel:
    case kMbRetryCancel:
    default:
        return kIdCancel;
    }
}

int message_box(const std::string& text, const std::string& caption, unsigned buttons)
{
    // Call a copy outside the lock: a box may stay open for minutes and
    // other threads must still be able to show theirs or swap the hook.
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        hook = g_hook;
    }
    if (hook)
        return hook(text, caption, buttons);
    return default_handler(text, caption, buttons);
}

MessageBoxHook set_message_box_hook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    MessageBoxHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

MessageBoxRecorder::MessageBoxRecorder(int answer)
    : answer_(answer)
{
    previous_ = set_message_box_hook([this](const std::string& text, const std::string& caption, unsigned buttons) {
        return on_box(text, caption, buttons);
    });
}

// Each recorder restores the hook it replaced, so nested recorders must be destroyed in reverse
// order.
MessageBoxRecorder::~MessageBoxRecorder() { set_message_box_hook(std::move(previous_)); }

int MessageBoxRecorder::on_box(const std::string& text, const std::string& caption, unsigned buttons)
{
    // Boxes may come from any thread calling message_box, hence the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(Box{text, caption, buttons});
    return answer_;
}

std::vector<MessageBoxRecorder::Box> MessageBoxRecorder::boxes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

size_t MessageBoxRecorder::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_.size();
}

void MessageBoxRecorder::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
}

void MessageBoxRecorder::set_answer(int answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = answer;
}

}  // namespace platform
