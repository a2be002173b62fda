// Device seconds as a person reads and types them. Recorders write their
// wall clock as if it were UTC, so every conversion here is in UTC whatever
// the machine's time zone: what the picker shows is what the recorder's
// screen showed.
#pragma once

#include <cstdint>
#include <string>

namespace player::model {

// "2026/12/12 10:00:30", the picker's format.
std::string picker_text(uint32_t seconds);
// "12/12 10:00:30", the slider's range labels.
std::string label_text(uint32_t seconds);
// Device seconds from a number, or from "YYYY-MM-DDTHH:MM:SS" (a space for
// the T and a trailing Z are taken too). False for anything else or a time
// outside 1970..2106.
bool parse_device_time(const std::string& text, uint32_t* seconds);
// Device seconds of calendar fields read as UTC; false outside the range.
bool device_seconds(int year, int month, int day, int hour, int minute, int second, uint32_t* seconds);

}  // namespace player::model
