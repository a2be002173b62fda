// The sound dvrgen puts in audio parts decodes, with libavcodec's decoders,
// to the test signal: a beep of the channel's frequency in the first 200 ms
// of every second, quiet otherwise (type 68: a sweep on the second channel).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "tools/dvrgen/audio_track.h"

using namespace dvrgen;

namespace {

constexpr uint64_t kStart = uint64_t(1797069600) * kAudioRate;

std::vector<int16_t> decode(AVCodecID id, int bits, const std::vector<uint8_t>& data, int block_align = 0)
{
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = kAudioRate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->bits_per_coded_sample = bits;
    c->block_align = block_align;
    std::vector<int16_t> pcm;
    if (avcodec_open2(c, codec, nullptr) == 0) {
        AVPacket* p = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        av_new_packet(p, int(data.size()));
        std::memcpy(p->data, data.data(), data.size());
        avcodec_send_packet(c, p);
        while (avcodec_receive_frame(c, f) == 0) {
            const int16_t* s = reinterpret_cast<const int16_t*>(f->data[0]);
            pcm.insert(pcm.end(), s, s + f->nb_samples);
        }
        av_frame_free(&f);
        av_packet_free(&p);
    }
    avcodec_free_context(&c);
    return pcm;
}

double rms(const std::vector<int16_t>& pcm, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum += double(pcm[i]) * pcm[i];
    return std::sqrt(sum / double(count));
}

// Frequency from the zero crossings of a stretch.
double frequency(const std::vector<int16_t>& pcm, size_t from, size_t count)
{
    int crossings = 0;
    for (size_t i = from + 1; i < from + count; ++i)
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
    return crossings * double(kAudioRate) / (2.0 * double(count));
}

// Beeps in every second's first 200 ms (checked from 20 ms in, where the
// coder has settled), quiet from 300 ms on.
void expect_beeps(const std::vector<int16_t>& pcm, int channel, int seconds)
{
    ASSERT_GE(pcm.size(), size_t(seconds) * kAudioRate);
    for (int s = 0; s < seconds; ++s) {
        size_t at = size_t(s) * kAudioRate;
        EXPECT_GT(rms(pcm, at + 160, 1200), 3000) << "second " << s;
        EXPECT_NEAR(frequency(pcm, at + 160, 1200), beep_frequency(channel), 30) << "second " << s;
        EXPECT_LT(rms(pcm, at + 2400, 5000), 300) << "second " << s;
    }
}

// Encodes `seconds` in parts of one frame interval each.
std::vector<std::vector<uint8_t>> parts(int type, int channel, int seconds, int fps = 25, bool reuse = false)
{
    AudioTrack track;
    EXPECT_EQ(track.open(type, channel, false), 0);
    track.set_reuse(reuse);
    track.skip_to(kStart);
    std::vector<std::vector<uint8_t>> out;
    for (int k = 1; k <= seconds * fps; ++k) {
        std::vector<uint8_t> part;
        EXPECT_EQ(track.encode_until(kStart + uint64_t(k) * kAudioRate / uint64_t(fps), &part), 0);
        out.push_back(part);
    }
    return out;
}

TEST(AudioTrack, Type20IsG726At24kLeastSignificantFirst)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts(20, 5, 3)) {
        EXPECT_EQ(p.size(), 120u);
        all.insert(all.end(), p.begin(), p.end());
    }
    expect_beeps(decode(AV_CODEC_ID_ADPCM_G726LE, 3, all), 5, 3);
}

// At 30 fps a frame interval is not a whole number of coding units; what
// does not fit goes into the next part, so no sample is lost.
TEST(AudioTrack, UnevenFrameIntervalsLoseNoSound)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts(20, 9, 3, 30))
        all.insert(all.end(), p.begin(), p.end());
    EXPECT_EQ(all.size(), 3u * 3000);
    expect_beeps(decode(AV_CODEC_ID_ADPCM_G726LE, 3, all), 9, 3);
}

TEST(AudioTrack, Type68PartsStayWithinWhatPlayersAccept)
{
    for (const auto& p : parts(68, 0, 2, 1))
        EXPECT_LE(p.size(), 16000u);
}

TEST(AudioTrack, Type68IsAHeaderAndTwoInterleavedMuLawChannels)
{
    std::vector<uint8_t> left, right;
    for (const auto& p : parts(68, 2, 3)) {
        ASSERT_EQ(p.size(), 256u + 640u);
        EXPECT_EQ(p[0] | p[1] << 8, 320);  // samples per channel, recorder's byte order
        for (size_t i = 256; i < p.size(); i += 2) {
            left.push_back(p[i]);
            right.push_back(p[i + 1]);
        }
    }
    expect_beeps(decode(AV_CODEC_ID_PCM_MULAW, 8, left), 2, 3);
    std::vector<int16_t> sweep = decode(AV_CODEC_ID_PCM_MULAW, 8, right);
    EXPECT_GT(rms(sweep, 0, 8000), 2000);
    EXPECT_LT(frequency(sweep, 400, 800), frequency(sweep, 6400, 800)) << "the sweep rises";
}

// A voice frame is a 4-byte frame header (type 0x0100, 82 payload words)
// and an IMA ADPCM block as WAV files hold them: the first sample as
// predictor, the step index, then 320 codes low nibble first.
TEST(AudioTrack, Type17IsVoiceFramesOfImaAdpcm)
{
    std::vector<uint8_t> blocks;
    size_t frames = 0;
    for (const auto& p : parts(17, 12, 3)) {
        ASSERT_EQ(p.size() % kVoiceFrameBytes, 0u);
        for (size_t i = 0; i < p.size(); i += kVoiceFrameBytes, ++frames) {
            EXPECT_EQ(p[i] | p[i + 1] << 8, 0x0100);
            EXPECT_EQ(p[i + 2] | p[i + 3] << 8, 82);
            blocks.insert(blocks.end(), p.begin() + ptrdiff_t(i) + 4, p.begin() + ptrdiff_t(i + kVoiceFrameBytes));
        }
    }
    EXPECT_EQ(frames, 3u * kAudioRate / kVoiceFrameSamples);
    std::vector<int16_t> pcm = decode(AV_CODEC_ID_ADPCM_IMA_WAV, 4, blocks, 164);
    EXPECT_EQ(pcm.size(), frames * kVoiceFrameSamples);
    expect_beeps(pcm, 12, 2);
}

// Fast mode copies one encoded second: mu-law is stateless, so its parts
// are the same bytes; G.726 parts still decode to the beeps.
TEST(AudioTrack, ReusedSecondsSoundTheSame)
{
    EXPECT_EQ(parts(68, 4, 2, 30, true), parts(68, 4, 2, 30, false));
    std::vector<uint8_t> all;
    for (const auto& p : parts(20, 4, 3, 30, true))
        all.insert(all.end(), p.begin(), p.end());
    EXPECT_EQ(all.size(), 3u * 3000);
    expect_beeps(decode(AV_CODEC_ID_ADPCM_G726LE, 3, all), 4, 3);
}

TEST(AudioTrack, GapInTheRecordingSkipsTheSound)
{
    AudioTrack track;
    ASSERT_EQ(track.open(20, 0, false), 0);
    std::vector<uint8_t> a, b;
    track.skip_to(kStart);
    ASSERT_EQ(track.encode_until(kStart + 8000, &a), 0);
    track.skip_to(kStart + 16000);
    ASSERT_EQ(track.encode_until(kStart + 16320, &b), 0);
    EXPECT_EQ(a.size(), 3000u);
    EXPECT_EQ(b.size(), 120u) << "only the sound from the new start";
}

}  // namespace
