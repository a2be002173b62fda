/*
 * Turns one channel's units into the picture to show. A stream description becomes a blue picture.
 * A video unit is parsed, prefixed with the header from make_vol_header where needed, decoded,
 * then optionally row-doubled and overlaid with title, time and meta text. After restart or any
 * error, units are skipped until a key frame arrives. The decoded picture is swapped into shown_
 * rather than copied, so decoded_picture_ keeps stale contents between calls.
 */
#include "decoder/unit_decoder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "decoder/decoder_log.h"
#include "decoder/text_overlay.h"
#include "lumbra/unit_header.h"

using namespace lumbra;

namespace {

// Tags of the MZR family's units: their byte 8 is a total length, and what
// follows the elementary stream is trailer data, not meta text.
bool is_mzr_tag(uint32_t tag)
{
    return tag == 0x311f42c1u || tag == make_tag('L', 'I', 'A', 'R') || tag == make_tag('V', 'G', 'K', 'H') ||
           tag == make_tag('H', 'C', 'T', 'D');
}

std::string format_time(uint32_t seconds)
{
    time_t t = static_cast<time_t>(seconds);
    struct tm tm_utc {};
    gmtime_r(&t, &tm_utc);
    char text[64];
    // The time is shown in UTC: 86400 seconds gives 1970/01/02 00:00:00.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", tm_utc.tm_year + 1900, tm_utc.tm_mon + 1,
                  tm_utc.tm_mday, tm_utc.tm_hour, tm_utc.tm_min, tm_utc.tm_sec);
    return text;
}

}  // namespace

UnitDecoder::UnitDecoder(const StreamFormat& format)
    : format_(format)
{
}

void UnitDecoder::restart()
{
    decoder_.flush();
    waiting_for_key_ = true;
    vol_sent_ = false;
}

bool UnitDecoder::needs_vol_header(uint32_t tag) const
{
    // The generated header is sent once per restart, and only when the unit's tag or the stream's
    // product is kTagM2VD.
    return !vol_sent_ && (tag == kTagM2VD || format_.product == kTagM2VD);
}

bool UnitDecoder::wants_double(uint8_t option, int height) const
{
    // Half-height pictures are single fields of an interlaced camera.
    const bool half_height = height > 0 && height <= 288;
    // Only heights of 1 to 288 rows count as a field, so a 576-row picture is never doubled. For a
    // field, doubling comes from the filter's switch or, in archive graphs only, from the unit's
    // option bit.
    return half_height && (double_height_ || (archive_ && (option & kOverlayDoubleHeight)));
}

int UnitDecoder::output_width() const { return shown_.empty() ? format_.width : shown_.width; }

int UnitDecoder::output_height() const
{
    if (!shown_.empty())
        return shown_.height;
    // Before any picture exists, an archive graph assumes the double-height bit is set, so a
    // 288-row format announces 576 rows.
    return wants_double(archive_ ? kOverlayDoubleHeight : 0, format_.height) ? format_.height * 2 : format_.height;
}

void UnitDecoder::note_error()
{
    ++dropped_;
    waiting_for_key_ = true;
    // Logs once per run of errors; in_error_burst_ is cleared only by a decode that does not fail.
    if (!in_error_burst_)
        decoder_log().log(1, 1, "Dozirer ---- channel %d: decode error, waiting for the next I-frame", format_.channel);
    in_error_burst_ = true;
}

