// The player's main window: frameless, shaped and painted by the skin, its
// controls placed where "res/GUI1024.ini" puts them. It shows what the
// controller reports and hands every click, key and menu choice to it.
#pragma once

#include <QDateTimeEdit>
#include <QLabel>
#include <QPixmap>
#include <QProgressDialog>
#include <QWidget>
#include <map>

#include "player/gui/event_list_view.h"
#include "player/gui/menus.h"
#include "player/gui/message_boxes.h"
#include "player/gui/player_controller.h"
#include "player/gui/seek_slider.h"
#include "player/gui/skin_button.h"
#include "player/gui/video_panel_view.h"
#include "player/model/skin.h"

namespace player::gui {

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // skin_root: the folder holding "res/GUI1024.ini" and the images it names.
    explicit MainWindow(const std::string& skin_root, QWidget* parent = nullptr);
    ~MainWindow() override;

    PlayerController& controller() { return controller_; }
    VideoPanelView& panel_view() { return *panel_; }
    SkinButton* button(uint32_t command) const;
    SeekSlider* slider() const { return slider_; }
    QDateTimeEdit* picker() const { return picker_; }
    EventListView* event_list() const { return events_; }
    MessageBoxes& message_boxes() { return *boxes_; }
    QString info_text() const;
    QString status_text() const;
    QString mark_text(bool out) const;
    // The export's progress dialog while one runs (null before the first).
    QProgressDialog* export_progress() const { return export_progress_; }
    // Runs a command as its button or menu entry would.
    void run(uint32_t command);
    // What the main menu shows, the Load Drive list probed afresh (as each
    // pop-up does).
    MainMenuState main_menu_state();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_buttons();
    void build_texts();
    QLabel* text_label(const model::SkinPoint& at, QSize size, bool small = false);
    void connect_controller();
    void show_transport();
    void show_window_range();
    void show_event_list();
    void slider_command(uint32_t command);
    void snapshot();
    void archive();
    void connect_export();
    void search();
    void show_open_finished(bool ok, const QString& why);
    void pop_main_menu();
    void pop_box_menu(int box, QPoint global);
    void run_menu_choice(QAction* chosen, int box);
    void open_file_dialog();
    void go();
    void about();

    model::Skin skin_;
    PlayerController controller_;
    MessageBoxes* boxes_ = nullptr;
    QPixmap background_;
    std::map<uint32_t, SkinButton*> buttons_;
    VideoPanelView* panel_ = nullptr;
    SeekSlider* slider_ = nullptr;
    QDateTimeEdit* picker_ = nullptr;
    EventListView* events_ = nullptr;  // 1046
    QLabel* model_text_ = nullptr;     // 1026
    QLabel* info_ = nullptr;           // 1027
    QLabel* status_ = nullptr;         // 1028
    QLabel* range_start_ = nullptr;    // 1035
    QLabel* range_end_ = nullptr;      // 1036
    QLabel* speed_ = nullptr;
    QLabel* archive_in_ = nullptr;   // 1023
    QLabel* archive_out_ = nullptr;  // 1024
    QProgressDialog* progress_ = nullptr;
    QProgressDialog* export_progress_ = nullptr;
    QPoint drag_from_;
    bool dragging_ = false;
};

}  // namespace player::gui
