// The archive's speed, run by hand (not a ctest):
//   export_bench [SECONDS]
// 1. Direct export of one channel of a 704x576 25 fps dvrgen recording
//    (whose synthetic picture encodes to small frames), and the direct
//    route on 300 MB of large units from a source filter that hands them
//    out from memory: bytes written per second, against copying a file of
//    the same size (the goal is at least 0.7 of the copy).
// 2. Re-encoded export of the recording's channel with the process held to
//    one core: recorded seconds per second of wall time (the goal is 4).
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>

#include "player/core/fake_controls.h"
#include "player/export/archive_workflow.h"
#include "player/export/direct_export.h"
#include "player/export/session_archive_host.h"
#include "platform/byte_order.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

using namespace player;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Run {
    ArchiveResult r;
    double wall = 0;
};

Run export_once(PlaybackSession& s, uint32_t from, uint32_t to, const std::string& out, bool reencode)
{
    IHVSourceFilter* source = s.source();
    ArchiveMarks marks;
    mark_archive_range(s, from, to, &marks);
    ComRef<IBaseFilter> filter;
    source->QueryInterface(IID_IBaseFilter, filter.put_void());
    ArchiveRequest rq;
    rq.source = source;
    rq.source_filter = filter.get();
    rq.channel = 0;
    rq.begin = marks.begin;
    rq.end = marks.end;
    rq.options.overlay_time = rq.options.overlay_channel = false;
    rq.options.full_size = false;
    rq.options.encoder = reencode;
    rq.width = s.image_width();
    rq.height = s.image_height();
    rq.path = out;
    SessionArchiveHost host(s, GraphOptions{}, 0, false);
    Run run;
    const auto t = Clock::now();
    run.r = ArchiveWorkflow().run(rq, host, {});
    run.wall = seconds_since(t);
    return run;
}

// cp of a file: read and write it whole through the page cache, as cp does.
double copy_seconds(const std::string& from, const std::string& to)
{
    const auto t = Clock::now();
    const std::string cmd = "cp '" + from + "' '" + to + "'";
    if (std::system(cmd.c_str()) != 0)
        return 0;
    return seconds_since(t);
}

// A source filter whose GetOneFrame hands out large ZUZ units (an I-frame
// a second at 25 fps) from memory: the direct route without a reader.
class BigUnits : public test_support::FakeSourceControl {
public:
    BigUnits(size_t units, size_t bytes)
        : FakeSourceControl(&trace_),
          left_(units),
          payload_(bytes)
    {
        uint32_t x = 12345;
        for (auto& b : payload_)
            b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    }
    HDA_STATUS GetOneFrame(uint8_t* unit) override
    {
        if (left_ == 0)
            return 0;
        --left_;
        const uint32_t ms = uint32_t(n_) * 40;
        std::memset(unit, 0, 64);
        std::memcpy(unit, "KTRA", 4);
        platform::store_le32(unit + 8, uint32_t(payload_.size()));
        unit[19] = n_ % 25 == 0 ? 0x81 : 0x82;
        platform::store_le32(unit + 20, 1'800'000'000u + ms / 1000);
        platform::store_le32(unit + 24, ms % 1000 * 10'000);
        platform::store_le32(unit + 28, uint32_t(payload_.size()));
        std::memcpy(unit + 64, payload_.data(), payload_.size());
        ++n_;
        return 1;
    }

private:
    test_support::Trace trace_;
    size_t left_;
    size_t n_ = 0;
    std::vector<uint8_t> payload_;
};

void big_units(const std::filesystem::path& dir)
{
    BigUnits source(5000, 60'000);
    DirectExportRequest rq;
    rq.source = &source;
    rq.width = 704;
    rq.height = 576;
    rq.path = (dir / "big.avi").string();
    ArchiveResult r;
    const auto t = Clock::now();
    run_direct_export(rq, {}, &r);
    const double wall = seconds_since(t);
    if (!r.ok()) {
        std::fprintf(stderr, "direct export of large units failed: %s\n", r.error.c_str());
        return;
    }
    const uint64_t bytes = r.files.front().bytes;
    const double cp = copy_seconds(rq.path, (dir / "big_copy.avi").string());
    std::printf("direct route, large units: %llu frames, %llu bytes in %.3f s = %.1f MB/s; cp %.3f s = %.1f MB/s; "
                "ratio %.2f (goal >= 0.7)\n",
                (unsigned long long)r.frames, (unsigned long long)bytes, wall, bytes / wall / 1e6, cp, bytes / cp / 1e6,
                cp / wall);
    std::filesystem::remove(rq.path);
    std::filesystem::remove(dir / "big_copy.avi");
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumbra_export_bench";
    std::filesystem::create_directories(dir);
    const std::string avr = (dir / "bench.avr").string();

    dvrgen::StandardOptions o;
    o.channels = 1;
    o.minutes = (seconds + 20) / 60 + 1;
    o.width = 704;
    o.height = 576;
    o.fps = 25;
    o.gop = 25;
    o.audio = true;
    o.reuse_video = true;
    o.block_size = 2u << 20;
    o.drive_bytes = 8ull << 30;
    dvrgen::ZuzRecording rec = dvrgen::zuz_standard_recording(o);
    rec.quantiser = 2;  // the largest frames the encoder makes of the picture
    dvrgen::ZuzManifest m;
    if (dvrgen::write_zuz_archive(rec, avr, &m) != dvrgen::GEN_OK) {
        std::fprintf(stderr, "dvrgen failed\n");
        return 1;
    }
    MediaChoice choice;
    std::string error;
    PlaybackSession s;
    SessionOptions so;
    so.start_playing = false;
    if (!choose_file(avr, &choice, &error) || FAILED(s.open(choice, so))) {
        std::fprintf(stderr, "cannot open %s\n", avr.c_str());
        return 1;
    }
    const uint32_t from = m.ts + 2, to = from + uint32_t(seconds);

    const std::string direct = (dir / "direct.avi").string();
    Run d = export_once(s, from, to, direct, false);  // warms the page cache
    d = export_once(s, from, to, direct, false);
    if (!d.r.ok()) {
        std::fprintf(stderr, "direct export failed: %s\n", d.r.error.c_str());
        return 1;
    }
    const uint64_t bytes = d.r.files.front().bytes;
    const double cp = copy_seconds(direct, (dir / "copy.avi").string());
    std::printf("direct export: %llu frames, %llu bytes of %d s in %.3f s = %.1f MB/s; cp of the same size %.3f s = "
                "%.1f MB/s; ratio %.2f (goal >= 0.7)\n",
                (unsigned long long)d.r.frames, (unsigned long long)bytes, seconds, d.wall, bytes / d.wall / 1e6, cp,
                bytes / cp / 1e6, cp / d.wall);

    big_units(dir);

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);
    const uint32_t re_seconds = std::min<uint32_t>(uint32_t(seconds), 30);
    const Run re = export_once(s, from, from + re_seconds, (dir / "reencoded.avi").string(), true);
    if (!re.r.ok()) {
        std::fprintf(stderr, "re-encoded export failed: %s\n", re.r.error.c_str());
        return 1;
    }
    std::printf("re-encoded export, 704x576 at 25 fps on one core: %u s of recording in %.2f s = %.1fx real time "
                "(goal >= 4), %llu frames\n",
                re_seconds, re.wall, re_seconds / re.wall, (unsigned long long)re.r.frames);
    std::filesystem::remove_all(dir);
    return 0;
}
