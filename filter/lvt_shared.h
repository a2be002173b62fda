// What the filter's worker, its AudioDelv thread and the pins' streaming
// threads share. The worker signals one pin at a time and waits for that
// pin's "done" event, so at most one video unit and one audio unit are in
// flight; the events order the accesses, the atomics keep single fields
// whole while a control call (speed, single step) changes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/sync.h"

class CHV_HDA;

namespace lvt {

inline constexpr int kVideoPins = 16;
inline constexpr int kAudioPin = 16;  // pin index of the audio pin
inline constexpr int kPins = 17;

inline constexpr uint64_t kSecond = 10'000'000;  // 100-ns units

// A recording time as seconds and a 100-ns remainder, packed in one word so
// that a reader never sees the halves of two different times.
struct MediaTime {
    uint32_t seconds = 0;
    uint32_t remainder = 0;  // 100-ns units, below kSecond

    uint64_t pack() const { return uint64_t(seconds) << 32 | remainder; }
    static MediaTime unpack(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v)}; }
    uint64_t units() const { return uint64_t(seconds) * kSecond + remainder; }
};

struct LvtShared {
    // Set by a pin when it has taken its unit (auto-reset; the worker or
    // AudioDelv is the only waiter).
    platform::Event ev_video_done{false, false};
    platform::Event ev_audio_done{false, false};
    // Streaming is stopping. Manual reset: the worker, AudioDelv and the
    // flush all look at it, and none of them may take it from the others;
    // run_prepare clears it.
    platform::Event ev_stop{true, false};
    platform::Event ev_step{false, false};  // releases one single step
    platform::Event ev_gap{false, false};   // wakes AudioDelv from a gap wait
    // Set by the control calls that move the reader (seeks, speed and
    // direction); wakes a worker that stands at the end of the recording.
    platform::Event ev_moved{false, false};

    // The end of the recording. `moves` counts the control calls that move
    // the reader; when the reader answers HDA_END_OF_DATA the worker keeps in
    // `end_mark` the count it read before asking, plus one (0: not at the
    // end). So a move made meanwhile is never taken for standing at the end.
    std::atomic<uint64_t> moves{0};
    std::atomic<uint64_t> end_mark{0};
    bool at_end() const { return end_mark.load() == moves.load() + 1; }

    // The unit reader. Set and cleared by the control thread while the
    // worker is not running; read by the worker and the pins while it is.
    CHV_HDA* reader = nullptr;

    // 0 = free running; otherwise single steps, each of at least this many
    // pictures (the worker keeps the step's count). Written by SetSingleStep.
    std::atomic<uint8_t> step_budget{0};
    // GetInfo(kHVInfoStepShown): 0 while a step is under way, else
    // kHVStepOver | the channels the last step delivered to. Cleared by
    // SetSingleStep, set by the worker.
    std::atomic<uint32_t> step_shown{0};
    // Written by track_delv on the worker, read by the pins and SetSingleStep.
    std::atomic<uint32_t> ch_exist{0};
    // Written by SetSpeed, read by the pins' timing.
    std::atomic<double> speed_factor{1.0};
    std::atomic<uint8_t> active[kVideoPins] = {};  // written by SetActivePins
    std::atomic<uint8_t> audio_channel{0};         // written by the control calls
    // Set by the worker before it signals the audio pin; the pin clears it.
    std::atomic<bool> audio_flush{false};

    // Timing; written by the worker in run_prepare, the pins and AudioDelv.
    std::atomic<uint64_t> run_start{0};    // wall time of the run's start, 100 ns
    std::atomic<int64_t> last_stop{0};     // stop of the latest timed video sample
    std::atomic<uint64_t> latest_time{0};  // MediaTime::pack of that frame
    std::atomic<int32_t> audio_ahead{0};   // ms; the last feed_audio result
    std::atomic<uint64_t> gap_target{0};   // MediaTime::pack
    std::atomic<bool> gap_wait{false};

    // The sub-second field of a unit header times this is 100-ns units: 1 for
    // ZUZ readers (which write 100-ns units), 10 for MZR readers (which write
    // microseconds). Set by drive_open while the worker is not running.
    std::atomic<uint32_t> subsec_scale{1};

    // Wall-clock time in 100-ns units; tests replace it.
    std::function<uint64_t()> now = [] { return uint64_t(platform::time_get_time()) * 10'000; };
};

}  // namespace lvt
