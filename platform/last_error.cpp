/*
 * Each thread keeps its own last error; other threads never overwrite it.
 */
#include "platform/last_error.h"

namespace platform {

namespace {
thread_local uint32_t t_last_error = 0;
}

uint32_t get_last_error() { return t_last_error; }
void set_last_error(uint32_t error) { t_last_error = error; }

}  // namespace platform
