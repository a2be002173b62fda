// Units as GetOneFrame hands them out, built by hand for the writer's tests:
// ZUZ units (64-byte header, video at 64) and MZR archive units (32-byte
// header, PES packet at 32), and the decoded-audio forms of both.
#pragma once

#include <cstdint>
#include <vector>

#include "lumbra/unit_header.h"
#include "platform/byte_order.h"

namespace avi_test {

inline const uint32_t kKtra = lumbra::make_tag('K', 'T', 'R', 'A');
inline const uint32_t kIcop = lumbra::make_tag('I', 'C', 'O', 'P');
inline constexpr uint32_t kMzrFrameTag = 0x311f42c1u;

// Elementary-stream bytes that say which frame they are.
inline std::vector<uint8_t> es_bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7 + 1);
    return v;
}

// A ZUZ video unit: time sec + ms, video bytes, meta bytes after them.
inline std::vector<uint8_t> zuz_video(uint8_t kind, uint32_t tag, uint32_t sec, uint32_t ms,
                                      const std::vector<uint8_t>& video, size_t meta = 0)
{
    std::vector<uint8_t> u(64 + video.size() + meta, 0xEE);
    std::fill(u.begin(), u.begin() + 64, 0);
    platform::store_le32(&u[0], tag);
    platform::store_le32(&u[4], sec);
    platform::store_le32(&u[8], uint32_t(video.size() + meta));
    platform::store_le16(&u[12], 704);
    platform::store_le16(&u[14], 576);
    u[19] = kind;
    platform::store_le32(&u[20], sec);
    platform::store_le32(&u[24], ms * 10'000);  // 100-ns units
    platform::store_le32(&u[28], uint32_t(video.size()));
    std::copy(video.begin(), video.end(), u.begin() + 64);
    return u;
}

// ZUZ audio as GetOneFrame hands out a frame's sound: bytes at 32.
inline std::vector<uint8_t> zuz_audio(const std::vector<uint8_t>& pcm)
{
    std::vector<uint8_t> u(std::max<size_t>(64, 32 + pcm.size()), 0);
    platform::store_le32(&u[0], kKtra);
    u[19] = lumbra::kMediaAudio;
    platform::store_le32(&u[28], uint32_t(pcm.size()));
    std::copy(pcm.begin(), pcm.end(), u.begin() + 32);
    return u;
}

// An MZR archive unit: PES packet (32-byte PES header, then es) at 32; PTS
// seconds and microseconds.
inline std::vector<uint8_t> mzr_video(uint8_t kind, uint32_t pts_sec, uint32_t usec, const std::vector<uint8_t>& es)
{
    std::vector<uint8_t> u(64 + es.size(), 0);
    platform::store_le32(&u[0], kMzrFrameTag);
    platform::store_le32(&u[4], 1'800'000'000u + pts_sec);
    platform::store_le32(&u[8], uint32_t(32 + es.size()));
    u[19] = kind;
    platform::store_le32(&u[20], pts_sec);
    platform::store_le32(&u[24], usec);
    platform::store_le32(&u[28], uint32_t(32 + es.size()));
    u[32] = 0, u[33] = 0, u[34] = 1, u[35] = 0xE0;
    std::copy(es.begin(), es.end(), u.begin() + 64);
    return u;
}

// MZR audio as GetOneFrame hands it out: decoded bytes at 64, length + 32 at 28.
inline std::vector<uint8_t> mzr_audio(const std::vector<uint8_t>& pcm)
{
    std::vector<uint8_t> u(64 + pcm.size(), 0);
    platform::store_le32(&u[0], kMzrFrameTag);
    u[19] = lumbra::kMediaAudio;
    platform::store_le32(&u[28], uint32_t(pcm.size() + 32));
    std::copy(pcm.begin(), pcm.end(), u.begin() + 64);
    return u;
}

}  // namespace avi_test
