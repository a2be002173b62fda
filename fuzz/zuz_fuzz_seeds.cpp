// Writes the seed corpus of zuz_open_fuzz: small hand-built drives and
// archives in both byte orders, with audio, meta data and a wrapped table.
#include <cstdio>
#include <string>
#include <vector>

#include "drive/zuz/zuz_fixture.h"

using zuzfx::Drive;
using zuzfx::make_block;

// Writes the mode byte the fuzz target reads as byte 0, then the bytes; true only when the file
// opened, every byte went out and the close succeeded, so an empty image still counts as written.
static bool write(const std::string& path, uint8_t mode, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fputc(mode, f);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuz_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    // Two values of big times two product values make four drives, numbered n 0 to 3, each saved
    // as a drive seed with mode 0 and an archive seed with mode 1, the bit the target reads as
    // archive.
    for (bool big : {false, true}) {
        for (uint32_t product : {2u, 1u}) {
            Drive d;
            d.big = big;
            d.product = product;
            d.sub_product = 2;
            d.bs = 4096;
            d.entries = 8;
            d.mini_sector = 2;
            d.blocks.push_back(make_block(0, 100, 2, 250, 4, 2, 40));
            d.blocks.push_back(make_block(1, 100, 3, 500, 2, 2));
            d.blocks.push_back(make_block(0, 96, 2, 250, 4, 1, 40));
            d.blocks.push_back(make_block(0, 98, 2, 250, 4, 1, 40));
            d.blocks[0].frames[0].meta_len = 20;
            bool ok = write(dir + "/drive-" + std::to_string(n), 0, d.image());
            ok = ok && write(dir + "/archive-" + std::to_string(n), 1, d.archive(96, 102));
            // Any failed write ends the run with status 1; seeds written before it stay in DIR.
            if (!ok) {
                std::fprintf(stderr, "zuz_fuzz_seeds: cannot write into %s\n", dir.c_str());
                return 1;
            }
            ++n;
        }
    }
    return 0;
}
