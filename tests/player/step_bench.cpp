// Single steps through the player's playback graph: a dvrgen archive of 16
// CIF channels at 25 fps, the real decoder and headless renderers for every
// channel, as `lumbra-cli play --step` runs them. One step is timed from the
// player's step to the moment every channel's window shows its next
// picture; goal under 50 ms a step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/message_box.h"
#include "player/core/media_choice.h"
#include "player/core/playback_session.h"
#include "player/support/recordings.h"

namespace {

constexpr int kChannels = 16;
// Every channel records from here for 20 s (some pause or start late
// elsewhere).
constexpr uint32_t kStepFrom = 12;

std::string make_archive()
{
    const std::string path = (std::filesystem::temp_directory_path() / "lumbra_step_bench_16ch.avr").string();
    if (std::filesystem::exists(path))
        return path;
    player_test::ZuzArchivePlan plan;
    plan.channels = kChannels;
    plan.minutes = 2;
    plan.fps = 25;
    const std::string part = path + ".part";
    if (!player_test::write_zuz_archive(part, plan))
        return "";
    std::filesystem::rename(part, path);
    return path;
}

uint64_t shown(player::PlaybackSession& s, int channel)
{
    RenderedPictureStats st{};
    s.graph().pictures(channel)->GetStats(&st);
    return st.pictures;
}

void BM_SingleStep16Cif(benchmark::State& state)
{
    const std::string path = make_archive();
    platform::MessageBoxRecorder boxes;
    player::MediaChoice choice;
    std::string error;
    player::PlaybackSession s;
    player::SessionOptions o;
    o.start_playing = false;
    if (path.empty() || !player::choose_file(path, &choice, &error) || s.open(choice, o) != S_OK) {
        state.SkipWithError("cannot write or open the archive");
        return;
    }
    s.source()->SeekTime(s.begin_time() + kStepFrom);
    uint64_t before[kChannels];
    uint64_t steps = 0, late = 0;
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c)
            before[c] = shown(s, c);
        s.play().step_forward();
        for (int c = 0; c < kChannels; ++c)
            if (s.graph().pictures(c)->WaitForPictures(before[c] + 1, 5000) != S_OK)
                ++late;
        ++steps;
        // Every channel records for 20 s from kStepFrom (500 steps); go back
        // before that ends.
        if (steps % 400 == 0) {
            state.PauseTiming();
            s.source()->SeekTime(s.begin_time() + kStepFrom);
            s.play().step_forward();
            for (int c = 0; c < kChannels; ++c)
                s.graph().pictures(c)->WaitForPictures(shown(s, c) + 1, 5000);
            state.ResumeTiming();
        }
    }
    state.counters["channels_without_picture"] = double(late);
    s.release_all();
}

BENCHMARK(BM_SingleStep16Cif)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
