#include "tools/dvrgen/mzr/mzr_frame_source.h"

#include <algorithm>

#include "tools/dvrgen/mzr/mzr_layout.h"

namespace dvrgen::mzr {

namespace {

class BitWriter {
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            cur_ = static_cast<uint8_t>(cur_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) {
                bytes_.push_back(cur_);
                cur_ = 0;
                used_ = 0;
            }
        }
    }

    // MPEG-4 next_start_code(): a zero bit, then ones up to the byte boundary.
    void stuff()
    {
        put(0, 1);
        while (used_ != 0)
            put(1, 1);
    }

    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    uint8_t cur_ = 0;
    int used_ = 0;
};

void put_start_code(std::vector<uint8_t>* out, uint8_t code) { out->insert(out->end(), {0x00, 0x00, 0x01, code}); }

// Filler that never forms a start code prefix: no byte is zero.
void fill(std::vector<uint8_t>* out, size_t bytes, uint32_t seed)
{
    uint32_t x = seed * 2654435761u + 1;
    while (out->size() < bytes) {
        x = x * 1103515245u + 12345u;
        out->push_back(static_cast<uint8_t>((x >> 16) | 0x01));
    }
}

class StubSource final : public FrameSource {
public:
    StubSource(int width, int height, int fps, size_t i_bytes, size_t p_bytes)
        : vol_(vol_header(width, height, fps)),
          i_bytes_(i_bytes),
          p_bytes_(p_bytes)
    {
    }

    int video(uint8_t channel, uint32_t number, uint32_t, uint32_t, bool key, std::vector<uint8_t>* out) override
    {
        out->clear();
        if (key)
            *out = vol_;
        put_start_code(out, 0xb6);
        out->push_back(key ? 0x00 : 0x40);  // vop_coding_type I or P in the top bits
        fill(out, std::max(out->size(), key ? i_bytes_ : p_bytes_), channel << 24 ^ number);
        return 0;
    }

    int audio(uint8_t, uint32_t, uint32_t, uint32_t, Audio kind, uint8_t pcm_type, size_t bytes,
              std::vector<uint8_t>* out) override
    {
        out->assign(bytes, 0);
        if (kind == Audio::pcm) {
            std::fill(out->begin(), out->end(), pcm_type == 6 ? 0xd5 : 0xff);
            return 0;
        }
        // Stereo IMA block: 24 unused bytes, two channel headers (predictor 0,
        // step index 0), then codes that step up and down around zero.
        std::fill(out->begin() + 32, out->end(), 0x80);
        return 0;
    }

private:
    std::vector<uint8_t> vol_;
    size_t i_bytes_;
    size_t p_bytes_;
};

}  // namespace

std::vector<uint8_t> vol_header(int width, int height, int fps)
{
    BitWriter w;
    w.put(0x00000100, 32);                  // video_object_start_code
    w.put(0x00000120, 32);                  // video_object_layer_start_code
    w.put(0, 1);                            // random_accessible_vol
    w.put(1, 8);                            // video_object_type_indication: simple object
    w.put(0, 1);                            // is_object_layer_identifier
    w.put(1, 4);                            // aspect_ratio_info: square pixels
    w.put(0, 1);                            // vol_control_parameters
    w.put(0, 2);                            // video_object_layer_shape: rectangular
    w.put(1, 1);                            // marker
    w.put(static_cast<uint32_t>(fps), 16);  // vop_time_increment_resolution
    w.put(1, 1);                            // marker
    w.put(0, 1);                            // fixed_vop_rate
    w.put(1, 1);                            // marker
    w.put(static_cast<uint32_t>(width), 13);
    w.put(1, 1);  // marker
    w.put(static_cast<uint32_t>(height), 13);
    w.put(1, 1);  // marker
    w.put(0, 1);  // interlaced
    w.put(1, 1);  // obmc_disable
    w.put(0, 1);  // sprite_enable
    w.put(0, 1);  // not_8_bit
    w.put(0, 1);  // quant_type
    w.put(1, 1);  // complexity_estimation_disable
    w.put(1, 1);  // resync_marker_disable
    w.put(0, 1);  // data_partitioned
    w.put(0, 1);  // scalability
    w.stuff();
    return w.take();
}

std::unique_ptr<FrameSource> make_stub_source(int width, int height, int fps, size_t i_bytes, size_t p_bytes)
{
    return std::make_unique<StubSource>(width, height, fps, i_bytes, p_bytes);
}

}  // namespace dvrgen::mzr
