/*
 * Tests the sound renderer filter with a WAV file as its device, fed through FilterHarness. The
 * file must hold exactly the delivered bytes, with a header matching the connected format. A
 * failing file write must neither block delivery nor abort the graph, and FinishFile reports it
 * afterwards. Other cases check which types the input pin accepts, the IBasicAudio volume range
 * and its effect on PCM, clock-timed delivery with stop releasing a paced write, and the stock
 * renderer registered under CLSID_DSoundRender.
 */
#include "graph/stock/sound_renderer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "graph/errors.h"
#include "graph/stock_registry.h"
#include "graph/testing/filter_harness.h"
#include "platform/output_file.h"
#include "platform/sync.h"
#include "support/scratch.h"

namespace {

using graph::testing::AsyncDelivery;
using graph::testing::FilterHarness;

// kSettle is the short wait used to show that a delivery is still blocked; kPatience bounds waits
// for things that must happen.
constexpr uint32_t kSettle = 50;
constexpr uint32_t kPatience = 5000;

// The type the source filter's audio pin offers: every encoding under the
// PCM subtype, told apart by the format tag.
CMediaType wave_type(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t rate = 8000)
{
    CMediaType mt(MEDIATYPE_Audio);
    mt.SetSubtype(MEDIASUBTYPE_PCM);
    mt.SetFormatType(FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    wave->wFormatTag = tag;
    wave->nChannels = channels;
    wave->nSamplesPerSec = rate;
    wave->wBitsPerSample = bits;
    // Block align is one sample frame: 2 channels of 16 bits give 4 bytes, and 4 * 8000 = 32000
    // bytes a second.
    wave->nBlockAlign = uint16_t(channels * bits / 8);
    wave->nAvgBytesPerSec = wave->nBlockAlign * rate;
    return mt;
}

std::vector<BYTE> counting_bytes(size_t size, uint8_t seed)
{
    std::vector<BYTE> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(seed + i * 7);
    return data;
}

std::vector<BYTE> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), {});
}

