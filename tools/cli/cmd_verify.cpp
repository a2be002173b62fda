// lumbra-cli verify MANIFEST [--source PATH]: hashes every output the
// manifest lists again and, with the source at hand, re-reads every listed
// range of it. Exit 0 with the summary when all match; exit 1 with each
// difference (also one line each on err).
#include <cstring>

#include "player/evidence/manifest_verify.h"
#include "tools/cli/evidence_commands.h"

namespace cli {

namespace {

int bad(FILE* err, const std::string& what)
{
    std::fprintf(err,
                 "lumbra-cli: %s\n"
                 "usage: lumbra-cli verify MANIFEST [--source PATH]\n",
                 what.c_str());
    return 2;
}

}  // namespace

int run_verify_command(int argc, char** argv, FILE* out, FILE* err)
{
    if (argc < 2 || argv[1][0] == '-')
        return bad(err, "no manifest");
    std::string source;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--source") && i + 1 < argc)
            source = argv[++i];
        else
            return bad(err, std::string("bad argument ") + argv[i]);
    }
    evidence::VerifyReport report;
    std::string error;
    if (!evidence::verify_manifest(argv[1], source, &report, &error)) {
        std::fprintf(err, "lumbra-cli: %s\n", error.c_str());
        return 1;
    }
    std::fputs(evidence::verify_json(report).c_str(), out);
    for (const evidence::Difference& d : report.differences)
        std::fprintf(err, "lumbra-cli: %s %s differs: expected %s, found %s\n", d.kind.c_str(), d.name.c_str(),
                     d.expected.c_str(), d.found.c_str());
    return report.ok() ? 0 : 1;
}

}  // namespace cli
