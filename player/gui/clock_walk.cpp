/*
 * Builds the recording's clock report on a background thread and turns it into spans for the
 * slider. start() opens an untraced reader and feeds every unit's channel and time to a
 * ClockAnalyzer. When the walk completes, it hands done the gaps and backward steps; a cancelled
 * walk hands nothing. clock_spans does that conversion.
 */
#include "player/gui/clock_walk.h"

#include <algorithm>

#include "platform/read_trace.h"
#include "player/core/hdd_log.h"
#include "player/evidence/recording_clock.h"
#include "player/evidence/unit_walk.h"
#include "player/export/own_reader.h"

namespace player::gui {

// A backward step from 5,000,000 us to 3,000,000 us becomes the span from 3,000,000 to 5,000,000.
std::vector<model::ClockSpan> clock_spans(const std::vector<evidence::ChannelClock>& channels)
{
    std::vector<model::ClockSpan> spans;
    for (const evidence::ChannelClock& c : channels) {
        for (const evidence::ClockGap& g : c.gaps)
            spans.push_back({model::ClockMarkKind::kGap, c.channel, g.from_us, g.to_us});
        // A step back covers the stretch recorded twice: from where the
        // clock went to up to where it left.
        for (const evidence::ClockGap& b : c.backward)
            spans.push_back({model::ClockMarkKind::kBackward, c.channel, std::min(b.from_us, b.to_us),
                             std::max(b.from_us, b.to_us)});
    }
    return spans;
}

void ClockWalk::stop()
{
    // Cancels before joining, so a running walk stops at its next unit instead of walking to the
    // end.
    cancel();
    thread_.join();
}

bool ClockWalk::start(const lumbra::DriveRecord& record, Done done)
{
    stop();
    // Cleared only after stop() has joined the old thread, so the old walk still saw its own
    // cancel.
    cancel_.store(false);
    // The record and done are copied into the thread, so the caller's copies may go away.
    return thread_.start([this, record, done = std::move(done)] {
        // The walk makes no output: its reads stay out of what the window's
        // manifests list.
        platform::ReadTraceMute mute;
        std::string why;
        std::unique_ptr<CHV_HDA> reader = open_own_reader(record, &why, false);
        // A cancel that arrived during the long open also ends the walk with no report.
        if (!reader || cancel_.load()) {
            if (!reader)
                hdd_log().log(kTagOpen, 1, "clock report ---- %s", why.c_str());
            return 1u;
        }
        const bool mzr = is_mzr_reader_type(record.drive_type);
        evidence::UnitWalk walk(*reader, mzr);
        if (!walk.start(0))
            return 1u;
        evidence::RecordingClock clock(mzr);
        evidence::ClockAnalyzer analyzer;
        evidence::WalkUnit u;
        while (!cancel_.load() && walk.next(&u))
            analyzer.add(u.header.channel, clock.time_us(u.header));
        // A cancel mid-walk reports no partial spans; done runs only after a full walk, on this
        // thread.
        if (cancel_.load())
            return 1u;
        done(clock_spans(analyzer.channels()));
        return 0u;
    });
}

}  // namespace player::gui
