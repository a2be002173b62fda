// Small MZR drives built at test time: a sparse file of the drive's size in
// which only the sectors in use are written (device header, segment
// headers, block data and block indexes). Written from the layout as the
// tests read it, independently of the reader's own helpers.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/byte_order.h"

namespace mzrfix {

inline constexpr uint32_t kT0 = 1300000000;  // a valid recording time

inline void le32(uint8_t* p, uint32_t v) { platform::store_le32(p, v); }
inline void le16(uint8_t* p, uint16_t v) { platform::store_le16(p, v); }
inline uint32_t rd32(const uint8_t* p) { return platform::load_le32(p); }

// The PES time stamp that the recorder's scale (x 108 in 100-ns units)
// turns into the given seconds and microseconds.
inline uint64_t pts_for(uint32_t sec, uint32_t usec)
{
    uint64_t units = uint64_t(sec) * 10000000u + uint64_t(usec) * 10u;
    return (units + 107) / 108;
}
// Recorders count their time stamps from their own start; the fixtures
// keep them within the 2^32 the PTS scale takes.
inline uint32_t pts_sec(uint32_t time) { return time % 40000; }

inline void put_pts(uint8_t* p, uint64_t pts)
{
    p[0] = static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E));
    p[1] = static_cast<uint8_t>(pts >> 22);
    p[2] = static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1);
    p[3] = static_cast<uint8_t>(pts >> 7);
    p[4] = static_cast<uint8_t>(((pts << 1) & 0xFE) | 1);
}

// An MPEG-4 video object + video object layer header of the given size.
inline std::vector<uint8_t> vol_header(uint16_t w, uint16_t h)
{
    std::vector<uint8_t> out = {0, 0, 1, 0x00, 0, 0, 1, 0x20};
    uint64_t bits = 0;
    int n = 0;
    auto put = [&](uint32_t v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            bits = (bits << 1) | ((v >> i) & 1);
            if (++n == 8) {
                out.push_back(static_cast<uint8_t>(bits));
                bits = 0;
                n = 0;
            }
        }
    };
    put(0, 1);       // random_accessible_vol
    put(1, 8);       // video_object_type_indication
    put(0, 1);       // is_object_layer_identifier
    put(1, 4);       // aspect_ratio_info
    put(0, 1);       // vol_control_parameters
    put(0, 2);       // rectangular
    put(1, 1);       // marker
    put(30000, 16);  // vop_time_increment_resolution
    put(1, 1);       // marker
    put(0, 1);       // fixed_vop_rate
    put(1, 1);
    put(w, 13);
    put(1, 1);
    put(h, 13);
    put(1, 1);
    while (n)
        put(0, 1);
    return out;
}

struct Media {
    uint32_t time = kT0;
    uint8_t ch = 0;
    uint8_t type = 0x81;
    uint32_t size = 200;     // payload size field (PES packet bytes)
    uint32_t usec = 0;       // PTS sub-second
    uint8_t audio_type = 0;  // record byte 60 for audio
    bool vol = false;        // put a VOL header of 352x288 at record byte 64
    uint32_t magic = 0xaa55aa55u;
    int64_t offset = -1;            // -1: packed after the previous record
    const char* trailer = nullptr;  // "0ATM", "LIAR" or nullptr
    uint8_t flavour = 0;
};

