/*
 * Maps a drive type to a newly built reader: ZUZ types to CHV_ZUZ, MZR types to CHV_MZR, anything
 * else to null.
 */
#include "filter/reader_factory.h"

#include <new>

#include "drive/mzr/mzr.h"
#include "drive/zuz/zuz.h"

namespace lvt {

std::unique_ptr<CHV_HDA> create_reader(uint8_t type)
{
    switch (type) {
    case kTypeZuzDrive:
    case kTypeZuzArchive:
        // With nothrow new, a failed allocation also yields null, the same answer as an unknown
        // type.
        return std::unique_ptr<CHV_HDA>(new (std::nothrow) CHV_ZUZ());
    case kTypeMzrDrive:
    case kTypeMzrImage:
        return std::unique_ptr<CHV_HDA>(new (std::nothrow) CHV_MZR());
    default:
        return nullptr;
    }
}

}  // namespace lvt
