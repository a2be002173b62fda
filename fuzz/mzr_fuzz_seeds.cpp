// Writes the seed corpus of mzr_open_fuzz: small MZR drives of the tests'
// fixture (plain, with a wrapped ring, with the ring wrapped inside one
// segment, with the ring going round at the drive's end; audio, events,
// trailers, a picture size) and images of a range of two of them, written
// by the reader's own disk_image. Only the sectors that
// hold something go into a seed, as runs of the sparse disk.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/mzr/mzr.h"
#include "drive/mzr/mzr_fixture.h"
#include "fuzz/mzr_sparse_disk.h"

using namespace mzrfix;

namespace {

// The non-zero sectors of a file as runs; the file's last sector always
// ends the list, so that a bounded disk keeps the file's size.
std::vector<uint8_t> runs_of(const std::string& path)
{
    std::vector<uint8_t> out;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const uint32_t sectors = static_cast<uint32_t>(size / 512);
    std::vector<uint8_t> run;
    uint32_t first = 0;
    auto flush = [&] {
        if (!run.empty())
            mzrfuzz::encode_run(out, first, run.data(), static_cast<uint16_t>(run.size() / 512));
        run.clear();
    };
    uint8_t sec[512];
    off_t at = ::lseek(fd, 0, SEEK_DATA);
    while (at >= 0 && at < size) {
        off_t hole = ::lseek(fd, at, SEEK_HOLE);
        for (uint32_t s = static_cast<uint32_t>(at / 512); off_t(s) * 512 < hole; ++s) {
            bool used = ::pread(fd, sec, 512, off_t(s) * 512) == 512 &&
                        std::any_of(sec, sec + 512, [](uint8_t b) { return b != 0; });
            if (!used || s != first + run.size() / 512 || run.size() >= 60000u * 512)
                flush();
            if (used) {
                if (run.empty())
                    first = s;
                run.insert(run.end(), sec, sec + 512);
            }
        }
        flush();
        at = ::lseek(fd, hole, SEEK_DATA);
    }
    ::close(fd);
    if (sectors) {
        uint8_t last[512] = {};
        int rfd = ::open(path.c_str(), O_RDONLY);
        if (rfd >= 0) {
            ::pread(rfd, last, 512, off_t(sectors - 1) * 512);
            ::close(rfd);
        }
        mzrfuzz::encode_run(out, sectors - 1, last, 1);
    }
    return out;
}

bool save(const std::string& path, uint8_t mode, const std::vector<uint8_t>& runs)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fputc(mode, f);
    const bool ok = std::fwrite(runs.data(), 1, runs.size(), f) == runs.size();
    return std::fclose(f) == 0 && ok && !runs.empty();
}

// Three segments of two blocks: audio of both sizes, an I-frame with a
// picture size and a long trailer, events in and out of their segment.
void plain(Drive& d)
{
    uint32_t t = kT0;
    for (uint32_t s = 0; s < 3; ++s) {
        for (uint32_t b = 0; b < 2; ++b) {
            std::vector<Media> m = d.frames(t, 12, 4, 2);
            m[0].vol = true;
            m[0].trailer = "0ATM";
            m[0].flavour = 5;
            m[3].type = 0x84;
            m[3].size = s ? 2080 : 4160;
            m[3].audio_type = 6;
            m[7].type = 0x94;
            m[7].size = 2080;
            d.block(s, b, t, m);
            t += 3;
        }
        d.seg_header(s, t - 6, t - 1, 2, {{t - 5, 1}, {t + 50, 2}});
    }
}

// Segments 2-4 written after 5-7: the ring wrapped at segment 5.
void wrapped(Drive& d)
{
    uint32_t t = kT0;
    for (uint32_t s : {5u, 6u, 7u, 2u, 3u, 4u})
        t = d.segment(s, 2, t, 6, 3);
}

// The recorder rewrites segment 1, which also holds the oldest blocks.
void split(Drive& d)
{
    uint32_t t = d.blocks(1, 3, 2, kT0, 6);
    t = d.segment(2, 2, t);
    t = d.blocks(1, 0, 2, t, 6);
    d.seg_header(1, t - 6, t - 1, 5);
    d.dev_word(5, 1);
}

// The ring goes round at the drive's end: the last two blocks of segment 30
// (segment 31 holds the device header), then segments 0 and 1. Its image
// numbers those on past the segment count.
void wrapped_at_end(Drive& d)
{
    uint32_t t = d.blocks(30, 30, 2, kT0);
    d.seg_header(30, kT0, t - 1, 32);
    t = d.segment(0, 2, t);
    d.segment(1, 2, t);
}

// Marks kT0 + 4 .. kT0 + 13 of a drive and writes its image.
bool write_image(CHV_MZR& r, Drive& d, const std::string& image)
{
    uint32_t t = 0;
    auto mark = [&](uint32_t at, uint32_t code) {
        return !HDA_FAILED(r.hda_set(kSetTime, at, 0)) && !HDA_FAILED(r.track_next()) &&
               r.hda_set(code, reinterpret_cast<intptr_t>(&t), 0) == HDA_OK;
    };
    if (r.open_disk(mzr::open_file_disk(d.path(), false, nullptr), 0, kTypeMzrDrive, d.total_) != HDA_OK ||
        r.track_init() != HDA_OK || !mark(kT0 + 4, kSetArchiveBegin) || !mark(kT0 + 13, kSetArchiveEnd)) {
        std::fprintf(stderr, "mzr_fuzz_seeds: cannot mark a range of a drive\n");
        return false;
    }
    return r.disk_image(image.c_str(), 0) == HDA_OK;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mzr_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    int n = 0;
    for (void (*fill)(Drive&) : {plain, wrapped, split, wrapped_at_end}) {
        Drive d("seed" + std::to_string(n), kOneGib);
        fill(d);
        d.flush_dev();
        const uint8_t order = static_cast<uint8_t>(n << 3 & 0xF8);
        ok = ok && save(dir + "/drive-" + std::to_string(n), order, runs_of(d.path()));
        if (fill == plain || fill == wrapped_at_end) {
            // An image of the middle of the drive; the second crosses the
            // ring's end.
            CHV_MZR r;
            std::string image =
                (std::filesystem::temp_directory_path() / ("mzr_seed_" + std::to_string(::getpid()) + ".mzr")).string();
            ok = ok && write_image(r, d, image) &&
                 save(dir + "/image-" + std::to_string(n), static_cast<uint8_t>(order | 1), runs_of(image));
            std::filesystem::remove(image);
        }
        ++n;
    }
    // Runs that announce far more sectors than the input holds: thousands
    // of 65,535-sector runs in 24 KB, once padded out to terabytes.
    std::vector<uint8_t> announced;
    for (uint32_t i = 0; i < 4000; ++i) {
        const uint32_t first = i * 65535u;
        const uint8_t head[mzrfuzz::kRunHead] = {
            uint8_t(first), uint8_t(first >> 8), uint8_t(first >> 16), uint8_t(first >> 24), 0xFF, 0xFF};
        announced.insert(announced.end(), head, head + sizeof head);
    }
    ok = ok && save(dir + "/announced", 0, announced);
    if (!ok) {
        std::fprintf(stderr, "mzr_fuzz_seeds: cannot write the seeds into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
