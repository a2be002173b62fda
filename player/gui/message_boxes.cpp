/*
 * Routes the platform's message boxes into Qt message boxes. The constructor installs on_box as
 * the platform hook and keeps the previous hook; the destructor puts that hook back. Boxes with
 * only an OK button are posted to a BoxQueue and shown one at a time by drain on the window
 * thread, while the caller goes on. Boxes that ask a question run ask: directly on the window
 * thread, or from any other thread through a blocking queued call. The last text is written under
 * mutex_ from whichever thread raised the box.
 */
#include "player/gui/message_boxes.h"

#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <cstdio>

namespace player::gui {

namespace {

QMessageBox::Icon icon_of(unsigned buttons)
{
    // The masked bits are matched against the platform's icon constants; any other value gets no
    // icon.
    switch (buttons & 0xF0) {
    case platform::kMbIconError:
        return QMessageBox::Critical;
    case platform::kMbIconQuestion:
        return QMessageBox::Question;
    case platform::kMbIconWarning:
        return QMessageBox::Warning;
    case platform::kMbIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape;
};

ButtonSet buttons_of(unsigned set)
{
    // The escape button is the answer given when the user presses Esc, e.g. No for a Yes/No box.
    switch (set & platform::kMbButtonMask) {
    case platform::kMbOkCancel:
        return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case platform::kMbAbortRetryIgnore:
        return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort};
    case platform::kMbYesNoCancel:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    case platform::kMbYesNo:
        return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    case platform::kMbRetryCancel:
        return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok, QMessageBox::Ok};
    }
}

int answer_of(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return platform::kIdOk;
    case QMessageBox::Cancel:
        return platform::kIdCancel;
    case QMessageBox::Abort:
        return platform::kIdAbort;
    case QMessageBox::Retry:
        return platform::kIdRetry;
    case QMessageBox::Ignore:
        return platform::kIdIgnore;
    case QMessageBox::Yes:
        return platform::kIdYes;
    case QMessageBox::No:
        return platform::kIdNo;
    // Any other result, such as a box closed without a matching button, counts as Cancel.
    default:
        return platform::kIdCancel;
    }
}

}  // namespace

MessageBoxes::MessageBoxes(QWidget* owner)
    : QObject(owner),
      owner_(owner)
{
    // The hook captures this, so every thread that may raise a box must be finished before this
    // object is destroyed.
    previous_ = platform::set_message_box_hook([this](const std::string& text, const std::string& caption,
                                                      unsigned buttons) { return on_box(text, caption, buttons); });
}

MessageBoxes::~MessageBoxes() { platform::set_message_box_hook(std::move(previous_)); }

std::string MessageBoxes::last_text() const
{
    std::lock_guard lock(mutex_);
    return last_text_;
}

int MessageBoxes::on_box(const std::string& text, const std::string& caption, unsigned buttons)
{
    {
        std::lock_guard lock(mutex_);
        last_text_ = text;
    }
    if (echo_)
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // OK-only boxes never block: kIdOk is returned at once. A drain is scheduled only when post
    // reports that one is needed.
    if ((buttons & platform::kMbButtonMask) == platform::kMbOk) {
        if (queue_.post(text, caption, buttons))
            QMetaObject::invokeMethod(
                this, [this] { drain(); }, Qt::QueuedConnection);
        return platform::kIdOk;
    }
    const QString t = QString::fromStdString(text), c = QString::fromStdString(caption);
    // On the window thread, ask runs directly, because a blocking queued call to the caller's own
    // thread would deadlock.
    if (QThread::currentThread() == thread())
        return ask(t, c, buttons);
    // The answer starts as the platform's default, which stays in place if the queued call never
    // runs.
    int answer = platform::default_message_box_answer(buttons);
    QMetaObject::invokeMethod(
        this, [&] { answer = ask(t, c, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
}

int MessageBoxes::ask(const QString& text, const QString& caption, unsigned buttons)
{
    const ButtonSet set = buttons_of(buttons);
    // Parented to the owner window; exec runs a nested event loop until a button is pressed.
    QMessageBox box(icon_of(buttons), caption, text, set.buttons, owner_);
    box.setEscapeButton(set.escape);
    return answer_of(box.exec());
}

void MessageBoxes::drain()
{
    model::QueuedBox b;
    // While a box is up, its text is refreshed from the queue's current entry, e.g. with a raised
    // count.
    if (showing_) {
        if (queue_.showing(&b))
            showing_->setText(QString::fromStdString(model::shown_text(b)));
    }
    // The queue decides whether another box opens; when it reports none, drain ends.
    if (!queue_.next(&b))
        return;
    auto* box = new QMessageBox(icon_of(b.buttons), QString::fromStdString(b.caption),
                                QString::fromStdString(model::shown_text(b)), QMessageBox::Ok, owner_);
    // The box frees itself on close. showing_ is a QPointer, so it becomes null if the box is
    // deleted.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // When a box is dismissed, the queue marks its entry done and the next waiting box, if any, is
    // shown.
    connect(box, &QMessageBox::finished, this, [this] {
        queue_.done();
        showing_ = nullptr;
        drain();
    });
    showing_ = box;
    // open() returns at once, unlike exec(), so drain never nests event loops.
    box->open();
}

}  // namespace player::gui
