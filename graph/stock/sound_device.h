// Where the sound renderer's samples go: the sound server (PulseAudio), a
// null device that consumes in real time when there is no server (so the
// graph keeps its timing), or a WAV file for the command line and tests.
//
// One renderer thread writes; stop() may come from any thread and makes a
// blocked write() return at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The sample formats the recorders' audio decodes to.
struct AudioFormat {
    enum Encoding : uint16_t { kPcm16 = 1, kALaw = 6, kMuLaw = 7 };
    uint16_t encoding = kPcm16;
    uint16_t channels = 1;
    uint32_t sample_rate = 8000;

    uint16_t bits_per_sample() const { return encoding == kPcm16 ? 16 : 8; }
    uint32_t bytes_per_second() const { return sample_rate * channels * bits_per_sample() / 8; }
    bool valid() const
    {
        return (encoding == kPcm16 || encoding == kALaw || encoding == kMuLaw) && channels >= 1 && channels <= 2 &&
               sample_rate >= 1000 && sample_rate <= 192000;
    }
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Plays (or stores) the bytes; returns when they are consumed at the
    // device's pace, or at once after stop(). False on a device error.
    virtual bool write(const uint8_t* data, size_t size) = 0;
    // Basic-audio volume in hundredths of a decibel: 0 full, -10000 silent.
    virtual void set_volume(long volume) = 0;
    virtual long volume() const = 0;
    // Makes a blocked write return and later writes return at once.
    virtual void stop() = 0;
    // Undoes stop() for the next run.
    virtual void restart() = 0;
    virtual const char* name() const = 0;
    // Ends what the device writes to a file: 0 when the file is whole under
    // its name, else the errno of the first failure (and nothing is left
    // under the name). Writes after it are dropped. Devices that write no
    // file return 0. Not while a write runs.
    virtual int finish() { return 0; }
};

// PulseAudio when a server answers, else the null device. app_name names the
// stream in the sound server.
std::unique_ptr<SoundDevice> open_sound_device(const AudioFormat& format, const std::string& app_name);

std::unique_ptr<SoundDevice> open_null_sound_device(const AudioFormat& format);

// Writes a WAV file (PCM, A-law or mu-law format tag) of what is played,
// under a temporary name until finish() (or the device's destruction) sets
// the header's sizes and gives it its name. Null, with the errno in *error,
// when the file cannot be created (EINVAL for a format it cannot hold).
// Writes pace like the null device when paced is true, else return as soon
// as the bytes are stored. A write that fails is not the playback's
// failure: write() still succeeds and paces, and finish() reports it.
std::unique_ptr<SoundDevice> open_wav_sound_device(const AudioFormat& format, const std::string& path,
                                                   bool paced = false, int* error = nullptr);

// Gain of a basic-audio volume as a linear factor (0..1).
double volume_gain(long volume);
