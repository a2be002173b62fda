/*
 * ClockAnalyzer keeps one State for each channel 0 to 15 and updates it as add is called for each
 * unit in recording order. It tracks first, last, minimum and maximum times, steps backwards, gaps
 * over kClockGapUs and runs of repeated times. count_second tallies frames per second, and
 * rate_sample turns each whole second into an established rate or a confirmed rate change.
 * channels copies out the seen channels; seconds_text formats microseconds.
 */
#include "player/evidence/clock_report.h"

#include <cstdio>

namespace evidence {

namespace {

constexpr int64_t kUs = 1000000;

// Floors toward negative infinity: -1 gives -1, -1000000 gives -1, -1000001 gives -2.
int64_t floor_second(int64_t us) { return us >= 0 ? us / kUs : -((-us + kUs - 1) / kUs); }

}  // namespace

void ClockAnalyzer::add(uint32_t channel, int64_t t)
{
    // Channels 16 and above are ignored.
    if (channel >= 16)
        return;
    State& s = states_[channel];
    ChannelClock& c = s.clock;
    if (!s.seen) {
        s.seen = true;
        c.channel = channel;
        c.first_us = c.min_us = c.max_us = t;
        s.second = floor_second(t);
        s.count = 1;
    } else {
        const int64_t last = c.last_us;
        // c.frames has not yet been incremented, so the entry records this unit's index.
        if (t < last)
            c.backward.push_back({last, t, c.frames});
        else if (t - last > kClockGapUs)
            c.gaps.push_back({last, t, c.frames});
        // Frames 4, 5 and 6 at one time: frame 5 pushes {t, 4, 2}; at frame 6, 4 + 2 == 6, so the
        // run grows to 3.
        if (t == last) {
            if (!c.repeats.empty() && c.repeats.back().at_us == t &&
                c.repeats.back().frame + c.repeats.back().frames == c.frames)
                ++c.repeats.back().frames;
            else
                c.repeats.push_back({t, c.frames - 1, 2});
        }
        count_second(s, floor_second(t));
        c.min_us = t < c.min_us ? t : c.min_us;
        c.max_us = t > c.max_us ? t : c.max_us;
    }
    c.last_us = t;
    ++c.frames;
}

// The frame-rate count moves on to the unit's second. The second just
// finished is a whole one when the one before it held frames and this unit
// lies in the very next second.
void ClockAnalyzer::count_second(State& s, int64_t second)
{
    if (second == s.second) {
        ++s.count;
        return;
    }
    const bool next = second == s.second + 1;
    // For seconds 10, 11 and 12, second 11 is sampled when 12 starts, only if 10 held frames too.
    if (next && s.whole_before)
        rate_sample(s, s.count);
    s.whole_before = next;
    if (!next)
        s.candidate = 0;  // a gap or a step: what was seen before it proves nothing after
    s.second = second;
    s.count = 1;
}

void ClockAnalyzer::rate_sample(State& s, uint32_t fps)
{
    ChannelClock& c = s.clock;
    // The first whole second sets the first established rate.
    if (c.fps == 0 && c.rate_changes.empty()) {
        c.fps = fps;
        return;
    }
    const uint32_t current = c.rate_changes.empty() ? c.fps : c.rate_changes.back().to_fps;
    if (fps == current) {
        s.candidate = 0;
        return;
    }
    // Two whole seconds in a row at the same new count confirm a change, dated at the first of
    // them; a different new count replaces the candidate.
    if (s.candidate == fps) {
        c.rate_changes.push_back({s.candidate_at, current, fps});
        s.candidate = 0;
        return;
    }
    s.candidate = fps;
    // s.second is still the second just finished, because count_second updates it only after this
    // call.
    s.candidate_at = s.second * kUs;
}

std::vector<ChannelClock> ClockAnalyzer::channels() const
{
    std::vector<ChannelClock> out;
    // Array order makes the result ascending by channel.
    for (const State& s : states_)
        if (s.seen)
            out.push_back(s.clock);
    return out;
}

std::string seconds_text(int64_t us)
{
    char buf[32];
    const int64_t s = floor_second(us);
    // Milliseconds are truncated and always non-negative: -1500000 gives "-2.500", meaning -2 s
    // plus 0.5 s.
    std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(s),
                  static_cast<long long>((us - s * kUs) / 1000));
    return buf;
}

}  // namespace evidence
