// The decoder filter's work on one channel, free of the graph: takes units as
// the source filter's video pin delivers them (64-byte header, then the
// elementary stream) and keeps the picture to show, with the overlay text
// burned in. The decoder filter's streaming thread is the only caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/mpeg4_decoder.h"
#include "decoder/picture.h"

// What the pin's media type says about the stream.
struct StreamFormat {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t channel = 0;
    uint32_t product = 0;  // four-character tag, first character in the low byte
};

// Overlay bits of the option byte (byte 16 of a unit).
inline constexpr uint8_t kOverlayDoubleHeight = 0x01;  // archive graphs only
inline constexpr uint8_t kOverlayTitle = 0x02;
inline constexpr uint8_t kOverlayTime = 0x04;
inline constexpr uint8_t kOverlayMeta = 0x08;

class UnitDecoder {
public:
    explicit UnitDecoder(const StreamFormat& format);

    enum Outcome {
        kShown,    // a new decoded picture
        kBlue,     // a stream description: the blue picture
        kNone,     // nothing to show yet (no picture out, or waiting for an I-frame)
        kDropped,  // a unit that could not be decoded
    };
    Outcome decode_unit(const uint8_t* unit, size_t length);

    // After a start, a seek or a flush: decoding resumes at the next I-frame,
    // which gets the fixed header again where the product needs one.
    void restart();

    void set_archive(bool archive) { archive_ = archive; }
    // Doubles the rows of half-height (interlaced field) pictures.
    void set_double_height(bool on) { double_height_ = on; }
    bool double_height() const { return double_height_; }

    // The current picture, as shown (doubled and with text). Empty until the
    // first picture.
    const Picture& picture() const { return shown_; }
    // Recording time (device seconds) of the current picture; 0 for the blue one.
    uint32_t picture_seconds() const { return shown_seconds_; }
    // Picture size the output announces before the first picture.
    int output_width() const;
    int output_height() const;

    uint64_t decoded() const { return decoded_; }
    uint64_t dropped() const { return dropped_; }

private:
    bool needs_vol_header(uint32_t tag) const;
    bool wants_double(uint8_t option, int height) const;
    // Takes decoded over as the shown picture (its buffer may be swapped out).
    void finish_picture(Picture& decoded, uint8_t option, uint32_t seconds, const uint8_t* meta, size_t meta_len);
    void note_error();

    StreamFormat format_;
    Mpeg4Decoder decoder_;
    Picture decoded_picture_;
    Picture shown_;
    uint32_t shown_seconds_ = 0;
    bool archive_ = false;
    bool double_height_ = false;
    bool waiting_for_key_ = true;
    bool vol_sent_ = false;
    bool in_error_burst_ = false;
    uint64_t decoded_ = 0;
    uint64_t dropped_ = 0;
};
