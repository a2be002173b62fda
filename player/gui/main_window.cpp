/*
 * The player's main window: a frameless widget painted with the skin's background image, with skin
 * buttons, text labels, a seek slider, a date-time picker and an event list placed at positions
 * read from the skin. Every button click, menu choice and mapped key goes through run(), which
 * handles window-level commands (menus, dialogs, slider zoom and paging, snapshots, archive marks)
 * itself and passes the rest to the controller. The controller's signals come back through
 * connect_controller() and refresh the labels, the video panel, the slider, the transport images
 * and which buttons can be pressed. The constructor's order matters: the skin is loaded before
 * anything reads a position from it, and the labels and slider are built before the controller's
 * signals are connected to them.
 */
#include "player/gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QWindow>

#include "player/core/hdd_log.h"
#include "player/gui/menus.h"
#include "player/gui/search_dialog.h"
#include "player/model/commands.h"
#include "player/model/device_time.h"
#include "player/model/snapshot_choice.h"
#include "player/model/transport.h"

namespace player::gui {

namespace {

using namespace player::model;

// One skin button: the skin section that names its images, the command its click runs, and its
// fixed size in pixels.
struct ButtonPlace {
    const char* section;
    uint32_t command;
    int width;
    int height;
};

// Sizes are the skin's: the images are drawn for them.
constexpr ButtonPlace kButtons[] = {
    {"IDC_BUTTON_VIEW1", kCmdView1, 40, 40},
    {"IDC_BUTTON_VIEW4", kCmdView4, 40, 40},
    {"IDC_BUTTON_VIEW9", kCmdView9, 40, 40},
    {"IDC_BUTTON_VIEW16", kCmdView16, 40, 40},
    {"IDC_BUTTON_MENU", kCmdMenu, 55, 55},
    {"IDC_BUTTON_MINIMIZE", kCmdMinimize, 32, 32},
    {"IDC_BUTTON_CLOSE", kCmdClose, 32, 32},
    {"IDC_BUTTON_SNAPSHOT", kCmdSnapshot, 31, 31},
    {"IDC_BUTTON_BEGIN", kCmdBegin, 50, 30},
    {"IDC_BUTTON_BACKWARD", kCmdSlower, 46, 30},
    {"IDC_BUTTON_STEP_BW", kCmdStepBackward, 46, 30},
    {"IDC_BUTTON_PLAYBW", kCmdPlayBackward, 46, 30},
    {"IDC_BUTTON_PLAY", kCmdPlay, 46, 30},
    {"IDC_BUTTON_STEP_FW", kCmdStepForward, 46, 30},
    {"IDC_BUTTON_FORWARD", kCmdFaster, 46, 30},
    {"IDC_BUTTON_END", kCmdEnd, 51, 30},
    {"IDC_BUTTON_SCALE_BW", kCmdScaleBackward, 15, 13},
    {"IDC_BUTTON_SCALE_FW", kCmdScaleForward, 15, 13},
    {"IDC_BUTTON_SCALE_IN", kCmdScaleIn, 15, 13},
    {"IDC_BUTTON_SCALE_OUT", kCmdScaleOut, 15, 13},
    {"IDC_BUTTON_AVI_IN", kCmdArchiveIn, 50, 22},
    {"IDC_BUTTON_AVI_OUT", kCmdArchiveOut, 50, 22},
    {"IDC_BUTTON_TIME_SET", kCmdGo, 30, 30},
};

// In and Out mark the playing media: pressable once it is open.
bool needs_media(uint32_t c) { return c == kCmdArchiveIn || c == kCmdArchiveOut; }

// The slider's buttons are pressable as the timeline says, once media is open.
bool slider_button(uint32_t c)
{
    // These are the four commands run() sends to slider_command(); show_window_range() enables
    // them from the timeline's SliderButtons flags.
    return c == kCmdScaleBackward || c == kCmdScaleForward || c == kCmdScaleIn || c == kCmdScaleOut;
}

// Shown on the video panel at startup, after media is released, and under the reason after a
// failed open; it is turned into a QString with fromUtf8 wherever it is used.
const char* const kOpenHint = "No recording open.\n\nMenu \u25B8 Open File... opens a drive image, an \".avr\" "
                              "archive or an \".mzr\" disk image.";

// Seconds since the epoch as a UTC QDateTime, matching the picker's UTC time spec; for example,
// utc_of(0) shows as 1970/01/01 00:00:00.
QDateTime utc_of(uint32_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()); }

}  // namespace

