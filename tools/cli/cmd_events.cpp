// lumbra-cli events PATH: the events as export_event lists them for the
// player's timeline, for both families. The list is the reader's own: an MZR
// reader leaves out events outside their segment's time range, and MZR
// events carry no channel ("channel" is null for them).
#include <memory>
#include <vector>

#include "drive/mzr/mzr_layout.h"
#include "platform/byte_order.h"
#include "platform/file.h"
#include "tools/cli/export_commands.h"

namespace cli {

namespace {

constexpr size_t kEventRecord = 12;

bool is_mzr(uint8_t type) { return type == kTypeMzrDrive || type == kTypeMzrImage; }

// The caller must give export_event room for every event the reader
// announces. An MZR reader derives that number from the segment range of the
// drive or image header, which a corrupt image can inflate far beyond its
// contents. Every event it lists is an entry of its own in a segment header
// on the source, so a source of B bytes never lists more than B / 18: a
// larger announcement is corrupt, and is refused before anything is
// allocated for it. A cut-short image still passes and lists what it holds.
bool mzr_room_possible(const std::string& path, uint32_t announced, FILE* err)
{
    std::unique_ptr<platform::File> file;
    uint64_t bytes = 0;
    int e = platform::File::open(path, platform::FileAccess::Read, &file);
    if (!e)
        e = file->size(&bytes);
    if (e) {
        std::fprintf(err, "lumbra-cli: cannot size %s (error %d)\n", path.c_str(), e);
        return false;
    }
    if (announced <= bytes / mzr::kEventBytes)
        return true;
    std::fprintf(err, "lumbra-cli: %s announces %u events, more than its %llu bytes can hold; its header is corrupt\n",
                 path.c_str(), announced, static_cast<unsigned long long>(bytes));
    return false;
}

}  // namespace

int run_events(const std::string& path, FILE* out, FILE* err)
{
    Opened o;
    CHV_HDA* r = open_indexed(path, &o, err);
    if (!r)
        return 1;
    const bool mzr = is_mzr(o.type);
    const uint32_t n = r->hda_info(kInfoEvents);
    if (mzr && !mzr_room_possible(path, n, err))
        return 1;
    // Zeroed: an MZR reader leaves the third word of each record unwritten.
    std::vector<uint8_t> records(kEventRecord * (static_cast<size_t>(n) + 1));
    if (const HDA_STATUS st = r->export_event(records.data()); HDA_FAILED(st)) {
        std::fprintf(err, "lumbra-cli: the event list of %s could not be read (status 0x%08x)\n", path.c_str(), st);
        return 1;
    }
    const uint32_t count = platform::load_le32(&records[0]) < n ? platform::load_le32(&records[0]) : n;
    std::fprintf(out, "[");
    for (uint32_t k = 1; k <= count; ++k) {
        const uint8_t* rec = &records[kEventRecord * k];
        std::fprintf(out, "%s\n{\"time\":%u,\"kind\":%u,\"channel\":", k > 1 ? "," : "", platform::load_le32(rec),
                     platform::load_le32(rec + 4));
        if (mzr)
            std::fprintf(out, "null}");
        else
            std::fprintf(out, "%u}", rec[10]);
    }
    std::fprintf(out, "\n]\n");
    return 0;
}

}  // namespace cli
