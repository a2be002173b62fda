// Speed of every decoder and encoder, as multiples of real time: the
// "realtime" counter is seconds of 8 kHz audio (sample pairs for the stereo
// block) handled per second of one core. Decoders must stay above 500.
#include "codec/audio_decoders.h"
#include "codec/audio_encoders.h"
#include "codec/hi_voice.h"
#include "codec/stereo_ima.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace codec;

namespace {

// Sines of amplitude 9000 and 4000 peak below 13001, inside int16, and give the codecs a varied
// waveform.
std::vector<int16_t> signal(size_t n)
{
    std::vector<int16_t> pcm(n);
    for (size_t i = 0; i < n; ++i)
        pcm[i] = static_cast<int16_t>(9000 * std::sin(i * 0.07) + 4000 * std::sin(i * 0.31));
    return pcm;
}

void set_realtime(benchmark::State& state, size_t samples_per_iteration)
{
    // The counter is seconds of audio per iteration; kIsIterationInvariantRate multiplies by
    // iterations and divides by elapsed time, so 4096 pairs (0.512 s) handled 2000 times a second
    // read 1024.
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(samples_per_iteration) / 8000.0,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// HI_VOICE frames of 480 samples (321 for codec 35).
int frame_samples(uint16_t codec) { return codec == HI_VOICE_IMA_SAMPLE ? 321 : 480; }

void BM_VoiceEncode(benchmark::State& state)
{
    const auto codec = static_cast<uint16_t>(state.range(0));
    const int n = frame_samples(codec);
    const auto pcm = signal(n);
    // The state buffer is reset once, so encoder state carries from one iteration to the next.
    alignas(8) uint8_t st[HI_VOICE_STATE_SIZE];
    HI_VOICE_EncReset(st, codec);
    uint16_t frame[HI_VOICE_MAX_FRAME_WORDS];
    for (auto _ : state) {
        HI_VOICE_EncodeFrame(st, pcm.data(), frame, static_cast<int16_t>(n));
        benchmark::DoNotOptimize(frame);
    }
    set_realtime(state, n);
}

void BM_VoiceDecode(benchmark::State& state)
{
    const auto codec = static_cast<uint16_t>(state.range(0));
    const int n = frame_samples(codec);
    const auto pcm = signal(n);
    alignas(8) uint8_t st[HI_VOICE_STATE_SIZE];
    HI_VOICE_EncReset(st, codec);
    uint16_t frame[HI_VOICE_MAX_FRAME_WORDS];
    HI_VOICE_EncodeFrame(st, pcm.data(), frame, static_cast<int16_t>(n));
    // The same state buffer is reset for decoding after one frame is encoded, and that frame is
    // decoded repeatedly.
    HI_VOICE_DecReset(st, codec);
    int16_t out[HI_VOICE_MAX_SAMPLES];
    uint16_t samples = 0;
    for (auto _ : state) {
        HI_VOICE_DecodeFrame(st, frame, out, &samples);
        benchmark::DoNotOptimize(out);
    }
    // The rate uses the sample count the decoder reported, not the encoder's input length.
    set_realtime(state, samples);
}

// Each Arg adds one run with that codec number; encode and decode share the list.
#define VOICE_CODECS Arg(1)->Arg(2)->Arg(65)->Arg(3)->Arg(35)->Arg(67)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(38)->Arg(68)
BENCHMARK(BM_VoiceEncode)->VOICE_CODECS;
BENCHMARK(BM_VoiceDecode)->VOICE_CODECS;

std::vector<uint8_t> make_unit(const std::vector<uint8_t>& payload, uint16_t frames)
{
    // Zero-filled header with the true length and frame count in host byte order.
    std::vector<uint8_t> u(kUnitHeaderSize + payload.size(), 0);
    const uint32_t len = static_cast<uint32_t>(payload.size());
    std::memcpy(&u[kUnitLengthOffset], &len, 4);
    std::memcpy(&u[kUnitFrameCountOffset], &frames, 2);
    std::memcpy(&u[kUnitHeaderSize], payload.data(), payload.size());
    return u;
}

// One typical unit per audio type; returns the unit and the samples
// (sample pairs for type 2) it holds.
std::vector<uint8_t> typical_unit(uint8_t type, size_t* samples)
{
    std::vector<uint8_t> payload;
    uint16_t frames = 0;
    switch (type) {
    case kAudioALaw: {
        const auto pcm = signal(1024);
        payload.resize(1024);
        encode_g711_payload(G711Law::kALaw, pcm.data(), pcm.size(), payload.data(), payload.size());
        *samples = 1024;
        break;
    }
    case kAudioVoiceIma: {
        const auto pcm = signal(25 * kVoiceFrameSamples);
        payload.resize(25 * kVoiceFrameBytes);
        VoiceFrameEncoder().encode(pcm.data(), 25, payload.data(), payload.size());
        // The frame count goes into the header, which the voice decoder reads.
        frames = 25;
        *samples = 25 * kVoiceFrameSamples;
        break;
    }
    case kAudioG723: {
        const auto pcm = signal(8000);
        // 8000 samples at 3 bits are exactly 3000 bytes.
        payload.resize(3000);
        G723Encoder().encode(pcm.data(), pcm.size(), payload.data(), payload.size());
        *samples = 8000;
        break;
    }
    case kAudioG711Stereo: {
        const auto pcm = signal(2 * 4000);
        // 4000 pairs: 256 header bytes plus one mu-law byte per channel.
        payload.resize(256 + 8000);
        encode_g711_stereo_payload(pcm.data(), 4000, payload.data(), payload.size());
        *samples = 4000;
        break;
    }
    // Any other type, kAudioStereoIma included, gets one 4128-byte stereo IMA block of 4096 pairs.
    default: {
        const auto pcm = signal(2 * 4096);
        payload.resize(4128);
        StereoImaEncoder().encode_block(pcm.data(), 4096, payload.data(), payload.size());
        *samples = 4096;
        break;
    }
    }
    return make_unit(payload, frames);
}

void BM_AudioUnitDecode(benchmark::State& state)
{
    const auto type = static_cast<uint8_t>(state.range(0));
    size_t samples = 0;
    const auto unit = typical_unit(type, &samples);
    // The decoder is reused, so any state it keeps carries from call to call.
    AudioDecoders dec;
    std::vector<uint8_t> out(40960);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dec.decode_unit(type, unit.data(), unit.size(), out.data(), out.size()));
        // Makes the writes to out count as observable so they are not optimised away.
        benchmark::ClobberMemory();
    }
    set_realtime(state, samples);
}
BENCHMARK(BM_AudioUnitDecode)
    ->Arg(kAudioStereoIma)
    ->Arg(kAudioALaw)
    ->Arg(kAudioVoiceIma)
    ->Arg(kAudioG723)
    ->Arg(kAudioG711Stereo);

