/*
 * Builds the window's Qt menus: a shared style sheet, the main menu from a MainMenuState snapshot,
 * and the right-click box menu. Every entry goes through add(), which stores its command as the
 * QAction's data and sets whether it is enabled. The window reads data() back from the chosen
 * action to know what to run. These functions keep no state of their own: all they show comes from
 * their arguments.
 */
#include "player/gui/menus.h"

#include <QActionGroup>
#include <QPainter>
#include <QPixmap>

#include "player/model/commands.h"
#include "player/model/overlay.h"

namespace player::gui {

namespace {

using namespace player::model;

// A 16 x 16 item image: a glyph drawn on a transparent ground (a colour key
// would fringe its smoothed edges).
QIcon item_image(const QString& glyph)
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    {
        // The painter lives in an inner scope so it has finished drawing on p before p is turned
        // into the icon.
        QPainter painter(&p);
        painter.setPen(QColor(0xc9, 0xd1, 0xd9));
        QFont f;
        // A 12-pixel bold glyph centred in the 16 x 16 image leaves a small margin on each side.
        f.setPixelSize(12);
        f.setBold(true);
        painter.setFont(f);
        painter.drawText(p.rect(), Qt::AlignCenter, glyph);
    }
    return QIcon(p);
}

QAction* add(QMenu* menu, const QString& text, uint32_t command, bool enabled = true)
{
    QAction* a = menu->addAction(text);
    // The command rides in the action's data as a number; run_menu_choice and the like read it
    // back to tell entries apart.
    a->setData(command);
    a->setEnabled(enabled);
    return a;
}

}  // namespace

void style_menu(QMenu* menu)
{
    // Each menu and submenu below calls this, so the whole tree shares the same colours.
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: #22272e; color: #e6edf3; border: 1px solid #444c56; padding: 3px; }"
                       "QMenu::item { padding: 4px 22px 4px 26px; }"
                       "QMenu::item:selected { background: #2f4f6e; }"
                       "QMenu::item:disabled { color: #6e7681; }"
                       "QMenu::separator { height: 1px; background: #444c56; margin: 3px 6px; }"
                       "QMenu::icon { padding-left: 4px; }"));
}

void fill_main_menu(QMenu* menu, const MainMenuState& s)
{
    style_menu(menu);
    add(menu, QStringLiteral("Open File..."), kCmdOpenFile)->setIcon(item_image(QStringLiteral("\u25B8")));
    // The Load Drive list, rebuilt at every pop-up; an empty list leaves
    // the submenu empty.
    QMenu* drives = menu->addMenu(QStringLiteral("Load Drive"));
    style_menu(drives);
    // Notes carry command 0, so they come out disabled; real drives come out enabled.
    for (const DriveItem& d : s.drives)
        add(drives, QString::fromStdString(d.text), d.command, d.command != 0);
    add(menu, QStringLiteral("Close"), kCmdCloseMedia, s.open)->setIcon(item_image(QStringLiteral("\u25A0")));
    menu->addSeparator();
    // Snapshot, Search and Archive are enabled only while media is open; the box menu's entries
    // are always enabled.
    add(menu, QStringLiteral("Snapshot"), kCmdSnapshot, s.open);
    add(menu, QStringLiteral("Search"), kCmdSearch, s.open);
    // Of the active channel, from In to Out; the save dialog follows.
    add(menu, QStringLiteral("Archive"), kCmdArchive, s.open);
    menu->addSeparator();
    QMenu* overlay = menu->addMenu(QStringLiteral("Overlay"));
    style_menu(overlay);
    // Disabling the submenu greys all its entries at once when nothing is open, whatever their own
    // flags say.
    overlay->setEnabled(s.open);
    const struct {
        const char* text;
        uint32_t command;
    } overlays[] = {{"Camera Title", kCmdOverlayTitle}, {"Time", kCmdOverlayTime}, {"Meta Data", kCmdOverlayMeta}};
    for (const auto& o : overlays) {
        QAction* a = add(overlay, QString::fromLatin1(o.text), o.command);
        a->setCheckable(true);
        // An entry is checked when its command's bit is set in overlay_flags; overlay_bit maps
        // each command to that bit.
        a->setChecked((s.overlay_flags & overlay_bit(o.command)) != 0);
    }
    QMenu* audio = menu->addMenu(QStringLiteral("Audio"));
    style_menu(audio);
    audio->setEnabled(s.open);
    // The group is exclusive, but only entries marked radio join it, so the others stay
    // independent check boxes. The group is parented to the audio menu and goes with it.
    auto* radio = new QActionGroup(audio);
    for (const MenuEntry& e : audio_menu(s.audio)) {
        QAction* a = add(audio, QString::fromStdString(e.text), e.command, e.enabled);
        a->setCheckable(true);
        a->setChecked(e.checked);
        if (e.radio)
            radio->addAction(a);
    }
    menu->addSeparator();
    // Format is enabled only from can_format, not from whether media is open.
    add(menu, QStringLiteral("Format Drive..."), kCmdFormat, s.can_format);
    menu->addSeparator();
    add(menu, QStringLiteral("About"), kCmdAbout)->setIcon(item_image(QStringLiteral("?")));
    add(menu, QStringLiteral("Exit"), kCmdExit)->setIcon(item_image(QStringLiteral("\u00D7")));
}

void fill_box_menu(QMenu* menu, int box_channel, int display_mode)
{
    style_menu(menu);
    QMenu* channels = menu->addMenu(QStringLiteral("Set Channel"));
    style_menu(channels);
    // Channel c (0-based) gets data kSetChannelData + c, so channel 1 is 0x10000 and channel 16 is
    // 0x1000F. A box_channel outside 0..15, such as -1, leaves no entry checked.
    for (int c = 0; c < 16; ++c) {
        QAction* a = add(channels, QStringLiteral("%1").arg(c + 1), kSetChannelData + static_cast<uint32_t>(c));
        a->setCheckable(true);
        a->setChecked(c == box_channel);
    }
    QMenu* modes = menu->addMenu(QStringLiteral("Display Mode"));
    style_menu(modes);
    // Mode index m runs command kCmdView1 + m and shows the box count, e.g. m = 2 shows "9" and
    // runs kCmdView1 + 2. This relies on the View commands being consecutive, as
    // PlayerController::command also does.
    const int boxes[] = {1, 4, 9, 16};
    for (int m = 0; m < 4; ++m) {
        QAction* a = add(modes, QStringLiteral("%1").arg(boxes[m]), kCmdView1 + static_cast<uint32_t>(m));
        a->setCheckable(true);
        a->setChecked(m == display_mode);
    }
    add(menu, QStringLiteral("Snapshot..."), kCmdSnapshot);
    add(menu, QStringLiteral("Archive..."), kCmdArchive);
}

}  // namespace player::gui
