/*
 * Hands every caller one shared log, built on first call.
 */
#include "drive/lvt_log.h"

platform::Log& lvt_log()
{
    // Function-local static: C++ makes its first construction thread-safe.
    static platform::Log log("LVT.log", 3);
    return log;
}