void BM_AudioUnitEncode(benchmark::State& state)
{
    const auto type = static_cast<uint8_t>(state.range(0));
    // 16000 samples exceed every case's input, the largest being 8192 for the stereo block and 25
    // × 321 = 8025 for voice.
    const auto pcm = signal(2 * 8000);
    std::vector<uint8_t> out(20000);
    size_t samples = 0;
    G723Encoder g723;
    VoiceFrameEncoder voice;
    StereoImaEncoder ima;
    for (auto _ : state) {
        switch (type) {
        case kAudioG723:
            // samples is set per case so the reported rate matches the encoder run.
            samples = 8000;
            g723.encode(pcm.data(), 8000, out.data(), out.size());
            break;
        case kAudioVoiceIma:
            samples = 25 * kVoiceFrameSamples;
            voice.encode(pcm.data(), 25, out.data(), out.size());
            break;
        case kAudioG711Stereo:
            samples = 4000;
            encode_g711_stereo_payload(pcm.data(), 4000, out.data(), out.size());
            break;
        // Unmatched types, kAudioStereoIma included, encode one stereo IMA block.
        default:
            samples = 4096;
            ima.encode_block(pcm.data(), 4096, out.data(), out.size());
            break;
        }
        benchmark::ClobberMemory();
    }
    set_realtime(state, samples);
}
// A-law has no encoder case and is not registered here.
BENCHMARK(BM_AudioUnitEncode)->Arg(kAudioStereoIma)->Arg(kAudioVoiceIma)->Arg(kAudioG723)->Arg(kAudioG711Stereo);

}  // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
