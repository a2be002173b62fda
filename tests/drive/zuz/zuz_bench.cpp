// Speed of the ZUZ reader: building the block index of a large table, and
// playing units from a drive held in memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "drive/zuz/zuz_index.h"
#include "drive/zuz/zuz_reader_fixture.h"

namespace {

// A table of n entries written round-robin by 16 channels, 30 s per block,
// that wrapped once: the first third carries round 2.
std::vector<uint8_t> big_table(size_t n)
{
    std::vector<uint8_t> t(n * zuz::kEntrySize);
    for (size_t i = 0; i < n; ++i) {
        zuzfx::Block b;
        b.camera = static_cast<uint8_t>(i % 16);
        const bool second_pass = i < n / 3;
        const uint32_t slot = static_cast<uint32_t>(second_pass ? i + n : i);
        b.start = 1000000 + slot / 16 * 30;
        b.end = b.start + 29;
        b.flag = (i % 97 == 0) ? 0x0004 : 0;
        zuzfx::write_entry(false, b, second_pass ? 2 : 1, &t[i * zuz::kEntrySize]);
    }
    return t;
}

void BM_ZuzIndex(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const auto table = big_table(n);
    for (auto _ : state) {
        zuz::Index idx;
        const auto scan = zuz::scan_rounds(table.data(), n, zuz::Order::kLittle);
        const auto ordered = zuz::round_list(table.data(), n, zuz::Order::kLittle, scan, idx);
        zuz::channel_lists(ordered, 16, idx);
        benchmark::DoNotOptimize(idx.segments);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ZuzIndex)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ZuzPlayback(benchmark::State& state)
{
    zuzfx::Drive d;
    d.entries = 256;
    for (int k = 0; k < 8; ++k)
        for (uint8_t c = 0; c < 16; ++c)
            d.blocks.push_back(zuzfx::make_block(c, 1000 + 4 * k, 4));
    const auto img = d.image();
    CHV_ZUZ r;
    if (zuzfx::open_image(r, img) != HDA_OK || r.track_init() != HDA_OK) {
        state.SkipWithError("fixture does not open");
        return;
    }
    std::vector<uint8_t> rec(64 * 1024);
    for (auto _ : state) {
        r.track_delv(nullptr);
        benchmark::DoNotOptimize(r.hda_get(kGetVideo, rec.data(), 255));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZuzPlayback);

}  // namespace
