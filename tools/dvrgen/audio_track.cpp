#include "tools/dvrgen/audio_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/audio_encoders.h"
#include "codec/code_pack.h"
#include "codec/g711.h"
#include "codec/g726.h"
#include "tools/dvrgen/byte_order.h"

namespace dvrgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kChunk = 320;  // samples per encoder call (a multiple of 16 and 80)

}  // namespace

int16_t test_signal(int channel, uint64_t n, bool sweep, Signal signal)
{
    uint32_t in_second = uint32_t(n % kAudioRate);
    double t = double(in_second) / kAudioRate;
    if (signal == Signal::tone && !sweep) {
        const int hz = in_second < kAudioRate * kMarkMs / 1000 ? kMarkHz : kToneHz;
        return int16_t(std::lround(8000.0 * std::sin(2 * kPi * hz * t)));
    }
    if (sweep) {
        // phase of a linear sweep 300 -> 3300 Hz over one second
        double phase = 2 * kPi * (300.0 * t + 1500.0 * t * t);
        return int16_t(std::lround(4000.0 * std::sin(phase)));
    }
    if (in_second >= kAudioRate * kBeepMs / 1000)
        return 0;
    double phase = 2 * kPi * beep_frequency(channel) * t;
    return int16_t(std::lround(8000.0 * std::sin(phase)));
}

// The encoders of the codec library, one state per track.
struct AudioTrack::Codec {
    Codec() { codec::g726_reset(&g726_state, 3); }

    // G.726 24 kbit/s codes packed least-significant bit first; `count` is a
    // multiple of 16 and at most kChunk.
    void g726(const int16_t* pcm, uint32_t count, std::vector<uint8_t>* out)
    {
        uint8_t codes[kChunk];
        for (uint32_t i = 0; i < count; ++i)
            codes[i] = uint8_t(codec::g726_encode(&g726_state, pcm[i]));
        size_t at = out->size();
        out->resize(at + codec::packed_size(count, 3));
        codec::pack_codes(codec::BitOrder::kLsbFirst, 3, codes, count, out->data() + at, out->size() - at);
    }

    // One 168-byte voice frame (codec 35) from 321 samples.
    void voice(const int16_t* pcm, std::vector<uint8_t>* out)
    {
        size_t at = out->size();
        out->resize(at + kVoiceFrameBytes);
        voice_encoder.encode(pcm, 1, out->data() + at, kVoiceFrameBytes);
    }

    // mu-law bytes, one per sample.
    void mulaw(const int16_t* pcm, uint32_t count, std::vector<uint8_t>* out)
    {
        size_t at = out->size();
        out->resize(at + count);
        codec::g711_encode_run(codec::G711Law::kMuLaw, pcm, count, out->data() + at);
    }

    codec::G726State g726_state;
    codec::VoiceFrameEncoder voice_encoder;
};

AudioTrack::AudioTrack() = default;
AudioTrack::~AudioTrack() = default;

int AudioTrack::open(int type, int channel, bool big_endian)
{
    if (type != 20 && type != 17 && type != 68)
        return -1;
    codec_ = std::make_unique<Codec>();
    type_ = type;
    channel_ = channel;
    big_ = big_endian;
    pos_ = 0;
    return 0;
}

void AudioTrack::skip_to(uint64_t pos)
{
    if (pos > pos_)
        pos_ = pos;
}

int AudioTrack::encode_until(uint64_t end, std::vector<uint8_t>* out)
{
    if (!codec_)
        return -1;
    if (end <= pos_)
        return 0;
    switch (type_) {
    case 20:
        return encode_g726(uint32_t((end - pos_) / 16 * 16), out);
    case 17:
        while (pos_ + kVoiceFrameSamples <= end)
            if (encode_voice(out) != 0)
                return -1;
        return 0;
    case 68:
        return encode_stereo(uint32_t(std::min<uint64_t>(end - pos_, kStereoMaxSamples)), out);
    default:
        return -1;
    }
}

// A part is a byte-exact slice of the cached second: `unit` samples make
// `unit_bytes` bytes (G.726: 8 samples in 3 bytes; mu-law pairs: 1 in 2), and
// positions and counts are whole units.
void AudioTrack::copy_cached(uint32_t count, uint32_t unit, uint32_t unit_bytes, std::vector<uint8_t>* out)
{
    if (cache_.empty())
        fill_cache();
    size_t period = cache_.size();
    size_t at = size_t(pos_ % kAudioRate) / unit * unit_bytes;
    size_t n = size_t(count) / unit * unit_bytes;
    for (size_t i = 0; i < n; ++i)
        out->push_back(cache_[(at + i) % period]);
    pos_ += count;
}

void AudioTrack::fill_cache()
{
    uint64_t saved = pos_;
    bool reuse = reuse_;
    reuse_ = false;
    std::vector<uint8_t> warm_up;
    pos_ = 0;
    if (type_ == 20) {
        encode_g726(kAudioRate, &warm_up);
        encode_g726(kAudioRate, &cache_);
    } else {
        // The stereo part's header is not cached: interleaved bytes only.
        encode_stereo(kAudioRate, &warm_up);
        cache_.assign(warm_up.begin() + kStereoHeaderBytes, warm_up.end());
    }
    reuse_ = reuse;
    pos_ = saved;
}

int AudioTrack::encode_g726(uint32_t count, std::vector<uint8_t>* out)
{
    // Codes started off a whole 8 samples would not fall on byte bounds.
    if (reuse_ && pos_ % 8 == 0) {
        copy_cached(count, 8, 3, out);
        return 0;
    }
    int16_t pcm[kChunk];
    while (count > 0) {
        uint32_t n = count < kChunk ? count : kChunk;
        for (uint32_t i = 0; i < n; ++i)
            pcm[i] = test_signal(channel_, pos_ + i, false, signal_);
        codec_->g726(pcm, n, out);
        pos_ += n;
        count -= n;
    }
    return 0;
}

int AudioTrack::encode_voice(std::vector<uint8_t>* out)
{
    int16_t pcm[kVoiceFrameSamples];
    for (uint32_t i = 0; i < kVoiceFrameSamples; ++i)
        pcm[i] = test_signal(channel_, pos_ + i, false, signal_);
    codec_->voice(pcm, out);
    pos_ += kVoiceFrameSamples;
    return 0;
}

// The 256-byte header of a two-channel part: sample count per channel,
// rate, channels and law (1 = mu-law) in the recorder's byte order, the
// rest zero. Players skip it.
int AudioTrack::encode_stereo(uint32_t count, std::vector<uint8_t>* out)
{
    size_t at = out->size();
    out->resize(at + kStereoHeaderBytes, 0);
    uint8_t* h = out->data() + at;
    put_u32(h, count, big_);
    put_u32(h + 4, kAudioRate, big_);
    put_u16(h + 8, 2, big_);
    put_u16(h + 10, 1, big_);

    if (reuse_) {
        copy_cached(count, 1, 2, out);
        return 0;
    }
    int16_t pcm[kChunk];
    while (count > 0) {
        uint32_t pairs = count < kChunk / 2 ? count : kChunk / 2;
        for (uint32_t i = 0; i < pairs; ++i) {
            pcm[2 * i] = test_signal(channel_, pos_ + i, false, signal_);
            pcm[2 * i + 1] = test_signal(channel_, pos_ + i, true);
        }
        codec_->mulaw(pcm, pairs * 2, out);
        pos_ += pairs;
        count -= pairs;
    }
    return 0;
}

}  // namespace dvrgen
