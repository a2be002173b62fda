// lumbra-cli search PATH --from T --to T [--channel C|all] [--types MASK]:
// the event search of the reader, as the player's search dialog runs it.
#include <vector>

#include "drive/zuz/zuz.h"
#include "platform/byte_order.h"
#include "tools/cli/export_commands.h"

namespace cli {

// Prints the reader's event search over opt.from to opt.to as one JSON array: the range and the
// filter go to the reader first, then the count of hits, then the hit records themselves.
int run_search(const std::string& path, const SearchOptions& opt, FILE* out, FILE* err)
{
    Opened o;
    CHV_ZUZ* r = open_zuz(path, &o, err);
    if (!r)
        return 1;
    uint32_t n = 0;
    r->evm_control(kEvmRange, opt.from, opt.to);
    r->evm_control(kEvmFilter, opt.channel, opt.types);
    if (const HDA_STATUS st = r->evm_control(kEvmCount, reinterpret_cast<uintptr_t>(&n), 0); HDA_FAILED(st)) {
        std::fprintf(err, "lumbra-cli: the event search of %s failed (status 0x%08x)\n", path.c_str(), st);
        return 1;
    }
    // Each hit is a 12-byte record, and one record more than the count is allocated: for n = 3
    // that is 48 bytes.
    std::vector<uint8_t> hits(12 * (static_cast<size_t>(n) + 1));
    // The value returned here is a status, and it also bounds the loop below, so no more than the
    // smaller of got and n records are printed.
    const uint32_t got = r->evm_control(kEvmResults, reinterpret_cast<uintptr_t>(hits.data()), 0);
    if (HDA_FAILED(got)) {
        std::fprintf(err, "lumbra-cli: the event results of %s could not be read (status 0x%08x)\n", path.c_str(), got);
        return 1;
    }
    std::fprintf(out, "[");
    // Each record holds the time as little-endian at byte 0, the type at byte 4 and the channel as
    // the single byte at 10.
    for (uint32_t k = 0; k < got && k < n; ++k)
        std::fprintf(out, "%s\n{\"time\":%u,\"type\":%u,\"channel\":%u}", k ? "," : "",
                     platform::load_le32(&hits[12 * k]), platform::load_le32(&hits[12 * k + 4]), hits[12 * k + 10]);
    std::fprintf(out, "\n]\n");
    return 0;
}

}  // namespace cli
