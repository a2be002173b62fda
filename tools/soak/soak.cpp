// lumbra-soak: long mixed use of one recording through the player's core,
// to see whether memory, threads or open files grow. Not a test: run it by
// hand (niced) for as long as there is time.
//
//   lumbra-soak [--minutes M] [--every S] [--work DIR]
//
// It writes a dvrgen archive of 16 channels with sound into DIR (default: a
// folder in the temporary folder, reused between runs), opens it as the
// window does and then, round after round: plays at 16x forward and
// backward, seeks and plays at 1x, steps forward and backward, changes the
// layout (the active pins of 1, 4, 9 and 16 windows), turns the sound off
// and on, and exports ten seconds losslessly from a reader of its own. Every
// S seconds (default 5) it prints the process's resident memory, the heap
// in use (malloc's count: growth there is a leak, growth of the resident
// memory alone is the allocator keeping freed memory), threads and open
// files (from /proc/self), and at the end their first, last and largest
// values, after a warm-up round.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/message_box.h"
#include "player/core/media_choice.h"
#include "player/core/playback_session.h"
#include "player/export/lossless_export.h"
#include "player/export/own_reader.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

constexpr int kChannels = 16;

struct Sample {
    double seconds = 0;
    long rss_kb = 0;
    long heap_kb = 0;  // allocated by malloc and not freed (heap and mapped chunks)
    long threads = 0;
    long files = 0;
};

long entries(const char* folder)
{
    std::error_code ec;
    long n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

long rss_kb()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kb;
}

double now_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class Soak {
public:
    Soak(player::PlaybackSession& s, const player::MediaChoice& choice, std::string work, double every)
        : s_(s),
          choice_(choice),
          work_(std::move(work)),
          every_(every),
          start_(now_seconds())
    {
    }

    // One round of every kind of use; samples are taken between actions.
    void round(uint32_t n)
    {
        const uint32_t begin = s_.begin_time(), end = s_.end_time();
        const uint32_t span = end > begin ? end - begin : 1;
        const uint32_t at = begin + (n * 37u) % span;

        s_.play().apply_speed(8, 1);  // 16x
        s_.play().seek_time(at);
        play_for(3);
        s_.play().apply_speed(8, -1);
        play_for(3);
        s_.play().apply_speed(4, 1);  // 1x
        s_.play().seek_time(begin + (n * 53u + 11) % span);
        play_for(2);
        for (int i = 0; i < 10; ++i)
            step(true);
        for (int i = 0; i < 10; ++i)
            step(false);
        static const uint32_t kLayouts[] = {0x1, 0xF, 0x1FF, 0xFFFF};
        s_.source()->SetActivePins(kLayouts[n % 4]);
        s_.play().play_forward();
        play_for(2);
        s_.source()->SetActivePins(0xFFFF);
        s_.set_audio(false);
        play_for(1);
        s_.set_audio(true);
        play_for(1);
        export_clip(at);
    }

    void sample()
    {
        Sample x;
        x.seconds = now_seconds() - start_;
        x.rss_kb = rss_kb();
        const struct mallinfo2 mi = mallinfo2();
        x.heap_kb = long((mi.uordblks + mi.hblkhd) / 1024);
        x.threads = entries("/proc/self/task");
        x.files = entries("/proc/self/fd");
        samples_.push_back(x);
        std::printf("%7.0f s  rss %7ld KB  heap %7ld KB  threads %3ld  files %3ld  exports %u (%u failed)\n", x.seconds,
                    x.rss_kb, x.heap_kb, x.threads, x.files, exports_, failed_exports_);
        std::fflush(stdout);
        last_sample_ = now_seconds();
    }

    void maybe_sample()
    {
        if (now_seconds() - last_sample_ >= every_)
            sample();
    }

    void summary(size_t warm) const
    {
        if (samples_.size() <= warm)
            return;
        const Sample& a = samples_[warm];
        const Sample& b = samples_.back();
        long max_rss = 0, max_threads = 0, max_files = 0;
        for (size_t i = warm; i < samples_.size(); ++i) {
            max_rss = std::max(max_rss, samples_[i].rss_kb);
            max_threads = std::max(max_threads, samples_[i].threads);
            max_files = std::max(max_files, samples_[i].files);
        }
        std::printf("after warm-up (%.0f s) to the end (%.0f s):\n", a.seconds, b.seconds);
        std::printf("  rss     %ld -> %ld KB (largest %ld, growth %+ld KB)\n", a.rss_kb, b.rss_kb, max_rss,
                    b.rss_kb - a.rss_kb);
        std::printf("  heap    %ld -> %ld KB (growth %+ld KB)\n", a.heap_kb, b.heap_kb, b.heap_kb - a.heap_kb);
        std::printf("  threads %ld -> %ld (largest %ld)\n", a.threads, b.threads, max_threads);
        std::printf("  files   %ld -> %ld (largest %ld)\n", a.files, b.files, max_files);
        std::printf("  exports %u, %u failed\n", exports_, failed_exports_);
    }

    size_t sample_count() const { return samples_.size(); }

private:
    // Lets the graph play for some seconds of wall time, sampling meanwhile.
    void play_for(int seconds)
    {
        LONG code = 0;
        for (int i = 0; i < seconds * 4; ++i) {
            s_.graph().events()->WaitForCompletion(250, &code);
            maybe_sample();
        }
    }

    // A step, and its pictures on every window (at most 2 s).
    void step(bool forward)
    {
        uint64_t before[kChannels];
        for (int c = 0; c < kChannels; ++c)
            before[c] = shown(c);
        if (forward)
            s_.play().step_forward();
        else
            s_.play().step_backward();
        for (int c = 0; c < kChannels; ++c)
            s_.graph().pictures(c)->WaitForPictures(before[c] + 1, c == 0 ? 2000 : 50);
        maybe_sample();
    }

    uint64_t shown(int channel)
    {
        RenderedPictureStats st{};
        s_.graph().pictures(channel)->GetStats(&st);
        return st.pictures;
    }

    // Ten seconds of every channel into Matroska from a reader of its own,
    // while the window's reader stands; the files are removed again.
    void export_clip(uint32_t at)
    {
        std::string error;
        std::unique_ptr<CHV_HDA> reader = player::open_own_reader(choice_.record, &error);
        ++exports_;
        if (!reader) {
            ++failed_exports_;
            std::fprintf(stderr, "lumbra-soak: no reader for the export: %s\n", error.c_str());
            return;
        }
        player::LosslessRequest rq;
        rq.reader = reader.get();
        rq.from = at;
        rq.to = at + 10;
        rq.path = work_ + "/clip.mkv";
        const player::LosslessResult r = player::run_lossless_export(rq, {});
        if (!r.ok()) {
            ++failed_exports_;
            std::fprintf(stderr, "lumbra-soak: export failed: %s\n", r.error.c_str());
        }
        for (const std::string& f : r.files) {
            std::error_code ec;
            std::filesystem::remove(f, ec);
        }
        maybe_sample();
    }

    player::PlaybackSession& s_;
    const player::MediaChoice& choice_;
    std::string work_;
    double every_;
    double start_;
    double last_sample_ = 0;
    std::vector<Sample> samples_;
    uint32_t exports_ = 0, failed_exports_ = 0;
};

