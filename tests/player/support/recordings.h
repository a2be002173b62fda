// dvrgen recordings for the player's end-to-end tests and benchmarks: ZUZ
// archives and MZR drives with real MPEG-4 video of the synthetic picture
// (the channel block's luma says which channel a picture is of).
#pragma once

#include <cstdint>
#include <string>

#include "tools/dvrgen/mzr/mzr_recording.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace player_test {

struct ZuzArchivePlan {
    int channels = 4;
    int minutes = 1;
    int fps = 10;
    uint32_t product = 67;  // KTRA: G.723 audio (type 20)
    uint32_t sub_product = 0;
    bool audio = true;
};

// A ".avr" archive of the standard recording (dvrgen::zuz_standard_recording):
// channel c records from kStandardStart; c % 4 == 1 pauses for 20 s at a
// third of the length, c % 4 == 3 starts 10 s late. False when dvrgen failed.
bool write_zuz_archive(const std::string& path, const ZuzArchivePlan& plan, dvrgen::ZuzManifest* manifest = nullptr);

struct MzrDrivePlan {
    int channels = 3;
    uint32_t seconds = 60;
    int fps = 10;
    dvrgen::mzr::Audio audio = dvrgen::mzr::Audio::adpcm;
    uint8_t pcm_type = 6;
    dvrgen::mzr::Wrap wrap = dvrgen::mzr::Wrap::none;
    // Entries a block holds at most: a few segments' worth of blocks for a
    // short recording with a wrap (0: the recorder's full blocks).
    uint32_t entries_per_block = 0;
};

// A raw MZR drive image (sparse) recorded from dvrgen::mzr::kDefaultStart.
bool write_mzr_drive(const std::string& path, const MzrDrivePlan& plan, dvrgen::mzr::Manifest* manifest = nullptr);

}  // namespace player_test
