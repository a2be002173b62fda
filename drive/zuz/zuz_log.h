// Log lines of the ZUZ reader (tag 2222 in the module log). The level is
// tested before the line is formatted, so the many level-9 lines of the
// playback path cost nothing at the usual level 3.
#pragma once

namespace zuz {

void zlog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether a line of this level is written. The playback path asks once per
// call and skips its per-channel and per-unit lines when they would not be.
bool zlog_on(int level);

}  // namespace zuz
