// lumbra-cli hash PATH [--algo LIST]: SHA-256, MD5 and SHA-1 (or those
// named) of everything PATH holds, read once, with the progress on err.
// drive:N is the device or image the drive map names for drive N; a split
// or EnCase image is hashed as the drive it stands for.
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/drive_map.h"
#include "platform/output_file.h"
#include "player/discovery/drive_pick.h"
#include "player/evidence/file_hash.h"
#include "tools/cli/evidence_commands.h"
#include "tools/cli/json_text.h"

namespace cli {

namespace {

int bad(FILE* err, const std::string& what)
{
    std::fprintf(err,
                 "lumbra-cli: %s\n"
                 "usage: lumbra-cli hash PATH [--algo sha256,md5,sha1]\n",
                 what.c_str());
    return 2;
}

bool parse_algorithms(const std::string& list, std::vector<evidence::Algorithm>* out)
{
    out->clear();
    size_t at = 0;
    while (at <= list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        evidence::Algorithm a;
        if (!evidence::parse_algorithm(list.substr(at, comma - at), &a))
            return false;
        out->push_back(a);
        at = comma + 1;
    }
    return !out->empty();
}

// One line each 5 % (and at the end), so a long drive shows it is moving
// without flooding a log.
class Progress {
public:
    Progress(FILE* err, const std::string& path)
        : err_(err),
          path_(path)
    {
    }
    void operator()(uint64_t done, uint64_t total)
    {
        const unsigned step = total ? unsigned(done * 20 / total) : 20;
        if (step == last_)
            return;
        last_ = step;
        std::fprintf(err_, "hash: %s %u%% (%.1f of %.1f MB)\n", path_.c_str(), step * 5, done / 1e6, total / 1e6);
    }

private:
    FILE* err_;
    std::string path_;
    unsigned last_ = 0;
};

}  // namespace

int run_hash_command(int argc, char** argv, FILE* out, FILE* err)
{
    if (argc < 2 || argv[1][0] == '-')
        return bad(err, "no path");
    std::vector<evidence::Algorithm> algorithms{evidence::Algorithm::kSha256, evidence::Algorithm::kMd5,
                                                evidence::Algorithm::kSha1};
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--algo") && i + 1 < argc && parse_algorithms(argv[i + 1], &algorithms))
            ++i;
        else
            return bad(err, std::string("bad argument ") + argv[i]);
    }
    std::string path = argv[1];
    uint32_t number = 0;
    if (discovery::parse_drive_arg(path, &number) && !platform::drive_path(number, &path)) {
        std::fprintf(err, "lumbra-cli: there is no drive %u (lumbra-cli drives lists them)\n", number);
        return 1;
    }
    Progress progress(err, path);
    const auto start = std::chrono::steady_clock::now();
    const evidence::HashResult r =
        evidence::hash_file(path, algorithms, [&](uint64_t done, uint64_t total) { progress(done, total); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.error) {
        std::fprintf(err, "lumbra-cli: cannot hash %s: %s (after %llu bytes)\n", path.c_str(),
                     platform::system_reason(r.error).c_str(), static_cast<unsigned long long>(r.bytes));
        return 1;
    }
    std::fprintf(out, "{\"path\":%s,\"bytes\":%llu", json_text(path).c_str(), static_cast<unsigned long long>(r.bytes));
    for (size_t i = 0; i < algorithms.size(); ++i)
        std::fprintf(out, ",\"%s\":\"%s\"", evidence::algorithm_name(algorithms[i]), r.hex[i].c_str());
    std::fprintf(out, ",\"seconds\":%.3f}\n", seconds);
    return 0;
}

}  // namespace cli
