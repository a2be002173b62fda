/*
 * Turns the sound renderer's bytes into output on one of three devices that share DeviceBase's
 * volume and stop flag. PulseDevice converts every encoding to 16-bit samples with the gain
 * applied and is paced by the server's blocking write. NullDevice drops the bytes but waits out
 * their playing time, and WavDevice stores them in a file and paces the same way when asked.
 * stop() wakes a waiting write and makes later writes return at once until restart().
 */
#include "graph/stock/sound_device.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/byte_order.h"
#include "platform/output_file.h"

namespace {

int16_t alaw_to_pcm(uint8_t a)
{
    // Expands one A-law byte to a signed 16-bit sample: after the XOR the top bit gives the sign,
    // the next three the segment that sets the shift, and the low four the step within it.
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int seg = (a & 0x70) >> 4;
    t += seg ? 0x108 : 8;
    if (seg > 1)
        t <<= seg - 1;
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

int16_t mulaw_to_pcm(uint8_t u)
{
    // Expands one mu-law byte from its inverted bits: sign from the top bit, exponent from the
    // next three, mantissa from the low four, with a fixed offset added before the shift and
    // removed after it.
    u = static_cast<uint8_t>(~u);
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// The sound server gets 16-bit samples with the volume applied, whatever the
// stream carries: one conversion path for every format.
std::vector<int16_t> to_pcm16(const AudioFormat& f, const uint8_t* data, size_t size, double gain)
{
    std::vector<int16_t> out;
    if (f.encoding == AudioFormat::kPcm16) {
        // Little-endian pairs; an odd last byte is left out.
        out.resize(size / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8);
    } else {
        out.resize(size);
        for (size_t i = 0; i < size; ++i)
            out[i] = f.encoding == AudioFormat::kALaw ? alaw_to_pcm(data[i]) : mulaw_to_pcm(data[i]);
    }
    // Full volume leaves samples untouched; volume -2000 gives gain 0.1, so a sample of 1000
    // becomes 100.
    if (gain < 1.0)
        for (int16_t& s : out)
            s = static_cast<int16_t>(std::lround(s * gain));
    return out;
}

// Shared by the devices: volume and the stop flag.
class DeviceBase : public SoundDevice {
public:
    explicit DeviceBase(const AudioFormat& f)
        : format_(f)
    {
    }
    void set_volume(long v) override { volume_ = std::clamp(v, -10000L, 0L); }
    long volume() const override { return volume_; }
    void stop() override
    {
        {
            // Set under the mutex before notifying, so a pace() about to wait sees the flag and
            // cannot miss the wake-up.
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
    }
    void restart() override
    {
        std::lock_guard lock(mutex_);
        stopped_ = false;
        // Resetting started_ and the byte count makes the next run's clock start at its own first
        // write.
        paced_bytes_ = 0;
        started_ = false;
    }

protected:
    // Blocks until the wall clock has caught up with the bytes consumed so
    // far; false when stopped.
    bool pace(size_t size)
    {
        std::unique_lock lock(mutex_);
        if (stopped_)
            return false;
        // Due times come from the run's first write and the total byte count, so a late write
        // shortens the next wait rather than adding up. At 8000 Hz mono PCM16 (16000 bytes per
        // second), 3200 bytes in all are due 200 ms after the start.
        auto now = std::chrono::steady_clock::now();
        if (!started_) {
            started_ = true;
            start_ = now;
        }
        paced_bytes_ += size;
        auto due = start_ + std::chrono::microseconds(paced_bytes_ * 1000000ull / format_.bytes_per_second());
        wake_.wait_until(lock, due, [&] { return stopped_; });
        return !stopped_;
    }
    bool stopped() const
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

    AudioFormat format_;
    // Atomic because the writing thread reads it without the mutex while the application sets it.
    std::atomic<long> volume_{0};

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;                           // guarded by mutex_
    bool started_ = false;                           // guarded by mutex_
    uint64_t paced_bytes_ = 0;                       // guarded by mutex_
    std::chrono::steady_clock::time_point start_{};  // guarded by mutex_
};

class NullDevice : public DeviceBase {
public:
    using DeviceBase::DeviceBase;
    bool write(const uint8_t*, size_t size) override
    {
        // Only the playing time of the bytes is waited out; a stop merely ends the wait.
        pace(size);
        return true;
    }
    const char* name() const override { return "null"; }
};

class PulseDevice : public DeviceBase {
public:
    PulseDevice(const AudioFormat& f, pa_simple* s)
        : DeviceBase(f),
          stream_(s)
    {
    }
    ~PulseDevice() override { pa_simple_free(stream_); }
    bool write(const uint8_t* data, size_t size) override
    {
        // Once stopped, bytes are dropped and still reported as consumed, so the renderer sees no
        // error.
        if (stopped())
            return true;
        auto pcm = to_pcm16(format_, data, size, volume_gain(volume_));
        int error = 0;
        // The byte count is twice the sample count; the blocking write to the server is what paces
        // this device.
        return pa_simple_write(stream_, pcm.data(), pcm.size() * 2, &error) == 0;
    }
    void stop() override
    {
        DeviceBase::stop();
        int error = 0;
        // Flushing drops what the server still buffers, so sound ends with the stop.
        pa_simple_flush(stream_, &error);
    }
    const char* name() const override { return "pulse"; }

private:
    pa_simple* stream_;
};

// Writes through the whole-or-nothing writer: the file appears under its
// name only at finish(), with its header sizes set. A write that fails (a
// full disk) ends the file, which is removed at once, but never the
// playback: the device goes on consuming at its pace, so the pictures keep
// their time, and finish() reports the failure.
class WavDevice : public DeviceBase {
public:
    WavDevice(const AudioFormat& f, std::unique_ptr<platform::OutputFile> file, bool paced)
        : DeviceBase(f),
          file_(std::move(file)),
          paced_(paced)
    {
        // The header goes first with zero sizes to hold its 44 bytes; a failure here discards the
        // file and every later store is skipped.
        fail_on(write_header());
    }
    ~WavDevice() override { finish(); }
    bool write(const uint8_t* data, size_t size) override
    {
        if (stopped())
            return true;
        // After a failure or finish() nothing more is stored, but pacing goes on and the write
        // still succeeds.
        if (!error_ && !finished_)
            fail_on(store(data, size));
        if (paced_)
            pace(size);
        return true;
    }
    int finish() override
    {
        // Runs once, from FinishFile or the destructor; later calls return the same error. The
        // header is rewritten with the final data size before commit.
        if (!finished_) {
            finished_ = true;
            if (!error_)
                error_ = write_header();
            if (!error_)
                error_ = file_->commit();
            file_->discard();
        }
        return error_;
    }
    const char* name() const override { return "wav"; }

private:
    int store(const uint8_t* data, size_t size)
    {
        // The header's sizes are 32 bits: a longer file would lie about
        // its length.
        if (size > kMaxDataBytes - data_bytes_)
            return EFBIG;
        int e;
        // The file holds what would be heard, so the volume applies to PCM.
        if (format_.encoding == AudioFormat::kPcm16 && volume_ != 0) {
            auto pcm = to_pcm16(format_, data, size, volume_gain(volume_));
            size = pcm.size() * 2;
            e = file_->write(pcm.data(), size);
        } else {
            e = file_->write(data, size);
        }
        if (!e)
            data_bytes_ += size;
        return e;
    }
    void fail_on(int e)
    {
        // Only the first error is kept, and it is what finish() reports.
        if (e && !error_) {
            error_ = e;
            file_->discard();  // frees the space at once; nothing is kept
        }
    }
    int write_header()
    {
        uint8_t h[kHeaderBytes] = {};
        std::copy_n("RIFF", 4, h);
        platform::store_le32(&h[4], static_cast<uint32_t>(36 + data_bytes_));
        std::copy_n("WAVEfmt ", 8, h + 8);
        platform::store_le32(&h[16], 16);
        platform::store_le16(&h[20], format_.encoding);
        platform::store_le16(&h[22], format_.channels);
        platform::store_le32(&h[24], format_.sample_rate);
        platform::store_le32(&h[28], format_.bytes_per_second());
        // Block alignment: stereo PCM16 gives 2 * 16 / 8 = 4 bytes, and mono A-law gives 1.
        platform::store_le16(&h[32], static_cast<uint16_t>(format_.channels * format_.bits_per_sample() / 8));
        platform::store_le16(&h[34], format_.bits_per_sample());
        std::copy_n("data", 4, h + 36);
        platform::store_le32(&h[40], static_cast<uint32_t>(data_bytes_));
        return file_->write_at(0, h, sizeof h);
    }

    static constexpr size_t kHeaderBytes = 44;
    static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

    // The renderer thread writes; finish() runs while it is stopped.
    std::unique_ptr<platform::OutputFile> file_;
    const bool paced_;
    uint64_t data_bytes_ = 0;
    int error_ = 0;
    bool finished_ = false;
};

}  // namespace

double volume_gain(long volume)
{
    if (volume <= -10000)
        return 0.0;
    if (volume >= 0)
        return 1.0;
    // Hundredths of a decibel become a linear factor: -600 gives 10^(-0.3), about 0.5, and -2000
    // gives 0.1.
    return std::pow(10.0, static_cast<double>(volume) / 2000.0);
}

std::unique_ptr<SoundDevice> open_null_sound_device(const AudioFormat& format)
{
    if (!format.valid())
        return nullptr;
    return std::make_unique<NullDevice>(format);
}

std::unique_ptr<SoundDevice> open_sound_device(const AudioFormat& format, const std::string& app_name)
{
    if (!format.valid())
        return nullptr;
    // Always signed 16-bit little-endian, since PulseDevice converts every encoding to that.
    pa_sample_spec sample_format{PA_SAMPLE_S16LE, format.sample_rate, static_cast<uint8_t>(format.channels)};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, app_name.c_str(), PA_STREAM_PLAYBACK, nullptr, "recording", &sample_format,
                                 nullptr, nullptr, &error);
    // A server that does not answer is not an error; the caller gets the null device in its place.
    if (!s)
        return open_null_sound_device(format);
    return std::make_unique<PulseDevice>(format, s);
}

std::unique_ptr<SoundDevice> open_wav_sound_device(const AudioFormat& format, const std::string& path, bool paced,
                                                   int* error)
{
    // EINVAL stays only for a format valid() rejects; otherwise the create result is reported, 0
    // on success.
    int e = EINVAL;
    std::unique_ptr<SoundDevice> device;
    if (format.valid()) {
        auto file = std::make_unique<platform::OutputFile>();
        e = file->create(path);
        if (!e)
            device = std::make_unique<WavDevice>(format, std::move(file), paced);
    }
    if (error)
        *error = e;
    return device;
}
