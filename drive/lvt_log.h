// The filter module's log, "LVT.log" at level 3. The readers, the sector
// primitives, the filter and its pins all write here, each with its own tag:
// 64 sector I/O, 1111 reader base and MZR reader, 2222 ZUZ reader and MZR
// audio feeding, 3333 MZR search and archive, 1357 filter, 4444 pins.
#pragma once

#include "platform/log.h"

platform::Log& lvt_log();

inline constexpr int kTagSectorIo = 64;
inline constexpr int kTagReader = 1111;
inline constexpr int kTagZuz = 2222;
inline constexpr int kTagMzrSearch = 3333;
inline constexpr int kTagFilter = 1357;
inline constexpr int kTagPins = 4444;
