// lumbra-cli archive of an MZR drive or image: the range, clipped to the
// recording, is marked as the player marks it during playback and written
// by disk_image as one ".mzr" image. The image is written under a temporary
// name and renamed once whole, so a failed run leaves no half image under
// the name asked for.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "drive/mzr/mzr.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/manifest_notes.h"

namespace cli {

namespace {

constexpr uint64_t kSectorsPerMb = 2048;

bool ends_with_mzr(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".mzr";
}

// Positions on the first entry at or after t.
bool seek(CHV_MZR& r, uint32_t t) { return !HDA_FAILED(r.hda_set(kSetTime, t, 0)) && !HDA_FAILED(r.track_next()); }

// Marks the range: the first entry at or after `from` begins it, the last
// entry at or before `to` ends it (the seek lands past a gap, so a step
// back is taken there).
bool mark(CHV_MZR& r, uint32_t from, uint32_t to, uint32_t* begin, uint32_t* end)
{
    if (!seek(r, from) || HDA_FAILED(r.hda_set(kSetArchiveBegin, reinterpret_cast<intptr_t>(begin), 0)))
        return false;
    if (!seek(r, to))
        return false;
    if (r.hda_info(kInfoTrkTime) > to) {
        bool stepped = !HDA_FAILED(r.hda_set(kSetSpeed, 1, kDirBackward)) && !HDA_FAILED(r.track_next());
        r.hda_set(kSetSpeed, 1, kDirForward);
        if (!stepped)
            return false;
    }
    return !HDA_FAILED(r.hda_set(kSetArchiveEnd, reinterpret_cast<intptr_t>(end), 0));
}

}  // namespace

int run_mzr_archive(CHV_MZR& r, uint32_t from, uint32_t to, const std::string& target, FILE* out, FILE* err)
{
    if (!ends_with_mzr(target)) {
        std::fprintf(err, "lumbra-cli: an MZR recording is archived as a .mzr image, not as %s\n", target.c_str());
        return 2;
    }
    const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
    const uint32_t lo = std::max(from, ts), hi = std::min(to, te);
    uint32_t begin = 0, end = 0;
    if (from > to || lo > hi || !mark(r, lo, hi, &begin, &end) || end < begin) {
        std::fprintf(err, "lumbra-cli: %s\n", nothing_recorded(from, to, ts, te).c_str());
        return 1;
    }

    uint64_t last_tenth = 11;
    r.set_image_progress([&](uint64_t done, uint64_t total) {
        const uint64_t tenth = total ? done * 10 / total : 10;
        if (tenth != last_tenth)
            std::fprintf(err, "archive: %s %llu/%llu MB\n", target.c_str(),
                         static_cast<unsigned long long>((done + kSectorsPerMb - 1) / kSectorsPerMb),
                         static_cast<unsigned long long>((total + kSectorsPerMb - 1) / kSectorsPerMb));
        last_tenth = tenth;
    });
    // The reader writes the image under a temporary name and renames it
    // once whole, so a failed run leaves nothing under the name asked for;
    // an image with unreadable sectors is kept, marked incomplete.
    const HDA_STATUS st = r.disk_image(target.c_str(), 0);
    r.set_image_progress(nullptr);
    std::vector<ArchiveFile> files;
    std::error_code ec;
    const uint64_t bytes = std::filesystem::file_size(target, ec);
    // Written (whole, or with unreadable sectors as zeros) only on these two.
    if (!ec && (st == HDA_OK || st == HDA_E_FAIL))
        files.push_back(ArchiveFile{target, (bytes / 512 + kSectorsPerMb - 1) / kSectorsPerMb, begin, end, bytes,
                                    !HDA_FAILED(st), static_cast<uint32_t>(r.image_unreadable())});
    const std::string error = archive_error(st, r, from, to);
    print_archive(out, st, files, error);
    if (!error.empty()) {
        std::fprintf(err, "lumbra-cli: %s\n", error.c_str());
        return 1;
    }
    // The range the image holds: from the first unit at or after --from to
    // the block of the last one at or before --to.
    note_scope(channels_of_mask(r.hda_info(kInfoChMask)), true, begin, end);
    for (const ArchiveFile& f : files)
        note_output(f.name);
    return 0;
}

}  // namespace cli