class Drive {
public:
    // A drive file of `total` sectors; seg_size and blocks per segment as
    // the system-size rule gives them.
    Drive(const std::string& name, uint32_t total)
        : total_(total)
    {
        path_ = std::filesystem::temp_directory_path() / ("mzr_" + name + "_" + std::to_string(::getpid()) + ".dd");
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::ftruncate(fd_, off_t(total) * 512), 0);
        uint32_t gib = total >> 21, k = gib * 1024 / 3072, unit = 32;
        if (k) {
            uint32_t p = 1;
            while (p <= k)
                p <<= 1;
            unit = p < 32 ? 32 : p;
        }
        seg_size = unit * 2048;
        seg_num = gib * 1024 / unit;
        sys_size = total & ~((1u << 21) - 1);
        bps = seg_size / 2048;
        dev.assign(512, 0);
        dev_word(0, 0x4d5a5231);
    }
    ~Drive()
    {
        if (fd_ >= 0)
            ::close(fd_);
        std::filesystem::remove(path_);
    }
    const std::string& path() const { return path_; }

    void write(uint64_t sector, const uint8_t* p, size_t len)
    {
        ASSERT_EQ(::pwrite(fd_, p, len, off_t(sector * 512)), ssize_t(len));
    }
    void dev_word(uint32_t i, uint32_t v) { le32(dev.data() + 4 * i, v); }
    // Writes the device header (and the magic the open check wants at
    // sector 2008 when segment 0 block 0 holds nothing).
    void flush_dev()
    {
        write(uint64_t(sys_size) - seg_size, dev.data(), 512);
        uint8_t probe[512] = {};
        ::pread(fd_, probe, 512, 2008 * 512);
        if (rd32(probe) != 0xaa5555aau) {
            le32(probe, 0xaa5555aau);
            write(2008, probe, 512);
        }
    }

    void seg_header(uint32_t s, uint32_t start, uint32_t end, uint16_t blocks,
                    const std::vector<std::pair<uint32_t, uint32_t>>& events = {}, uint32_t magic = 0x55aa55aau)
    {
        std::vector<uint8_t> h(5120, 0);
        le32(&h[0], magic);
        le32(&h[8], start);
        le32(&h[12], end);
        le16(&h[20], static_cast<uint16_t>(events.size()));
        le16(&h[22], blocks);
        for (size_t i = 0; i < events.size(); ++i) {
            le32(&h[25 + 18 * i], events[i].first);
            le32(&h[25 + 18 * i + 12], events[i].second);
        }
        write(uint64_t(s + 1) * seg_size - 12, h.data(), h.size());
    }

    uint64_t block_start(uint32_t s, uint32_t b) const { return uint64_t(s) * seg_size + uint64_t(b) * 2048; }
    uint64_t index_sector(uint32_t s, uint32_t b) const { return block_start(s, b) + (b + 1 == bps ? 1996 : 2008); }

    // Writes a block: records packed from offset 0 (or at the given
    // offsets), then its index. count overrides the entry count.
    void block(uint32_t s, uint32_t b, uint32_t start, const std::vector<Media>& media, int count = -1)
    {
        std::vector<uint8_t> data;
        std::vector<uint8_t> idx(20480, 0);
        le32(&idx[0], 0xaa5555aau);
        le32(&idx[8], start);
        le16(&idx[12], static_cast<uint16_t>(count >= 0 ? count : int(media.size())));
        size_t at = 0;
        for (size_t i = 0; i < media.size() && i < 682; ++i) {
            const Media& m = media[i];
            size_t off = m.offset >= 0 ? size_t(m.offset) : at;
            std::vector<uint8_t> rec(32 + m.size + (m.trailer ? 160 : 0), 0);
            for (int k = 0; k < 3; ++k)
                le32(&rec[20 + 4 * k], 0x1000 * (k + 1) + uint32_t(i));
            if (m.size >= 46)
                put_pts(&rec[41], pts_for(pts_sec(m.time), m.usec));
            if (m.size > 60)
                rec[60] = m.audio_type;
            if (m.vol) {
                auto v = vol_header(352, 288);
                std::memcpy(&rec[64], v.data(), std::min<size_t>(v.size(), m.size - 32));
            } else if (m.size > 64) {
                rec[64] = static_cast<uint8_t>(i);
                rec[m.size + 31] = 0xEE;  // last payload byte
            }
            if (m.trailer) {
                std::memcpy(&rec[32 + m.size], m.trailer, 4);
                rec[32 + m.size + 8] = m.flavour;
                for (int k = 0; k < 144; ++k)
                    rec[32 + m.size + 9 + k] = static_cast<uint8_t>(k + 1);
            }
            if (data.size() < off + rec.size())
                data.resize(off + rec.size());
            std::memcpy(&data[off], rec.data(), rec.size());
            if (m.offset < 0)
                at = (off + rec.size() + 15) & ~size_t(15);
            uint8_t* e = &idx[20 + 30 * i];
            le32(e, m.magic);
            le32(e + 4, static_cast<uint32_t>(off));
            le32(e + 8, m.time);
            le32(e + 12, m.size);
            e[20] = m.ch;
            e[21] = m.type;
            e[22] = 2;
        }
        // Data up to the index goes into the block, what lies beyond spills
        // into the next block's space, as a recorder writes it.
        uint64_t idx_sector = index_sector(s, b);
        size_t idx_off = size_t(idx_sector - block_start(s, b)) * 512;
        if (!data.empty()) {
            size_t head = std::min(data.size(), idx_off);
            data.resize((data.size() + 511) & ~size_t(511));
            write(block_start(s, b), data.data(), head ? ((head + 511) & ~size_t(511)) : 0);
            if (data.size() > idx_off) {
                // Spill: the bytes past idx_off continue at the 1 MB mark.
                std::vector<uint8_t> spill(data.begin() + long(idx_off), data.end());
                spill.resize((spill.size() + 511) & ~size_t(511));
                write(block_start(s, b) + 2048, spill.data(), spill.size());
            }
        }
        write(idx_sector, idx.data(), idx.size());
    }

    // A block of `frames` frames, one per `per_sec` within each second,
    // channels cycling over `channels`, every `gop`-th frame of a channel
    // an I-frame.
    std::vector<Media> frames(uint32_t t0, int frames, int per_sec = 8, int channels = 1, int gop = 4,
                              uint32_t size = 200)
    {
        std::vector<Media> out;
        for (int i = 0; i < frames; ++i) {
            Media m;
            m.time = t0 + uint32_t(i / per_sec);
            m.usec = uint32_t(i % per_sec) * (1000000 / per_sec);
            m.ch = static_cast<uint8_t>(i % channels);
            m.type = (i / channels) % gop == 0 ? 0x81 : 0x82;
            m.size = size;
            out.push_back(m);
        }
        return out;
    }

    // Blocks first..first+n-1 of segment s, each with `per_block` frames at
    // 2 frames a second (so a block spans per_block / 2 seconds) starting
    // at t0; returns the time after the last block.
    uint32_t blocks(uint32_t s, uint32_t first, uint32_t n, uint32_t t0, int per_block = 8, int channels = 1)
    {
        for (uint32_t b = first; b < first + n; ++b) {
            block(s, b, t0, frames(t0, per_block, 2, channels));
            t0 += uint32_t(per_block / 2);
        }
        return t0;
    }
    // A whole segment of n blocks with its header.
    uint32_t segment(uint32_t s, uint32_t n, uint32_t t0, int per_block = 8, int channels = 1)
    {
        uint32_t t1 = blocks(s, 0, n, t0, per_block, channels);
        seg_header(s, t0, t1 - 1, static_cast<uint16_t>(n));
        return t1;
    }
    // A ring that wrapped: segments oldest .. seg_num-2, then 0 .. wrapped-1,
    // each of two blocks of four frames (two seconds) from t0 on. Returns
    // the time after the last frame.
    uint32_t wrapped_ring(uint32_t oldest, uint32_t wrapped, uint32_t t0)
    {
        for (uint32_t s = oldest; s < seg_num - 1; ++s)
            t0 = segment(s, 2, t0, 4);
        for (uint32_t s = 0; s < wrapped; ++s)
            t0 = segment(s, 2, t0, 4);
        return t0;
    }

    uint32_t total_;
    uint32_t seg_size = 0, seg_num = 0, sys_size = 0, bps = 0;
    std::vector<uint8_t> dev;

private:
    std::string path_;
    int fd_ = -1;
};

inline constexpr uint32_t kOneGib = 1u << 21;  // 32 segments of 32 blocks

}  // namespace mzrfix
