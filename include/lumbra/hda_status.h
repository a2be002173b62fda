// Status codes of the module: severity in bit 31, facility 0xA7. Callers test
// bit 31 (HDA_FAILED) rather than comparing with HDA_OK.
#pragma once

#include <cstdint>

using HDA_STATUS = uint32_t;

inline constexpr HDA_STATUS HDA_OK = 0x00A70000u;
inline constexpr HDA_STATUS HDA_TASK_POSTED = 0x00A70200u;
inline constexpr HDA_STATUS HDA_E_FAIL = 0x80A70000u;
inline constexpr HDA_STATUS HDA_E_ARG = 0x80A70001u;
inline constexpr HDA_STATUS HDA_E_FILE = 0x80A70002u;
inline constexpr HDA_STATUS HDA_E_NOTIMPL = 0x80A70003u;
inline constexpr HDA_STATUS HDA_E_DRIVE = 0x80A70100u;
inline constexpr HDA_STATUS HDA_E_NOVIDEO = 0x80A70103u;
inline constexpr HDA_STATUS HDA_E_THREAD = 0x80A70200u;
inline constexpr HDA_STATUS HDA_E_NOMEM = 0x80A70300u;

// The system code for an image file that cannot be opened and for formatting
// a drive of the wrong type.
inline constexpr HDA_STATUS HDA_SYS_E_FAIL = 0x80004005u;

inline constexpr bool HDA_FAILED(uint32_t status) { return (status & 0x80000000u) != 0; }
inline constexpr bool HDA_SUCCEEDED(uint32_t status) { return (status & 0x80000000u) == 0; }

// Added by the source filter's OpenDrive.
inline constexpr HDA_STATUS HDA_S_OPEN = 0x00A70100u;         // that drive number is already open
inline constexpr HDA_STATUS HDA_E_DRIVETYPE = 0x80A70101u;    // type not 8, 9, 16 or 17
inline constexpr HDA_STATUS HDA_E_DRIVENUMBER = 0x80A70102u;  // number above 16
