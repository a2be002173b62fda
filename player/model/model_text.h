// The DVR-model text the window shows for an opened drive: "MZR 500GB" for
// the MZR family; for ZUZ drives the product tag read from the opened
// filter names the model ("Meridel", "Meridel264", "Tavis264", "SRB900"),
// followed by the size. An unknown tag gives no text.
#pragma once

#include <cstdint>
#include <string>

namespace player::model {

// product_tag: GetInfo(0), four characters in memory order (little-endian).
std::string drive_model_text(uint8_t disk_family, uint32_t product_tag, uint32_t size_gb);

}  // namespace player::model
