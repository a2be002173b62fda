// Drive sizes and the segment geometry an MZR recorder derives from them.
#pragma once

#include <cstdint>

namespace dvrgen::mzr {

struct Geometry {
    uint32_t total_sectors = 0;
    uint32_t gib = 0;          // whole GiB
    uint32_t sys_size = 0;     // total sectors rounded down to a whole GiB
    uint32_t seg_size = 0;     // sectors per segment, a power of two of at least 32 MB
    uint32_t seg_num = 0;      // segments; the last holds the device header
    uint32_t blk_per_seg = 0;  // 1 MB blocks per segment

    // The recording ring is segments 0 .. seg_num - 2.
    uint32_t ring_segments() const { return seg_num - 1; }
    uint32_t device_header_sector() const { return sys_size - seg_size; }
    uint32_t segment_start(uint32_t s) const { return s * seg_size; }
};

// The geometry rule: segment = smallest power of two above GiB * 1024 / 3072 MB,
// at least 32 MB; the drive is carved into whole segments of its whole GiB.
Geometry geometry_for(uint32_t total_sectors);

// Sector count of a drive sold as `gb` decimal gigabytes (the industry's LBA
// formula for 50 GB and up, e.g. 160 -> 312,581,808); 0 when out of range.
uint32_t marketed_sectors(uint32_t gb);

// Sector count of exactly `gib` GiB (160 -> 335,544,320); 0 when above 2 TiB.
uint32_t gib_sectors(uint32_t gib);

}  // namespace dvrgen::mzr
