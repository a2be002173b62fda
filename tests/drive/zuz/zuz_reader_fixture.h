// Opens a CHV_ZUZ on a hand-built image held in memory.
#pragma once

#include <memory>
#include <vector>

#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_fixture.h"

namespace zuzfx {

inline HDA_STATUS open_image(CHV_ZUZ& reader, const std::vector<uint8_t>& bytes, uint8_t type = kTypeZuzDrive)
{
    return reader.open_source(std::make_unique<zuz::MemoryIo>(bytes), type, static_cast<uint32_t>(bytes.size() / 512));
}

// A unit as track_delv hands it out.
struct Unit {
    uint32_t ch, sec, ms, code;
};

// Plays n units: track_delv, then read_video into a record.
inline std::vector<Unit> play(CHV_ZUZ& reader, int n)
{
    std::vector<Unit> out;
    std::vector<uint8_t> rec(64 * 1024);
    for (int i = 0; i < n; ++i) {
        const uint32_t r = reader.track_delv(nullptr);
        if (HDA_FAILED(r))
            break;
        const uint32_t sec = reader.hda_info(kInfoTrkTime);
        reader.hda_get(kGetVideo, rec.data(), 255);
        const uint32_t ms = (rec[24] | rec[25] << 8 | rec[26] << 16 | static_cast<uint32_t>(rec[27]) << 24) / 10000;
        out.push_back({r >> 8, sec, ms, r & 0xFF});
    }
    return out;
}

}  // namespace zuzfx
