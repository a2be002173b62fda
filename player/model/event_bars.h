// The recorded events as coloured bars along the seek slider. The slider's
// channel is split into colour slots, one per pixel (or per second, for a
// window shorter than the channel is wide), and each slot keeps the
// strongest event that falls into it: alarm over event over motion over
// video loss.
//
// The slot array has a fixed size: a wide skin or a long window gives no
// more than kColourSlots slots. Every event inside the window is drawn,
// whatever order the records come in (ZUZ lists them channel by channel,
// each channel in time order).
//
// Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lumbra/hv_records.h"

namespace player::model {

inline constexpr int kColourSlots = 2048;
inline constexpr int kColourIndices = 5;  // 0 (nothing) .. 4 (alarm)

// The colour index of an event kind: 0 (not drawn) to 4. A ZUZ block's
// flag word (up to 0xFFFF) by its event bits: bit 0 alarm 4, bit 1 event 3,
// bit 2 motion 2, bit 3 video loss 1, so that the audio flag of a block
// with sound does not turn its alarm into a plain event. A coded kind by
// its top four bits: 3 alarm, 4 motion, 5 video loss, others event.
int event_colour(uint32_t kind);
// "ALARM", "EVENT", "MOTION", "VLOSS" for colour indices 4..1; "" for 0.
const char* event_colour_name(int colour);

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};
// Bars inside the slider's channel, and across the tic area above and
// below it. Index 0 is gray in both and never painted.
Rgb channel_colour(int colour);
Rgb tic_colour(int colour);

class EventBars {
public:
    // The recording's events (borrowed; null: none). Recalculate after.
    void attach(const std::vector<lumbra::EventRecord>* events) { events_ = events; }
    void detach();
    bool attached() const { return events_ != nullptr; }

    // Rebuilds the slots for the window [start, end] (device seconds) and a
    // channel channel_width pixels wide. Nothing when no events are
    // attached; no slots when the window or the channel has no width.
    void calculate(uint32_t start, uint32_t end, int channel_width);

    // Slots in use (0..kColourSlots) and the colour index of each.
    int count() const { return count_; }
    int slot(int i) const { return i >= 0 && i < count_ ? slots_[static_cast<size_t>(i)] : 0; }

private:
    const std::vector<lumbra::EventRecord>* events_ = nullptr;
    std::array<uint8_t, kColourSlots> slots_{};
    int count_ = 0;
};

}  // namespace player::model
