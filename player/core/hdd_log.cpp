/*
 * A single log object for the whole player, built on the first call.
 */
#include "player/core/hdd_log.h"

namespace player {

platform::Log& hdd_log()
{
    static platform::Log log("HDD.log", 5);
    return log;
}

}  // namespace player
