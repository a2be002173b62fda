/*
 * Computes the start and stop times of each audio sample from its unit header and the shared
 * playback clock. PinTiming carries the run's state from one call to the next. While frame_count
 * is zero, the next unit anchors a new run to the clock. Later units chain on from the previous
 * stop, and a jump in media time re-anchors them to the video timeline kept in LvtShared.
 */
#include "drive/lvt_log.h"
#include "filter/pin_timing.h"
#include "lumbra/unit_header.h"

namespace lvt {

namespace {

// Log helpers: hi gives the upper 32 bits, lo the lower 32 bits divided by 10'000.
unsigned hi(uint64_t v) { return unsigned(v >> 32); }
unsigned lo(uint64_t v) { return unsigned(uint32_t(v) / 10'000); }

uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// Clamped at zero, so a length shorter than the header cannot wrap round.
uint64_t bytes_less(uint32_t length, uint32_t header) { return length > header ? length - header : 0; }

// The duration of the first unit of a run, from its length: nothing before
// it gives an interval. Codes without a rule keep the step they have.
uint64_t first_audio_step(uint8_t audio_type, const uint8_t* unit, uint64_t step)
{
    // Example for code 6: a length field of 832 gives (832 - 32) × kSecond / 8000 = kSecond / 10.
    const uint32_t length = platform::load_le32(unit + 28);
    switch (audio_type) {
    case 6:
    case 7:
        return bytes_less(length, 32) * kSecond / 8000;
    case 2:
        return bytes_less(length, 64) * kSecond / 8000;
    case 20:
        return (uint64_t(length) * kSecond / 48) >> 6;
    case 17:
        return uint64_t(platform::load_le16(unit + 12)) * kSecond / 25;
    case 68:
        return (uint64_t(length) * kSecond / 8000) >> 1;
    default:
        return step;
    }
}

}  // namespace

void audio_timing(PinTiming& t, LvtShared& s, uint8_t audio_type, const uint8_t* unit, size_t length)
{
    auto& log = lvt_log();
    // A description or a short unit gets an empty interval at the previous stop and is not
    // counted, so the next sound unit may still be the run's first.
    if (is_stream_description(unit, length) || length < lumbra::kUnitHeaderSize) {
        t.start = t.stop;
        log.log(kTagPins, 1, "A timing ---- blue screen ... ");
        return;
    }
    const MediaTime mt = unit_media_time(unit, s.subsec_scale.load());
    const double factor = s.speed_factor.load();
    t.prev_media = t.media;
    t.media = mt.units();

    if (t.frame_count == 0) {
        const uint64_t zero = s.run_start.load();
        t.prev_media = zero;
        t.start = int64_t(s.now() - zero) + int64_t(s.audio_ahead.load()) * 10'000;
        t.step = first_audio_step(audio_type, unit, t.step);
        t.stop = t.start + scaled_step(t.step, factor);
        log.log(kTagPins, 1, "A timing ---- START time: %u.%u", hi(t.start), lo(t.start));
        log.log(kTagPins, 1,
                "A timing ---- resynch/jump: zero %u.%u media %u.%u start %u.%u stop %u.%u step %u.%u ...\n", hi(zero),
                lo(zero), hi(t.media), lo(t.media), hi(t.start), lo(t.start), hi(t.stop), lo(t.stop), hi(t.step),
                lo(t.step));
    } else {
        t.start = t.stop;
        const uint64_t d = distance(t.media, t.prev_media);
        // Within kMaxFrameGap the step is the media distance; beyond it the old step is kept and
        // only the start moves.
        if (d <= kMaxFrameGap) {
            t.step = d;
        } else {
            // Re-anchor to the video timeline: the latest video sample's stop
            // plus how far this unit lies after the latest video frame.
            const uint64_t latest = MediaTime::unpack(s.latest_time.load()).units();
            const int64_t last_stop = s.last_stop.load();
            // Example: a unit d media units after the latest video frame starts d after that
            // frame's stop; a unit at or before that frame starts at the stop itself.
            t.start = last_stop + int64_t(t.media > latest ? t.media - latest : 0);
            const int32_t ahead = s.audio_ahead.load();
            log.log(kTagPins, 1, "A timing ---- latest video ts = %u.%u, av diff = %u.%u ...\n", hi(last_stop),
                    lo(last_stop), unsigned(ahead / 1000), unsigned(ahead % 1000));
        }
        t.stop = t.start + scaled_step(t.step, factor);
        log.log(kTagPins, 1, "A timing ---- render later: start %u.%u stop %u.%u step %u.%u ...\n", hi(t.start),
                lo(t.start), hi(t.stop), lo(t.stop), hi(t.step), lo(t.step));
    }
    ++t.frame_count;
}

}  // namespace lvt
