// The decoder module's own log, "Dozirer.log" at level 3 (same folder and
// line format as the other modules' logs).
#pragma once

#include "platform/log.h"

inline platform::Log& decoder_log()
{
    static platform::Log log("Dozirer.log", 3);
    return log;
}