// Reads an unsigned little-endian value of 1 to 4 bytes starting at offset at, as WAV header
// fields are stored.
uint32_t le(const std::vector<BYTE>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

template <class T>
T* query(IUnknown* object, REFIID iid)
{
    void* itf = nullptr;
    // On failure the test is marked failed and the pointer comes back null.
    EXPECT_EQ(object->QueryInterface(iid, &itf), S_OK);
    return static_cast<T*>(itf);
}

IBaseFilter* wav_renderer(const std::string& path, bool paced)
{
    IBaseFilter* filter = nullptr;
    // paced is passed through to the renderer; the file-only tests pass false, and the pacing test
    // uses a paced device.
    EXPECT_EQ(graph::stock::create_wav_sound_renderer(path.c_str(), paced, &filter), S_OK);
    return filter;
}

// A device that counts the writes begun on a semaphore, so that a test knows
// a write is under way instead of guessing how long the thread takes.
class CountedWrites : public SoundDevice {
public:
    CountedWrites(std::unique_ptr<SoundDevice> device, platform::Semaphore* begun)
        : device_(std::move(device)),
          begun_(begun)
    {
    }
    bool write(const uint8_t* data, size_t size) override
    {
        // The semaphore is released before forwarding, so a waiter learns the write has begun even
        // while it is still blocked in the device.
        begun_->release();
        return device_->write(data, size);
    }
    void set_volume(long volume) override { device_->set_volume(volume); }
    long volume() const override { return device_->volume(); }
    void stop() override { device_->stop(); }
    void restart() override { device_->restart(); }
    const char* name() const override { return device_->name(); }

private:
    std::unique_ptr<SoundDevice> device_;
    platform::Semaphore* begun_;
};

// A paced WAV renderer whose writes release begun as they start.
IBaseFilter* counted_wav_renderer(const std::string& path, platform::Semaphore* begun)
{
    // The factory is called with the connected format and returns an empty pointer if the WAV file
    // cannot be opened.
    auto* filter = new graph::stock::CSoundRenderer([path, begun](const AudioFormat& format) {
        std::unique_ptr<SoundDevice> device;
        if (auto wav = open_wav_sound_device(format, path, true))
            device = std::make_unique<CountedWrites>(std::move(wav), begun);
        return device;
    });
    // The reference taken here is the one each test drops with Release.
    filter->AddRef();
    return filter;
}

TEST(SoundRenderer, WavFileHoldsExactlyTheBytesRendered)
{
    test_support::ScratchDir dir;
    struct Case {
        const char* what;
        uint16_t tag, channels, bits;
    } cases[] = {
        {"PCM mono", WAVE_FORMAT_PCM, 1, 16},
        {"PCM stereo", WAVE_FORMAT_PCM, 2, 16},
        {"mu-law", WAVE_FORMAT_MULAW, 1, 8},
        {"A-law", WAVE_FORMAT_ALAW, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string(c.what) + ".wav");
        std::vector<BYTE> rendered;
        {
            IBaseFilter* filter = wav_renderer(path, false);
            FilterHarness h(filter);
            ASSERT_EQ(h.connect_source({wave_type(c.tag, c.channels, c.bits)}, {2, 2048, 1, 0}), S_OK);
            ASSERT_EQ(h.run(0), S_OK);
            for (size_t size : {2048u, 2048u, 1000u}) {
                // Each buffer is seeded with the running total, so the three differ and a lost or
                // reordered one shows in the comparison.
                auto data = counting_bytes(size, uint8_t(rendered.size()));
                ASSERT_EQ(h.source()->deliver(data, nullptr, nullptr), S_OK);
                rendered.insert(rendered.end(), data.begin(), data.end());
            }
            auto* sound = query<IRenderedSound>(filter, IID_IRenderedSound);
            RenderedSoundStats stats;
            ASSERT_EQ(sound->GetStats(&stats), S_OK);
            EXPECT_EQ(stats.bytes, rendered.size());
            // For example, stereo 16-bit gives 8000 * 2 * 16 / 8 = 32000.
            EXPECT_EQ(stats.bytes_per_second, 8000u * c.channels * c.bits / 8);
            EXPECT_EQ(stats.encoding, c.tag);
            sound->Release();
            h.stop();
            filter->Release();
        }  // disconnected: the file is complete
        const auto file = read_file(path);
        ASSERT_EQ(file.size(), 44 + rendered.size());
        // Header fields are read at the standard WAV offsets: 20 tag, 22 channels, 24 rate, 34
        // bits, 40 data size; samples start at 44.
        EXPECT_EQ(le(file, 20, 2), c.tag);
        EXPECT_EQ(le(file, 22, 2), c.channels);
        EXPECT_EQ(le(file, 24, 4), 8000u);
        EXPECT_EQ(le(file, 34, 2), c.bits);
        EXPECT_EQ(le(file, 40, 4), rendered.size());
        EXPECT_TRUE(std::equal(rendered.begin(), rendered.end(), file.begin() + 44));
    }
}

// A sound file that cannot be written is no failure of the playback: every
// sample is still taken at once and nothing aborts the graph; the file is
// removed and FinishFile names the reason.
TEST(SoundRenderer, AFileThatCannotBeWrittenNeitherStallsNorAbortsAndLeavesNothing)
{
    // Each case makes one file step fail with an errno from an offset on. error 0 means no fault,
    // and FinishFile must report that same errno. 16000 is one second of 16-bit mono at 8000 Hz.
    const struct {
        const char* what;
        platform::FileStep step;
        uint64_t from;  // writes at or after this offset fail
        int error;
    } cases[] = {
        {"whole", platform::FileStep::kWrite, UINT64_MAX, 0},
        {"full disk at the header", platform::FileStep::kWrite, 0, ENOSPC},
        {"full disk after a second", platform::FileStep::kWrite, 16000, ENOSPC},
        {"failing close", platform::FileStep::kClose, 0, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ScratchDir dir;
        const std::string path = dir.file("sound.wav");
        IBaseFilter* filter = wav_renderer(path, false);
        // The hook returns c.error for the chosen step at or past c.from, and 0, meaning no fault,
        // otherwise.
        platform::set_file_fault_hook([&](platform::FileStep step, const std::string&, uint64_t offset, size_t) {
            return step == c.step && offset >= c.from ? c.error : 0;
        });
        auto* sound = query<IRenderedSound>(filter, IID_IRenderedSound);
        // Starts at -1 so the test sees that FinishFile sets it, including to 0.
        int32_t error = -1;
        {
            FilterHarness h(filter);
            ASSERT_EQ(h.connect_source({wave_type(WAVE_FORMAT_PCM, 1, 16)}, {1, 8192, 1, 0}), S_OK);
            ASSERT_EQ(h.run(0), S_OK);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(h.source()->deliver(counting_bytes(8192, 0), nullptr, nullptr), S_OK);
            // While the graph runs, the file cannot be finished.
            EXPECT_EQ(sound->FinishFile(&error), VFW_E_NOT_STOPPED);
            RenderedSoundStats stats;
            ASSERT_EQ(sound->GetStats(&stats), S_OK);
            EXPECT_EQ(stats.bytes, 4 * 8192u);
            h.stop();
            // A write failure must not end playback with an abort event.
            for (const auto& e : h.events()->events())
                EXPECT_NE(e.code, EC_ERRORABORT);
            EXPECT_EQ(sound->FinishFile(&error), S_OK);
            EXPECT_EQ(error, c.error);
        }
        // Cleared before the file checks and before the next case.
        platform::set_file_fault_hook({});
        // Only a file without faults remains; any failure removes it.
        EXPECT_EQ(std::filesystem::exists(path), c.error == 0);
        if (c.error == 0) {
            EXPECT_EQ(read_file(path).size(), 44 + 4 * 8192u);
        }
        // No part file is left behind in any case.
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
        sound->Release();
        filter->Release();
    }
}

TEST(SoundRenderer, TakesOnlyWhatTheDevicesCanPlay)
{
    test_support::ScratchDir dir;
    IBaseFilter* filter = wav_renderer(dir.file("x.wav"), false);
    IPin* in = graph::testing::first_unconnected_pin(filter, PINDIR_INPUT);
    ASSERT_NE(in, nullptr);
    CMediaType short_format = wave_type(WAVE_FORMAT_PCM, 1, 16);
    // The first 14 bytes of an 18-byte WAVEFORMATEX, cut off before wBitsPerSample and cbSize.
    const std::vector<BYTE> head(short_format.Format(), short_format.Format() + 14);
    short_format.SetFormat(head.data(), 14);
    CMediaType video = wave_type(WAVE_FORMAT_PCM, 1, 16);
    // Same audio format block, but under the video major type.
    video.SetType(MEDIATYPE_Video);
    struct Case {
        const char* what;
        CMediaType type;
        bool accepted;
    } cases[] = {
        {"PCM 16-bit", wave_type(WAVE_FORMAT_PCM, 2, 16), true},
        {"mu-law", wave_type(WAVE_FORMAT_MULAW, 2, 8), true},
        {"PCM 8-bit", wave_type(WAVE_FORMAT_PCM, 1, 8), false},
        {"A-law of 16 bits", wave_type(WAVE_FORMAT_ALAW, 1, 16), false},
        {"IMA ADPCM", wave_type(0x11, 1, 4), false},
        {"three channels", wave_type(WAVE_FORMAT_PCM, 3, 16), false},
        {"no sample rate", wave_type(WAVE_FORMAT_PCM, 1, 16, 0), false},
        {"format block too short", short_format, false},
        {"video", video, false},
    };
    // Accepted here: 16-bit PCM and 8-bit mu-law. Refused: other bit depths, A-law at 16 bits,
    // ADPCM, three channels, rate 0, a short format block and a non-audio type.
    for (const Case& c : cases)
        EXPECT_EQ(in->QueryAccept(&c.type) == S_OK, c.accepted) << c.what;
    in->Release();
    filter->Release();

    // A file that cannot be created is refused with its reason before any
    // connection, so nobody takes it for missing sound hardware.
    IBaseFilter* nowhere = nullptr;
    int error = 0;
    // The error out-argument receives the errno, and the filter pointer stays null.
    EXPECT_EQ(
        graph::stock::create_wav_sound_renderer(dir.file("no-such-folder/x.wav").c_str(), false, &nowhere, &error),
        E_FAIL);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(nowhere, nullptr);
    IBaseFilter* none = nullptr;
    // A null path is refused with E_POINTER.
    EXPECT_EQ(graph::stock::create_wav_sound_renderer(nullptr, false, &none), E_POINTER);
}

TEST(SoundRenderer, VolumeRoundTripsAndSilentPcmIsWrittenSilent)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("silent.wav");
    IBaseFilter* filter = wav_renderer(path, false);
    auto* audio = query<IBasicAudio>(filter, IID_IBasicAudio);
    LONG volume = 1;
    EXPECT_EQ(audio->get_Volume(&volume), S_OK);
    // Volume is in hundredths of a decibel: 0 is full volume and -10000 the lowest accepted.
    EXPECT_EQ(volume, 0) << "full volume at first";
    for (LONG v : {-2500L, -10000L}) {
        EXPECT_EQ(audio->put_Volume(v), S_OK);
        EXPECT_EQ(audio->get_Volume(&volume), S_OK);
        EXPECT_EQ(volume, v);
    }
    // Values above 0 or below -10000 are refused and leave the last volume, -10000, in place.
    EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(audio->put_Volume(-10001), E_INVALIDARG);
    EXPECT_EQ(audio->get_Volume(nullptr), E_POINTER);
    EXPECT_EQ(audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -10000);
    {
        FilterHarness h(filter);
        ASSERT_EQ(h.connect_source({wave_type(WAVE_FORMAT_PCM, 1, 16)}, {1, 1024, 1, 0}), S_OK);
        ASSERT_EQ(h.run(0), S_OK);
        // At -10000 the 1000 nonzero PCM bytes must reach the file as zeros.
        ASSERT_EQ(h.source()->deliver(counting_bytes(1000, 1), nullptr, nullptr), S_OK);
    }
    audio->Release();
    filter->Release();
    const auto file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 1000);
    EXPECT_TRUE(std::all_of(file.begin() + 44, file.end(), [](BYTE b) { return b == 0; }));
}