MainWindow::MainWindow(const std::string& skin_root, QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    setWindowTitle(QStringLiteral("DVR SKIVRA"));
    setFocusPolicy(Qt::StrongFocus);
    // The skin must be loaded first: the background, the panel frame and every button and label
    // position below are read from it.
    skin_.load(skin_root);
    boxes_ = new MessageBoxes(this);
    if (!background_.load(QString::fromStdString(skin_.background())))
        platform::message_box("error", "", platform::kMbOk);
    // The window takes the background image's size; if the image failed to load, it falls back to
    // 1024 x 768, and paintEvent fills that area with a flat colour.
    resize(background_.isNull() ? QSize(1024, 768) : background_.size());

    const SkinRect frame = skin_.rect("IDC_VIDEO_PANEL");
    panel_ = new VideoPanelView(this);
    // A skin without the video panel section gives a zero-width rect, and the panel then keeps its
    // default position.
    if (frame.width() > 0)
        panel_->move(frame.left, frame.top);
    panel_->set_hint(QString::fromUtf8(kOpenHint));
    build_buttons();
    build_texts();
    connect_controller();
    // This runs last so the play buttons get their images from the controller's current state
    // before the window is first shown.
    show_transport();
}

MainWindow::~MainWindow()
{
    // Windows let go before the controller takes the graph down.
    panel_->release_all();
}

// Returns null for a command that has no entry in kButtons.
SkinButton* MainWindow::button(uint32_t command) const
{
    const auto it = buttons_.find(command);
    return it == buttons_.end() ? nullptr : it->second;
}

// The buttons_ map is keyed by command. The lookups with operator[] elsewhere in this file rely on
// every command they use having an entry in kButtons.
void MainWindow::build_buttons()
{
    for (const ButtonPlace& b : kButtons) {
        auto* button = new SkinButton(skin_.button(b.section), QSize(b.width, b.height), this);
        const uint32_t command = b.command;
        // The command is captured by value because b only lives for one pass of the loop.
        connect(button, &QAbstractButton::clicked, this, [this, command] { run(command); });
        // The In/Out and slider buttons start disabled. show_open_finished() enables In/Out after
        // a successful open, and show_window_range() enables the slider buttons.
        button->setEnabled(!needs_media(command) && !slider_button(command));
        buttons_[command] = button;
    }
    buttons_[kCmdArchiveIn]->setToolTip(QStringLiteral("In: the archive starts at the playback time"));
    buttons_[kCmdArchiveOut]->setToolTip(QStringLiteral("Out: the archive ends at the playback time"));
}

