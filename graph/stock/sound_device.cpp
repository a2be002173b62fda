#include "graph/stock/sound_device.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/byte_order.h"

namespace {

int16_t alaw_to_pcm(uint8_t a)
{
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
        out.resize(size / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8);
    } else {
        out.resize(size);
        for (size_t i = 0; i < size; ++i)
            out[i] = f.encoding == AudioFormat::kALaw ? alaw_to_pcm(data[i]) : mulaw_to_pcm(data[i]);
    }
    if (gain < 1.0)
        for (int16_t& s : out)
            s = static_cast<int16_t>(std::lround(s * gain));
    return out;
}

// Shared by the devices: volume and the stop flag.
class DeviceBase : public SoundDevice {
public:
    explicit DeviceBase(const AudioFormat& f) : format_(f) {}
    void set_volume(long v) override { volume_ = std::clamp(v, -10000L, 0L); }
    long volume() const override { return volume_; }
    void stop() override
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
    }
    void restart() override
    {
        std::lock_guard lock(mutex_);
        stopped_ = false;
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
        pace(size);
        return true;
    }
    const char* name() const override { return "null"; }
};

class PulseDevice : public DeviceBase {
public:
    PulseDevice(const AudioFormat& f, pa_simple* s) : DeviceBase(f), stream_(s) {}
    ~PulseDevice() override { pa_simple_free(stream_); }
    bool write(const uint8_t* data, size_t size) override
    {
        if (stopped())
            return true;
        auto pcm = to_pcm16(format_, data, size, volume_gain(volume_));
        int error = 0;
        return pa_simple_write(stream_, pcm.data(), pcm.size() * 2, &error) == 0;
    }
    void stop() override
    {
        DeviceBase::stop();
        int error = 0;
        pa_simple_flush(stream_, &error);
    }
    const char* name() const override { return "pulse"; }

private:
    pa_simple* stream_;
};

class WavDevice : public DeviceBase {
public:
    WavDevice(const AudioFormat& f, FILE* file, bool paced) : DeviceBase(f), file_(file), paced_(paced)
    {
        write_header();
    }
    ~WavDevice() override
    {
        write_header();
        std::fclose(file_);
    }
    bool write(const uint8_t* data, size_t size) override
    {
        if (stopped())
            return true;
        // The file holds what would be heard, so the volume applies to PCM.
        if (format_.encoding == AudioFormat::kPcm16 && volume_ != 0) {
            auto pcm = to_pcm16(format_, data, size, volume_gain(volume_));
            size = pcm.size() * 2;
            if (std::fwrite(pcm.data(), 1, size, file_) != size)
                return false;
        } else if (std::fwrite(data, 1, size, file_) != size) {
            return false;
        }
        data_bytes_ += static_cast<uint32_t>(size);
        if (paced_)
            pace(size);
        return true;
    }
    const char* name() const override { return "wav"; }

private:
    void write_header()
    {
        std::vector<uint8_t> h(44, 0);
        std::copy_n("RIFF", 4, h.begin());
        platform::store_le32(&h[4], 36 + data_bytes_);
        std::copy_n("WAVEfmt ", 8, h.begin() + 8);
        platform::store_le32(&h[16], 16);
        platform::store_le16(&h[20], format_.encoding);
        platform::store_le16(&h[22], format_.channels);
        platform::store_le32(&h[24], format_.sample_rate);
        platform::store_le32(&h[28], format_.bytes_per_second());
        platform::store_le16(&h[32], static_cast<uint16_t>(format_.channels * format_.bits_per_sample() / 8));
        platform::store_le16(&h[34], format_.bits_per_sample());
        std::copy_n("data", 4, h.begin() + 36);
        platform::store_le32(&h[40], data_bytes_);
        long at = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(h.data(), 1, h.size(), file_);
        std::fseek(file_, at > 44 ? at : 44, SEEK_SET);
        std::fflush(file_);
    }

    FILE* file_;
    const bool paced_;
    uint32_t data_bytes_ = 0;  // renderer thread only
};

}  // namespace

double volume_gain(long volume)
{
    if (volume <= -10000)
        return 0.0;
    if (volume >= 0)
        return 1.0;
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
    pa_sample_spec sample_format{PA_SAMPLE_S16LE, format.sample_rate, static_cast<uint8_t>(format.channels)};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, app_name.c_str(), PA_STREAM_PLAYBACK, nullptr, "recording", &sample_format,
                                 nullptr, nullptr, &error);
    if (!s)
        return open_null_sound_device(format);
    return std::make_unique<PulseDevice>(format, s);
}

std::unique_ptr<SoundDevice> open_wav_sound_device(const AudioFormat& format, const std::string& path, bool paced)
{
    if (!format.valid())
        return nullptr;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return nullptr;
    return std::make_unique<WavDevice>(format, f, paced);
}
