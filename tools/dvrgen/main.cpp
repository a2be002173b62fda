// dvrgen: writes synthetic ZUZ and MZR recorder drives, archives and images.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/dvrgen/mzr/mzr_cli.h"
#include "tools/dvrgen/zuz/zuz_cli.h"

// Without arguments the usage goes to stderr with exit code 2; "--help" or "-h" sends it to stdout
// with 0. "demo" and "zuz" both go to zuz_command under their own name, and argv + 2 hands each
// subcommand its first option as argv[0].
int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(dvrgen::zuz::kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string mode = argv[1];
    if (mode == "mzr")
        return dvrgen::mzr::mzr_command(argc - 2, argv + 2);
    if (mode != "demo" && mode != "zuz") {
        std::fprintf(stderr, "dvrgen: unknown command\n%s", dvrgen::zuz::kUsage);
        return 2;
    }
    return dvrgen::zuz::zuz_command(mode, argc - 2, argv + 2);
}
