// The MPEG-4 decoder filter's contract: its class, the media subtype of the
// source filter's video units it accepts, and the picture interface the
// player's snapshot and archive use.
#pragma once

#include <cstdint>

#include "lumbra/com.h"

inline constexpr CLSID CLSID_Mpeg4Decoder = make_guid("{53DF6A05-9CA0-42D4-82BA-CC72C01826AE}");
inline constexpr const char* kMpeg4DecoderName = "RE VAVU4 Dozirer";

// Subtype of the stream major type on the source filter's video pins: each
// sample one unit (64-byte header, then the elementary stream). The pin's
// video-info block carries the channel in the bit-rate field and the
// product tag in the bit-error-rate field.
inline constexpr GUID MEDIASUBTYPE_HVUnit = make_guid("{700E8189-15FC-44FD-94B0-2484A1CDEFB8}");

inline constexpr IID IID_IDecoderPicture = make_guid("{A361D3EF-6BF2-4CE2-91C1-E4230BBB10B8}");

// Any thread may call these; they see the picture last decoded.
struct IDecoderPicture : IUnknown {
    // Size of the current picture and the byte size of its copy (a complete
    // BMP file). Each pointer may be null. E_FAIL before the first picture.
    virtual HRESULT GetPictureInfo(uint32_t* width, uint32_t* height, uint32_t* byte_size) = 0;
    // Writes the current picture as a complete BMP file into buffer, which
    // holds the byte size GetPictureInfo reported.
    virtual HRESULT CopyPicture(BYTE* buffer) = 0;
    // Doubles the height of interlaced half-height pictures of the channel.
    virtual HRESULT SetDoubleHeight(BOOL flag, uint32_t channel) = 0;

protected:
    ~IDecoderPicture() = default;
};

// Our decoder's addition, on an interface of its own so that the picture
// interface keeps exactly its three operations for any decoder installed under
// the same class: callers ask for it and do without when it is missing.
inline constexpr IID IID_IDecoderPictureTime = make_guid("{5C0E7B92-3D41-4F6A-8E25-B17A9C4D60F3}");

struct IDecoderPictureTime : IUnknown {
    // The recording time (device seconds, from the unit's header) of the
    // current picture: S_FALSE and 0 for the blue picture of a channel
    // without recordings, E_FAIL before the first picture.
    virtual HRESULT GetPictureTime(uint32_t* seconds) = 0;

protected:
    ~IDecoderPictureTime() = default;
};
