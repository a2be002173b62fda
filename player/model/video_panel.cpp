/*
 * Keeps the four layouts' geometry in fixed tables and a VideoPanel holding one channel array per
 * layout, each kept across layout changes. The mask and hit tests read only the current layout.
 * set_channel swaps channels inside the current layout so none shows twice; toggle_zoom saves the
 * current layout's array and mode, shows the box's channel in the single layout, and restores both
 * on the next call.
 */
#include "player/model/video_panel.h"

namespace player::model {

namespace {

// The layouts share one frame: the single box's 798 x 598 pixels at
// (15, 30), cut into 2, 3 or 4 columns and rows of whole pixels.
constexpr int kPanelLeft = 15;
constexpr int kPanelTop = 30;
// Whole-pixel cuts of 798 x 598: 3 x 266 fills it, 4 x 199 leaves 796 x 596.
constexpr int kBoxWidth[kDisplayModes] = {798, 399, 266, 199};
constexpr int kBoxHeight[kDisplayModes] = {598, 299, 199, 149};
constexpr int kColumns[kDisplayModes] = {1, 2, 3, 4};

bool valid_mode(int mode) { return mode >= 0 && mode < kDisplayModes; }

}  // namespace

int boxes_in_mode(int mode) { return valid_mode(mode) ? kColumns[mode] * kColumns[mode] : 0; }

int mode_for_boxes(int boxes)
{
    for (int m = 0; m < kDisplayModes; ++m)
        if (boxes_in_mode(m) == boxes)
            return m;
    return -1;
}

BoxRect box_rect(int mode, int box)
{
    if (!valid_mode(mode) || box < 0 || box >= boxes_in_mode(mode))
        return {};
    const int cols = kColumns[mode];
    // Mode 2 (3 columns), box 5 is column 2, row 1: left 15 + 2 * 266 = 547, top 30 + 199 = 229,
    // size 266 x 199.
    return {kPanelLeft + (box % cols) * kBoxWidth[mode], kPanelTop + (box / cols) * kBoxHeight[mode], kBoxWidth[mode],
            kBoxHeight[mode]};
}

BoxRect panel_rect() { return box_rect(0, 0); }

int box_border(int mode) { return mode <= 1 ? 2 : 1; }

// Stored values above 3 open the 16-box layout.
int display_mode_from_stored(uint32_t stored) { return stored < kDisplayModes ? static_cast<int>(stored) : 3; }

VideoPanel::VideoPanel() { reset(3); }

void VideoPanel::reset(int mode)
{
    for (auto& layout : channels_)
        for (int box = 0; box < kMaxBoxes; ++box)
            layout[box] = box;
    // An invalid mode also falls back to the 16-box layout.
    mode_ = valid_mode(mode) ? mode : 3;
    active_ = -1;
    zoomed_ = false;
    saved_mode_ = mode_;
}

int VideoPanel::channel(int mode, int box) const
{
    if (!valid_mode(mode) || box < 0 || box >= boxes_in_mode(mode))
        return -1;
    return channels_[mode][box];
}

uint32_t VideoPanel::mask() const
{
    uint32_t mask = 0;
    for (int box = 0; box < boxes_in_mode(mode_); ++box) {
        const int c = channels_[mode_][box];
        // Only channels 0..15 set a bit, which keeps the shift inside the 32-bit mask.
        if (c >= 0 && c < kPanelChannels)
            mask |= 1u << c;
    }
    return mask;
}

int VideoPanel::box_at(int x, int y) const
{
    for (int box = 0; box < boxes_in_mode(mode_); ++box) {
        const BoxRect r = box_rect(mode_, box);
        // Right and bottom edges are exclusive, so a point on a shared edge falls in one box only.
        if (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height)
            return box;
    }
    return -1;
}

bool VideoPanel::highlighted(int box) const
{
    const int c = channel(box);
    return c >= 0 && c == active_;
}

bool VideoPanel::choose_mode(int mode)
{
    if (!valid_mode(mode) || mode == mode_)
        return false;
    // A layout chosen by hand ends the zoom: a later double click zooms
    // afresh instead of going back to a layout the user already left.
    zoomed_ = false;
    mode_ = mode;
    return true;
}

void VideoPanel::select_box(int box)
{
    const int c = channel(box);
    // A box without a channel (or none under the click) leaves the active channel as it was.
    if (c >= 0)
        active_ = c;
}

bool VideoPanel::set_channel(int box, int channel)
{
    if (box < 0 || box >= boxes_in_mode(mode_) || channel < 0 || channel >= kPanelChannels)
        return false;
    auto& layout = channels_[mode_];
    const int old = layout[box];
    // Swap: layout [0, 1, 2, 3] with channel 2 set on box 0 becomes [2, 1, 0, 3]; a channel
    // already in the box leaves the layout unchanged.
    for (int other = 0; other < boxes_in_mode(mode_); ++other)
        if (layout[other] == channel)
            layout[other] = old;
    layout[box] = channel;
    active_ = channel;
    return true;
}

bool VideoPanel::toggle_zoom(int box)
{
    if (!zoomed_) {
        const int c = channel(box);
        // No zoom from the single layout or from a box without a channel.
        if (mode_ == 0 || c < 0)
            return false;
        saved_channels_ = channels_[mode_];
        saved_mode_ = mode_;
        mode_ = 0;
        // Edits the single layout's array, not the saved one, and makes the zoomed channel active.
        set_channel(0, c);
        zoomed_ = true;
        return true;
    }
    // Unzooming ignores box and restores the layout and channels saved at zoom time.
    mode_ = saved_mode_;
    channels_[mode_] = saved_channels_;
    zoomed_ = false;
    return true;
}

}  // namespace player::model
