// The archive's lines in the player's log (HDD.log). The writer takes the
// log it writes to, so that it needs nothing of the player but this; null:
// no lines.
#pragma once

#include <cstdarg>

#include "platform/log.h"

namespace player {

// The player dialog's tag, which the archive lines carry.
inline constexpr int kArchiveLogTag = 12345;

inline void __attribute__((format(printf, 3, 4))) export_log(platform::Log* log, int level, const char* format, ...)
{
    if (!log || level > log->level())
        return;
    va_list args;
    va_start(args, format);
    log->vlog(kArchiveLogTag, level, format, args);
    va_end(args);
}

}  // namespace player