std::string make_archive(const std::string& work)
{
    const std::string path = work + "/soak_16ch.avr";
    if (std::filesystem::exists(path))
        return path;
    dvrgen::StandardOptions o;
    o.channels = kChannels;
    o.minutes = 3;
    o.fps = 25;
    o.gop = 25;
    o.reuse_video = true;
    o.block_size = 256 * 1024;
    o.drive_bytes = 1ull << 30;
    dvrgen::ZuzManifest m;
    const std::string part = path + ".part";
    if (dvrgen::write_zuz_archive(dvrgen::zuz_standard_recording(o), part, &m) != dvrgen::GEN_OK)
        return "";
    std::filesystem::rename(part, path);
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    double minutes = 10, every = 5;
    std::string work = (std::filesystem::temp_directory_path() / "lumbra-soak").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--minutes"))
            minutes = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--every"))
            every = std::max(1.0, std::atof(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--work"))
            work = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: lumbra-soak [--minutes M] [--every S] [--work DIR]\n");
            return 2;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(work, ec);
    const std::string path = make_archive(work);
    if (path.empty()) {
        std::fprintf(stderr, "lumbra-soak: cannot write the recording into %s\n", work.c_str());
        return 1;
    }
    platform::MessageBoxRecorder boxes;  // a failed seek's message box is not shown
    player::MediaChoice choice;
    std::string error;
    player::PlaybackSession s;
    if (!player::choose_file(path, &choice, &error) || s.open(choice, player::SessionOptions{}) != S_OK) {
        std::fprintf(stderr, "lumbra-soak: cannot open %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    Soak soak(s, choice, work, every);
    soak.sample();
    const double end = now_seconds() + minutes * 60;
    size_t warm = 0;
    for (uint32_t n = 0; now_seconds() < end; ++n) {
        soak.round(n);
        if (n == 0) {
            soak.sample();
            warm = soak.sample_count() - 1;
        }
    }
    soak.sample();
    soak.summary(warm);
    s.release_all();
    return 0;
}
