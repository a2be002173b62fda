// The real frame source of MZR drives: the shared synthetic picture through
// the shared MPEG-4 encoder, and the shared test signal through the codec
// library's G.711 and stereo IMA coders.
#include <array>
#include <memory>

#include "codec/g711.h"
#include "codec/stereo_ima.h"
#include "tools/dvrgen/audio_track.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_layout.h"
#include "tools/dvrgen/picture.h"
#include "tools/dvrgen/video_encoder.h"

namespace dvrgen::mzr {

namespace {

// Offset of the video_object start code (00 00 01 00-1F), or `size`.
size_t vo_start(const std::vector<uint8_t>& f)
{
    for (size_t i = 0; i + 3 < f.size(); ++i)
        if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1 && f[i + 3] <= 0x1f)
            return i;
    return f.size();
}

class EncodedSource final : public FrameSource {
public:
    EncodedSource(int width, int height, int quantiser, Signal signal)
        : width_(width),
          height_(height),
          quantiser_(quantiser),
          signal_(signal)
    {
        picture_.resize(width, height);
    }

    int video(uint8_t channel, uint32_t number, uint32_t time, uint32_t micros, bool key,
              std::vector<uint8_t>* out) override
    {
        if (channel >= encoders_.size())
            return -1;
        Channel& c = encoders_[channel];
        if (!c.encoder) {
            c.encoder = std::make_unique<VideoEncoder>();
            if (c.encoder->open(width_, height_, quantiser_) != 0)
                return -1;
            c.base = time;
        }
        draw_picture(picture_, channel, time, micros / 1000);
        // The encoder's clock only has to grow; frame numbers give that even
        // across gaps in the schedule.
        const int64_t pts = static_cast<int64_t>(time - c.base) * kTimeResolution +
                            static_cast<int64_t>(micros) * kTimeResolution / 1'000'000;
        if (pts <= c.last_pts && number != 0)
            return -1;
        c.last_pts = pts;
        if (c.encoder->encode(picture_, pts, key, out) != 0)
            return -1;
        if (key) {
            const size_t vo = vo_start(*out);
            if (vo == out->size())
                return -1;
            out->erase(out->begin(), out->begin() + static_cast<ptrdiff_t>(vo));
        }
        return 0;
    }

    int audio(uint8_t channel, uint32_t, uint32_t time, uint32_t micros, Audio kind, uint8_t pcm_type, size_t bytes,
              std::vector<uint8_t>* out) override
    {
        out->assign(bytes, 0);
        const uint64_t first = static_cast<uint64_t>(time) * kAudioRate + uint64_t{micros} * kAudioRate / 1'000'000;
        if (kind == Audio::adpcm) {
            // Sample pairs: the test signal, the sweep. The encoder carries
            // its channel states from unit to unit, as a recorder's does.
            const size_t pairs = bytes - codec::kStereoImaHeaderSize;
            std::vector<int16_t> pcm(2 * pairs);
            for (size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = test_signal(channel, first + i / 2, i % 2 != 0, signal_);
            return ima_.encode_block(pcm.data(), pairs, out->data(), out->size()) == bytes ? 0 : -1;
        }
        if (pcm_type == 68) {
            // A 256-byte header, then mu-law pairs: the test signal, the sweep.
            std::vector<int16_t> pcm(bytes - kStereoHeaderBytes);
            for (size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = test_signal(channel, first + i / 2, i % 2 != 0, signal_);
            codec::g711_encode_run(codec::G711Law::kMuLaw, pcm.data(), pcm.size(), out->data() + kStereoHeaderBytes);
            return 0;
        }
        std::vector<int16_t> pcm(bytes);
        for (size_t i = 0; i < bytes; ++i)
            pcm[i] = test_signal(channel, first + i, false, signal_);
        codec::g711_encode_run(pcm_type == 7 ? codec::G711Law::kMuLaw : codec::G711Law::kALaw, pcm.data(), pcm.size(),
                               out->data());
        return 0;
    }

private:
    struct Channel {
        std::unique_ptr<VideoEncoder> encoder;
        uint32_t base = 0;
        int64_t last_pts = -1;
    };

    int width_, height_, quantiser_;
    Signal signal_;
    Picture picture_;
    std::array<Channel, 16> encoders_;
    codec::StereoImaEncoder ima_;
};

}  // namespace

std::unique_ptr<FrameSource> make_encoded_source(int width, int height, int quantiser, Signal signal)
{
    return std::make_unique<EncodedSource>(width, height, quantiser, signal);
}

}  // namespace dvrgen::mzr
