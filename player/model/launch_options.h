// The command line of `lumbra`:
//   lumbra [PATH | --drive N] [--at T] [--layout 1|4|9|16] [--speed V]
//          [--screenshot FILE.png [--after S]]
// PATH (a drive image, ".avr" archive or ".mzr" image) or drive N of the
// driver device is opened at start; T is device seconds or
// YYYY-MM-DDTHH:MM:SS; V a speed in thousandths (100 .. 16000) or with an x
// ("0.25x", "2x", "-1x" backward). With --screenshot the window plays for S
// seconds (default 3), saves an image of itself and exits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player::model {

struct LaunchOptions {
    std::string path;
    int drive = -1;        // 0..15 when --drive was given
    bool has_at = false;
    uint32_t at = 0;       // device seconds
    int layout = -1;       // display mode 0..3 when --layout was given
    uint32_t speed_index = 0;  // 1..8 when --speed was given
    int32_t direction = 1;
    std::string screenshot;  // non-empty: take one and exit
    double after_seconds = 3.0;
    bool help = false;
};

// False with *error saying what is wrong.
bool parse_launch_options(const std::vector<std::string>& args, LaunchOptions* options, std::string* error);

const char* launch_usage();

}  // namespace player::model
