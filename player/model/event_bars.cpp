#include "player/model/event_bars.h"

#include <algorithm>

namespace player::model {

namespace {

// Kinds up to this are a ZUZ block's flag word: bits 0-3 are its events,
// the rest (audio, 0x8000, above all) says nothing of events. Coded kinds
// (MZR) are 32-bit values with their class in the top four bits.
constexpr uint32_t kBlockFlags = 0xFFFF;

constexpr Rgb kGray{128, 128, 128};
constexpr Rgb kChannel[kColourIndices] = {kGray, {0, 0, 250}, {250, 128, 64}, {255, 228, 0}, {250, 0, 0}};
constexpr Rgb kTic[kColourIndices] = {kGray, {0, 0, 250}, {192, 0, 255}, {255, 228, 0}, {250, 0, 0}};

}  // namespace

int event_colour(uint32_t kind)
{
    if (kind == 0)
        return 0;
    if (kind <= kBlockFlags) {
        if (kind & 1)
            return 4;
        if (kind & 2)
            return 3;
        if (kind & 4)
            return 2;
        return (kind & 8) ? 1 : 0;
    }
    switch (kind >> 28) {
    case 3:
        return 4;
    case 4:
        return 2;
    case 5:
        return 1;
    default:
        return 3;
    }
}

const char* event_colour_name(int colour)
{
    static const char* const kNames[kColourIndices] = {"", "VLOSS", "MOTION", "EVENT", "ALARM"};
    return colour > 0 && colour < kColourIndices ? kNames[colour] : "";
}

Rgb channel_colour(int colour) { return colour > 0 && colour < kColourIndices ? kChannel[colour] : kGray; }

Rgb tic_colour(int colour) { return colour > 0 && colour < kColourIndices ? kTic[colour] : kGray; }

void EventBars::detach()
{
    events_ = nullptr;
    slots_.fill(0);
    count_ = 0;
}

void EventBars::calculate(uint32_t start, uint32_t end, int channel_width)
{
    if (!events_)
        return;
    slots_.fill(0);
    count_ = 0;
    if (end <= start || channel_width < 1)
        return;
    const uint64_t length = end - start;
    count_ = static_cast<int>(std::min<uint64_t>({length, static_cast<uint64_t>(channel_width), kColourSlots}));
    for (const lumbra::EventRecord& e : *events_) {
        // Records come channel by channel: one past the window ends only
        // its own channel's run, so every record is looked at.
        if (e.time < start || e.time > end)
            continue;
        const uint64_t slot = static_cast<uint64_t>(e.time - start) * static_cast<uint64_t>(count_) / length;
        if (slot >= static_cast<uint64_t>(count_))
            continue;  // exactly at the window's end: past the last part
        uint8_t& s = slots_[static_cast<size_t>(slot)];
        s = std::max<uint8_t>(s, static_cast<uint8_t>(event_colour(e.kind)));
    }
}

}  // namespace player::model
