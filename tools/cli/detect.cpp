/*
 * Returns the detected recording type, or 0 when detection fails.
 */
#include "tools/cli/detect.h"

namespace cli {

uint8_t detect_type(const std::string& path, std::string* error)
{
    uint8_t type = 0;
    return discovery::detect_recording(path, &type, error) ? type : 0;
}

}  // namespace cli
