// track_init of CHV_ZUZ on a drive whose table holds 100,000 blocks of 16
// channels (64 KiB blocks): the table read, the trailer check of recover_mini,
// the block lists and the first two blocks of every channel. The drive is a
// sparse dvrgen image read through the driver device; beyond a minute of real
// recording its blocks carry only their table entries and trailers.
//
// Wall time is the benchmark's (manual) time; the counters give the process
// CPU time of track_init, the read requests and sectors it issued itself,
// and those of the block loads it posted (counted once the workers are done).
// The argument is the log level: 3 as the module runs, 0 to show what the
// per-block log lines cost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "drive/lvt_log.h"
#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_sources.h"
#include "platform/drive_map.h"
#include "support/wall_cpu_clock.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

constexpr uint32_t kBlocks = 100000;
constexpr uint32_t kBlockBytes = 64u << 10;

struct BigDrive {
    BigDrive()
    {
        dir = std::filesystem::temp_directory_path() / ("lumbra_zuz_init_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "drive.dd").string();
        dvrgen::StandardOptions o;
        o.channels = 16;
        o.minutes = 1;
        o.reuse_video = true;
        o.audio = false;
        o.block_size = kBlockBytes;
        o.drive_bytes = (uint64_t(kBlocks) + 256) * kBlockBytes + (16u << 20);
        dvrgen::ZuzRecording rec = dvrgen::zuz_standard_recording(o);
        rec.table_blocks = kBlocks;
        ok = dvrgen::write_zuz_image(rec, path, nullptr) == dvrgen::GEN_OK;
        setenv("LUMBRA_LOG_DIR", (dir / "log").c_str(), 1);
        setenv(platform::kDriveMapEnv, ("0=" + path).c_str(), 1);
        lvt_log().reopen();
    }
    ~BigDrive() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string path;
    bool ok = false;
};

const BigDrive& big_drive()
{
    static BigDrive instance;
    return instance;
}

// Counts what the reader asks of its source.
class CountingIo : public zuz::Io {
public:
    explicit CountingIo(std::unique_ptr<zuz::Io> inner)
        : inner_(std::move(inner))
    {
    }
    size_t read(uint64_t off, uint8_t* buf, size_t len) override
    {
        ++requests;
        sectors += len / zuz::kSector;
        return inner_->read(off, buf, len);
    }
    uint64_t size() const override { return inner_->size(); }

    std::atomic<uint64_t> requests{0}, sectors{0};

private:
    std::unique_ptr<zuz::Io> inner_;
};

void BM_ZuzTrackInit100kBlocks(benchmark::State& state)
{
    const BigDrive& d = big_drive();
    if (!d.ok) {
        state.SkipWithError("dvrgen could not write the drive");
        return;
    }
    const int level = lvt_log().level();
    lvt_log().set_level(static_cast<int>(state.range(0)));
    double cpu = 0;
    uint64_t requests = 0, sectors = 0, posted_requests = 0, posted_sectors = 0, runs = 0;
    for (auto _ : state) {
        CHV_ZUZ r;
        std::unique_ptr<platform::Handle> handle;
        uint32_t total = 0;
        auto drive = zuz::open_drive_source(true, handle, d.path.c_str(), 0, &total);
        auto counting = drive ? std::make_unique<CountingIo>(std::move(drive)) : nullptr;
        CountingIo* io = counting.get();
        if (!io || r.open_source(std::move(counting), kTypeZuzDrive, total) != HDA_OK) {
            state.SkipWithError("the drive does not open");
            break;
        }
        const uint64_t r0 = io->requests, s0 = io->sectors;
        const auto t0 = test_support::WallCpu::now();
        const HDA_STATUS st = r.track_init();
        const auto spent = test_support::WallCpu::now() - t0;
        state.SetIterationTime(spent.wall);
        cpu += spent.cpu;
        if (st != HDA_OK) {
            state.SkipWithError("track_init failed");
            break;
        }
        requests += io->requests - r0;
        sectors += io->sectors - s0;
        const uint64_t r1 = io->requests, s1 = io->sectors;
        r.thread_wait();
        posted_requests += io->requests - r1;
        posted_sectors += io->sectors - s1;
        ++runs;
    }
    lvt_log().set_level(level);
    const double n = runs ? double(runs) : 1;
    state.counters["cpu_ms"] = cpu * 1000 / n;
    state.counters["reads"] = double(requests) / n;
    state.counters["sectors"] = double(sectors) / n;
    state.counters["posted_reads"] = double(posted_requests) / n;
    state.counters["posted_sectors"] = double(posted_sectors) / n;
}
BENCHMARK(BM_ZuzTrackInit100kBlocks)->Arg(3)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
