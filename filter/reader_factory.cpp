#include "filter/reader_factory.h"

namespace lvt {

std::unique_ptr<CHV_HDA> create_reader(uint8_t type)
{
    // TODO(filter): CHV_ZUZ (16, 17) and CHV_MZR (8, 9) once their readers
    // are in drive/.
    (void)type;
    return nullptr;
}

}  // namespace lvt
