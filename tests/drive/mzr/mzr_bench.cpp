// Benchmarks of CHV_MZR on sparse drives built by the test fixture:
// track_init on a 2000 GB drive with a few hundred used segments (time and
// sector read requests), set_time latency, and frame throughput against
// plain sequential reading of the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <vector>

#include "drive/mzr/mzr.h"
#include "drive/mzr/mzr_fixture.h"
#include "support/wall_cpu_clock.h"

using namespace mzrfix;
using test_support::WallCpu;

namespace {

constexpr uint32_t k2000GB = 3906250000u;

// 300 used segments at the top of the ring, written once (the scan visits
// every segment), or the same with the ring wrapped round to 0-99.
Drive& big_drive(bool wrapped)
{
    static std::unique_ptr<Drive> drives[2];
    std::unique_ptr<Drive>& d = drives[wrapped];
    if (!d) {
        d = std::make_unique<Drive>(wrapped ? "bench_wrap" : "bench_once", k2000GB);
        uint32_t t = kT0;
        uint32_t first = wrapped ? d->seg_num - 1 - 200 : 10;
        for (uint32_t s = first; s < first + 200 && s < d->seg_num - 1; ++s)
            t = d->segment(s, 2, t, 64, 4);
        for (uint32_t s = wrapped ? 0 : first + 200; s < (wrapped ? 100 : first + 300); ++s)
            t = d->segment(s, 2, t, 64, 4);
        d->flush_dev();
    }
    return *d;
}

std::unique_ptr<CHV_MZR> open_ready(Drive& d)
{
    auto r = std::make_unique<CHV_MZR>();
    r->open_disk(mzr::open_file_disk(d.path(), false, nullptr), 0, kTypeMzrDrive, d.total_);
    return r;
}

void BM_TrackInit2000GB(benchmark::State& state)
{
    Drive& d = big_drive(state.range(0) != 0);
    uint64_t reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto r = open_ready(d);
        uint64_t before = r->sector_reads();
        state.ResumeTiming();
        if (r->track_init() != HDA_OK)
            state.SkipWithError("track_init failed");
        reads = r->sector_reads() - before;
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    state.counters["sector_reads"] = double(reads);
}
BENCHMARK(BM_TrackInit2000GB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SetTime(benchmark::State& state)
{
    Drive& d = big_drive(true);
    auto r = open_ready(d);
    r->track_init();
    uint32_t ts = r->hda_info(kInfoTs), te = r->hda_info(kInfoTe);
    std::mt19937 rng(7);
    uint64_t reads = 0, seeks = 0;
    for (auto _ : state) {
        uint32_t t = ts + rng() % (te - ts + 1);
        uint64_t before = r->sector_reads();
        if (HDA_FAILED(r->hda_set(kSetTime, t, 0)) || HDA_FAILED(r->track_next()))
            state.SkipWithError("seek failed");
        reads += r->sector_reads() - before;
        ++seeks;
    }
    state.counters["reads_per_seek"] = double(reads) / double(seeks ? seeks : 1);
}
BENCHMARK(BM_SetTime)->Unit(benchmark::kMicrosecond);

// A ring of 64 full blocks: 300 frames of 3 KB each, 4 channels.
Drive& frame_drive()
{
    static std::unique_ptr<Drive> d;
    if (!d) {
        d = std::make_unique<Drive>("bench_frames", kOneGib);
        uint32_t t = kT0;
        for (uint32_t s = 0; s < 2; ++s) {
            for (uint32_t b = 0; b < 32; ++b) {
                d->block(s, b, t, d->frames(t, 300, 25, 4, 25, 3000));
                t += 12;
            }
            d->seg_header(s, kT0 + s * 384, t - 1, 32);
        }
        d->flush_dev();
    }
    return *d;
}

void BM_Frames(benchmark::State& state)
{
    Drive& d = frame_drive();
    auto r = open_ready(d);
    r->track_init();
    std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
    const int frames = 64 * 300;
    uint64_t bytes = 0;
    for (auto _ : state) {
        r->hda_set(kSetTimeBegin, 0, 0);
        for (int i = 0; i < frames; ++i) {
            uint32_t code = r->track_next();
            if (HDA_FAILED(code)) {
                state.SkipWithError("track_next failed");
                break;
            }
            bytes += r->hda_get(kGetVideo, buf.data(), 255);
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["frames_per_s"] =
        benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frames)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blocks read front to back in 1 MB requests, nothing else done.
void BM_SequentialRead(benchmark::State& state)
{
    Drive& d = frame_drive();
    int fd = ::open(d.path().c_str(), O_RDONLY);
    std::vector<uint8_t> buf(2048 * 512);
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (uint64_t blk = 0; blk < 64; ++blk) {
            uint64_t s = (blk / 32) * d.seg_size + (blk % 32) * 2048;
            ssize_t n = ::pread(fd, buf.data(), buf.size(), off_t(s * 512));
            benchmark::DoNotOptimize(n);
            bytes += 64 * 300 * 3000 / 64;  // the frame bytes of that block
        }
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drops the drive file's pages from the page cache, so that the next pass
// reads from the disk as a recorder drive would be read.
void evict(int fd)
{
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

// The two above in one process, pass after pass, so that a busy machine
// slows both alike: "ratio" is sequential wall time / frames wall time
// (goal: at least 0.8), "cpu_ratio" the same in process CPU time (the
// reader's workers included). With Arg 1 each pass starts with the file
// out of the page cache (disk bound, as on a recorder drive); with Arg 0
// both run from memory, where the read and the frames' copy out are both
// memory copies.
void BM_FramesVersusSequentialRead(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    Drive& d = frame_drive();
    auto r = open_ready(d);
    r->track_init();
    std::vector<uint8_t> buf(mzr::kMaxUnitBytes);
    std::vector<uint8_t> block(2048 * 512);
    int fd = ::open(d.path().c_str(), O_RDONLY);
    const int frames = 64 * 300;
    double fw = 0, fc = 0, sw = 0, sc = 0;
    uint64_t passes = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evict(fd);
            state.ResumeTiming();
        }
        const WallCpu f0 = WallCpu::now();
        r->hda_set(kSetTimeBegin, 0, 0);
        for (int i = 0; i < frames; ++i) {
            if (HDA_FAILED(r->track_next())) {
                state.SkipWithError("track_next failed");
                break;
            }
            benchmark::DoNotOptimize(r->hda_get(kGetVideo, buf.data(), 255));
        }
        const WallCpu f1 = WallCpu::now();
        if (cold) {
            state.PauseTiming();
            evict(fd);
            state.ResumeTiming();
        }
        const WallCpu s0 = WallCpu::now();
        for (uint64_t blk = 0; blk < 64; ++blk) {
            uint64_t s = (blk / 32) * d.seg_size + (blk % 32) * 2048;
            benchmark::DoNotOptimize(::pread(fd, block.data(), block.size(), off_t(s * 512)));
        }
        const WallCpu s1 = WallCpu::now();
        fw += f1.wall - f0.wall;
        fc += f1.cpu - f0.cpu;
        sw += s1.wall - s0.wall;
        sc += s1.cpu - s0.cpu;
        ++passes;
    }
    ::close(fd);
    const double k = passes ? 1000.0 / double(passes) : 0;
    state.counters["ratio"] = sw / fw;
    state.counters["cpu_ratio"] = sc / fc;
    state.counters["frames_ms"] = fw * k;
    state.counters["frames_cpu_ms"] = fc * k;
    state.counters["read_ms"] = sw * k;
    state.counters["read_cpu_ms"] = sc * k;
}
BENCHMARK(BM_FramesVersusSequentialRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
