/*
 * Reads graph media types into the formats AviMuxCore and AviFile use, and builds the MPEG-4 V3
 * output type. Video types must carry a full VIDEOINFOHEADER, copied out before its fields are
 * read, and picture sides outside 1..4096 are refused. Audio types are read from a WAVEFORMATEX
 * and accepted only when their bit depth and block alignment agree with what AudioFormat derives
 * from tag and channels.
 */
#include "graph/stock/compressed_types.h"

#include <cstring>
#include <cstdlib>

namespace {

// Pairs a subtype fourcc with the codec written into the AVI header.
struct CompressedSubtype {
    uint32_t code;
    AviFile::VideoCodec codec;
};

// Upper- and lower-case spellings both occur in the wild.
constexpr CompressedSubtype kSubtypes[] = {
    {fourcc('D', 'I', 'V', '3'), AviFile::VideoCodec::Msmpeg4v3},
    {fourcc('d', 'i', 'v', '3'), AviFile::VideoCodec::Msmpeg4v3},
    {fourcc('M', 'P', '4', '3'), AviFile::VideoCodec::Msmpeg4v3},
    {fourcc('m', 'p', '4', '3'), AviFile::VideoCodec::Msmpeg4v3},
    {fourcc('X', 'V', 'I', 'D'), AviFile::VideoCodec::Mpeg4},
    {fourcc('x', 'v', 'i', 'd'), AviFile::VideoCodec::Mpeg4},
    {fourcc('D', 'I', 'V', 'X'), AviFile::VideoCodec::Mpeg4},
    {fourcc('D', 'X', '5', '0'), AviFile::VideoCodec::Mpeg4},
    {fourcc('F', 'M', 'P', '4'), AviFile::VideoCodec::Mpeg4},
    {fourcc('M', 'P', '4', 'V'), AviFile::VideoCodec::Mpeg4},
    {fourcc('m', 'p', '4', 'v'), AviFile::VideoCodec::Mpeg4},
};

bool read_video_info(const AM_MEDIA_TYPE& type, VIDEOINFOHEADER* vih)
{
    // Requires the video major type, the video-info format type and a format block at least as
    // large as VIDEOINFOHEADER before copying it into *vih.
    if (!(type.majortype == MEDIATYPE_Video) || !(type.formattype == FORMAT_VideoInfo) || !type.pbFormat ||
        type.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    std::memcpy(vih, type.pbFormat, sizeof *vih);
    return true;
}

// Sizes beyond this are no picture a recorder makes; they also keep every
// product of width and height well inside int.
constexpr int kMaxSide = 4096;

bool plausible_size(int width, int height)
{
    // Example: 4096 x 4096 passes, 4097 x 1 and 0 x 480 fail.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

}  // namespace

bool read_compressed_video(const AM_MEDIA_TYPE& type, AviMuxCore::Video* video)
{
    VIDEOINFOHEADER vih;
    if (!video || !read_video_info(type, &vih))
        return false;
    // Subtypes are matched in table order; any subtype not listed returns false. A negative height
    // counts by its magnitude, and a non-positive AvgTimePerFrame becomes 0, which the core treats
    // as unknown.
    for (const CompressedSubtype& s : kSubtypes) {
        if (!(type.subtype == fourcc_guid(s.code)))
            continue;
        const int width = vih.bmiHeader.biWidth;
        const int height = std::abs(vih.bmiHeader.biHeight);
        if (!plausible_size(width, height))
            return false;
        video->codec = s.codec;
        video->width = width;
        video->height = height;
        video->frame_time = vih.AvgTimePerFrame > 0 ? vih.AvgTimePerFrame : 0;
        return true;
    }
    return false;
}

bool read_wave_audio(const AM_MEDIA_TYPE& type, AudioFormat* audio)
{
    // A format block shorter than WAVEFORMATEX is refused before the copy.
    if (!audio || !(type.majortype == MEDIATYPE_Audio) || !(type.formattype == FORMAT_WaveFormatEx) || !type.pbFormat ||
        type.cbFormat < sizeof(WAVEFORMATEX))
        return false;
    WAVEFORMATEX wave;
    std::memcpy(&wave, type.pbFormat, sizeof wave);
    AudioFormat f;
    f.encoding = wave.wFormatTag;
    f.channels = wave.nChannels;
    f.sample_rate = wave.nSamplesPerSec;
    // Only tag, channels and rate are kept; the header's own bit depth and block alignment must
    // match the derived ones, e.g. two channels at 16 bits need nBlockAlign 2 * 16 / 8 = 4.
    if (!f.valid() || wave.wBitsPerSample != f.bits_per_sample() ||
        wave.nBlockAlign != f.channels * f.bits_per_sample() / 8)
        return false;
    *audio = f;
    return true;
}

bool read_rgb32_video(const AM_MEDIA_TYPE& type, int* width, int* height, bool* top_down, REFERENCE_TIME* frame_time)
{
    VIDEOINFOHEADER vih;
    // Requires RGB32 as both subtype and a 32-bit header.
    if (!(type.subtype == MEDIASUBTYPE_RGB32) || !read_video_info(type, &vih) || vih.bmiHeader.biBitCount != 32)
        return false;
    const int w = vih.bmiHeader.biWidth;
    const int h = std::abs(vih.bmiHeader.biHeight);
    if (!plausible_size(w, h))
        return false;
    // Any output pointer may be null and is then skipped; top_down is true when biHeight is
    // negative.
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (top_down)
        *top_down = vih.bmiHeader.biHeight < 0;
    if (frame_time)
        *frame_time = vih.AvgTimePerFrame > 0 ? vih.AvgTimePerFrame : 0;
    return true;
}

bool make_div3_type(int width, int height, REFERENCE_TIME frame_time, CMediaType* type)
{
    // The type always has a positive height. Sample size 0 is set because compressed frames vary
    // in size.
    if (!type || !plausible_size(width, height))
        return false;
    type->SetType(MEDIATYPE_Video);
    type->SetSubtype(MEDIASUBTYPE_DIV3);
    type->SetFormatType(FORMAT_VideoInfo);
    type->SetTemporalCompression(true);
    type->SetSampleSize(0);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return false;
    vih->rcSource = RECT{0, 0, width, height};
    vih->rcTarget = vih->rcSource;
    vih->AvgTimePerFrame = frame_time;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    vih->bmiHeader.biCompression = fourcc('D', 'I', 'V', '3');
    // Example: 640 x 480 gives 921600; the size check caps this at 4096 * 4096 * 3 = 50331648,
    // well inside int.
    vih->bmiHeader.biSizeImage = static_cast<uint32_t>(width * height * 3);
    return true;
}
