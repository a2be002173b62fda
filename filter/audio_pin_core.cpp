#include <new>

#include "drive/hda.h"
#include "drive/lvt_log.h"
#include "filter/pin_core.h"
#include "lumbra/unit_header.h"

namespace lvt {

AudioPinCore::AudioPinCore(LvtShared& shared)
    : shared_(shared),
      unit_(new (std::nothrow) uint8_t[kUnitCapacity]())
{
}

void AudioPinCore::start_play()
{
    timing_.frame_count = 0;
    timing_.start = timing_.stop = 0;
}

void AudioPinCore::reset_timing()
{
    timing_.frame_count = 0;
    timing_.step = 0;
}

uint32_t AudioPinCore::read_unit()
{
    CHV_HDA* reader = shared_.reader;
    if (!reader || !unit_)
        return HDA_E_FAIL;
    if (shared_.audio_flush.exchange(false))
        return reader->hda_get(kGetStreamInfo, unit_.get(), kCurrentChannel);
    // While archiving, the unit is the one the archive walk stands on, not
    // what the playback's audio gathering holds.
    const uint32_t kind = reader->hda_info(kInfoAudioFollow) == 0 ? kGetArchiveAudio : kGetAudio;
    const uint32_t length = reader->hda_get(kind, unit_.get(), channel_.load());
    lvt_log().log(kTagPins, 9, "PIN AU ---- read one Audio\n");
    return length;
}

FillResult AudioPinCore::fill(uint8_t* buffer, size_t size)
{
    FillResult r;
    const uint32_t length = read_unit();
    if (HDA_FAILED(length) || !buffer) {
        lvt_log().log(kTagPins, 1, "PIN AU ---- unit skipped, read = 0x%x", length);
        shared_.ev_audio_done.set();
        return r;
    }
    // The header's fields bound the payload; the unit buffer bounds both.
    if (shared_.step_budget.load() == 0) {
        audio_timing(timing_, shared_, audio_type(), unit_.get(), kUnitCapacity);
        r.timed = true;
        r.start = timing_.start;
        r.stop = timing_.stop;
    }
    shared_.ev_audio_done.set();
    // A stream description (sent after a flush, or when the reader holds no
    // sound) marks a new start of the timeline; it is not sound, so nothing
    // reaches the renderer.
    if (lumbra::is_stream_description(unit_.get(), kUnitCapacity))
        return r;
    const int32_t decoded = decode(unit_.get(), kUnitCapacity, buffer, size);
    if (decoded <= 0)
        return r;
    r.length = uint32_t(decoded);
    r.deliver = true;
    return r;
}

void AudioPinCore::skip()
{
    read_unit();
    shared_.ev_audio_done.set();
}

int32_t AudioPinCore::decode(const uint8_t* unit, size_t length, uint8_t* out, size_t out_size)
{
    return decoder_.decode(audio_type(), unit, length, out, out_size);
}

}  // namespace lvt
