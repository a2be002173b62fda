// lumbra-cli archive PATH --from T --to T OUT.avr: the range written by
// disk_image into archive files of at most 1024 blocks, progress on err and
// a summary of the files on out. An MZR drive or image is written as one
// ".mzr" image (cmd_archive_mzr.cpp).
#include <filesystem>
#include <vector>

#include "drive/mzr/mzr.h"
#include "drive/zuz/zuz.h"
#include "platform/output_file.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/json_text.h"
#include "tools/cli/manifest_notes.h"

namespace cli {

namespace {

// Runs on the thread of disk_image, which is the caller's here.
class Progress : public zuz::AvrObserver {
public:
    explicit Progress(FILE* err)
        : err_(err)
    {
    }
    void on_block(const zuz::AvrPart& p) override
    {
        const uint32_t tenth = p.total ? p.blocks * 10 / p.total : 10;
        if (p.blocks == 1 || tenth != last_tenth_)
            std::fprintf(err_, "archive: %s %u/%u blocks\n", p.path.c_str(), p.blocks, p.total);
        last_tenth_ = tenth;
    }
    void on_file(const zuz::AvrPart& p) override
    {
        files.push_back(p);
        last_tenth_ = 0;
    }
    std::vector<zuz::AvrPart> files;

private:
    FILE* err_;
    uint32_t last_tenth_ = 0;
};

}  // namespace

void print_archive(FILE* out, HDA_STATUS status, const std::vector<ArchiveFile>& files, const std::string& error)
{
    std::fprintf(out, "{\"status\":\"0x%08x\",\"files\":[", status);
    for (size_t k = 0; k < files.size(); ++k) {
        const ArchiveFile& f = files[k];
        std::fprintf(out,
                     "%s\n{\"name\":%s,\"blocks\":%llu,\"ts\":%u,\"te\":%u,\"bytes\":%llu,\"complete\":%s,"
                     "\"unreadable\":%u,\"skipped_blocks\":%u}",
                     k ? "," : "", json_text(f.name).c_str(), static_cast<unsigned long long>(f.blocks), f.ts, f.te,
                     static_cast<unsigned long long>(f.bytes), f.complete ? "true" : "false", f.unreadable, f.skipped);
    }
    std::fprintf(out, "\n]%s%s}\n", error.empty() ? "" : ",\"error\":", error.empty() ? "" : json_text(error).c_str());
}

std::string nothing_recorded(uint32_t from, uint32_t to, uint32_t ts, uint32_t te)
{
    return "nothing recorded between " + iso_time(from) + " and " + iso_time(to) + " (the recording runs from " +
           iso_time(ts) + " to " + iso_time(te) + ")";
}

// Why an archive ended as it did, in words; "" for a whole archive.
std::string archive_error(HDA_STATUS st, const CHV_HDA& r, uint32_t from, uint32_t to)
{
    if (!HDA_FAILED(st))
        return "";
    if (st == HDA_E_NOVIDEO)
        return nothing_recorded(from, to, r.hda_info(kInfoTs), r.hda_info(kInfoTe));
    if (!r.failure().empty())
        return r.failure();
    char status[16];
    std::snprintf(status, sizeof status, "0x%08x", st);
    return std::string("the archive failed (status ") + status + ")";
}

int run_archive(const std::string& path, uint32_t from, uint32_t to, const std::string& target, FILE* out, FILE* err)
{
    if (from >= to) {
        std::fprintf(err, "lumbra-cli: the range %s to %s is %s: an archive needs --to after --from\n",
                     iso_time(from).c_str(), iso_time(to).c_str(), from > to ? "reversed" : "empty");
        return 2;
    }
    Opened o;
    CHV_HDA* opened = open_indexed(path, &o, err);
    if (!opened)
        return 1;
    std::error_code ec;
    if (std::filesystem::equivalent(path, target, ec)) {
        std::fprintf(err, "lumbra-cli: %s is the recording itself; the archive needs another file\n", target.c_str());
        return 1;
    }
    note_source(path, o.type, opened->hda_info(kInfoProduct));
    note_scope(channels_of_mask(opened->hda_info(kInfoChMask)), true, from, to);
    if (auto* mzr = dynamic_cast<CHV_MZR*>(opened))
        return run_mzr_archive(*mzr, from, to, target, out, err);
    CHV_ZUZ* r = dynamic_cast<CHV_ZUZ*>(opened);
    if (!r)
        return 1;
    Progress progress(err);
    r->set_avr_observer(&progress);
    r->hda_set(kSetArchiveBegin, 0, from);
    r->hda_set(kSetArchiveEnd, 0, to);
    const HDA_STATUS st = r->disk_image(target.c_str(), 0);
    r->set_avr_observer(nullptr);
    // Only what is on disk: a part that could not be written left nothing.
    std::vector<ArchiveFile> files;
    for (const zuz::AvrPart& p : progress.files)
        if (p.on_disk)
            files.push_back(ArchiveFile{p.path, p.blocks, p.ts, p.te, p.bytes, p.complete, p.unreadable, p.skipped});
    const std::string error = archive_error(st, *r, from, to);
    print_archive(out, st, files, error);
    if (!error.empty()) {
        std::fprintf(err, "lumbra-cli: %s\n", error.c_str());
        return 1;
    }
    for (const ArchiveFile& f : files)
        note_output(f.name);
    return 0;
}

}  // namespace cli
