// CHV_LVT in the filter-graph framework, between test sinks, reading a
// scripted reader.
#include "filter/hv_lvt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graph/testing/filter_harness.h"
#include "lumbra/unit_header.h"
#include "tests/filter/engine_fixture.h"

namespace lvt::testing {
namespace {

// Fixture that builds a CHV_LVT whose reader factory makes a FakeReader for each open, configured
// by setup. It also holds the IBaseFilter and IHVSourceFilter references that the destructor
// releases.
class HvLvtTest : public ::testing::Test {
protected:
    HvLvtTest()
    {
        HRESULT hr = E_FAIL;
        filter = new CHV_LVT(&hr, CLSID_HVSourceFilter, [this](uint8_t) {
            auto r = std::make_unique<FakeReader>();
            if (setup)
                setup(*r);
            reader = r.get();
            return r;
        });
        // The constructor reports its status through hr.
        EXPECT_EQ(hr, HRESULT(HDA_OK));
        filter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base));
        filter->QueryInterface(IID_IHVSourceFilter, reinterpret_cast<void**>(&control));
    }
    ~HvLvtTest() override
    {
        if (control)
            control->Release();
        if (base)
            base->Release();
    }
    void open(std::function<void(FakeReader&)> configure)
    {
        // setup must be set before OpenDrive, because the factory runs inside OpenDrive.
        setup = std::move(configure);
        auto rec = file_record();
        ASSERT_EQ(control->OpenDrive(&rec), HDA_OK);
    }
    std::string pin_name(IPin* pin)
    {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo returns pFilter with a reference added, which must be released here.
        if (info.pFilter)
            info.pFilter->Release();
        return info.achName;
    }

    std::function<void(FakeReader&)> setup;
    FakeReader* reader = nullptr;
    CHV_LVT* filter = nullptr;
    IBaseFilter* base = nullptr;
    IHVSourceFilter* control = nullptr;
};

TEST_F(HvLvtTest, SixteenVideoPinsThenTheAudioPin)
{
    ASSERT_NE(control, nullptr);
    IEnumPins* pins = nullptr;
    ASSERT_EQ(base->EnumPins(&pins), S_OK);
    std::vector<std::string> names;
    IPin* pin = nullptr;
    // Every enumerated pin must be an output pin.
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        EXPECT_EQ(dir, PINDIR_OUTPUT);
        names.push_back(pin_name(pin));
        pin->Release();
    }
    pins->Release();
    // There are 17 pins: sixteen video pins, then the audio pin last.
    ASSERT_EQ(names.size(), 17u);
    EXPECT_EQ(names[0], "Video00");
    EXPECT_EQ(names[15], "Video15");
    EXPECT_EQ(names[16], "Audio PIN");
    CLSID clsid{};
    base->GetClassID(&clsid);
    EXPECT_TRUE(clsid == CLSID_HVSourceFilter);
}

TEST_F(HvLvtTest, PinsAnnounceWhatTheDriveHolds)
{
    open([](FakeReader& r) { r.set_audio(6); });
    IPin* video = nullptr;
    ASSERT_EQ(base->FindPin("Video03", &video), S_OK);
    IEnumMediaTypes* types = nullptr;
    ASSERT_EQ(video->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(types->Next(1, &mt, nullptr), S_OK);
    EXPECT_TRUE(mt->majortype == MEDIATYPE_Stream);
    EXPECT_TRUE(mt->subtype == MEDIASUBTYPE_HVUnits);
    ASSERT_EQ(mt->cbFormat, sizeof(VIDEOINFOHEADER));
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    // 40 is the size of a BITMAPINFOHEADER.
    EXPECT_EQ(info->bmiHeader.biSize, 40u);
    EXPECT_EQ(info->bmiHeader.biWidth, 352);
    EXPECT_EQ(info->bmiHeader.biHeight, 240);
    EXPECT_EQ(info->dwBitRate, 3u);
    // The format carries the reader's product tag in dwBitErrorRate.
    EXPECT_EQ(info->dwBitErrorRate, lumbra::make_tag('M', '2', '6', '4'));
    EXPECT_EQ(mt->lSampleSize, 204'800u);
    delete_media_type(mt);
    types->Release();
    video->Release();

    IPin* audio = nullptr;
    ASSERT_EQ(base->FindPin("Audio PIN", &audio), S_OK);
    ASSERT_EQ(audio->EnumMediaTypes(&types), S_OK);
    ASSERT_EQ(types->Next(1, &mt, nullptr), S_OK);
    EXPECT_TRUE(mt->subtype == MEDIASUBTYPE_PCM);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
    // Format tag 6 is the audio type set in the fake; mono 8-bit at 8000 Hz gives 8000 bytes per
    // second.
    EXPECT_EQ(wave->wFormatTag, 6);
    EXPECT_EQ(wave->nChannels, 1);
    EXPECT_EQ(wave->wBitsPerSample, 8);
    EXPECT_EQ(wave->nSamplesPerSec, 8000u);
    EXPECT_EQ(wave->nAvgBytesPerSec, 8000u);
    delete_media_type(mt);
    types->Release();
    audio->Release();
}

TEST_F(HvLvtTest, RunsBetweenSinksAndStopsPromptly)
{
    open([](FakeReader& r) {
        // 200 units on channel 0, 25 per second: kind 0x81 every 25th unit, and a remainder that
        // grows by 400000 each unit, e.g. unit 26 is second 1001 with a remainder of 400000.
        for (int i = 0; i < 200; ++i)
            r.units.push_back({0, uint8_t(i % 25 ? 0x82 : 0x81), 1000 + uint32_t(i / 25), uint32_t(i % 25) * 400'000,
                               500, 0x1, false});
    });
    // All 16 pins are made active, so Video01 also gets samples even though channel 1 has no
    // units.
    control->SetActivePins(0xFFFF);
    graph::testing::FilterHarness h(base);
    ASSERT_EQ(h.connect_sink("Video00"), S_OK);
    ASSERT_EQ(h.connect_sink("Video01"), S_OK);
    ASSERT_EQ(h.run(0), S_OK);
    ASSERT_TRUE(h.sink("Video00")->wait_for_samples(20, 5000));
    ASSERT_TRUE(h.sink("Video01")->wait_for_samples(2, 5000));
    // Stop must return within a second while the streaming thread is busy.
    const uint32_t t0 = platform::tick_count();
    EXPECT_EQ(h.stop(), S_OK);
    EXPECT_LT(platform::tick_count() - t0, 1000u);

    const auto frames = h.sink("Video00")->samples();
    // The flush's description, then frames 40 ms apart in stream time.
    for (size_t i = 2; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i].timed);
        EXPECT_TRUE(frames[i].sync_point);
        // 400000 in 100-ns stream time is the 40 ms between frames.
        EXPECT_EQ(frames[i].stop - frames[i].start, 400'000) << i;
        EXPECT_EQ(frames[i].start, frames[i - 1].stop) << i;
        // Each sample is a 64-byte header plus the 500-byte payload.
        EXPECT_EQ(frames[i].data.size(), 64u + 500u);
    }
    // Channel 1 has no recordings: blue pictures only.
    for (const auto& s : h.sink("Video01")->samples())
        EXPECT_EQ(platform::load_le32(s.data.data()), lumbra::kStreamDescriptionTag);
}

}  // namespace
}  // namespace lvt::testing
