/*
 * Builds a default recording and reads frame times back out of a manifest.
 */
#include "tools/dvrgen/mzr/mzr_recording.h"

#include "tools/dvrgen/mzr/mzr_layout.h"

namespace dvrgen::mzr {

Recording simple_recording(uint32_t total_sectors, int channels, uint32_t start, uint32_t seconds)
{
    Recording rec;
    rec.total_sectors = total_sectors;
    for (int c = 0; c < channels; ++c)
        rec.channels.push_back({static_cast<uint8_t>(c), {{start, start + seconds}}});
    static constexpr uint32_t kTypes[] = {1, 2, 4, 8};
    // Events fall every 60 s starting 30 s in; their types cycle through 1, 2, 4, 8 and their
    // channels rotate from 0 to channels - 1.
    for (uint32_t t = 30, n = 0; t < seconds; t += 60, ++n)
        rec.events.push_back({start + t, kTypes[n % 4], static_cast<uint8_t>(n % static_cast<uint32_t>(channels))});
    return rec;
}

std::vector<uint64_t> Manifest::frame_times(uint8_t channel) const
{
    std::vector<uint64_t> times;
    for (const MediaInfo& m : media)
        if (m.channel == channel && m.type != kTypeAudio)
            times.push_back(static_cast<uint64_t>(m.time) * 1'000'000 + m.micros);
    return times;
}

}  // namespace dvrgen::mzr