TEST(SoundRenderer, WritesOnTheClockAndStopReleasesAPacedWrite)
{
    test_support::ScratchDir dir;
    // Starts at 0, so each release marks one write that has begun.
    platform::Semaphore begun(0, 100);
    IBaseFilter* filter = counted_wav_renderer(dir.file("paced.wav"), &begun);
    auto* sound = query<IRenderedSound>(filter, IID_IRenderedSound);
    RenderedSoundStats stats;
    {
        FilterHarness h(filter);
        ASSERT_EQ(h.connect_source({wave_type(WAVE_FORMAT_MULAW, 1, 8)}, {1, 80000, 1, 0}), S_OK);
        ASSERT_EQ(h.run(0), S_OK);
        // REFERENCE_TIME is in 100 ns units, so 2,000,000 is 0.2 s.
        const REFERENCE_TIME at = 2'000'000;  // 0.2 s
        AsyncDelivery timed(h.source(), counting_bytes(800, 0), &at, nullptr);
        // The renderer asking the clock for a future notification proves the sample is held until
        // its time.
        ASSERT_TRUE(h.clock()->wait_for_future_advices(1, kPatience)) << "waiting for its time";
        EXPECT_FALSE(timed.wait(kSettle));
        sound->GetStats(&stats);
        EXPECT_EQ(stats.bytes, 0u) << "nothing before its time";
        // Moving the clock to the sample's time lets it through; 800 mu-law bytes at 8000 a second
        // are 0.1 s of paced sound.
        h.clock()->set_time(at);
        ASSERT_TRUE(timed.wait(kPatience));  // 0.1 s of sound, paced
        // Zero timeout: the write for the timed sample must already have begun.
        ASSERT_EQ(platform::wait_for(begun, 0), platform::kWaitObject0);

        // Ten seconds of sound: the device takes them at 8000 bytes a second.
        AsyncDelivery long_write(h.source(), counting_bytes(80000, 0), nullptr, nullptr);
        // Stop is tested only once the device write is known to be under way.
        ASSERT_EQ(platform::wait_for(begun, kPatience), platform::kWaitObject0) << "the write is under way";
        EXPECT_FALSE(long_write.wait(kSettle));
        const uint32_t t0 = platform::tick_count();
        ASSERT_EQ(h.stop(), S_OK);
        ASSERT_TRUE(long_write.wait(kPatience));
        // Well under the ten seconds the write would otherwise take.
        EXPECT_LT(platform::tick_count() - t0, 1000u);
    }
    sound->GetStats(&stats);
    // The interrupted write still counts all its bytes in the stats.
    EXPECT_EQ(stats.bytes, 800u + 80000u) << "stored, then released";
    sound->Release();
    filter->Release();
}

