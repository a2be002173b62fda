/*
 * Writes ZUZ reader lines to the module log under the ZUZ tag, returning before formatting when
 * the log level is below the line's level.
 */
#include "drive/zuz/zuz_log.h"

#include <cstdarg>

#include "drive/lvt_log.h"

namespace zuz {

bool zlog_on(int level) { return lvt_log().level() >= level; }

void zlog(int level, const char* format, ...)
{
    platform::Log& log = lvt_log();
    if (log.level() < level)
        return;
    va_list args;
    va_start(args, format);
    log.vlog(kTagZuz, level, format, args);
    va_end(args);
}

}  // namespace zuz
