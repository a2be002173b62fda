// What the ZUZ track engine adds over the I/O: every unit of a 16-channel
// CIF archive delivered with track_delv + read_video, against reading the
// same file with plain sequential reads. Both from the page cache and timed
// in the same process, so a busy machine slows both alike. The counters:
// "ratio" plain wall time / engine wall time (goal: at least 0.8),
// "cpu_ratio" the same in process CPU time (the engine's workers included),
// the engine's and the plain reads' milliseconds per pass, and the units
// and bytes delivered per pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "drive/zuz/zuz.h"
#include "support/wall_cpu_clock.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

const std::string& archive()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "lumbra_zuz_frames_bench.avr").string();
        dvrgen::StandardOptions o;
        o.channels = 16;
        o.minutes = 2;
        o.reuse_video = true;
        o.audio = false;
        o.drive_bytes = 2ull << 30;
        dvrgen::write_zuz_archive(dvrgen::zuz_standard_recording(o), p, nullptr);
        return p;
    }();
    return path;
}

using Clock = test_support::WallCpu;

Clock plain_read(const std::string& path, uint64_t* bytes)
{
    const Clock t0 = Clock::now();
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<char> buf(1 << 20);
    *bytes = 0;
    size_t n;
    while (f && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        *bytes += n;
    if (f)
        std::fclose(f);
    return Clock::now() - t0;
}

void BM_ZuzFramesVersusPlainReads(benchmark::State& state)
{
    const std::string& path = archive();
    std::vector<uint8_t> rec(CHV_ZUZ::kMaxBlockBytes + 64);
    Clock engine{}, plain{};
    uint64_t units = 0, unit_bytes = 0, passes = 0;
    for (auto _ : state) {
        CHV_ZUZ r;
        if (r.drive_open(16, kTypeZuzArchive, path.c_str()) != HDA_OK || r.track_init() != HDA_OK) {
            state.SkipWithError("archive does not open");
            return;
        }
        const uint32_t te = r.hda_info(kInfoTe);
        const Clock t0 = Clock::now();
        for (;;) {
            const uint32_t code = r.track_delv(nullptr);
            if (HDA_FAILED(code) || r.hda_info(kInfoTrkTime) >= te)
                break;
            const uint32_t n = r.hda_get(kGetVideo, rec.data(), 255);
            benchmark::DoNotOptimize(n);
            unit_bytes += n;
            ++units;
        }
        engine += Clock::now() - t0;
        uint64_t bytes = 0;
        plain += plain_read(path, &bytes);
        ++passes;
    }
    const double k = passes ? 1000.0 / double(passes) : 0;
    state.counters["units_per_s"] = benchmark::Counter(static_cast<double>(units) / engine.wall);
    state.counters["ratio"] = plain.wall / engine.wall;
    state.counters["cpu_ratio"] = plain.cpu / engine.cpu;
    state.counters["engine_ms"] = engine.wall * k;
    state.counters["engine_cpu_ms"] = engine.cpu * k;
    state.counters["plain_ms"] = plain.wall * k;
    state.counters["plain_cpu_ms"] = plain.cpu * k;
    state.counters["units"] = passes ? double(units) / double(passes) : 0;
    state.counters["unit_MB"] = passes ? double(unit_bytes) / double(passes) / 1e6 : 0;
}
BENCHMARK(BM_ZuzFramesVersusPlainReads)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
