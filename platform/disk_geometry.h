// The 24-byte drive geometry record the open check and discovery read:
// u64 Cylinders, u32 MediaType, u32 TracksPerCylinder, u32 SectorsPerTrack,
// u32 BytesPerSector, little-endian. We always answer one sector per track
// and one track per cylinder, so Cylinders is the exact sector count and no
// sector at the end of a drive is lost to cylinder rounding.
#pragma once

#include "platform/byte_order.h"

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr uint32_t kSectorSize = 512;
inline constexpr size_t kDiskGeometrySize = 24;
inline constexpr uint32_t kMediaRemovable = 11;
inline constexpr uint32_t kMediaFixed = 12;

struct DiskGeometry {
    uint64_t cylinders = 0;
    uint32_t media_type = 0;
    uint32_t tracks_per_cylinder = 0;
    uint32_t sectors_per_track = 0;
    uint32_t bytes_per_sector = 0;
};

inline DiskGeometry geometry_for_sectors(uint64_t sectors, bool removable)
{
    return DiskGeometry{sectors, removable ? kMediaRemovable : kMediaFixed, 1, 1, kSectorSize};
}

inline void encode_geometry(const DiskGeometry& g, uint8_t* out)
{
    store_le64(out, g.cylinders);
    store_le32(out + 8, g.media_type);
    store_le32(out + 12, g.tracks_per_cylinder);
    store_le32(out + 16, g.sectors_per_track);
    store_le32(out + 20, g.bytes_per_sector);
}

inline bool decode_geometry(const uint8_t* buf, size_t size, DiskGeometry* g)
{
    if (!buf || !g || size < kDiskGeometrySize)
        return false;
    g->cylinders = load_le64(buf);
    g->media_type = load_le32(buf + 8);
    g->tracks_per_cylinder = load_le32(buf + 12);
    g->sectors_per_track = load_le32(buf + 16);
    g->bytes_per_sector = load_le32(buf + 20);
    return true;
}

}  // namespace platform
