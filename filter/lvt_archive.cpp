// ArchiveFromHda: the worker walks the archive range of one channel; a
// frame that carries audio feeds the audio pin first, then the video pin.
#include "drive/lvt_log.h"
#include "filter/lvt_engine.h"
#include "lumbra/unit_header.h"

namespace lvt {

namespace {

constexpr uint32_t kArchiveEnd = 0xFFFFFFFFu;  // archive_va past the range
constexpr const char* kArchiveCommand = "LVT archive ---- GUI send command = %d ... ";

}  // namespace

void Engine::archive_from_hda()
{
    if (run_prepare() == 1)
        return;
    auto& log = lvt_log();
    CHV_HDA* reader = shared_.reader;
    const uint32_t channel = reader->hda_info(kInfoAudCh);
    if (channel >= uint32_t(kVideoPins))
        return;
    shared_.ch_exist.store(1u << channel);
    const uint32_t end = reader->hda_info(kInfoArvEnd);
    log.log(kTagFilter, 1, "LVT archive ---- end time = %d", end);

    while (!stopping()) {
        const uint32_t code = reader->archive_va();
        // The reader has nothing more in the range: nothing will change
        // until the next seek, so stop walking instead of spinning.
        if (code == kArchiveEnd) {
            log.log(kTagFilter, 1, "LVT archive ---- past end time = %d ... ", reader->hda_info(kInfoTrkTime));
            return;
        }
        uint8_t kind = uint8_t(code);
        if ((kind == lumbra::kMediaAudio || kind == lumbra::kMediaIFrameWithAudio ||
             kind == lumbra::kMediaPFrameWithAudio) &&
            connected(kAudioPin)) {
            if (!archive_audio())
                continue;
        }
        kind = lumbra::base_media_code(kind);
        if (kind == lumbra::kMediaIFrame || kind == lumbra::kMediaPFrame) {
            log.log(kTagFilter, 1, "LVT archive ---- signal PIN %d ... ", channel);
            video_[channel]->data_ready().set();
            if (!wait_unit(shared_.ev_video_done, false, kArchiveCommand))
                continue;
        }
        if (reader->hda_info(kInfoTrkTime) > end) {
            log.log(kTagFilter, 1, "LVT archive ---- past end time = %d ... ", reader->hda_info(kInfoTrkTime));
            return;
        }
    }
}

// False when a command came instead of the audio pin's answer.
bool Engine::archive_audio()
{
    lvt_log().log(kTagFilter, 1, "LVT archive ---- signal AUDIO ... ");
    audio_.data_ready().set();
    return wait_unit(shared_.ev_audio_done, true, kArchiveCommand);
}

}  // namespace lvt