// Makes a white label with a transparent background at a skin point; small selects an 11 px font,
// otherwise 12 px.
QLabel* MainWindow::text_label(const SkinPoint& at, QSize size, bool small)
{
    auto* label = new QLabel(this);
    label->setGeometry(at.left, at.top, size.width(), size.height());
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont f = label->font();
    f.setPixelSize(small ? 11 : 12);
    label->setFont(f);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void MainWindow::build_texts()
{
    model_text_ = text_label(skin_.point("IDC_EDIT_DVR_MODEL"), QSize(182, 28));
    QFont bold = model_text_->font();
    bold.setPixelSize(14);
    bold.setBold(true);
    model_text_->setFont(bold);
    info_ = text_label(skin_.point("IDC_EDIT_INFO_DYNAMIC"), QSize(182, 78));
    status_ = text_label(skin_.point("IDC_EDIT_INFO_FIX"), QSize(182, 72), true);
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: #c9d1d9; background: transparent;"));
    range_start_ = text_label(skin_.point("IDC_EDIT_SLIDER_START_TIME"), QSize(100, 16), true);
    range_end_ = text_label(skin_.point("IDC_EDIT_SLIDER_END_TIME"), QSize(100, 16), true);
    range_end_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    for (QLabel* l : {range_start_, range_end_})
        l->setStyleSheet(QStringLiteral("color: #cdcdcd; background: transparent;"));
    speed_ = text_label(skin_.point("IDC_EDIT_SPEED"), QSize(60, 18));
    archive_in_ = text_label(skin_.point("IDC_EDIT_AVI_IN"), QSize(126, 18), true);
    // The Out label has no section of its own: it reads the out_left/out_top keys of the In
    // label's section.
    archive_out_ = text_label(skin_.point("IDC_EDIT_AVI_IN", "out_left", "out_top"), QSize(126, 18), true);

    const SkinRect s = skin_.rect("IDC_SLIDER_SEEK");
    slider_ = new SeekSlider(this);
    slider_->setGeometry(s.left, s.top, s.width(), s.height());
    slider_->setEnabled(false);
    // The slider reads the controller's bars, clock marks and timeline through pointers to the
    // controller's own objects.
    slider_->set_bars(&controller_.event_bars());
    slider_->set_clock_marks(&controller_.clock_marks(), &controller_.timeline());
    // The slider reports a position together with a request kind, and both go unchanged to the
    // controller.
    connect(slider_, &SeekSlider::seek_requested, this,
            [this](int p, int request) { controller_.seek_position(p, request); });
    // A skin without a slider section leaves a slider of no size: no bars.
    controller_.set_channel_width(s.width() > 0 ? slider_->channel_width() : 0);

    picker_ = new QDateTimeEdit(this);
    const SkinPoint p = skin_.point("IDC_TIMEPICKER");
    picker_->setGeometry(p.left, p.top, 180, 24);
    // Recorders write their wall clock as UTC: the picker shows and takes
    // exactly what the recorder's screen showed.
    picker_->setTimeSpec(Qt::UTC);
    picker_->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // The picker shows the epoch until the controller's first picker_moved signal.
    picker_->setDateTime(utc_of(0));
    picker_->installEventFilter(this);
    // Only a click gives the picker the focus: the window's keys stay the
    // window's, and the picker follows playback until the user takes it.
    picker_->setFocusPolicy(Qt::ClickFocus);
    picker_->setStyleSheet(QStringLiteral("QDateTimeEdit { background: #f6f8fa; color: #1f2328; border: 1px solid "
                                          "#57606a; border-radius: 3px; padding: 1px 4px; }"));

    // The event list: the recording's events after an open, a search's hits
    // after a search; hidden while it has nothing to show.
    events_ = new EventListView(this);
    // The event list takes its place from the list_left/list_top keys of the info section and is
    // 182 x 274 pixels.
    const SkinPoint l = skin_.point("IDC_EDIT_INFO_DYNAMIC", "list_left", "list_top");
    events_->setGeometry(l.left, l.top, 182, 274);
    events_->hide();
    connect(events_, &EventListView::event_chosen, this, [this](uint32_t t) { controller_.seek_event(t); });
}

void MainWindow::connect_controller()
{
    PlayerController* c = &controller_;
    connect(c, &PlayerController::open_started, this, [this](const QString& name) {
        status_->setText(QStringLiteral("Opening %1").arg(name));
        // The progress dialog is made on the first open and reused by later ones. Its range of 0
        // to 1000 means open_progress values are in thousandths: 500 shows half done.
        if (!progress_) {
            progress_ = new QProgressDialog(this);
            progress_->setWindowTitle(QStringLiteral("DVR SKIVRA"));
            // Without a Cancel button, the dialog offers no way to stop the open.
            progress_->setCancelButton(nullptr);
            progress_->setRange(0, 1000);
            progress_->setMinimumDuration(0);
            // With auto-close and auto-reset off, the dialog stays on screen even at 1000 until
            // show_open_finished() hides it.
            progress_->setAutoClose(false);
            progress_->setAutoReset(false);
            // Not modal: the window stays usable, and the gate says what
            // must wait for the open.
            progress_->setWindowModality(Qt::NonModal);
        }
        progress_->setLabelText(QStringLiteral("Collecting the disk information. It may take a while.\nPlease wait."));
        progress_->setValue(0);
        progress_->show();
        // This override cursor is pushed here and popped in show_open_finished(), which pops every
        // cursor on the stack.
        QApplication::setOverrideCursor(Qt::BusyCursor);
    });
    connect(c, &PlayerController::open_progress, this, [this](int shown) {
        if (progress_)
            progress_->setValue(shown);
    });
    connect(c, &PlayerController::open_finished, this, &MainWindow::show_open_finished);
    // Undoes what show_open_finished() set up: In/Out disabled, panel windows released, list
    // hidden, slider reset to 0 and disabled, the open hint back, the status cleared.
    connect(c, &PlayerController::media_released, this, [this] {
        buttons_[kCmdArchiveIn]->setEnabled(false);
        buttons_[kCmdArchiveOut]->setEnabled(false);
        panel_->release_all();
        events_->hide();
        slider_->setEnabled(false);
        slider_->show_position(0);
        panel_->set_hint(QString::fromUtf8(kOpenHint));
        status_->clear();
    });
    connect(c, &PlayerController::panel_changed, this, [this] {
        // The panel is rebuilt with callbacks, so the view asks the controller for each channel's
        // window and pictures as it needs them.
        panel_->show_panel(
            controller_.panel(), [this](int ch) { return controller_.window(ch); },
            [this](int ch) { return controller_.pictures(ch); });
    });
    connect(c, &PlayerController::highlight_changed, this, [this] { panel_->show_highlights(controller_.panel()); });
    connect(c, &PlayerController::transport_changed, this, &MainWindow::show_transport);
    connect(c, &PlayerController::picker_moved, this, [this](uint32_t t) {
        // While the picker has focus, the user's typed time is not overwritten. eventFilter() also
        // turns following off when the picker gains focus.
        if (!picker_->hasFocus())
            picker_->setDateTime(utc_of(t));
    });
    connect(c, &PlayerController::slider_moved, slider_, &SeekSlider::show_position);
    connect(c, &PlayerController::window_changed, this, &MainWindow::show_window_range);
    connect(c, &PlayerController::event_list_changed, this, &MainWindow::show_event_list);
    connect(c, &PlayerController::info_changed, info_, &QLabel::setText);
    connect(c, &PlayerController::model_text_changed, model_text_, &QLabel::setText);
    // Refusals, such as a command sent during an open, are shown as status text.
    connect(c, &PlayerController::refused, status_, &QLabel::setText);
    connect(c, &PlayerController::quit_requested, this, &QWidget::close);
    connect_export();
    connect(panel_, &VideoPanelView::box_pressed, c, &PlayerController::press_box);
    connect(panel_, &VideoPanelView::box_double_clicked, c, &PlayerController::double_click_box);
    // A box's context menu needs the window's menu code, so it goes to pop_box_menu() rather than
    // to the controller.
    connect(panel_, &VideoPanelView::box_menu, this, &MainWindow::pop_box_menu);
}

void MainWindow::show_open_finished(bool ok, const QString& why)
{
    if (progress_)
        progress_->hide();
    // The keys go to the window again once the progress dialog is gone.
    activateWindow();
    setFocus();
    // The loop pops every stacked override cursor, not only the one pushed by open_started, so the
    // cursor never stays busy after an open.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (!ok) {
        // The window says why; the open's own message box has the details.
        status_->setText(why);
        panel_->set_hint(why + QStringLiteral("\n\n") + QString::fromUtf8(kOpenHint));
        return;
    }
    // Only a successful open enables the slider and the In/Out marks; a failed open leaves them as
    // media_released or startup left them.
    slider_->setEnabled(true);
    buttons_[kCmdArchiveIn]->setEnabled(true);
    buttons_[kCmdArchiveOut]->setEnabled(true);
    panel_->set_hint(QString());
    status_->setText(controller_.media_name());
}

