// The standard recordings of the command line and the demo.
#include <algorithm>

#include "tools/dvrgen/zuz/zuz_drive_areas.h"
#include "tools/dvrgen/zuz/zuz_recorder.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace dvrgen {

namespace {

// Log record kinds of the standard recordings.
enum : uint8_t { kLogPowerOn = 1, kLogRecordStart = 2, kLogRecordStop = 3, kLogEvent = 4 };

// Seconds wins when it is not 0, else minutes × 60: minutes 3 and seconds 0 give 180.
uint32_t standard_length(const StandardOptions& opt) { return opt.seconds ? opt.seconds : uint32_t(opt.minutes) * 60; }

// With a record, its spans (offsets from kStandardStart, ends clipped to the length) replace both
// the default schedule and the mid-recording pause.
ChannelPlan standard_channel(const StandardOptions& opt, int c, const ChannelRecord* record)
{
    uint32_t t0 = kStandardStart;
    uint32_t len = standard_length(opt);
    ChannelPlan plan;
    plan.channel = c;
    plan.audio = opt.audio && c % 2 == 0;
    plan.meta = c == 0;
    plan.phase_ms = c % 2 ? 20 : 0;
    // Channels with c % 4 == 3 start 10 s late, but never more than half the length: a 12 s
    // recording starts them 6 s late.
    uint32_t start = c % 4 == 3 ? t0 + std::min<uint32_t>(10, len / 2) : t0;
    if (record) {
        for (const Segment& s : record->spans)
            plan.schedule.push_back({t0 + s.start, t0 + std::min(s.end, len)});
    } else if (c % 4 == 1 && len >= 60) {
        // For len 180, recording pauses at t0 + 60 and resumes at t0 + 80, where a video-loss
        // event is placed.
        uint32_t pause = t0 + len / 3;
        plan.schedule = {{start, pause}, {pause + 20, t0 + len}};
        plan.events.push_back({pause + 20, kEventVideoLoss});
    } else {
        plan.schedule = {{start, t0 + len}};
    }
    for (const StandardOptions::ClockBack& b : opt.clock_back)
        if (b.channel == c)
            plan.clock_steps.push_back({t0 + b.at, b.back});
    // clock_back may list steps in any order, but ChannelPlan wants clock_steps ascending by at.
    std::sort(plan.clock_steps.begin(), plan.clock_steps.end(), [](auto& a, auto& b) { return a.at < b.at; });
    static const uint16_t kCycle[3] = {kEventMotion, kEventAlarm, kEventEvent};
    int k = 0;
    // For c = 1 and len 180 this adds motion at t0 + 20, alarm at 65, event at 110 and motion at
    // 155.
    for (uint32_t t = t0 + 15 + 5 * uint32_t(c); t < t0 + len; t += 45)
        plan.events.push_back({t, kCycle[k++ % 3]});
    // Sorting merges the video-loss event into the periodic ones; events inside a pause stay in
    // the plan, and the recorder leaves them out.
    std::sort(plan.events.begin(), plan.events.end(), [](auto& a, auto& b) { return a.time < b.time; });
    return plan;
}

void standard_log(ZuzRecording* rec)
{
    std::vector<LogRecordPlan>& log = rec->log;
    log.push_back({kLogPowerOn, 0, 0, kStandardStart - 30, 0, 0});
    for (const ChannelPlan& c : rec->channels) {
        for (const Segment& s : c.schedule) {
            log.push_back({kLogRecordStart, uint8_t(c.channel), 0, s.start, 0, 0});
            log.push_back({kLogRecordStop, uint8_t(c.channel), 0, s.end, 0, 0});
        }
        for (const EventPlan& e : c.events)
            log.push_back({kLogEvent, uint8_t(c.channel), e.type, e.time, 0, 0});
    }
    // The stable sort keeps equal times in insertion order: a segment's start record at pause + 20
    // stays before that second's video-loss record.
    std::stable_sort(log.begin(), log.end(), [](auto& a, auto& b) { return a.time < b.time; });
}

}  // namespace

// A layout that cannot be planned yields 0 slots.
uint32_t zuz_drive_slots(const ZuzRecording& rec)
{
    DriveLayout l;
    return plan_layout(rec, &l) == GEN_OK ? l.slots : 0;
}

ZuzRecording zuz_standard_recording(const StandardOptions& opt)
{
    ZuzRecording rec;
    rec.product = opt.product;
    rec.sub_product = opt.sub_product;
    rec.big_endian = opt.big_endian;
    rec.width = opt.width;
    rec.height = opt.height;
    rec.fps = opt.fps;
    rec.gop = opt.gop;
    rec.reuse_video = opt.reuse_video;
    rec.block_size = opt.block_size;
    rec.drive_bytes = opt.drive_bytes;
    if (opt.records.empty()) {
        for (int c = 0; c < opt.channels && c < 16; ++c)
            rec.channels.push_back(standard_channel(opt, c, nullptr));
    } else {
        for (const ChannelRecord& r : opt.records)
            rec.channels.push_back(standard_channel(opt, r.channel, &r));
        // Records may come in any order; channels end up ascending by number.
        std::sort(rec.channels.begin(), rec.channels.end(),
                  [](const ChannelPlan& a, const ChannelPlan& b) { return a.channel < b.channel; });
    }
    // Runs after the channels are built because the log is read from their schedules and events.
    standard_log(&rec);
    if (opt.wrap) {
        // Starting two slots before the end puts the third block at slot 0 in round 2; with 2
        // slots or fewer the start stays at 0.
        uint32_t slots = zuz_drive_slots(rec);
        rec.start_slot = slots > 2 ? slots - 2 : 0;
    }
    if (opt.stale)
        rec.stale_blocks = 3;
    return rec;
}

ZuzRecording zuz_demo_recording(int minutes)
{
    StandardOptions opt;
    opt.minutes = minutes;
    return zuz_standard_recording(opt);
}

}  // namespace dvrgen
