// What one picture costs the video renderer at the recorders' largest size
// (704 x 576): kept for the headless side only, and handed to a host at the
// size of a box of the 16-window layout (199 x 149, libswscale). The player
// needs 16 channels at 25 pictures a second, 400 pictures a second in all.
// The plain copy of the picture into the sample is measured alone as the
// floor.
#include <benchmark/benchmark.h>

#include <cstring>

#include "graph/stock/filter_factory.h"
#include "graph/stock/video_renderer.h"
#include "graph/stock/rgb32_media_type.h"
#include "graph/testing/filter_harness.h"

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;

std::vector<BYTE> grey_picture() { return std::vector<BYTE>(static_cast<size_t>(kWidth) * kHeight * 4, 0x80); }

void render(benchmark::State& state, bool hosted)
{
    IBaseFilter* renderer = nullptr;
    graph::stock::create_filter<graph::stock::CVideoRenderer>(&renderer);
    {
        graph::testing::FilterHarness h(renderer);
        h.connect_source({rgb32_media_type(kWidth, -kHeight)}, {1, kWidth * kHeight * 4, 1, 0});
        IVideoWindow* window = nullptr;
        renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
        size_t hosted_bytes = 0;
        if (hosted) {
            window->put_Owner([&](const RenderedPicture& p) { hosted_bytes += p.pixels.size(); });
            window->SetWindowPosition(0, 0, 199, 149);
        }
        h.run(0);
        const auto picture = grey_picture();
        for (auto _ : state)
            h.source()->deliver(picture, nullptr, nullptr);
        h.stop();
        window->put_Owner(nullptr);
        window->Release();
        benchmark::DoNotOptimize(hosted_bytes);
    }
    renderer->Release();
    state.SetItemsProcessed(state.iterations());
}

void BM_RendererHeadless(benchmark::State& state) { render(state, false); }
void BM_RendererScaledForAHost(benchmark::State& state) { render(state, true); }

void BM_PictureCopyOnly(benchmark::State& state)
{
    const auto picture = grey_picture();
    std::vector<BYTE> sample(picture.size());
    for (auto _ : state) {
        std::memcpy(sample.data(), picture.data(), picture.size());
        benchmark::DoNotOptimize(sample.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RendererHeadless);
BENCHMARK(BM_RendererScaledForAHost);
BENCHMARK(BM_PictureCopyOnly);

}  // namespace
