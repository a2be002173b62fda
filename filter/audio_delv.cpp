// AudioDelv: feeds the audio pin while playing forward at normal speed. The
// reader's feed_audio gathers the audio up to the track time and says how
// far it lies ahead (drive/hda.h): a unit it holds goes to the pin; audio
// reported further ahead than a unit is ever held waits until the delivered
// video has caught up to within 1.5 s; with nothing now, the thread pauses.
#include "drive/lvt_log.h"
#include "filter/lvt_engine.h"

namespace lvt {

namespace {

constexpr uint32_t kIdleWaitMs = 200;  // not playing forward at 1x
constexpr uint32_t kEmptyWaitMs = 32;  // nothing to feed yet

}  // namespace

uint32_t Engine::audio_delv()
{
    lvt_log().log(kTagFilter, 1, "LVT AudioDelv ---- start audio delivery thread = %d for channel %d", 1,
                  shared_.audio_channel.load());
    CHV_HDA* reader = shared_.reader;
    while (!shared_.ev_stop.is_set()) {
        if (!audio_delv_step(reader))
            break;
    }
    return 0;
}

// One round; false when streaming stops. The pauses wait on ev_stop, so a
// stop ends them at once.
bool Engine::audio_delv_step(CHV_HDA* reader)
{
    auto& log = lvt_log();
    if (shared_.step_budget.load() != 0 || int32_t(reader->hda_info(kInfoDir)) <= 0 ||
        reader->hda_info(kInfoSpeed) != 1) {
        return platform::wait_for(shared_.ev_stop, kIdleWaitMs) == platform::kWaitTimeout;
    }
    const int32_t r = int32_t(reader->feed_audio(shared_.audio_channel.load()));
    shared_.audio_ahead.store(r);
    if (r >= 0 && r < kAudioMaxLead) {
        log.log(kTagFilter, 9, "LVT AudioDelv ---- signal AUDIO ... ");
        audio_.data_ready().set();
        platform::Waitable* objects[2] = {&shared_.ev_stop, &shared_.ev_audio_done};
        if (platform::wait_for_multiple(objects, 2, false, platform::kInfinite) == platform::kWaitObject0) {
            log.log(kTagFilter, 1, "LVT AudioDelv ---- GUI rex ... ");
            return false;
        }
    } else if (r >= kAudioMaxLead) {
        log.log(kTagFilter, 1, "LVT AudioDelv ---- sleep more ... ");
        MediaTime target = MediaTime::unpack(shared_.latest_time.load());
        const uint64_t rem = uint64_t(target.remainder) + uint64_t(r) * 10'000;
        target.seconds += uint32_t(rem / kSecond);
        target.remainder = uint32_t(rem % kSecond);
        shared_.gap_target.store(target.pack());
        shared_.gap_wait.store(true);
        platform::Waitable* objects[2] = {&shared_.ev_stop, &shared_.ev_gap};
        platform::wait_for_multiple(objects, 2, false, platform::kInfinite);
        log.log(kTagFilter, 1, "LVT AudioDelv ---- wake up ... ");
    } else {
        log.log(kTagFilter, 1, "LVT AudioDelv ---- sleep 16 ... ");
        return platform::wait_for(shared_.ev_stop, kEmptyWaitMs) == platform::kWaitTimeout;
    }
    return !shared_.ev_stop.is_set();
}

}  // namespace lvt
