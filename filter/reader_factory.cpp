#include "filter/reader_factory.h"

#include <new>

#include "drive/zuz.h"

namespace lvt {

std::unique_ptr<CHV_HDA> create_reader(uint8_t type)
{
    switch (type) {
    case kTypeZuzDrive:
    case kTypeZuzArchive: return std::unique_ptr<CHV_HDA>(new (std::nothrow) CHV_ZUZ());
    default:
        // TODO(filter): CHV_MZR for types 8 and 9 once its reader is in drive/.
        return nullptr;
    }
}

}  // namespace lvt
