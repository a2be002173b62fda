// disk_image throughput against copying the same bytes with plain positioned
// reads and writes of one block each, from a source in the page cache: what
// the reader's block plan, its table and header, and (for drives) the driver
// device's hand-off cost on top of the copy itself. The ratio counter is
// copy time / archive time, so 1.0 means "as fast as a plain copy".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "drive/zuz/zuz.h"
#include "drive/zuz/zuz_fixture.h"
#include "platform/drive_map.h"

namespace {

// Each run moves 96 blocks of 1 MiB (2^20 bytes), so the bytes counted per iteration are 96 ×
// 1048576 = 100663296 for both the archive and the plain copy.
constexpr uint32_t kBlocks = 96;
constexpr uint32_t kBlockSize = 1u << 20;

// Built once through source(), it writes a drive image into a temporary directory named after the
// process id, sends the log into that directory, and maps drive 0 to the image; the destructor
// removes the whole directory at program exit.
struct Source {
    Source()
    {
        dir = std::filesystem::temp_directory_path() / ("lumbra_avr_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        setenv("LUMBRA_LOG_DIR", (dir / "log").c_str(), 1);
        zuzfx::Drive d;
        d.bs = kBlockSize;
        d.entries = kBlocks;
        for (uint32_t k = 0; k < kBlocks; ++k)
            d.blocks.push_back(zuzfx::make_block(static_cast<uint8_t>(k % 4), 50000 + 4 * (k / 4), 4));
        const std::vector<uint8_t> img = d.image();
        drive = (dir / "drive.dd").string();
        std::ofstream(drive, std::ios::binary)
            .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
        // The offset of the first video block in the image; plain_copy_seconds starts reading
        // here, so the baseline copies the same 96 blocks the archive holds.
        v_start = d.v_start();
        // Drive 0 now names the image file; both drive_open calls in BM_DiskImage pass drive 0 and
        // run only after this constructor has finished.
        setenv(platform::kDriveMapEnv, ("0=" + drive).c_str(), 1);
    }
    ~Source() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string drive;
    uint64_t v_start = 0;
};

const Source& source()
{
    // A function-local static is built on the first call and destroyed after main returns, so
    // every benchmark shares one image and the temporary directory lives until the end.
    static Source instance;
    return instance;
}

double plain_copy_seconds(const std::string& to)
{
    const auto t0 = std::chrono::steady_clock::now();
    const int in = ::open(source().drive.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<uint8_t> buf(kBlockSize);
    for (uint32_t k = 0; k < kBlocks && in >= 0 && out >= 0; ++k) {
        if (::pread(in, buf.data(), buf.size(), static_cast<off_t>(source().v_start + uint64_t(k) * kBlockSize)) < 0 ||
            ::pwrite(out, buf.data(), buf.size(), static_cast<off_t>(uint64_t(k) * kBlockSize)) < 0)
            break;
    }
    ::close(in);
    ::close(out);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DiskImage(benchmark::State& state, uint8_t type)
{
    const Source& s = source();
    CHV_ZUZ r;
    std::string from = s.drive;
    // The archive case first writes whole.avr from the drive over its full time range; this
    // happens before the timed loop and is not measured.
    if (type == kTypeZuzArchive) {
        // An archive of the whole drive is the source of the archive case.
        from = (s.dir / "whole.avr").string();
        CHV_ZUZ d;
        if (d.drive_open(0, kTypeZuzDrive, s.drive.c_str()) != HDA_OK || d.track_init() != HDA_OK) {
            state.SkipWithError("cannot open the drive");
            return;
        }
        d.hda_set(kSetArchiveBegin, 0, d.hda_info(kInfoTs));
        d.hda_set(kSetArchiveEnd, 0, d.hda_info(kInfoTe));
        d.disk_image(from.c_str(), 0);
    }
    if (r.drive_open(0, type, from.c_str()) != HDA_OK || r.track_init() != HDA_OK) {
        state.SkipWithError("cannot open the source");
        return;
    }
    // The marks cover the source's whole range [ts, te], so each timed disk_image call writes
    // every block.
    r.hda_set(kSetArchiveBegin, 0, r.hda_info(kInfoTs));
    r.hda_set(kSetArchiveEnd, 0, r.hda_info(kInfoTe));
    const std::string out = (s.dir / "out.avr").string();
    const std::string copy = (s.dir / "copy.bin").string();
    double archive_s = 0, copy_s = 0;
    // Each iteration overwrites out.avr and copy.bin; only the archive time goes to
    // SetIterationTime (manual time), and the copy time is only added up for the ratio.
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (r.disk_image(out.c_str(), 0) != HDA_OK) {
            state.SkipWithError("disk_image failed");
            return;
        }
        const double a = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double c = plain_copy_seconds(copy);
        archive_s += a;
        copy_s += c;
        state.SetIterationTime(a);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * kBlockSize);
    // Summed copy time over summed archive time: 40 ms of copying against 50 ms of archiving gives
    // 0.8, and a value above 1.0 means the archive was faster.
    state.counters["ratio"] = archive_s > 0 ? copy_s / archive_s : 0;
}

BENCHMARK_CAPTURE(BM_DiskImage, drive, kTypeZuzDrive)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_DiskImage, archive, kTypeZuzArchive)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
