// The lumbra-cli commands that play through the player's core, with the
// real decoder and renderers in a headless graph:
//   play PATH [--from T] [--seconds S] [--speed V] [--reverse] [--channels MASK] [--step N] [--wav OUT.wav]
//   snapshot PATH --channel C --at T OUT.jpg|OUT.bmp
// argv[0] is the command, argv[1] the path. JSON goes to out, progress and
// messages to err; the result is the process exit code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "player/core/playback_session.h"

namespace cli {

bool is_play_command(const std::string& command);
int run_play_command(int argc, char** argv, FILE* out, FILE* err);

// What the session is asked to open for a path (player::choose_path): raw
// drive images are attached as drive 0 through the drive map (types 16 and
// 8), archives and disk images open as files. False (after a message on
// err, "PATH: no recorder signature found" for a file of no recorder) when
// there is nothing to open.
bool choose_media(const std::string& path, player::MediaChoice* choice, FILE* err);

// Opens the session (the player's sequence, without starting to play) with
// indexing progress on err. False after a message on err.
bool open_session(player::PlaybackSession& session, const std::string& path, player::SessionOptions options, FILE* err);

struct PlayOptions {
    bool has_from = false;
    uint32_t from = 0;
    uint32_t seconds = 5;  // wall time of play
    int32_t speed = 1000;  // thousandths of normal, one of the player's eight speeds
    bool reverse = false;
    uint32_t channels = 0xFFFF;  // active pins
    uint32_t steps = 0;          // > 0: this many single steps instead of timed play
    std::string wav;             // audio into this WAV file instead of the sound device
};
int run_play(const std::string& path, const PlayOptions& opt, FILE* out, FILE* err);

struct SnapshotOptions {
    uint32_t channel = 0;  // 0-15
    uint32_t at = 0;       // device seconds
    std::string target;    // .jpg: JPEG, anything else: BMP
};
int run_snapshot(const std::string& path, const SnapshotOptions& opt, FILE* out, FILE* err);

}  // namespace cli
