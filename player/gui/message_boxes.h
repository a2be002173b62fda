// The platform's message boxes shown as Qt message boxes on the window
// thread. A box that only informs (an OK button) may come from any thread:
// it waits in a queue, the caller goes on at once, and the same box raised
// again while it waits or shows only raises its count, so a burst of read
// failures is one window. A box that asks a question blocks its caller
// until the user answers, on the window thread whichever thread asked.
//
// Installed for the object's lifetime; destroy it after every thread that
// may raise a box has ended.
#pragma once

#include <QObject>
#include <QMessageBox>
#include <QPointer>
#include <mutex>
#include <string>

#include "platform/message_box.h"
#include "player/model/box_queue.h"

class QMessageBox;
class QWidget;

namespace player::gui {

class MessageBoxes : public QObject {
    Q_OBJECT
public:
    explicit MessageBoxes(QWidget* owner);
    ~MessageBoxes() override;

    // Also writes each box to stderr as "caption: text" (runs without a
    // person in front of them).
    void set_echo(bool echo) { echo_ = echo; }
    // The text of the last box raised, for a reason to print.
    std::string last_text() const;
    // The box showing now (null when none), for tests.
    QMessageBox* showing() const { return showing_; }

private:
    int on_box(const std::string& text, const std::string& caption, unsigned buttons);
    int ask(const QString& text, const QString& caption, unsigned buttons);
    void drain();

    QWidget* owner_;
    model::BoxQueue queue_;
    QPointer<QMessageBox> showing_;  // window thread only
    bool echo_ = false;
    platform::MessageBoxHook previous_;
    mutable std::mutex mutex_;
    std::string last_text_;  // guarded by mutex_
};

}  // namespace player::gui
