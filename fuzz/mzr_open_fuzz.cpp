// libFuzzer target: opens a mutated MZR drive (type 8) or ".mzr" image
// (type 9) held in a sparse memory disk, indexes it and plays a few hundred
// units forward, backward and fast, with seeks, jumps to both ends, audio,
// the event list, the archive reads and an image of a small range, then
// formats a drive. The reader preloads on the fuzzer's thread
// (fuzz/inline_workers.h) and lays out its work area in one the target
// keeps for all inputs (fuzz/work_area_pool.h).
// Input: byte 0 selects the type (bit 0: image), the drive size (bits 1-2)
// and the order of the operations (bits 3-7); the rest is the disk's runs
// (fuzz/mzr_sparse_disk.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "drive/mzr/mzr.h"
#include "fuzz/inline_workers.h"
#include "fuzz/mzr_sparse_disk.h"
#include "fuzz/work_area_pool.h"

// feed_audio without its pacing pause (300 ms when no audio is near),
// which would make each input take minutes.
class MzrTestPeer {
public:
    static int32_t feed_audio(CHV_MZR& r, uint8_t channel)
    {
        uint32_t pause = 0;
        platform::ScopedLock lock(r.hda_lock);
        return r.feed_audio_locked(channel, &pause);
    }
};

namespace {

// Drive sizes in sectors: 1 GiB (32 segments of 32 blocks), one that is
// not whole GiB, and two with more and larger segments.
constexpr uint32_t kTotals[4] = {1u << 21, (1u << 21) + 777, 3u << 21, (10u << 21) + 3};

// The image of a marked range is written only when it is this small, so
// that a run stays quick: 4 MB, a few blocks.
constexpr int64_t kImageSectors = 8192;

// The sectors disk_image copies for a range marked at these cursors: from
// the start block to the end block and its spill, round the ring's end
// when the end block lies before the start block.
int64_t image_sectors(const CHV_MZR& r, const CHV_MZR::Cursor& from, const CHV_MZR::Cursor& to)
{
    const int64_t first = int64_t(from.seg) * r.seg_size() + int64_t(from.blk) * mzr::kBlockSectors;
    const int64_t last = int64_t(to.seg) * r.seg_size() + int64_t(to.blk) * mzr::kBlockSectors;
    const int64_t ring_end = int64_t(r.sys_size()) - r.seg_size();
    return (last >= first ? last - first : ring_end - first + last) + mzr::kBlockReadSectors;
}

// Writes the image of the marked range into a file of this process's own
// and removes it: the archive words and sector arithmetic on the mutated
// header words.
void disk_image(CHV_MZR& r, const CHV_MZR::Cursor& from, const CHV_MZR::Cursor& to)
{
    if (image_sectors(r, from, to) > kImageSectors)
        return;
    // In memory where the system has a memory file system: the image's
    // flush to disk cost more than the rest of an input.
    static const std::string path =
        ((std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                    : std::filesystem::temp_directory_path()) /
         ("mzr_open_fuzz_" + std::to_string(::getpid()) + ".mzr"))
            .string();
    r.disk_image(path.c_str(), 0);
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

void archive(CHV_MZR& r, std::vector<uint8_t>& unit)
{
    uint32_t t = 0;
    uint8_t audio = 0;
    r.track_next();  // a mark takes the time of the unit delivered last
    const bool begun = r.hda_set(kSetArchiveBegin, reinterpret_cast<intptr_t>(&t), 0) == HDA_OK;
    const CHV_MZR::Cursor from = r.cursor();
    for (int i = 0; i < 20; ++i)
        r.track_next();
    // The cursors stand for the marks only when both were taken.
    if (r.hda_set(kSetArchiveEnd, reinterpret_cast<intptr_t>(&t), 0) == HDA_OK && begun)
        disk_image(r, from, r.cursor());
    if (HDA_FAILED(r.hda_set(kSetArchiveChannel, reinterpret_cast<intptr_t>(&audio), 0)))
        return;
    for (int i = 0; i < 20; ++i) {
        if (HDA_FAILED(r.track_next()))
            break;
        r.hda_get(i % 2 ? kGetArchiveAudio : kGetArchiveVideo, unit.data(), 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    fuzzing::restart_log();
    const uint8_t mode = data[0];
    const bool image = mode & 1;
    const uint32_t total = kTotals[(mode >> 1) & 3];
    auto disk = std::make_unique<mzrfuzz::SparseDisk>(mzrfuzz::decode_runs(data + 1, size - 1), image);
    // Kept between inputs: paging a fresh one in cost as much as a unit's
    // reading. Every read into it is sized by the reader.
    static std::vector<uint8_t> unit(mzr::kMaxUnitBytes);
    static fuzzing::WorkAreaPool areas;

    fuzzing::InlineWorkers<CHV_MZR> r(&areas);
    if (HDA_FAILED(r.open_disk(std::move(disk), 0, image ? kTypeMzrImage : kTypeMzrDrive, total)))
        return 0;
    if (HDA_FAILED(r.track_init()))
        return 0;
    const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
    std::vector<uint8_t> events(12 * (size_t(r.hda_info(kInfoEvents)) + 1));
    r.export_event(events.data());
    const int shift = mode >> 3;
    for (int i = 0; i < 300; ++i) {
        switch ((i + shift) % 300) {
        case 50:
            r.hda_set(kSetTime, ts + (te - ts) / 2, 0);
            break;
        case 100:
            r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1));
            break;
        case 150:
            r.hda_set(kSetSpeed, 8, 1);
            r.hda_set(kSetTimeBegin, 0, 0);
            break;
        case 200:
            r.hda_set(kSetSpeed, 1, 1);
            r.hda_set(kSetTime, te, 0);
            break;
        case 230:
            r.hda_set(kSetTimeEnd, 0, 0);
            r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1));
            break;
        case 260:
            r.hda_set(kSetSpeed, 1, 1);
            r.hda_set(kSetTime, ts, 0);
            archive(r, unit);
            break;
        default:
            break;
        }
        const uint32_t code = r.track_delv(nullptr);
        if (HDA_FAILED(code))
            continue;
        r.hda_get(kGetVideo, unit.data(), 255);
        if (MzrTestPeer::feed_audio(r, 0) >= 0)
            r.hda_get(kGetAudio, unit.data(), 0);
    }
    r.hda_get(kGetStreamInfo, unit.data(), 255);
    // The format arithmetic on the drive's own (mutated) header words; the
    // sparse disk forgets what is written.
    if (!image)
        r.format();
    return 0;
}
