// The calling thread's last error, as the driver device and the sector
// primitives report it. Values are errno codes, except the overlapped-I/O
// states that callers test by number (kErrorIoPending and its siblings).
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorOperationAborted = 995;  // cancelled by cancel_io or close
inline constexpr uint32_t kErrorIoIncomplete = 996;      // overlapped request still running
inline constexpr uint32_t kErrorIoPending = 997;         // request accepted, completes later

uint32_t get_last_error();
void set_last_error(uint32_t error);

}  // namespace platform
