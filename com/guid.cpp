/*
 * Converts GUIDs to and from the braced registry text. Parsing checks the fixed length and the
 * dash positions, then reads each field as hex into a local GUID. *guid is written only when every
 * field parses.
 */
#include "com/guid.h"

#include <cstdio>

namespace com {
namespace {

// The caller has already checked the length, so text[i] stays in range. At most 8 digits are read,
// which fits in 64 bits.
bool parse_hex(std::string_view text, size_t from, size_t count, uint64_t* value)
{
    uint64_t v = 0;
    for (size_t i = from; i < from + count; ++i) {
        const int d = lumbra::detail::hex_digit(text[i]);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    *value = v;
    return true;
}

}  // namespace

bool guid_from_string(std::string_view text, GUID* guid)
{
    if (guid == nullptr || text.size() != 38)
        return false;
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}') {
        return false;
    }
    GUID g{};
    uint64_t v = 0;
    if (!parse_hex(text, 1, 8, &v))
        return false;
    g.Data1 = static_cast<uint32_t>(v);
    if (!parse_hex(text, 10, 4, &v))
        return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!parse_hex(text, 15, 4, &v))
        return false;
    g.Data3 = static_cast<uint16_t>(v);
    for (size_t i = 0; i < 8; ++i) {
        // Data4 bytes 0-1 sit at offsets 20 and 22; bytes 2-7 follow the fourth dash at 25, 27,
        // 29, 31, 33 and 35.
        const size_t at = i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2);
        if (!parse_hex(text, at, 2, &v))
            return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    *guid = g;
    return true;
}

std::string guid_to_string(const GUID& g)
{
    // The 38 characters plus the terminator fit in 40.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

}  // namespace com
