// The video panel's state: which of the four layouts (1, 4, 9 or 16 boxes)
// shows, which channel each box of each layout carries, the active channel,
// and the zoom of one box to the single layout and back. The panel widget
// shows this and turns clicks into these calls; the channel mask it reports
// is what the source filter is told to deliver.
//
// Window thread only.
#pragma once

#include <array>
#include <cstdint>

namespace player::model {

inline constexpr int kDisplayModes = 4;
inline constexpr int kMaxBoxes = 16;
inline constexpr int kPanelChannels = 16;

// Where a box sits in the window (window pixels) and how wide the border
// around its picture is.
struct BoxRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// 1, 4, 9 or 16; 0 for a mode that is none of 0..3.
int boxes_in_mode(int mode);
// The mode that shows n boxes; -1 when n is not 1, 4, 9 or 16.
int mode_for_boxes(int boxes);
// An empty rectangle outside the mode's boxes.
BoxRect box_rect(int mode, int box);
// The whole panel: the single box's rectangle.
BoxRect panel_rect();
// 2 pixels in the 1- and 4-box layouts, 1 in the others.
int box_border(int mode);
// A stored "DisplayMode" as the layout it opens: 0..3 as they are, anything
// else the 16-box layout.
int display_mode_from_stored(uint32_t stored);

class VideoPanel {
public:
    VideoPanel();

    // A new graph: box i of every layout shows channel i, no channel is
    // active, nothing is zoomed.
    void reset(int mode);

    int mode() const { return mode_; }
    // Channel of a box of a layout; -1 for none or out of range.
    int channel(int mode, int box) const;
    int channel(int box) const { return channel(mode_, box); }
    int active_channel() const { return active_; }
    // Bit c set for every box of the current layout that shows channel c.
    uint32_t mask() const;
    // The box of the current layout under a window point; -1 for none.
    int box_at(int x, int y) const;
    // The box shows the active channel (its border takes the highlight).
    bool highlighted(int box) const;

    // A layout chosen by the user (View button, box menu, key): false when
    // it is the current one or not a layout. Leaves any zoom.
    bool choose_mode(int mode);
    // A box is clicked: its channel becomes the active one.
    void select_box(int box);
    // Set Channel on a box: the channel moves to this box and the box that
    // showed it takes this box's old channel, so no channel shows twice.
    // False for a box or channel out of range.
    bool set_channel(int box, int channel);
    // Double click on a box: the box alone in the single layout, or back to
    // the layout and channels left. False when nothing changed (a click in
    // the single layout that was not reached by zooming).
    bool toggle_zoom(int box);
    bool zoomed() const { return zoomed_; }

private:
    std::array<std::array<int, kMaxBoxes>, kDisplayModes> channels_{};
    std::array<int, kMaxBoxes> saved_channels_{};
    int mode_ = 3;
    int active_ = -1;
    bool zoomed_ = false;
    int saved_mode_ = 3;
};

}  // namespace player::model
