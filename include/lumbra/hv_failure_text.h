// IHVFailureText: why the source filter's last OpenDrive, TrackInit,
// DiskImage or ExportLog failed, in plain words ("the file ends 1 byte
// before the end its archive header announces", "cannot write a.mzr: No
// space left on device"). A second interface of the filter beside
// IHVSourceFilter, whose function table stays as it is; a filter without it
// simply gives no reason. The caller names the drive or file it opened.
//
// Called on the thread that made the failed call, once it has returned.
#pragma once

#include <cstdint>

#include "lumbra/com.h"

inline constexpr IID IID_IHVFailureText = make_guid("{5C0F7E21-93B4-4D6A-A8E2-1F7B3C9D6E40}");

struct IHVFailureText : IUnknown {
    // Copies the text into text (NUL-terminated, cut to size bytes) and
    // returns S_OK; S_FALSE with "" when the last call succeeded or said
    // nothing; E_POINTER for a null text or a size of 0.
    virtual HRESULT GetFailureText(char* text, uint32_t size) = 0;

protected:
    ~IHVFailureText() = default;
};
