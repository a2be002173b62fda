#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void debug_output(const std::string& text)
{
    const char* flag = std::getenv("LUMBRA_DEBUG");
    if (!flag || !*flag)
        return;
    // One fputs keeps the text in one piece when threads write at once.
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
