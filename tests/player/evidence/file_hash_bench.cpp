// lumbra-cli hash against sha256sum on the same file, read from the page
// cache (so the CPU, not the disk, sets the pace): the goal is at least 0.9
// of sha256sum's speed. Also what MD5 and SHA-1 beside SHA-256 cost, as
// `hash` computes all three by default.
//   file_hash_bench [MiB]   (default 1024)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/evidence/file_hash.h"

namespace {

using Clock = std::chrono::steady_clock;

// The best of three runs, in seconds.
double best_of_three(const std::function<bool()>& run)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        if (!run())
            return -1;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const auto dir = std::filesystem::temp_directory_path() / ("lumbra_hash_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "data.bin").string();
    {
        std::mt19937_64 gen(7);
        std::vector<uint64_t> chunk(1 << 17);  // 1 MiB
        std::ofstream out(path, std::ios::binary);
        for (uint64_t i = 0; i < mib; ++i) {
            for (uint64_t& w : chunk)
                w = gen();
            out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size() * 8));
        }
    }
    // Into the page cache.
    evidence::sha256_of_file(path);

    const double bytes = double(mib) * 1048576.0;
    const double tool =
        best_of_three([&] { return std::system(("sha256sum '" + path + "' >/dev/null").c_str()) == 0; });
    const double sha256 = best_of_three([&] { return !evidence::sha256_of_file(path).empty(); });
    const double all = best_of_three([&] {
        using evidence::Algorithm;
        return evidence::hash_file(path, {Algorithm::kSha256, Algorithm::kMd5, Algorithm::kSha1}).error == 0;
    });
    std::filesystem::remove_all(dir);
    if (tool <= 0 || sha256 <= 0 || all <= 0) {
        std::fprintf(stderr, "file_hash_bench: a run failed\n");
        return 1;
    }
    std::printf("file of %llu MiB from the page cache, best of 3 runs:\n", static_cast<unsigned long long>(mib));
    std::printf("  sha256sum                 %8.1f MB/s\n", bytes / tool / 1e6);
    std::printf("  hash --algo sha256        %8.1f MB/s   %.2f of sha256sum\n", bytes / sha256 / 1e6, tool / sha256);
    std::printf("  hash (sha256, md5, sha1)  %8.1f MB/s   %.2f of sha256sum\n", bytes / all / 1e6, tool / all);
    std::printf("goal: at least 0.90 of sha256sum with the default three digests: %s\n",
                tool / all >= 0.9 ? "met" : "NOT met");
    return 0;
}
