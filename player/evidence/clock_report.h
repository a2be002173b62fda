// What the recorder's clock did, channel by channel, from the times of the
// units in recording order: the first and last times, gaps of more than two
// seconds, steps backwards, times repeated, and changes of the frame rate.
//
// The frame rate is counted in whole seconds of recording time; a second
// counts only when the seconds before and after it hold frames too (the
// ends of a recording and the edges of a gap are partial). A change is
// taken when two such seconds in a row agree on a new count; it is reported
// at the first of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace evidence {

inline constexpr int64_t kClockGapUs = 2000000;

struct ClockGap {
    int64_t from_us = 0;  // the last time before it
    int64_t to_us = 0;    // the first time after it
    uint64_t frame = 0;   // the channel's frame (0 = first) after it
};

struct ClockRepeat {
    int64_t at_us = 0;
    uint64_t frame = 0;   // the first of the frames that carry the same time
    uint64_t frames = 0;  // how many frames in a row carry it
};

struct RateChange {
    int64_t at_us = 0;  // start of the first second at the new rate
    uint32_t from_fps = 0;
    uint32_t to_fps = 0;
};

struct ChannelClock {
    uint32_t channel = 0;
    uint64_t frames = 0;
    int64_t first_us = 0, last_us = 0;
    int64_t min_us = 0, max_us = 0;
    uint32_t fps = 0;  // the first rate established, 0 when none was
    std::vector<ClockGap> gaps;
    std::vector<ClockGap> backward;
    std::vector<ClockRepeat> repeats;
    std::vector<RateChange> rate_changes;
};

class ClockAnalyzer {
public:
    // The next unit of channel (0-15) in recording order.
    void add(uint32_t channel, int64_t time_us);
    // The channels that had units, ascending.
    std::vector<ChannelClock> channels() const;

private:
    struct State {
        ChannelClock clock;
        bool seen = false;
        // Frame-rate counting by whole seconds.
        int64_t second = 0;         // the second being counted
        uint32_t count = 0;         // its frames so far
        bool whole_before = false;  // the second before it held frames
        uint32_t candidate = 0;     // a new rate seen once, 0 when none
        int64_t candidate_at = 0;
    };
    void count_second(State& s, int64_t second);
    void rate_sample(State& s, uint32_t fps);

    State states_[16];
};

// Microseconds of device time as "1797069600.040" (seconds, milliseconds).
std::string seconds_text(int64_t us);

}  // namespace evidence
