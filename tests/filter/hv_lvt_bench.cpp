// How fast CHV_LVT hands units to 16 pins, on a dvrgen archive of 16 CIF
// channels: the rate at 1x against what real time needs, the CPU it uses per
// second of video, I-frames per second at 16x, and the time from SeekTime to
// a unit on every channel. The sinks take samples at once (no clock), so the
// figures are the filter's and the reader's own; decoding is not included.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "filter/hv_lvt.h"
#include "support/bench_clock.h"
#include "filter/reader_factory.h"
#include "graph/testing/filter_harness.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

using test_support::cpu_seconds;
using test_support::now_seconds;

constexpr int kChannels = 16;
constexpr int kFps = 25;
constexpr int kMinutes = 2;

size_t total_samples(graph::testing::FilterHarness& h)
{
    size_t n = 0;
    for (int i = 0; i < kChannels; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Video%02d", i);
        n += h.sink(name)->samples().size();
    }
    return n;
}

}  // namespace

int main()
{
    const std::string path = (std::filesystem::temp_directory_path() / "lvt_bench_16ch.avr").string();
    dvrgen::StandardOptions o;
    o.channels = kChannels;
    o.minutes = kMinutes;
    o.fps = kFps;
    o.gop = kFps;
    o.reuse_video = true;
    o.block_size = 2u << 20;
    o.drive_bytes = 2ull << 30;
    dvrgen::ZuzManifest manifest;
    if (dvrgen::write_zuz_archive(dvrgen::zuz_standard_recording(o), path, &manifest) != dvrgen::GEN_OK) {
        std::fprintf(stderr, "dvrgen failed\n");
        return 1;
    }
    HRESULT hr = E_FAIL;
    auto* filter = new CHV_LVT(&hr, CLSID_HVSourceFilter, &lvt::create_reader);
    IBaseFilter* base = nullptr;
    filter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base));
    IHVSourceFilter* control = filter;
    lumbra::DriveRecord rec{};
    rec.drive_number = 16;
    rec.drive_type = 17;
    std::snprintf(rec.name, sizeof rec.name, "%s", path.c_str());
    if (control->OpenDrive(&rec) != HDA_OK || control->TrackInit(0, 0) != HDA_OK) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    control->SetActivePins(0xFFFF);
    {
        graph::testing::FilterHarness h(base);
        for (int i = 0; i < kChannels; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Video%02d", i);
            h.connect_sink(name);
        }
        // 1x: one minute of video for all channels.
        const size_t units = size_t(kChannels) * kFps * 60;
        control->SetSpeed(1000, 1, 1);
        double t0 = now_seconds(), c0 = cpu_seconds();
        h.run(0);
        h.sink("Video15")->wait_for_samples(kFps * 60, 60'000);
        double t1 = now_seconds(), c1 = cpu_seconds();
        const size_t got = total_samples(h);
        std::printf("1x: %zu units in %.3f s = %.0f units/s (real time needs %d/s); CPU %.4f s per second of video\n",
                    got, t1 - t0, double(got) / (t1 - t0), kChannels * kFps,
                    (c1 - c0) / (double(got) / (kChannels * kFps)));
        (void)units;
        h.stop();

        // 16x: I-frames only.
        uint32_t begin = 0;
        control->GetInfo(1, &begin);
        control->SeekTime(begin);
        control->SetSpeed(16000, 1, 1);
        const size_t before = total_samples(h);
        t0 = now_seconds();
        h.run(0);
        h.sink("Video15")->wait_for_samples(h.sink("Video15")->samples().size() + 50, 60'000);
        t1 = now_seconds();
        const double iframes = double(total_samples(h) - before);
        std::printf("16x: %.0f units (I-frames) in %.3f s = %.0f/s (due at 16x: %d/s)\n", iframes, t1 - t0,
                    iframes / (t1 - t0), kChannels * 16);
        h.stop();

        // SeekTime to a unit on every channel, while running.
        control->SetSpeed(1000, 1, 1);
        h.run(0);
        double worst = 0;
        for (int round = 0; round < 5; ++round) {
            size_t counts[kChannels];
            for (int i = 0; i < kChannels; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "Video%02d", i);
                counts[i] = h.sink(name)->samples().size();
            }
            t0 = now_seconds();
            control->SeekTime(begin + 10 + 20 * uint32_t(round));
            for (int i = 0; i < kChannels; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "Video%02d", i);
                h.sink(name)->wait_for_samples(counts[i] + 1, 5000);
            }
            const double dt = now_seconds() - t0;
            worst = dt > worst ? dt : worst;
        }
        std::printf("SeekTime to a unit on all 16 channels: worst %.1f ms of 5 seeks\n", worst * 1000);
        h.stop();
    }
    base->Release();
    std::filesystem::remove(path);
    return 0;
}
