// A sparse disk held in memory for the MZR fuzz target: a drive of a
// gigabyte or more of which only a few sectors hold anything. Its encoding
// is a list of runs, each a little-endian u32 first sector, a u16 sector
// count and the run's bytes (a short last run is padded with zeros); every
// sector outside the runs reads as zeros. A later run wins where runs
// overlap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drive/mzr/mzr_io.h"

namespace mzrfuzz {

inline constexpr size_t kRunHead = 6;

// A run keeps only the bytes the input holds: the rest of its sectors read
// as zeros. An input of a few bytes may announce 65,535 sectors in each of
// thousands of runs; padding them out cost seconds and gigabytes.
struct Run {
    uint32_t first = 0;
    uint32_t count = 0;          // sectors
    std::vector<uint8_t> bytes;  // at most count x 512
    uint64_t end() const { return uint64_t(first) + count; }
};

// Decodes runs from data[0, size); a run whose sectors would pass 2^32 is
// cut there.
inline std::vector<Run> decode_runs(const uint8_t* data, size_t size)
{
    std::vector<Run> runs;
    size_t at = 0;
    while (size - at >= kRunHead) {
        Run r;
        r.first = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24;
        uint64_t count = data[at + 4] | data[at + 5] << 8;
        count = std::min<uint64_t>(count, (uint64_t(1) << 32) - r.first);
        at += kRunHead;
        const size_t want = size_t(count) * 512, have = std::min(want, size - at);
        at += have;
        if (count == 0)
            continue;
        r.count = static_cast<uint32_t>(count);
        r.bytes.assign(data + at - have, data + at);
        runs.push_back(std::move(r));
    }
    return runs;
}

inline void encode_run(std::vector<uint8_t>& out, uint32_t first, const uint8_t* sectors, uint16_t count)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(first >> (8 * i)));
    out.push_back(static_cast<uint8_t>(count));
    out.push_back(static_cast<uint8_t>(count >> 8));
    out.insert(out.end(), sectors, sectors + size_t(count) * 512);
}

class SparseDisk : public mzr::Disk {
public:
    // bounded: the disk ends after its last run, as a file does; reads past
    // that end fail.
    SparseDisk(std::vector<Run> runs, bool bounded)
        : runs_(std::move(runs))
    {
        end_ = bounded ? 0 : uint64_t(1) << 32;
        for (const Run& r : runs_)
            end_ = std::max(end_, r.end());
    }

    bool read(uint8_t* buf, uint32_t sector, uint32_t count) override
    {
        if (!buf || uint64_t(sector) + count > end_)
            return false;
        std::memset(buf, 0, size_t(count) * 512);
        const uint64_t end = uint64_t(sector) + count;
        for (const Run& r : runs_) {
            const uint64_t from = std::max<uint64_t>(r.first, sector), to = std::min<uint64_t>(r.end(), end);
            if (from >= to)
                continue;
            // The run's sectors in the read, its bytes up to where they end
            // and zeros after (a later run overwrites an earlier one).
            const size_t skip = size_t(from - r.first) * 512, want = size_t(to - from) * 512;
            const size_t have = skip < r.bytes.size() ? std::min(want, r.bytes.size() - skip) : 0;
            uint8_t* dst = buf + (from - sector) * 512;
            if (have)
                std::memcpy(dst, r.bytes.data() + skip, have);
            std::memset(dst + have, 0, want - have);
        }
        return true;
    }
    // Writes are taken and forgotten: the fuzz target never formats.
    bool write(const uint8_t*, uint32_t, uint32_t) override { return true; }

private:
    std::vector<Run> runs_;
    uint64_t end_ = 0;
};

}  // namespace mzrfuzz
