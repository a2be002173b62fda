#include "player/evidence/unit_walk.h"

namespace evidence {

namespace {

// How many audio units one video unit may bring along at most; the
// reader's gathering never holds more than a few seconds ahead.
constexpr int kAudioPerVideo = 64;

}  // namespace

UnitWalk::UnitWalk(CHV_HDA& reader, bool mzr)
    : reader_(reader),
      mzr_(mzr),
      buffer_(new uint8_t[kWalkBufferSize])  // pages never written cost nothing
{
}

UnitWalk::~UnitWalk() = default;

bool UnitWalk::start(uint32_t from)
{
    if (HDA_FAILED(reader_.hda_set(kSetSpeed, 1, kDirForward)))
        return false;
    const HDA_STATUS st =
        from ? reader_.hda_set(kSetTime, static_cast<intptr_t>(from), 0) : reader_.hda_set(kSetTimeBegin, 0, 0);
    // Sound is asked for only after a picture: until then the reader's
    // track time is still that of before the seek.
    audio_pending_ = false;
    return !HDA_FAILED(st);
}

bool UnitWalk::next(WalkUnit* out)
{
    if (!out)
        return false;
    if (audio_pending_ && take_audio(out))
        return true;
    audio_pending_ = false;
    for (;;) {
        const uint32_t code = reader_.track_next();
        if (HDA_FAILED(code))
            return false;
        const uint8_t kind = lumbra::base_media_code(static_cast<uint8_t>(code & 0xFF));
        if (kind != lumbra::kMediaIFrame && kind != lumbra::kMediaPFrame && kind != lumbra::kMediaSkippedIFrame) {
            reader_.hda_get(kGetVideo, nullptr, kCurrentChannel);  // pass over what is not a picture
            continue;
        }
        const uint32_t n = reader_.hda_get(kGetVideo, buffer_.get(), kCurrentChannel);
        if (HDA_FAILED(n) || lumbra::is_stream_description(buffer_.get(), kWalkBufferSize))
            continue;
        if (!fill(out, false))
            continue;
        out->source_offset = reader_.unit_source_offset();
        audio_pending_ = audio_;
        return true;
    }
}

// The audio the reader's gathering holds now, one unit a call, as the
// filter's audio thread takes it while playing.
bool UnitWalk::take_audio(WalkUnit* out)
{
    const uint32_t channel = reader_.hda_info(kInfoAudioFirst);
    for (int k = 0; k < kAudioPerVideo; ++k) {
        const int32_t lead = static_cast<int32_t>(reader_.feed_audio(static_cast<uint8_t>(channel)));
        if (lead < 0 || lead >= kAudioMaxLead)
            return false;
        const uint32_t n = reader_.hda_get(kGetAudio, buffer_.get(), channel);
        if (HDA_FAILED(n) || n == 0 || lumbra::is_stream_description(buffer_.get(), kWalkBufferSize))
            continue;
        if (fill(out, true)) {
            out->source_offset = CHV_HDA::kUnknownOffset;
            return true;
        }
    }
    return false;
}

// The unit's length from its header: a ZUZ unit counts its data at byte 8,
// an MZR unit its whole length there.
bool UnitWalk::fill(WalkUnit* out, bool audio)
{
    lumbra::UnitHeader h;
    if (!lumbra::parse_unit_header(buffer_.get(), kWalkBufferSize, &h))
        return false;
    const uint64_t length = mzr_ ? uint64_t(h.size) : uint64_t(lumbra::kUnitHeaderSize) + h.size;
    if (length < lumbra::kUnitHeaderSize || length > kWalkBufferSize) {
        ++bad_units_;
        return false;
    }
    out->audio = audio;
    out->header = h;
    out->unit = buffer_.get();
    out->length = static_cast<size_t>(length);
    return true;
}

}  // namespace evidence
