// The `dvrgen demo` and `dvrgen zuz` commands.
#pragma once

#include <string>

namespace dvrgen::zuz {

// The usage text of dvrgen as a whole, with the ZUZ options.
extern const char* const kUsage;

// mode is "demo" or "zuz"; argv[0] is the first argument after it. Returns
// the process exit code: 0 written, 1 writing failed, 2 bad arguments.
int zuz_command(const std::string& mode, int argc, char** argv);

}  // namespace dvrgen::zuz
