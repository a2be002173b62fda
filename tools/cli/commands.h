// The lumbra-cli commands. Each writes JSON to out and messages to err, and
// returns the process exit code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

struct FramesOptions {
    bool has_from = false;
    uint32_t from = 0;
    uint32_t count = 100;
    uint32_t speed = 1;
    bool reverse = false;
};

int run_info(const std::string& path, uint8_t type, FILE* out, FILE* err);
int run_frames(const std::string& path, uint8_t type, const FramesOptions& opt, FILE* out, FILE* err);

// format PATH --yes-erase (argv[0] is "format"): only an MZR drive attached
// through the drive map, only with --yes-erase.
int run_format(const std::string& path, bool yes_erase, FILE* out, FILE* err);
int run_format_command(int argc, char** argv, FILE* out, FILE* err);

}  // namespace cli
