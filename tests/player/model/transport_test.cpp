/*
 * Checks play_images, which picks the forward and backward play button images from a player state
 * and a direction. Also checks key_command, which maps a key and its character to a command.
 */
#include "player/model/transport.h"

#include <gtest/gtest.h>

#include "player/model/commands.h"

using namespace player::model;

namespace {

TEST(Transport, PlayButtonsShowPauseOnlyWhilePlayingTheirWay)
{
    // Only state 2 shows a pause image, and only on the button of the current direction. States 0,
    // 1 and 3 show both play images.
    const struct {
        uint32_t state;
        int32_t direction;
        const char* forward;
        const char* backward;
    } cases[] = {
        {2, 1, "pause.jpg", "playbw.jpg"}, {2, -1, "play.jpg", "pause.jpg"},  {1, 1, "play.jpg", "playbw.jpg"},
        {3, 1, "play.jpg", "playbw.jpg"},  {0, -1, "play.jpg", "playbw.jpg"},
    };
    for (const auto& c : cases) {
        const PlayImages p = play_images(c.state, c.direction);
        EXPECT_EQ(p.forward_normal, c.forward);
        EXPECT_EQ(p.backward_normal, c.backward);
        // Each hover name keeps its normal name's stem and is one character longer, as playh.jpg
        // is to play.jpg.
        EXPECT_EQ(p.forward_hover.substr(0, p.forward_hover.size() - 5) + ".jpg", p.forward_normal);
    }
}

TEST(Transport, Keys)
{
    // Space plays in the current direction, and the arrow keys step whatever the direction. '6'
    // chooses the 16-box view, and any other character or Return gives kCmdNone.
    const struct {
        Key key;
        char ch;
        int32_t direction;
        uint32_t command;
    } cases[] = {
        {Key::kSpace, 0, 1, kCmdPlay},         {Key::kSpace, 0, -1, kCmdPlayBackward},
        {Key::kLeft, 0, 1, kCmdStepBackward},  {Key::kRight, 0, -1, kCmdStepForward},
        {Key::kHome, 0, 1, kCmdBegin},         {Key::kEnd, 0, 1, kCmdEnd},
        {Key::kPlus, 0, 1, kCmdFaster},        {Key::kMinus, 0, 1, kCmdSlower},
        {Key::kCharacter, '+', 1, kCmdFaster}, {Key::kCharacter, '-', 1, kCmdSlower},
        {Key::kCharacter, '1', 1, kCmdView1},  {Key::kCharacter, '4', 1, kCmdView4},
        {Key::kCharacter, '9', 1, kCmdView9},  {Key::kCharacter, '6', 1, kCmdView16},
        {Key::kCharacter, 'q', 1, kCmdNone},   {Key::kReturn, 0, 1, kCmdNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_command(c.key, c.ch, c.direction), c.command) << int(c.key) << c.ch;
    EXPECT_FALSE(key_help().empty());
}

}  // namespace
