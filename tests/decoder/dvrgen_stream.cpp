/*
 * Turns a dvrgen frame source for one channel into RecordedFrames. Each one keeps the frame's
 * stream, its unit form, its time since the first frame and whether it is an I-frame.
 */
#include "decoder/dvrgen_stream.h"

#include "decoder/test_stream.h"
#include "lumbra/unit_header.h"
#include "tools/dvrgen/zuz/zuz_frame_source.h"

std::vector<RecordedFrame> dvrgen_channel(int channel, int width, int height, int fps, int seconds)
{
    dvrgen::ZuzRecording rec;  // product 67, "KTRA"
    rec.width = width;
    rec.height = height;
    rec.fps = fps;
    // A group of fps frames gives one I-frame each second.
    rec.gop = fps;
    dvrgen::ChannelPlan plan;
    plan.channel = channel;
    plan.schedule = {{kDvrgenStart, kDvrgenStart + uint32_t(seconds)}};
    dvrgen::FrameSource source;
    std::vector<RecordedFrame> frames;
    // A source that fails to open yields an empty list.
    if (source.open(rec, plan) != dvrgen::GEN_OK)
        return frames;
    dvrgen::FrameData f;
    const uint32_t tag = lumbra::make_tag('K', 'T', 'R', 'A');
    while (!source.done() && source.next(&f) == dvrgen::GEN_OK) {
        RecordedFrame r;
        r.unit = make_unit({f.video, f.intra}, tag, width, height, uint8_t(channel), 0, f.sec);
        r.es = f.video;
        // For example, sec = kDvrgenStart + 2 with ms = 40 gives 2040.
        r.ms = int64_t(f.sec - kDvrgenStart) * 1000 + f.ms;
        r.key = f.intra;
        frames.push_back(std::move(r));
    }
    return frames;
}
