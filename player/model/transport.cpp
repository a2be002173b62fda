/*
 * Chooses the play buttons' images from the playback state and direction, and maps keys to command
 * codes. Named keys are handled by the first switch; only a kCharacter key reaches the second
 * switch on its character, and any other key gives kCmdNone.
 */
#include "player/model/transport.h"

#include "player/model/commands.h"

namespace player::model {

namespace {

// The RUN value of the state numbering the header gives.
constexpr uint32_t kRun = 2;

}  // namespace

PlayImages play_images(uint32_t state, int32_t direction)
{
    // Only the button of the running direction shows pause: state 2 with direction -1 gives
    // play.jpg forward and pause.jpg backward; direction 0 while running shows both as play.
    const bool forward = state == kRun && direction > 0;
    const bool backward = state == kRun && direction < 0;
    PlayImages p;
    p.forward_normal = forward ? "pause.jpg" : "play.jpg";
    p.forward_hover = forward ? "pauseh.jpg" : "playh.jpg";
    p.backward_normal = backward ? "pause.jpg" : "playbw.jpg";
    p.backward_hover = backward ? "pauseh.jpg" : "playbwh.jpg";
    return p;
}

uint32_t key_command(Key key, char character, int32_t direction)
{
    switch (key) {
    case Key::kSpace:
        // Space continues the current direction: backward only when direction is negative.
        return direction < 0 ? kCmdPlayBackward : kCmdPlay;
    case Key::kLeft:
        return kCmdStepBackward;
    case Key::kRight:
        return kCmdStepForward;
    case Key::kHome:
        return kCmdBegin;
    case Key::kEnd:
        return kCmdEnd;
    case Key::kPlus:
        return kCmdFaster;
    case Key::kMinus:
        return kCmdSlower;
    case Key::kCharacter:
        break;
    default:
        return kCmdNone;
    }
    switch (character) {
    case '+':
    case '=':
        return kCmdFaster;
    case '-':
        return kCmdSlower;
    case '1':
        return kCmdView1;
    case '4':
        return kCmdView4;
    case '9':
        return kCmdView9;
    // '6' alone picks 16 boxes, so typing "16" passes through the single layout on the way.
    case '6':
        return kCmdView16;
    default:
        return kCmdNone;
    }
}

std::vector<std::string> key_help()
{
    return {
        "Space\tplay / pause",
        "Left, Right\tone step back, forward",
        "Home, End\tbeginning, end",
        "+, -\tfaster, slower",
        "1, 4, 9\t1, 4 or 9 cameras",
        "6 (or 1 then 6)\t16 cameras",
        "Enter in the time box\tgo to that time",
        "Double click a camera\tthat camera alone, and back",
    };
}

}  // namespace player::model
