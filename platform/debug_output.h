// What the system sent to an attached debugger: written to stderr when
// LUMBRA_DEBUG is set, dropped otherwise.
#pragma once

#include <string>

namespace platform {

void debug_output(const std::string& text);

}  // namespace platform