QString MainWindow::info_text() const { return info_->text(); }

void MainWindow::show_transport()
{
    // The images for the forward and backward play buttons depend on both the play state and the
    // direction, so both buttons are updated together.
    const PlayImages images = play_images(controller_.play_state(), controller_.direction());
    auto path = [this](const std::string& name) { return QString::fromStdString(skin_.image("img/" + name)); };
    buttons_[kCmdPlay]->set_images(path(images.forward_normal), path(images.forward_hover));
    buttons_[kCmdPlayBackward]->set_images(path(images.backward_normal), path(images.backward_hover));
    const QString label = controller_.speed_label();
    buttons_[kCmdSlower]->setToolTip(label);
    buttons_[kCmdFaster]->setToolTip(label);
    // The speed label is always set as the tooltip of the slower and faster buttons, but the speed
    // text is shown only while media is open.
    speed_->setText(controller_.is_open() ? label : QString());
}

void MainWindow::show_window_range()
{
    const Timeline& t = controller_.timeline();
    const bool open = controller_.is_open();
    range_start_->setText(open ? QString::fromStdString(label_text(t.window_start())) : QString());
    range_end_->setText(open ? QString::fromStdString(label_text(t.window_end())) : QString());
    hdd_log().log(kTagControl, 1, "hd time ---- nHDStart %d, nHDEnd %d \n", static_cast<int>(t.earliest()),
                  static_cast<int>(t.latest()));
    // When nothing is open, the four slider buttons take a default SliderButtons' flags instead of
    // the timeline's.
    const SliderButtons b = open ? t.buttons() : SliderButtons{};
    buttons_[kCmdScaleBackward]->setEnabled(b.page_back);
    buttons_[kCmdScaleForward]->setEnabled(b.page_forward);
    buttons_[kCmdScaleOut]->setEnabled(b.zoom_out);
    buttons_[kCmdScaleIn]->setEnabled(b.zoom_in);
    // The slider repaints because its bars and marks depend on the timeline window that has just
    // changed.
    slider_->update();
}

