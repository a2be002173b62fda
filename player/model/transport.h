// What the transport buttons show and which keys reach them. The play
// buttons swap to their pause images while playing in their direction;
// the keys are those a person expects of a video player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player::model {

// The image names of the skin's "img" folder the two play buttons show.
struct PlayImages {
    std::string forward_normal, forward_hover;
    std::string backward_normal, backward_hover;
};

// state: 0 STOP, 1 PAUSE, 2 RUN, 3 STEP; direction +1 or -1.
PlayImages play_images(uint32_t state, int32_t direction);

enum class Key { kOther, kSpace, kLeft, kRight, kHome, kEnd, kPlus, kMinus, kReturn, kCharacter };

// The command of a key (a kCharacter key carries its character): space
// plays or pauses in the current direction, the arrows step, Home and End
// jump, + and - change the speed, 1, 4 and 9 choose those layouts and 6 (the
// last digit of 16) the 16-box one. kCmdNone for other keys.
uint32_t key_command(Key key, char character, int32_t direction);

// "Space  play / pause" lines for the About box.
std::vector<std::string> key_help();

}  // namespace player::model
