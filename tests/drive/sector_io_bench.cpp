// Sector reads on the two paths, from an image in the page cache: what the
// driver device's hand-off to its worker (and its "pending" log line) costs
// against a plain positioned read.
#include "drive/sector_io.h"

#include "platform/driver_device.h"
#include "platform/file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kImageSectors = 65536;  // 32 MiB

struct Image {
    Image()
    {
        dir = std::filesystem::temp_directory_path() / ("lumbra_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "drive.dd").string();
        std::vector<char> chunk(1 << 20, 0x5A);
        std::ofstream out(path, std::ios::binary);
        for (uint32_t i = 0; i < kImageSectors * 512u / chunk.size(); ++i)
            out.write(chunk.data(), chunk.size());
        setenv("LUMBRA_LOG_DIR", (dir / "log").c_str(), 1);
        setenv(platform::kDriveMapEnv, ("0=" + path).c_str(), 1);
    }
    ~Image() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string path;
};

const Image& image()
{
    static Image instance;
    return instance;
}

void read_loop(benchmark::State& state, bool use_driver)
{
    const std::string& path = image().path;
    std::unique_ptr<platform::Handle> handle;
    uint32_t total = 0;
    if (!open_drive_handle(use_driver, handle, path.c_str(), 0, 0, nullptr, nullptr, nullptr, &total, nullptr)) {
        state.SkipWithError("cannot open the image");
        return;
    }
    const auto count = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> buf(count * 512u);
    uint32_t sector = 0;
    for (auto _ : state) {
        if (!ReadSector(use_driver, handle.get(), 0, buf.data(), sector, count)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buf.data());
        sector = (sector + count) % (total - count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * 512);
}

void BM_ReadSectorPlain(benchmark::State& state) { read_loop(state, false); }
void BM_ReadSectorDriver(benchmark::State& state) { read_loop(state, true); }

// The driver path works on another thread: measure wall time on both.
BENCHMARK(BM_ReadSectorPlain)->Arg(1)->Arg(128)->Arg(2048)->UseRealTime();
BENCHMARK(BM_ReadSectorDriver)->Arg(1)->Arg(128)->Arg(2048)->UseRealTime();

}  // namespace