void MainWindow::show_event_list()
{
    const EventList& list = controller_.event_list();
    events_->show_list(&list);
    // The list is rebuilt first and then hidden if it is empty; an open with no events or a search
    // with no hits leaves it out of view.
    events_->setVisible(!list.empty());
}

// In/out zoom by +1/-1 steps and backward/forward page by -1/+1, with a wait cursor while the
// controller rebuilds the timeline.
void MainWindow::slider_command(uint32_t command)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    switch (command) {
    case kCmdScaleIn:
        controller_.zoom_slider(1);
        break;
    case kCmdScaleOut:
        controller_.zoom_slider(-1);
        break;
    case kCmdScaleBackward:
        controller_.page_slider(-1);
        break;
    case kCmdScaleForward:
        controller_.page_slider(1);
        break;
    default:
        break;
    }
    QApplication::restoreOverrideCursor();
}

void MainWindow::search()
{
    if (!controller_.search_available())
        return;
    const Timeline& t = controller_.timeline();
    // The search dialog starts with the slider's visible window as its time range.
    SearchDialog dialog(t.window_start(), t.window_end(), this);
    // Cancel closes the dialog and nothing more.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    controller_.search(dialog.criteria());
    QApplication::restoreOverrideCursor();
}

// take_snapshot() must succeed before anything else. After that, finish_snapshot() runs on every
// path: a cancelled dialog, a failed save and a saved file alike.
void MainWindow::snapshot()
{
    PlayerController::Snapshot shot;
    if (!controller_.take_snapshot(&shot))
        return;
    const QString jpeg = QStringLiteral("JPEG (*.jpg)"), bmp = QStringLiteral("BMP (*.bmp)");
    QFileDialog dialog(this, QStringLiteral("Save As"), QString(), jpeg + QStringLiteral(";;") + bmp);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    dialog.selectFile(QString::fromStdString(shot.default_name));
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, bmp](const QString& f) { dialog.setDefaultSuffix(f == bmp ? "bmp" : "jpg"); });
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const std::string path =
            snapshot_save_name(dialog.selectedFiles().first().toStdString(), dialog.selectedNameFilter() == bmp);
        std::string error;
        if (!controller_.save_snapshot(shot, path, &error))
            platform::message_box("The snapshot was not saved: " + error, "Error", platform::kMbOk);
    }
    controller_.finish_snapshot();
}

