// Media types: what a connection carries (major type, subtype, format type
// and a format block). AM_MEDIA_TYPE is the plain record that crosses
// interfaces; its format block is allocated with std::malloc so that any
// module may free it (free_media_type). CMediaType owns a copy.
#pragma once

#include <cstdint>

#include "lumbra/com.h"

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;  // unused by our filters; released with the type
    ULONG cbFormat;
    BYTE* pbFormat;  // std::malloc'd, cbFormat bytes
};

// A subtype of the form {XXXXXXXX-0000-0010-8000-00AA00389B71} from a
// four-character code or format tag.
constexpr GUID fourcc_guid(uint32_t code)
{
    return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

inline constexpr GUID MEDIATYPE_Video = fourcc_guid(0x73646976);  // "vids"
inline constexpr GUID MEDIATYPE_Audio = fourcc_guid(0x73647561);  // "auds"
inline constexpr GUID MEDIATYPE_Stream = make_guid("{E436EB83-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_PCM = fourcc_guid(0x00000001);
inline constexpr GUID MEDIASUBTYPE_RGB24 = make_guid("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB32 = make_guid("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_Avi = make_guid("{E436EB88-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID FORMAT_None = make_guid("{0F6417D6-C318-11D0-A43F-00A0C9223196}");
inline constexpr GUID FORMAT_VideoInfo = make_guid("{05589F80-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_WaveFormatEx = make_guid("{05589F81-C356-11CE-BF01-00AA0055595A}");

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The video-info format block (88 bytes).
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    uint32_t dwBitRate;
    uint32_t dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

#pragma pack(push, 2)
// The wave format block (18 bytes, cbSize extra bytes may follow).
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_ALAW = 6;
inline constexpr uint16_t WAVE_FORMAT_MULAW = 7;

// Releases what type owns (format block, pUnk) and clears those fields.
void free_media_type(AM_MEDIA_TYPE& type);
// A std::malloc'd deep copy, or null when out of memory.
AM_MEDIA_TYPE* create_media_type(const AM_MEDIA_TYPE& source);
void delete_media_type(AM_MEDIA_TYPE* type);
// Deep copy into *target (which holds nothing to free); E_OUTOFMEMORY.
HRESULT copy_media_type(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source);

// An owning media type. GUID_NULL fields are wildcards in matching.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID& major);
    CMediaType(const AM_MEDIA_TYPE& other);  // NOLINT: implicit on purpose, like a value
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    ~CMediaType();

    void SetType(const GUID& major) { majortype = major; }
    void SetSubtype(const GUID& sub) { subtype = sub; }
    void SetFormatType(const GUID& type) { formattype = type; }
    void SetTemporalCompression(bool compressed) { bTemporalCompression = compressed; }
    // Fixed-size samples of size bytes (0: variable size).
    void SetSampleSize(ULONG size);
    // A zeroed format block of length bytes; null when out of memory.
    BYTE* AllocFormatBuffer(ULONG length);
    bool SetFormat(const BYTE* format, ULONG length);
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }

    // Whether the major type, subtype and format type are all given.
    bool IsValid() const { return !(majortype == GUID_NULL); }
    bool IsPartiallySpecified() const;
    // Whether this (complete) type fits partial: each non-null field of
    // partial equals ours.
    bool MatchesPartial(const AM_MEDIA_TYPE& partial) const;
    // Full equality, format block included.
    bool operator==(const AM_MEDIA_TYPE& other) const;

private:
    void assign(const AM_MEDIA_TYPE& other);
};

// The argument checks of GetMediaType on a pin that offers exactly one type:
// E_POINTER without a type, E_INVALIDARG below 0, VFW_S_NO_MORE_ITEMS past
// the one type; S_OK when position 0 is asked for and the pin should fill it.
HRESULT single_type_position(int position, const CMediaType* type);
