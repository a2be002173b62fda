/*
 * Checks VideoPanel and its layout helpers. Modes 0 to 3 split the video panel into 1, 4, 9 or 16
 * boxes, each box shows a channel, and mask() has one bit for each channel shown. set_channel
 * swaps channels between boxes, and toggle_zoom shows one box's channel alone and later restores
 * the layout it left. select_box sets the active channel, whose boxes are highlighted.
 */
#include "player/model/video_panel.h"

#include <gtest/gtest.h>

using player::model::VideoPanel;

namespace {

struct LayoutCase {
    int mode;
    int boxes;
    uint32_t mask;
    int border;
    player::model::BoxRect last;  // the layout's last box
};

TEST(VideoPanel, LayoutsAfterAnOpen)
{
    // Boxes split the 798 by 598 panel at (15, 30) evenly, with truncation: 798 / 3 = 266, 598 / 3
    // = 199, 798 / 4 = 199 and 598 / 4 = 149. After reset, box i shows channel i, so the mask has
    // the low n bits set.
    const LayoutCase cases[] = {
        {0, 1, 0x0001, 2, {15, 30, 798, 598}},
        {1, 4, 0x000F, 2, {15 + 399, 30 + 299, 399, 299}},
        {2, 9, 0x01FF, 1, {15 + 2 * 266, 30 + 2 * 199, 266, 199}},
        {3, 16, 0xFFFF, 1, {15 + 3 * 199, 30 + 3 * 149, 199, 149}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.mode);
        VideoPanel p;
        p.reset(c.mode);
        EXPECT_EQ(player::model::boxes_in_mode(c.mode), c.boxes);
        EXPECT_EQ(player::model::mode_for_boxes(c.boxes), c.mode);
        EXPECT_EQ(p.mask(), c.mask);
        EXPECT_EQ(player::model::box_border(c.mode), c.border);
        const auto r = player::model::box_rect(c.mode, c.boxes - 1);
        EXPECT_EQ(r.left, c.last.left);
        EXPECT_EQ(r.top, c.last.top);
        EXPECT_EQ(r.width, c.last.width);
        EXPECT_EQ(r.height, c.last.height);
        EXPECT_EQ(player::model::box_rect(c.mode, c.boxes).width, 0);  // one past the last box
        // The bottom-right pixel of the last box still belongs to that box.
        EXPECT_EQ(p.box_at(r.left + r.width - 1, r.top + r.height - 1), c.boxes - 1);
    }
    EXPECT_EQ(player::model::boxes_in_mode(4), 0);
    EXPECT_EQ(player::model::mode_for_boxes(8), -1);
}

TEST(VideoPanel, StoredDisplayModeOutOfRangeOpensSixteen)
{
    // Any stored value above 3, up to 0xFFFFFFFF, opens mode 3.
    const std::pair<uint32_t, int> cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 3}, {7, 3}, {0xFFFFFFFF, 3}};
    for (auto [stored, mode] : cases)
        EXPECT_EQ(player::model::display_mode_from_stored(stored), mode) << stored;
}

TEST(VideoPanel, SetChannelMovesTheChannelAndSwapsTheOldOne)
{
    VideoPanel p;
    p.reset(1);
    // Channel 5 shows nowhere in the 4-box layout: only box 0 changes.
    ASSERT_TRUE(p.set_channel(0, 4));
    EXPECT_EQ(p.channel(0), 4);
    EXPECT_EQ(p.channel(1), 1);
    // 0x1E is channels 1 to 4, so channel 0 is no longer shown anywhere.
    EXPECT_EQ(p.mask(), 0x001Eu);
    EXPECT_EQ(p.active_channel(), 4);

    // Channel 2 shows in box 1, which takes box 0's old channel.
    p.reset(1);
    ASSERT_TRUE(p.set_channel(0, 1));
    EXPECT_EQ(p.channel(0), 1);
    EXPECT_EQ(p.channel(1), 0);
    // A swap keeps the same channels on screen, so the mask is unchanged.
    EXPECT_EQ(p.mask(), 0x000Fu);

    EXPECT_FALSE(p.set_channel(4, 0));   // no box 4 in this layout
    EXPECT_FALSE(p.set_channel(0, 16));  // no channel 17
    EXPECT_FALSE(p.set_channel(-1, 0));
}

TEST(VideoPanel, DoubleClickZoomsTheBoxAndBringsBackTheLayout)
{
    VideoPanel p;
    p.reset(3);
    p.set_channel(0, 15);  // box 0 shows 15, box 15 shows 0
    // Box 5 still shows channel 5, so zooming shows channel 5 alone in mode 0.
    ASSERT_TRUE(p.toggle_zoom(5));
    EXPECT_EQ(p.mode(), 0);
    EXPECT_EQ(p.channel(0), 5);
    EXPECT_EQ(p.mask(), 1u << 5);
    EXPECT_TRUE(p.zoomed());

    // Toggling again restores mode 3, with the swapped channels of boxes 0 and 15.
    ASSERT_TRUE(p.toggle_zoom(0));
    EXPECT_EQ(p.mode(), 3);
    EXPECT_FALSE(p.zoomed());
    EXPECT_EQ(p.channel(0), 15);
    EXPECT_EQ(p.channel(15), 0);
    EXPECT_EQ(p.mask(), 0xFFFFu);
}

TEST(VideoPanel, SingleLayoutNotReachedByZoomDoesNotZoom)
{
    VideoPanel p;
    p.reset(0);
    // Mode 0 here came from reset, not from a zoom, so there is nothing to restore.
    EXPECT_FALSE(p.toggle_zoom(0));
    EXPECT_FALSE(p.zoomed());
    // and a later double click in another layout still zooms in first
    p.choose_mode(1);
    EXPECT_TRUE(p.toggle_zoom(2));
    EXPECT_EQ(p.mode(), 0);
    EXPECT_EQ(p.channel(0), 2);
}

TEST(VideoPanel, ChoosingALayoutEndsTheZoom)
{
    VideoPanel p;
    p.reset(2);
    p.toggle_zoom(3);
    // Choosing a new layout returns true and clears the zoom state.
    EXPECT_TRUE(p.choose_mode(1));
    EXPECT_FALSE(p.zoomed());
    EXPECT_FALSE(p.choose_mode(1));  // the current layout: nothing
    EXPECT_TRUE(p.toggle_zoom(1));   // zooms in, does not "restore" layout 2
    EXPECT_EQ(p.mode(), 0);
}

TEST(VideoPanel, SelectionHighlightsEveryBoxOfTheActiveChannel)
{
    VideoPanel p;
    p.reset(1);
    EXPECT_FALSE(p.highlighted(0));
    // In mode 1, box 2 shows channel 2, so channel 2 becomes active.
    p.select_box(2);
    EXPECT_EQ(p.active_channel(), 2);
    EXPECT_TRUE(p.highlighted(2));
    EXPECT_FALSE(p.highlighted(0));
    p.select_box(7);  // no such box: the selection stays
    EXPECT_EQ(p.active_channel(), 2);
}

}  // namespace
