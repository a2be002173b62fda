/*
 * Names a drive's model followed by its size, e.g. family 8 with size 500 gives "MZR 500GB". Any
 * other family needs its tag to match a kModels entry.
 */
#include "player/model/model_text.h"

#include <cstring>

namespace player::model {

namespace {

struct Model {
    char tag[5];
    const char* name;
};

constexpr Model kModels[] = {
    {"M2VD", "Meridel"},
    {"M264", "Meridel264"},
    {"T264", "Tavis264"},
    {"SRBC", "SRB900"},
};

}  // namespace

std::string drive_model_text(uint8_t disk_family, uint32_t product_tag, uint32_t size_gb)
{
    const std::string size = " " + std::to_string(size_gb) + "GB";
    if (disk_family == 8)
        return "MZR" + size;
    // Takes the tag's low byte first, matching the tag's four characters in memory order.
    const char tag[4] = {char(product_tag & 0xFF), char(product_tag >> 8 & 0xFF), char(product_tag >> 16 & 0xFF),
                         char(product_tag >> 24)};
    for (const Model& m : kModels)
        if (std::memcmp(tag, m.tag, 4) == 0)
            return m.name + size;
    // An unmatched tag gives no text.
    return "";
}

}  // namespace player::model
