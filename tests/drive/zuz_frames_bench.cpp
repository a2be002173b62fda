// What the ZUZ track engine adds over the I/O: every unit of a 16-channel
// CIF archive delivered with track_delv + read_video, against reading the
// same file with plain sequential reads. Both from the page cache; the
// "ratio" counter is plain time / engine time (goal: at least 0.8).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "drive/zuz.h"
#include "tools/dvrgen/zuz_recording.h"

namespace {

// The archive is written once per process, by the static's initializer; later calls return the
// same path without writing again, and the write's result is not checked here, so an archive that
// cannot be opened shows up as the skip below.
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

// Times opening, reading in 1 MiB chunks until fread returns 0, and closing; if fopen fails the
// loop never runs, *bytes stays 0 and only the open attempt is timed.
double plain_read_seconds(const std::string& path, uint64_t* bytes)
{
    const auto t0 = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<char> buf(1 << 20);
    *bytes = 0;
    size_t n;
    while (f && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        *bytes += n;
    if (f)
        std::fclose(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ZuzFramesVersusPlainReads(benchmark::State& state)
{
    const std::string& path = archive();
    // Room for the largest block plus 64 bytes, so any unit's video fits in one kGetVideo call.
    std::vector<uint8_t> rec(CHV_ZUZ::kMaxBlockBytes + 64);
    double engine = 0, plain = 0;
    uint64_t units = 0;
    for (auto _ : state) {
        CHV_ZUZ r;
        if (r.drive_open(16, kTypeZuzArchive, path.c_str()) != HDA_OK || r.track_init() != HDA_OK) {
            state.SkipWithError("archive does not open");
            return;
        }
        const uint32_t te = r.hda_info(kInfoTe);
        const auto t0 = std::chrono::steady_clock::now();
        // Stops on a failed status, on a unit whose low byte is kNoFrame, or as soon as the track
        // time reaches te, so units delivered at te itself are not read or counted.
        for (;;) {
            const uint32_t code = r.track_delv(nullptr);
            if (HDA_FAILED(code) || (code & 0xFF) == CHV_ZUZ::kNoFrame || r.hda_info(kInfoTrkTime) >= te)
                break;
            benchmark::DoNotOptimize(r.hda_get(kGetVideo, rec.data(), 255));
            ++units;
        }
        engine += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        uint64_t bytes = 0;
        plain += plain_read_seconds(path, &bytes);
    }
    // Units and engine time are both summed over all iterations, so this is an overall rate; with
    // ratio plain / engine, an engine taking 2.0 s against 1.6 s of plain reads gives 0.8.
    state.counters["units_per_s"] = benchmark::Counter(static_cast<double>(units) / engine);
    state.counters["ratio"] = plain / engine;
}
BENCHMARK(BM_ZuzFramesVersusPlainReads)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