UnitDecoder::Outcome UnitDecoder::decode_unit(const uint8_t* unit, size_t length)
{
    // The source filter delivers a stream description as its tag alone (4
    // bytes): a channel without recordings, shown blue at the stream's size.
    if (length < kUnitHeaderSize && lumbra::is_stream_description(unit, length)) {
        Picture blue;
        fill_blue(&blue, format_.width, format_.height);
        finish_picture(blue, 0, 0, nullptr, 0);
        return kBlue;
    }
    UnitHeader h;
    if (!parse_unit_header(unit, length, &h)) {
        note_error();
        return kDropped;
    }
    if (h.tag == kStreamDescriptionTag) {
        Picture blue;
        fill_blue(&blue, h.width ? h.width : format_.width, h.height ? h.height : format_.height);
        finish_picture(blue, 0, 0, nullptr, 0);
        return kBlue;
    }

    const size_t available = length - kUnitHeaderSize;
    // The declared vsize is clamped to the bytes actually received after the header.
    const size_t es_len = std::min<size_t>(h.vsize, available);
    const uint8_t kind = base_media_code(h.kind);
    const bool key = kind == kMediaIFrame || kind == kMediaSkippedIFrame;
    if (es_len == 0) {
        note_error();
        return kDropped;
    }
    // Non-key units that arrive while waiting for a key frame are skipped and not counted as
    // dropped.
    if (waiting_for_key_ && !key)
        return kNone;

    const uint8_t* es = unit + kUnitHeaderSize;
    std::vector<uint8_t> with_header;
    if (key && needs_vol_header(h.tag)) {
        with_header.resize(kVolHeaderSize + es_len);
        make_vol_header(h.width ? h.width : format_.width, h.height ? h.height : format_.height, with_header.data());
        std::copy(es, es + es_len, with_header.begin() + kVolHeaderSize);
    }
    const uint8_t* data = with_header.empty() ? es : with_header.data();
    const size_t data_len = with_header.empty() ? es_len : with_header.size();

    Mpeg4Decoder::Result r = decoder_.decode(data, data_len, &decoded_picture_);
    if (r == Mpeg4Decoder::kError) {
        note_error();
        return kDropped;
    }
    // vol_sent_ is set only after a decode that did not fail, so a rejected key frame gets the
    // header again on the next key frame.
    if (!with_header.empty())
        vol_sent_ = true;
    waiting_for_key_ = false;
    in_error_burst_ = false;
    if (r != Mpeg4Decoder::kPicture || kind == kMediaSkippedIFrame)
        return kNone;  // an I-frame passed over in fast play only feeds the reference

    const uint8_t* meta = nullptr;
    size_t meta_len = 0;
    // Meta text lies between the end of the elementary stream and the header's size field, clamped
    // to the bytes received. Units whose tag passes is_mzr_tag carry no meta text.
    if (!is_mzr_tag(h.tag) && h.size > es_len) {
        meta = es + es_len;
        meta_len = std::min<size_t>(h.size - es_len, available - es_len);
    }
    ++decoded_;
    // Byte 4 is the frame's recording time in device seconds in the units of
    // both families; byte 20 is the same in ZUZ units but PTS seconds in MZR ones.
    finish_picture(decoded_picture_, h.option, h.seconds, meta, meta_len);
    return kShown;
}

void UnitDecoder::finish_picture(Picture& decoded, uint8_t option, uint32_t seconds, const uint8_t* meta,
                                 size_t meta_len)
{
    if (wants_double(option, decoded.height))
        double_rows(decoded, &shown_);
    else
        std::swap(shown_, decoded);  // no copy: the decoder overwrites its picture next time
    shown_seconds_ = shown_.blue ? 0 : seconds;
    if (shown_.blue || !(option & (kOverlayTitle | kOverlayTime | kOverlayMeta)))
        return;

    // The text height is one eighteenth of the picture height, at least 12 pixels: 576 rows give
    // 32-pixel text with a 16-pixel margin.
    const int text_height = std::max(12, shown_.height / 18);
    const int margin = text_height / 2;
    if (option & kOverlayTitle) {
        char title[8];
        // Channel numbers are shown one-based with two digits: channel 0 prints CH01, and channel
        // 99 wraps to CH00.
        std::snprintf(title, sizeof title, "CH%02d", (format_.channel + 1) % 100);
        draw_text(&shown_, title, margin, margin, text_height);
    }
    if (option & kOverlayTime)
        draw_text(&shown_, format_time(seconds), margin, shown_.height - margin - text_height * 5 / 4, text_height);
    if ((option & kOverlayMeta) && meta && meta_len) {
        std::string text(reinterpret_cast<const char*>(meta), std::min<size_t>(meta_len, 64));
        // The meta text ends at its first NUL byte and is at most 64 bytes long.
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        draw_text(&shown_, text, margin, margin + text_height * 3 / 2, text_height);
    }
}
