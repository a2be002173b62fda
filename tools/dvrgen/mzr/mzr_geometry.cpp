/*
 * Derives a drive's segment geometry from its sector count, and gives the sector counts for
 * marketed gigabytes or exact GiB, returning 0 past 32 bits.
 */
#include "tools/dvrgen/mzr/mzr_geometry.h"

#include "tools/dvrgen/mzr/mzr_layout.h"

namespace dvrgen::mzr {

Geometry geometry_for(uint32_t total_sectors)
{
    Geometry g;
    g.total_sectors = total_sectors;
    g.gib = total_sectors >> 21;
    const uint32_t k = (g.gib * 1024) / 3072;
    uint32_t unit_mib = 32;
    // For 160 GiB, k is 53 MB and the loop stops at 64 MB. That gives 2560 segments of 131072
    // sectors, with 64 blocks each.
    while (k != 0 && unit_mib <= k)
        unit_mib <<= 1;
    g.seg_size = unit_mib * 2048;
    g.seg_num = (g.gib * 1024) / unit_mib;
    g.sys_size = total_sectors & ~(kGibSectors - 1);
    g.blk_per_seg = g.seg_size / kBlockSectors;
    return g;
}

uint32_t marketed_sectors(uint32_t gb)
{
    if (gb < 50)
        return 0;
    const uint64_t lba = 97'696'368ull + 1'953'504ull * (gb - 50);
    return lba > 0xffff'ffffull ? 0 : static_cast<uint32_t>(lba);
}

uint32_t gib_sectors(uint32_t gib)
{
    const uint64_t s = static_cast<uint64_t>(gib) << 21;
    return s > 0xffff'ffffull ? 0 : static_cast<uint32_t>(s);
}

}  // namespace dvrgen::mzr
