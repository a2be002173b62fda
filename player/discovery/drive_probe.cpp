/*
 * Probes one drive number through the driver device: the geometry gives the sector count and media
 * type, then the signature tests run through a sector reader that also feeds a fingerprint. The
 * fingerprint mixes the length, each sector number asked for, whether that read succeeded and the
 * bytes read, so the same disk probed the same way gives the same value. The size helpers turn
 * sector counts into decimal gigabytes.
 */
#include "player/discovery/drive_probe.h"

#include <cstring>

#include "player/discovery/drive_detect.h"
#include "player/discovery/driver_sectors.h"

namespace discovery {

namespace {

// FNV-1a, 64 bits: enough to tell two disks' signature sectors apart.
class Fingerprint {
public:
    void add(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash_ ^= p[i];
            // XOR before multiplying by the 64-bit FNV prime is the 1a order.
            hash_ *= 0x100000001B3ull;
        }
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace

float drive_size(uint64_t len) { return static_cast<float>(len) * 5.12e-7f; }

// 10^9 / 512 = 1953125 sectors make a decimal gigabyte, exactly.
uint32_t size_gb(uint64_t len)
{
    // Integer division truncates: 976562500 / 1953125 = 500 exactly, and 976562499 gives 499.
    const uint64_t gb = len / 1953125;
    return gb > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(gb);
}

// Strictly more than 9765625 sectors, so a drive of exactly 5.0 GB is not listed.
bool listed_size(uint64_t len) { return len > 5 * 1953125ull; }

std::string device_path(const platform::DriverDevice& device, uint32_t drive)
{
    for (const platform::DriveEntry& d : device.drives())
        if (d.number == drive)
            return d.path;
    return "";
}

ProbeResult probe_drive(platform::DriverDevice& device, uint32_t drive)
{
    ProbeResult r;
    platform::DiskGeometry g;
    r.error = read_geometry(device, drive, &g);
    // On a geometry failure, found stays false and the fingerprint stays 0.
    if (r.error)
        return r;
    // One sector per track and one track per cylinder: cylinders is the
    // exact sector count, and all 64 bits of it count.
    r.len = g.cylinders * g.tracks_per_cylinder * g.sectors_per_track;
    r.removable = g.media_type == platform::kMediaRemovable;
    Fingerprint print;
    print.add(&r.len, sizeof r.len);
    // Failed reads are hashed too, so a read error on one disk also changes the fingerprint.
    const SectorRead read = [&](uint64_t sector, uint8_t* out) {
        const bool ok = read_sectors(device, drive, sector, 1, out) == 0;
        print.add(&sector, sizeof sector);
        print.add(&ok, sizeof ok);
        if (ok)
            print.add(out, 512);
        return ok;
    };
    uint8_t type = kTypeUndecided;
    r.found = probe_signature(read, r.len, ProbeRules::kDriver, &type);
    // Type is reset when nothing was found, so whatever probe_signature left in it is not
    // reported.
    r.type = r.found ? type : kTypeUndecided;
    r.size = r.found ? drive_size(r.len) : 0;
    r.fingerprint = print.value();
    return r;
}

}  // namespace discovery
