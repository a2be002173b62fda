// lumbra-cli drives [--all]: the drives the window's Load Drive list shows,
// as one JSON array (number, device, family, label, size_gb, removable);
// --all adds every other drive probed, with family null. Drive numbers run
// from the HDD setting (1 unless set otherwise) to 15, as in the window.
//
// Every command that takes a PATH takes "drive:N" too: drive number N of
// the driver device, opened through it as the window opens a listed drive.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

bool is_drives_command(const std::string& command);
// argv[0] is "drives".
int run_drives_command(int argc, char** argv, FILE* out, FILE* err);

}  // namespace cli
