// The small ZUZ recording the command-line tests write: one minute of a
// T264 on a 64 MB drive.
#pragma once

#include "tools/dvrgen/zuz_recording.h"

namespace cli_test {

inline dvrgen::ZuzRecording small_zuz_recording()
{
    dvrgen::StandardOptions o;
    o.product = 2;  // T264
    o.minutes = 1;
    o.fps = 5;
    o.gop = 5;
    o.reuse_video = true;
    o.block_size = 64 * 1024;
    o.drive_bytes = 64ull << 20;
    return dvrgen::zuz_standard_recording(o);
}

}  // namespace cli_test
