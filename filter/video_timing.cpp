/*
 * Turns a video unit's recorded time into the sample's start and stop in stream time. The first
 * unit after a reset starts at the wall time elapsed since run_start and lasts the pin's current
 * step. Each later unit starts where the previous one stopped and lasts the distance from the
 * previous recording time. After a jump beyond kMaxFrameGap, a unit close to the latest frame of
 * any channel joins last_stop; otherwise it keeps its own timeline.
 */
#include <cstdlib>

#include "drive/lvt_log.h"
#include "filter/pin_timing.h"
#include "lumbra/unit_header.h"

namespace lvt {

namespace {

// The logs print 100-ns values as their high word and their low word in
// milliseconds.
unsigned hi(uint64_t v) { return unsigned(v >> 32); }
// Only the low 32 bits are used, so lo wraps about every 429 s; it serves the logs only.
unsigned lo(uint64_t v) { return unsigned(uint32_t(v) / 10'000); }

uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

MediaTime unit_media_time(const uint8_t* unit, uint32_t scale)
{
    MediaTime t;
    t.seconds = platform::load_le32(unit + 20);
    const uint64_t rem = uint64_t(platform::load_le32(unit + 24)) * scale;
    // With scale 10, 999999 µs gives 9999990; a corrupt 1500000 would give 15000000, which is
    // clamped to 9999999.
    t.remainder = uint32_t(rem < kSecond ? rem : kSecond - 1);
    return t;
}

bool is_stream_description(const uint8_t* unit, size_t length) { return lumbra::is_stream_description(unit, length); }

int64_t scaled_step(uint64_t step, double speed_factor)
{
    // For example, a step of 333333 at speed 0.5 gives 166666 after truncation.
    return static_cast<int64_t>(static_cast<double>(step) * speed_factor);
}

void video_timing(PinTiming& t, LvtShared& s, int channel, const uint8_t* unit, size_t length)
{
    auto& log = lvt_log();
    // A unit too short for a header carries no time: time it like a stream
    // description rather than reading past it.
    if (is_stream_description(unit, length) || length < lumbra::kUnitHeaderSize) {
        t.start = t.stop = 0;
        log.log(kTagPins, 9, "V timing %2d ---- blue screen ... ", channel);
        return;
    }
    const MediaTime mt = unit_media_time(unit, s.subsec_scale.load());
    const double factor = s.speed_factor.load();
    t.prev_media = t.media;
    t.media = mt.units();

    if (t.frame_count == 0) {
        const uint64_t zero = s.run_start.load();
        t.prev_media = zero;
        // The first sample is due at once: its start is the time already elapsed since the run
        // began.
        t.start = int64_t(s.now() - zero);
        t.stop = t.start + scaled_step(t.step, factor);
        log.log(kTagPins, 1, "V timing %2d ---- START time: %u.%u", channel, hi(t.start), lo(t.start));
        log.log(kTagPins, 1,
                "V timing %2d ---- resynch/jump: zero %u.%u media %u.%u start %u.%u stop %u.%u step %u.%u ...\n",
                channel, hi(zero), lo(zero), hi(t.media), lo(t.media), hi(t.start), lo(t.start), hi(t.stop), lo(t.stop),
                hi(t.step), lo(t.step));
    } else {
        t.start = t.stop;
        const uint64_t d = distance(t.media, t.prev_media);
        if (d <= kMaxFrameGap) {
            // For example, 10.0333333 s after 10.0 s gives a step of 333333 before scaling.
            t.step = d;
        } else {
            const MediaTime latest_mt = MediaTime::unpack(s.latest_time.load());
            const uint64_t latest = latest_mt.units();
            // For example, with its own previous time at 100 s, this unit at 110 s and the latest
            // frame at 109.9 s, the unit starts at last_stop and lasts 0.1 s scaled.
            if (distance(t.media, latest) <= kMaxFrameGap) {
                t.start = s.last_stop.load();
                // A unit earlier than the latest frame gets a zero step, so it starts and stops at
                // last_stop.
                t.step = t.media > latest ? t.media - latest : 0;
                log.log(kTagPins, 1, "V timing %2d ---- big jump: latest = %u.%u ...", channel, latest_mt.seconds,
                        latest_mt.remainder / 10'000);
            } else {
                // Far from both, the unit keeps its own previous stop as start and its previous
                // step.
                log.log(kTagPins, 1, "V timing %2d ---- time gap: latest = %u.%u ...", channel, latest_mt.seconds,
                        latest_mt.remainder / 10'000);
            }
        }
        t.stop = t.start + scaled_step(t.step, factor);
        s.last_stop.store(t.stop);
        s.latest_time.store(mt.pack());
        log.log(kTagPins, 9, "V timing %2d ---- render later: start %u.%u stop %u.%u step %u.%u ...\n", channel,
                hi(t.start), lo(t.start), hi(t.stop), lo(t.stop), hi(t.step), lo(t.step));
    }
    ++t.frame_count;
}

}  // namespace lvt