TEST(SoundRenderer, StockRendererPlaysOnTheSoundServerOrPacesWithoutOne)
{
    // Registration makes CLSID_DSoundRender resolve to the stock renderer.
    graph::stock::register_renderers();
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(graph::create_stock_filter(CLSID_DSoundRender, &filter), S_OK);
    auto* sound = query<IRenderedSound>(filter, IID_IRenderedSound);
    {
        FilterHarness h(filter);
        ASSERT_EQ(h.connect_source({wave_type(WAVE_FORMAT_PCM, 2, 16)}, {1, 3200, 1, 0}), S_OK);
        ASSERT_EQ(h.run(0), S_OK);
        // Stereo 16-bit at 8000 Hz is 32000 bytes a second, so 3200 bytes are 0.1 s.
        ASSERT_EQ(h.source()->deliver(std::vector<BYTE>(3200, 0), nullptr, nullptr), S_OK);  // 0.1 s
        RenderedSoundStats stats;
        ASSERT_EQ(sound->GetStats(&stats), S_OK);
        EXPECT_EQ(stats.bytes, 3200u);
        EXPECT_EQ(stats.bytes_per_second, 32000u);
        EXPECT_EQ(stats.encoding, AudioFormat::kPcm16);
    }
    sound->Release();
    // Zero shows no reference to the filter is left.
    EXPECT_EQ(filter->Release(), 0u);
}

}  // namespace
