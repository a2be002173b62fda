// The command line of `lumbra`:
//   lumbra [PATH | --drive N] [--at T] [--layout 1|4|9|16] [--speed V]
//          [--search FROM,TO,CH|all,MASK] [--snapshot C,T,FILE]
//          [--export C,FROM,TO,OUT] [--screenshot FILE.png [--after S]]
// PATH (a drive image, ".avr" archive or ".mzr" image) or drive N of the
// driver device is opened at start; T is device seconds or
// YYYY-MM-DDTHH:MM:SS; V a speed in thousandths (100 .. 16000) or with an x
// ("0.25x", "2x", "-1x" backward). --search runs the event search after the
// open and lists its hits (CH: channel 0-15 or all; MASK: bit 0 alarm, 1
// event, 2 motion, 3 video loss). --snapshot saves channel C's picture at
// time T to FILE as the Snapshot button does, then plays on. Channels count
// from 0, as lumbra-cli counts them. --export sets In at FROM and Out at TO
// and exports channel C as the Archive command does, the type chosen by
// OUT's extension (.avi, .avr, .mzr, .mkv, .mp4) with every text overlay off
// (so an AVI is the direct copy), then plays on; without --screenshot the
// program ends when it has ended (non-zero when it failed). With --screenshot the window plays for
// S seconds (default 3; after the snapshot, when one is asked for), saves an
// image of itself and exits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player::model {

struct LaunchSearch {
    bool given = false;
    uint32_t from = 0;  // device seconds
    uint32_t to = 0;
    int camera = 16;  // 0..15, or 16 for all
    uint32_t mask = 15;
};

struct LaunchSnapshot {
    bool given = false;
    int channel = 0;  // 0..15
    uint32_t at = 0;  // device seconds
    std::string file;
};

struct LaunchExport {
    bool given = false;
    int channel = 0;  // 0..15
    uint32_t from = 0;
    uint32_t to = 0;
    std::string file;
};

struct LaunchOptions {
    std::string path;
    int drive = -1;  // 0..15 when --drive was given
    bool has_at = false;
    uint32_t at = 0;           // device seconds
    int layout = -1;           // display mode 0..3 when --layout was given
    uint32_t speed_index = 0;  // 1..8 when --speed was given
    int32_t direction = 1;
    LaunchSearch search;
    LaunchSnapshot snapshot;
    LaunchExport exported;
    std::string screenshot;  // non-empty: take one and exit
    double after_seconds = 3.0;
    bool help = false;
};

// False with *error saying what is wrong.
bool parse_launch_options(const std::vector<std::string>& args, LaunchOptions* options, std::string* error);

const char* launch_usage();

}  // namespace player::model
