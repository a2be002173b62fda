/*
 * Serves reads from the held byte buffer, copying fewer bytes near its end and none at or past it.
 */
#include "drive/zuz/zuz_io.h"

#include <cstring>

namespace zuz {

size_t MemoryIo::read(uint64_t off, uint8_t* buf, size_t len)
{
    if (!buf || off >= bytes_.size())
        return 0;
    const size_t n = static_cast<size_t>(bytes_.size() - off) < len ? static_cast<size_t>(bytes_.size() - off) : len;
    std::memcpy(buf, bytes_.data() + off, n);
    return n;
}

}  // namespace zuz