// The one dispatcher for buttons, keys and menus. Window-level commands are handled here; drive
// commands and everything else go to the controller.
void MainWindow::run(uint32_t command)
{
    switch (command) {
    case kCmdMenu:
        pop_main_menu();
        return;
    case kCmdMinimize:
        showMinimized();
        return;
    case kCmdGo:
        go();
        return;
    case kCmdOpenFile:
        open_file_dialog();
        return;
    case kCmdAbout:
        about();
        return;
    case kCmdScaleIn:
    case kCmdScaleOut:
    case kCmdScaleBackward:
    case kCmdScaleForward:
        slider_command(command);
        return;
    case kCmdSearch:
        search();
        return;
    case kCmdSnapshot:
        snapshot();
        return;
    case kCmdArchive:
        archive();
        return;
    case kCmdArchiveIn:
        controller_.mark_in();
        return;
    case kCmdArchiveOut:
        controller_.mark_out();
        return;
    case kCmdFormat:
        controller_.format_drive();
        return;
    default:
        // Drive menu commands form a range; for example, kCmdLoadDrive0 + 2 opens drive index 2.
        if (command >= kCmdLoadDrive0 && command <= kCmdLoadDriveLast) {
            controller_.open_record(static_cast<int>(command - kCmdLoadDrive0));
            return;
        }
        controller_.command(command);
        return;
    }
}

void MainWindow::go()
{
    // The picker's time is read as UTC and split into fields for device_seconds(). A date it
    // cannot convert makes Go do nothing.
    const QDateTime t = picker_->dateTime().toUTC();
    const QDate d = t.date();
    const QTime h = t.time();
    uint32_t seconds = 0;
    if (!device_seconds(d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second(), &seconds))
        return;
    if (controller_.go_to(seconds))
        setFocus();
}

void MainWindow::open_file_dialog()
{
    if (controller_.opening()) {
        controller_.command(kCmdOpenFile);  // refused, and says why
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open"), QString(),
        QStringLiteral("Meridel archive file (*.avr);;MZR disk image (*.mzr);;Recorder drive image (*.dd *.img "
                       "*.raw *.bin *.001 *.E01);;All files (*)"));
    if (!path.isEmpty())
        controller_.open_path(path.toStdString());
}

// Each key_help() line is a key and its description separated by a tab; the key goes in a bold
// cell and the description, with any further tabs, in the second cell.
void MainWindow::about()
{
    QString keys;
    for (const std::string& line : key_help()) {
        const QString l = QString::fromStdString(line);
        keys += QStringLiteral("<tr><td><b>%1</b></td><td>&nbsp;&nbsp;%2</td></tr>")
                    .arg(l.section('\t', 0, 0), l.section('\t', 1));
    }
    QMessageBox::about(this, QStringLiteral("About DVR Skivra"),
                       QStringLiteral("<h3>DVR SKIVRA</h3><p>Lumbra recorder player, version %1</p>"
                                      "<p>Plays the drives of ZUZ and MZR recorders, their dd images, "
                                      "\".avr\" archives and \".mzr\" disk images.</p><table>%2</table>")
                           .arg(QStringLiteral(LUMBRA_VERSION), keys));
}

void MainWindow::pop_main_menu()
{
    // The menu state is rebuilt each time the menu opens, so its drive list and checked items
    // reflect the present moment.
    const MainMenuState s = main_menu_state();
    QMenu menu(this);
    fill_main_menu(&menu, s);
    if (QAction* chosen = menu.exec(QCursor::pos()))
        run_menu_choice(chosen, -1);
}

MainMenuState MainWindow::main_menu_state()
{
    MainMenuState s;
    {
        // Probing blocks for a moment per drive.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Drives are probed again on every menu open. The wait cursor covers the probing, which
        // blocks briefly for each drive.
        controller_.rebuild_drives();
        QApplication::restoreOverrideCursor();
    }
    for (const discovery::DriveEntry& e : controller_.drives().entries(&hdd_log()))
        s.drives.push_back(DriveItem{e.label, e.command});
    // A menu line is short; the status line and lumbra-cli drives give the
    // whole sentence.
    for (const discovery::ProbedDrive& d : controller_.drives().denied())
        s.drives.push_back(DriveItem{"No access to " + d.path + ": join the \"disk\" group or use sudo", 0});
    // Formatting is offered only once a drive is selected.
    s.can_format = controller_.selected_drive() >= 0;
    s.open = controller_.is_open();
    s.overlay_flags = controller_.overlay_flags();
    s.audio = controller_.audio_menu_state();
    return s;
}

