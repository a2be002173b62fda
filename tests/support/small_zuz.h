// The options of the small ZUZ recordings the tests write with dvrgen: a
// 64 MB drive of 64 KB blocks, 5 frames a second with an I-frame each
// second, the encoded video reused so that writing takes little time.
// Callers set what their case is about (product, channels, minutes, ...).
#pragma once

#include "tools/dvrgen/zuz/zuz_recording.h"

namespace test_support {

inline dvrgen::StandardOptions small_zuz_options()
{
    dvrgen::StandardOptions o;
    o.fps = 5;
    o.gop = 5;
    o.reuse_video = true;
    o.block_size = 64 * 1024;
    o.drive_bytes = 64ull << 20;
    return o;
}

}  // namespace test_support
