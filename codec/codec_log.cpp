/*
 * Formats into a 256-byte line, cutting off longer output, and hands it to the owner's writer;
 * without a writer, nothing is formatted.
 */
#include "codec/codec_log.h"

#include <cstdarg>
#include <cstdio>

namespace codec {

void log_line(const CodecLog& log, int level, const char* format, ...)
{
    if (!log.write)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log.write(log.context, level, line);
}

}  // namespace codec
