// GUID text in the registry spelling "{36A723CF-0C11-0368-2213-4628212160C9}".
#pragma once

#include <string>
#include <string_view>

#include "lumbra/com.h"

namespace com {

// Accepts exactly the braced 38-character form, hex digits in either case.
// Returns false (and leaves *guid alone) for anything else.
bool guid_from_string(std::string_view text, GUID* guid);
// Upper-case hexadecimal, braces included.
std::string guid_to_string(const GUID& guid);

}  // namespace com
