// The `dvrgen mzr` command: writes a synthetic MZR drive, or a ".mzr" image of
// a range of one.
#pragma once

namespace dvrgen::mzr {

extern const char kMzrUsage[];

// argv[0] is the first argument after "mzr". Returns the process exit code:
// 0 written, 1 writing failed, 2 bad arguments.
int mzr_command(int argc, char** argv);

}  // namespace dvrgen::mzr