void MainWindow::pop_box_menu(int box, QPoint global)
{
    // Without open media a box has no channel to act on, so no menu appears.
    if (!controller_.is_open())
        return;
    QMenu menu(this);
    fill_box_menu(&menu, controller_.panel().channel(box), controller_.panel().mode());
    if (QAction* chosen = menu.exec(global))
        run_menu_choice(chosen, box);
}

void MainWindow::run_menu_choice(QAction* chosen, int box)
{
    const uint32_t command = chosen->data().toUInt();
    // Channel choices are kSetChannelData + 0 to + 15. For example, kSetChannelData + 3 chosen on
    // box 1 sets box 1 to channel 3. Only box menus carry them.
    if (box >= 0 && command >= kSetChannelData && command < kSetChannelData + 16) {
        controller_.set_channel(box, static_cast<int>(command - kSetChannelData));
        return;
    }
    // The box menu's snapshot and archive are of the box's channel.
    if (box >= 0 && (command == kCmdSnapshot || command == kCmdArchive))
        controller_.press_box(box);
    // Every other choice, including after the box press above, runs like a button.
    run(command);
}

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A dark fill stands in for a background image that failed to load.
    if (background_.isNull())
        p.fillRect(rect(), QColor(0x1c, 0x20, 0x26));
    else
        p.drawPixmap(0, 0, background_);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // Rounded corners (15 x 15 ellipses) over the whole window. Qt's
    // offscreen platform (screenshots, tests) has no window shapes.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QWidget::resizeEvent(event);
    QPainterPath path;
    // A radius of 7.5 on both axes gives corners of 15 x 15 ellipses. The mask is recomputed on
    // each resize so it covers the new size.
    path.addRoundedRect(QRectF(rect()), 7.5, 7.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A press on the background: the picker follows playback again, and the
    // window moves with the mouse as if its caption were held.
    controller_.set_picker_follows(true);
    setFocus();
    // The platform's own window move is tried first; the manual drag below is used only when it is
    // unavailable.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    dragging_ = true;
    // drag_from_ is the cursor's offset from the window's top-left corner. A press at (500, 300)
    // on a window at (400, 200) stores (100, 100), so the window moves with that point kept under
    // the cursor.
    drag_from_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Releasing the left button ends the drag at the next move.
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - drag_from_);
    else
        dragging_ = false;
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    Key key = Key::kOther;
    char ch = 0;
    switch (event->key()) {
    case Qt::Key_Space:
        key = Key::kSpace;
        break;
    case Qt::Key_Left:
        key = Key::kLeft;
        break;
    case Qt::Key_Right:
        key = Key::kRight;
        break;
    case Qt::Key_Home:
        key = Key::kHome;
        break;
    case Qt::Key_End:
        key = Key::kEnd;
        break;
    default:
        // Any other key with a one-character text becomes a character key; its Latin-1 value goes
        // to key_command().
        if (event->text().size() == 1) {
            key = Key::kCharacter;
            ch = event->text().at(0).toLatin1();
        }
        break;
    }
    // Play direction is passed because a key's command can depend on it. Keys with no command go
    // to QWidget's default handling.
    const uint32_t command = key_command(key, ch, controller_.direction());
    if (command == kCmdNone)
        return QWidget::keyPressEvent(event);
    run(command);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picker_) {
        if (event->type() == QEvent::FocusIn) {
            // The user is setting a time: the refresh leaves the picker alone.
            controller_.set_picker_follows(false);
        } else if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(event)->key();
            // Return or Enter in the picker acts as the Go button and is consumed, so the picker
            // does not also handle it.
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                go();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // During an open or an export the close is refused for now: kCmdExit is queued so the
    // controller closes the window when the work ends, and a running export is cancelled first.
    if (controller_.busy()) {
        // Queued: the window closes once the open or the export has ended;
        // an export is cancelled (it leaves nothing behind).
        controller_.command(kCmdExit);
        if (controller_.exporting()) {
            controller_.cancel_export();
            status_->setText(QStringLiteral("Closing once the export has stopped..."));
        } else {
            status_->setText(QStringLiteral("Closing once %1 is open...").arg(controller_.media_name()));
        }
        event->ignore();
        return;
    }
    // With nothing in progress, the media is closed before the window accepts the close.
    controller_.command(kCmdCloseMedia);
    event->accept();
}

}  // namespace player::gui
