// Modal message boxes. The text and caption are what a user would read; the
// answer is the button pressed (kIdOk, kIdCancel, ...). Who shows the box is
// a hook: the player installs a Qt dialog, the command line and tests install
// their own. Without a hook the text goes to stderr as "caption: text" and
// the answer is OK for a box that has an OK button only; a box that asks a
// question gets its refusing answer (Cancel or No), since nobody read it and
// nothing may be agreed to on a user's behalf (a format, for one).
//
// Any thread may call message_box; the hook runs on the calling thread and
// must be thread-safe itself. Installing or removing a hook is thread-safe
// and never waits for a box that is showing.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Button sets (low four bits of buttons); other bits (icons) are passed on.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbAbortRetryIgnore = 0x2;
inline constexpr unsigned kMbYesNoCancel = 0x3;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbRetryCancel = 0x5;
inline constexpr unsigned kMbButtonMask = 0xF;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;

// Answers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

using MessageBoxHook = std::function<int(const std::string& text, const std::string& caption, unsigned buttons)>;

int message_box(const std::string& text, const std::string& caption, unsigned buttons);

// Installs hook (an empty hook restores the default) and returns the one it
// replaces.
MessageBoxHook set_message_box_hook(MessageBoxHook hook);

// The answer the default handler gives for a button set.
int default_message_box_answer(unsigned buttons);

// Records every box while it lives and answers with a set answer; restores
// the previous hook when destroyed. For tests and headless runs. Destroy it
// only after the threads that show boxes through it have finished.
class MessageBoxRecorder {
public:
    struct Box {
        std::string text;
        std::string caption;
        unsigned buttons;
    };

    explicit MessageBoxRecorder(int answer = kIdOk);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<Box> boxes() const;
    size_t count() const;
    void clear();
    void set_answer(int answer);

private:
    int on_box(const std::string& text, const std::string& caption, unsigned buttons);

    mutable std::mutex mutex_;
    std::vector<Box> boxes_;  // guarded by mutex_
    int answer_;              // guarded by mutex_
    MessageBoxHook previous_;
};

}  // namespace platform
