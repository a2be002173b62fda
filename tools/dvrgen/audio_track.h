// One channel's recorded sound: a recognisable test signal, encoded into the
// audio parts of the frame records in the format the product carries.
//
// The signal (8000 samples per second, sample n at device time n / 8000 s):
// during the first 200 ms of every second a beep of beep_frequency(channel)
// Hz at amplitude 8000, silence for the rest of the second. A listener hears
// one beep per second, and the beep starts with the second shown on screen.
// Type 68 carries a second sound channel: a sweep from 300 Hz to 3300 Hz over
// every second at amplitude 4000.
//
// The tone signal (--tone) instead: a steady kToneHz tone at amplitude 8000
// whose first kMarkMs of every second are a kMarkHz marker of the same
// amplitude (both start and end on a zero crossing, so the sound runs on
// without a step). The markers are one second apart wherever the sound is
// whole; the tone shows its pitch and any burst or gap in between.
//
// Audio parts by type:
// - 20: G.726 24 kbit/s codes, 3 bits each, least-significant bit first (3
//   bytes per 8 samples); a part holds a multiple of 16 samples;
// - 17: voice-library frames of 168 bytes (codec 35: 4-byte frame header,
//   4-byte ADPCM header, 160 code bytes, 321 samples each);
// - 68: a 256-byte header, then mu-law bytes of the two sound channels
//   interleaved (channel 0 first).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace dvrgen {

inline constexpr int kAudioRate = 8000;
inline constexpr uint32_t kVoiceFrameBytes = 168;
inline constexpr uint32_t kVoiceFrameSamples = 321;
inline constexpr uint32_t kStereoHeaderBytes = 256;
inline constexpr uint32_t kBeepMs = 200;
inline constexpr uint32_t kStereoMaxSamples = (16000 - kStereoHeaderBytes) / 2;

inline constexpr int kToneHz = 400;
inline constexpr int kMarkHz = 1000;
inline constexpr uint32_t kMarkMs = 50;

inline constexpr int beep_frequency(int channel) { return 500 + 100 * channel; }

enum class Signal { beep, tone };

// Sample n (8000 per second since 1970 in device seconds) of the channel's
// test signal; `sweep` selects the second sound channel of type 68.
int16_t test_signal(int channel, uint64_t n, bool sweep, Signal signal = Signal::beep);

class AudioTrack {
public:
    AudioTrack();
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    // type 20, 17 or 68; returns 0, or -1 for another type.
    int open(int type, int channel, bool big_endian);

    // Fast mode for long recordings: types 20 and 68 copy one encoded
    // second (the signal repeats every second) instead of encoding; type 20
    // takes the second coded after a second of warm-up, whose coder state
    // nearly repeats too.
    void set_reuse(bool reuse) { reuse_ = reuse; }
    void set_signal(Signal signal) { signal_ = signal; }

    // Moves the position forward to sample `pos` (never back): where the
    // recording resumes after a gap, the sound resumes with it.
    void skip_to(uint64_t pos);

    // Appends to `out` the audio recorded from the position up to sample
    // `end`, as far as whole coding units reach; the rest goes into the
    // next part. A type-68 part holds at most 7872 samples, so that it
    // stays within the 16,000 bytes players accept.
    int encode_until(uint64_t end, std::vector<uint8_t>* out);

private:
    int encode_g726(uint32_t count, std::vector<uint8_t>* out);
    int encode_voice(std::vector<uint8_t>* out);
    int encode_stereo(uint32_t count, std::vector<uint8_t>* out);
    void copy_cached(uint32_t count, uint32_t unit, uint32_t unit_bytes, std::vector<uint8_t>* out);
    void fill_cache();

    struct Codec;
    std::unique_ptr<Codec> codec_;
    int type_ = 0;
    int channel_ = 0;
    bool big_ = false;
    uint64_t pos_ = 0;
    bool reuse_ = false;
    Signal signal_ = Signal::beep;
    std::vector<uint8_t> cache_;  // reuse mode: one second, from sample 0 of a second
};

}  // namespace dvrgen
