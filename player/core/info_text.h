// What the refresh shows every 100 ms besides the time: the information
// text (frame rate of the active channel, audio format, resolution, active
// channel), four lines joined by "\r\n".
#pragma once

#include <cstdint>
#include <string>

namespace player {

// A current time below this is no recording time yet (the reader has not
// positioned itself): the refresh then leaves the picker and the slider alone.
inline constexpr uint32_t kFirstRecordingTime = 3073;

// resolution: the reader's code (0 D1, 1 half D1, 2 CIF); active_channel
// -1 when none is selected. damage: what a damaged source that still plays
// lacks (the reader's words, "the file is truncated: ..."), shown as a
// fifth line "Source: ..."; "" for a whole one.
std::string info_text(uint32_t fps, uint8_t audio_type, uint32_t resolution, uint32_t width, uint32_t height,
                      int active_channel, const std::string& damage = "");

}  // namespace player
