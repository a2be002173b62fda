// The player's playback graph on a one-hour recording of 16 CIF channels at
// 25 fps (a dvrgen raw drive, opened as drive 0): the real decoder and
// headless renderers for every channel, as `lumbra-cli play` runs them.
//   - seek: the player's seek (STOP, SeekTime, RUN) until every channel shows
//     a decoded picture of the new time; goal under 300 ms;
//   - 1x: pictures shown per second against the 400 real time needs, and CPU
//     per second of video;
//   - 16x: pictures (I-frames) per second against the 256 that fall due.
// The drive is kept in the temporary folder between runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "player/core/playback_session.h"
#include "support/bench_clock.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

using test_support::cpu_seconds;
using test_support::now_seconds;

constexpr int kChannels = 16;
constexpr int kFps = 25;
constexpr int kMinutes = 60;

std::string make_drive()
{
    const std::string path = (std::filesystem::temp_directory_path() / "lumbra_play_bench_16ch_1h.dd").string();
    if (std::filesystem::exists(path))
        return path;
    dvrgen::StandardOptions o;
    o.channels = kChannels;
    o.minutes = kMinutes;
    o.fps = kFps;
    o.gop = kFps;
    o.reuse_video = true;
    o.drive_bytes = 16ull << 30;
    std::fprintf(stderr, "writing %s ...\n", path.c_str());
    const std::string part = path + ".part";
    if (dvrgen::write_zuz_image(dvrgen::zuz_standard_recording(o), part, nullptr) != dvrgen::GEN_OK)
        return "";
    std::filesystem::rename(part, path);
    return path;
}

uint64_t total_pictures(player::PlaybackSession& s)
{
    uint64_t n = 0;
    for (int c = 0; c < kChannels; ++c) {
        RenderedPictureStats st{};
        s.graph().pictures(c)->GetStats(&st);
        n += st.pictures;
    }
    return n;
}

// Milliseconds until every channel shows a decoded picture of time `to` or
// later (within 2 s).
double seek_ms(player::PlaybackSession& s, uint32_t to)
{
    const double t0 = now_seconds();
    s.play().seek_time(to);
    for (int c = 0; c < kChannels; ++c) {
        IRenderedPictures* pictures = s.graph().pictures(c);
        player::ComRef<IDecoderPictureTime> decoder;
        s.graph().decoder(c)->QueryInterface(IID_IDecoderPictureTime, decoder.put_void());
        for (;;) {
            uint32_t seconds = 0;
            if (decoder->GetPictureTime(&seconds) == S_OK && seconds + 1 >= to && seconds <= to + 2)
                break;
            RenderedPictureStats st{};
            pictures->GetStats(&st);
            if (pictures->WaitForPictures(st.pictures + 1, 5000) != S_OK)
                return -1;
        }
    }
    return (now_seconds() - t0) * 1000;
}

}  // namespace

int main()
{
    const std::string path = make_drive();
    if (path.empty()) {
        std::fprintf(stderr, "dvrgen failed\n");
        return 1;
    }
    platform::MessageBoxRecorder boxes;
    setenv("QMTDRV_MAP", ("0=" + path).c_str(), 1);
    player::MediaChoice choice;
    std::string error;
    player::choose_drive(0, 16, 0, &choice, &error);
    player::PlaybackSession s;
    player::SessionOptions o;
    o.start_playing = false;
    double t0 = now_seconds();
    if (s.open(choice, o) != S_OK) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    std::printf("open and index: %.2f s\n", now_seconds() - t0);
    const uint32_t begin = s.begin_time();

    // Seeks over the hour, while playing.
    std::vector<double> seeks;
    for (int i = 0; i < 12; ++i)
        seeks.push_back(seek_ms(s, begin + 120 + uint32_t(i) * 290));
    std::sort(seeks.begin(), seeks.end());
    std::printf("seek to a decoded picture on all 16 channels: median %.0f ms, worst %.0f ms of %zu (goal < 300 ms)\n",
                seeks[seeks.size() / 2], seeks.back(), seeks.size());

    // 1x for 20 s of wall time.
    s.play().seek_time(begin + 600);
    uint32_t v0 = 0, v1 = 0;
    s.current_time(&v0);
    uint64_t p0 = total_pictures(s);
    t0 = now_seconds();
    double c0 = cpu_seconds();
    LONG code = 0;
    s.graph().events()->WaitForCompletion(20000, &code);
    double t1 = now_seconds(), c1 = cpu_seconds();
    uint64_t p1 = total_pictures(s);
    s.current_time(&v1);
    std::printf("1x: %.0f pictures/s shown (real time needs %d/s); %u s of video in %.1f s; CPU %.3f s per second "
                "of video\n",
                double(p1 - p0) / (t1 - t0), kChannels * kFps, v1 - v0, t1 - t0,
                (c1 - c0) / std::max(1.0, double(v1 - v0)));

    // 16x for 10 s of wall time: I-frames only.
    s.play().apply_speed(8, 1);
    s.play().seek_time(begin + 900);
    s.current_time(&v0);
    p0 = total_pictures(s);
    t0 = now_seconds();
    s.graph().events()->WaitForCompletion(10000, &code);
    t1 = now_seconds();
    p1 = total_pictures(s);
    s.current_time(&v1);
    std::printf("16x: %.0f pictures/s (I-frames due: %d/s); %u s of video in %.1f s (%.1fx)\n",
                double(p1 - p0) / (t1 - t0), kChannels * 16, v1 - v0, t1 - t0, double(v1 - v0) / (t1 - t0));
    s.release_all();
    return 0;
}
