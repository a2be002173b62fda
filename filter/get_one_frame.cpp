// GetOneFrame: the archive thread's pull path. It walks the track and hands
// out the units of the archive channel one per call, audio decoded like the
// audio pin does; a frame that carries audio (ZUZ archives) is handed out
// twice, first its audio, then its picture.
#include <cstring>
#include <memory>
#include <new>

#include "drive/lvt_log.h"
#include "filter/lvt_engine.h"
#include "lumbra/unit_header.h"
#include "platform/byte_order.h"

namespace lvt {

namespace {

// A walk that meets no unit of the archive channel in this many units gives
// up: the reader has run out of track.
constexpr uint32_t kMaxUnitsPerCall = 200'000;
constexpr uint32_t kArchiveEnd = 0xFFFFFFFFu;  // archive_va past the range

}  // namespace

// Reads the audio unit into buffer and replaces its payload, from byte
// data_at, with the decoded audio. Returns the decoded length (0 when there
// was nothing to decode).
static uint32_t read_decoded_audio(CHV_HDA* reader, AudioPinCore& pin, uint8_t* buffer, size_t data_at)
{
    const uint32_t read = reader->hda_get(kGetArchiveAudio, buffer, kCurrentChannel);
    // A stream description says the reader held no sound: nothing to write.
    if (HDA_FAILED(read) || lumbra::is_stream_description(buffer, lumbra::kUnitHeaderSize))
        return 0;
    const size_t unit_length = lumbra::kUnitHeaderSize + platform::load_le32(buffer + 28);
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[AudioDecoder::kOutputSize]);
    if (!scratch)
        return 0;
    const int32_t n = pin.decode(buffer, unit_length, scratch.get(), AudioDecoder::kOutputSize);
    const uint32_t decoded = n > 0 ? uint32_t(n) : 0;
    std::memcpy(buffer + data_at, scratch.get(), decoded);
    return decoded;
}

HDA_STATUS Engine::GetOneFrame(uint8_t* buffer)
{
    if (!buffer || !reader_)
        return HDA_E_FAIL;
    CHV_HDA* reader = reader_.get();
    const uint32_t end = reader->hda_info(kInfoArvEnd);
    if (reader->hda_info(kInfoTrkTime) >= end)
        return 0;
    const uint32_t channel = reader->hda_info(kInfoAudCh);
    auto& log = lvt_log();

    for (uint32_t walked = 0;
         kept_code_ != lumbra::kMediaIFrameWithAudio && kept_code_ != lumbra::kMediaPFrameWithAudio; ++walked) {
        bool written = false;
        if (kept_code_ == lumbra::kMediaAudio) {
            const uint32_t n = read_decoded_audio(reader, audio_, buffer, lumbra::kUnitHeaderSize);
            platform::store_le32(buffer + 28, n + 32);
            log.log(kTagFilter, 1, "MZR GetOneFrame ---- channel = %d, audio size = %d", channel, n);
            written = true;
        } else if (kept_code_ == lumbra::kMediaIFrame || kept_code_ == lumbra::kMediaPFrame) {
            reader->hda_get(kGetArchiveVideo, buffer, kCurrentChannel);
            written = true;
        }
        // The archive walk gives the archive channel's units only, and says
        // which frames carry audio (ZUZ) or hands out the audio units (MZR);
        // the playback walk gave neither, so the AVI had no sound.
        const uint32_t code = reader->archive_va();
        if (code == kArchiveEnd) {
            // The recording ends before the archive range does.
            kept_code_ = 0;
            return written ? 1 : 0;
        }
        shared_.ch_exist.store(1u << channel);
        // A unit of another channel (a reader whose walk is not the
        // channel's own) is passed over.
        if (reader->hda_info(kInfoCh) != channel) {
            reader->hda_get(kGetVideo, nullptr, kCurrentChannel);
            kept_code_ = 0;
        } else {
            kept_code_ = uint8_t(code);
        }
        if (written)
            return 1;
        if (walked >= kMaxUnitsPerCall || reader->hda_info(kInfoTrkTime) >= end)
            return 0;
    }

    const uint32_t n = read_decoded_audio(reader, audio_, buffer, 32);
    buffer[19] = lumbra::kMediaAudio;
    platform::store_le32(buffer + 28, n);
    log.log(kTagFilter, 1, "ZUZ GetOneFrame ---- channel = %d, audio size = %d", channel, n);
    kept_code_ = uint8_t(kept_code_ - 0x10);
    return 1;
}

}  // namespace lvt
