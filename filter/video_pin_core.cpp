#include "drive/hda.h"
#include "drive/lvt_log.h"
#include "filter/pin_core.h"
#include "lumbra/unit_header.h"

namespace lvt {

namespace {

// Room a reader needs beyond the frame bytes: the header and up to 512
// bytes of meta data.
constexpr size_t kFrameOverhead = lumbra::kUnitHeaderSize + 512;

}  // namespace

VideoPinCore::VideoPinCore(LvtShared& shared, int channel)
    : shared_(shared),
      channel_(channel)
{
    lvt_log().log(kTagPins, 9, "PIN constructor ---- channel %d...", channel);
}

void VideoPinCore::set_format(uint16_t width, uint16_t height, uint8_t res)
{
    width_.store(width);
    height_.store(height);
    res_.store(res);
}

void VideoPinCore::start_play()
{
    timing_.frame_count = 0;
    timing_.start = timing_.stop = 0;
}

void VideoPinCore::reset_timing()
{
    timing_.frame_count = 0;
    timing_.step = kDefaultVideoStep;
}

FillResult VideoPinCore::fill(uint8_t* buffer, size_t size)
{
    FillResult r;
    CHV_HDA* reader = shared_.reader;
    if (!reader || !buffer || size < lumbra::kUnitHeaderSize) {
        skip();
        return r;
    }
    uint32_t length;
    if (shared_.ch_exist.load() & (1u << channel_)) {
        // The reader writes the whole frame without knowing the buffer's
        // size: a frame that cannot fit (a corrupt size) is dropped instead.
        const uint32_t frame = reader->hda_info(kInfoTrkSize);
        if (frame > size - kFrameOverhead) {
            lvt_log().log(kTagPins, 1, "PIN %2d ---- frame of %u bytes skipped", channel_, frame);
            reader->hda_get(kGetVideo, nullptr, kCurrentChannel);
            shared_.ev_video_done.set();
            return r;
        }
        length = reader->hda_get(kGetVideo, buffer, kCurrentChannel);
        lvt_log().log(kTagPins, 9, "PIN %2d ---- read one video\n", channel_);
    } else {
        length = reader->hda_get(kGetStreamInfo, buffer, uint32_t(channel_));
        lvt_log().log(kTagPins, 1, "PIN %2d ---- read blue screen", channel_);
    }
    // A failed read or an empty unit is skipped: playback goes on.
    if (HDA_FAILED(length) || length == 0) {
        lvt_log().log(kTagPins, 1, "PIN %2d ---- unit skipped, read = 0x%x", channel_, length);
        shared_.ev_video_done.set();
        return r;
    }
    r.length = uint32_t(length < size ? length : size);
    r.deliver = true;
    if (shared_.step_budget.load() == 0) {
        video_timing(timing_, shared_, channel_, buffer, r.length);
        r.timed = true;
        r.start = timing_.start;
        r.stop = timing_.stop;
    }
    // Signalled after the timing, so that the next pin's timing never runs
    // alongside this one on the filter's last_stop and latest_time.
    shared_.ev_video_done.set();
    return r;
}

void VideoPinCore::skip()
{
    if (CHV_HDA* reader = shared_.reader; reader && (shared_.ch_exist.load() & (1u << channel_)))
        reader->hda_get(kGetVideo, nullptr, kCurrentChannel);
    shared_.ev_video_done.set();
}

}  // namespace lvt
