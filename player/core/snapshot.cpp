/*
 * Builds the text and file name a channel snapshot carries, and copies the decoder's current
 * picture out as a BMP held in memory. snapshot_text uses the overlay bits to choose between the
 * channel label, a bare timestamp and the full default name; it and snapshot_default_name both
 * format through format_time. The filter overload of copy_decoder_picture queries IDecoderPicture
 * and passes it to the picture overload, which sizes the buffer from GetPictureInfo before
 * CopyPicture fills it.
 */
#include "player/core/snapshot.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "player/core/com_ref.h"

namespace player {

namespace {

// Formats the seconds as a UTC date and time with dashes in the clock part, so 0 gives "1970-01-01
// 00-00-00"; a non-null tail is a printf format that takes channel and is appended after the time.
std::string format_time(uint32_t time, const char* tail, int channel)
{
    const time_t t = static_cast<time_t>(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string s = text;
    if (tail) {
        std::snprintf(text, sizeof text, tail, channel);
        s += text;
    }
    return s;
}

}  // namespace

// channel is zero-based and %2d pads with a blank, so channel 2 ends the name with " CH 3".
std::string snapshot_default_name(uint32_t time, int channel) { return format_time(time, " CH%2d", channel + 1); }

SnapshotText snapshot_text(uint8_t overlay_flags, uint32_t time, int channel, int picture_width)
{
    const bool title = overlay_flags & kOverlayTitle;
    const bool burned_time = overlay_flags & kOverlayTime;
    if (title && burned_time)
        return {};
    if (burned_time) {
        char text[16];
        std::snprintf(text, sizeof text, "CH%02d", channel + 1);
        // The channel label goes at the top left with two digits, so channel 0 writes "CH01".
        return {text, 15, 14};
    }
    // Placed 170 pixels left of the picture's right edge, so a 704-wide picture puts the time at x
    // = 534.
    if (title)
        return {format_time(time, nullptr, 0), picture_width - 170, 14};
    return {snapshot_default_name(time, channel), 15, 14};
}

bool snapshot_is_jpeg(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    // Exactly three characters must follow the last dot, so "a.jpeg" and "a.jp" are not JPEG.
    if (dot == std::string::npos || path.size() - dot != 4)
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "jpg";
}

HRESULT copy_decoder_picture(IDecoderPicture* picture, std::vector<uint8_t>* bmp, uint32_t* seconds)
{
    if (!picture || !bmp)
        return E_POINTER;
    uint32_t bytes = 0;
    HRESULT hr = picture->GetPictureInfo(nullptr, nullptr, &bytes);
    // A successful call that reports zero bytes is treated as a failure rather than returning an
    // empty buffer.
    if (SUCCEEDED(hr) && bytes == 0)
        hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        bmp->assign(bytes, 0);
        hr = picture->CopyPicture(bmp->data());
    }
    if (FAILED(hr)) {
        // On any failure the output is left empty, so a caller never sees a partial copy.
        bmp->clear();
        return hr;
    }
    if (seconds) {
        *seconds = 0;
        ComRef<IDecoderPictureTime> time;
        if (SUCCEEDED(picture->QueryInterface(IID_IDecoderPictureTime, time.put_void())))
            time->GetPictureTime(seconds);
    }
    return S_OK;
}

HRESULT copy_decoder_picture(IBaseFilter* decoder, std::vector<uint8_t>* bmp, uint32_t* seconds)
{
    if (!decoder || !bmp)
        return E_POINTER;
    ComRef<IDecoderPicture> picture;
    const HRESULT hr = decoder->QueryInterface(IID_IDecoderPicture, picture.put_void());
    return FAILED(hr) ? hr : copy_decoder_picture(picture.get(), bmp, seconds);
}

}  // namespace player
