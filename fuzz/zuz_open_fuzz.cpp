// libFuzzer target: opens a mutated ZUZ drive image or archive and plays a
// few hundred units forward, backward and fast, with seeks and audio. The
// reader runs its reloads on the fuzzer's thread (fuzz/inline_workers.h).
// Input: byte 0 selects the type (bit 0: archive) and the order of the
// seeks; the rest is the image.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "drive/zuz/zuz.h"
#include "fuzz/inline_workers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    fuzzing::restart_log();
    const uint8_t mode = data[0];
    std::vector<uint8_t> image(data + 1, data + size);
    const uint8_t type = (mode & 1) ? kTypeZuzArchive : kTypeZuzDrive;
    // A record never holds more than a block, and a block never more than
    // the image; audio parts stay below 16000 bytes.
    std::vector<uint8_t> record(image.size() + 64 + 16384);

    fuzzing::InlineWorkers<CHV_ZUZ> reader;
    const uint32_t sectors = static_cast<uint32_t>(image.size() / 512);
    if (HDA_FAILED(reader.open_source(std::make_unique<zuz::MemoryIo>(std::move(image)), type, sectors)))
        return 0;
    if (HDA_FAILED(reader.track_init()))
        return 0;
    const uint32_t ts = reader.hda_info(kInfoTs), te = reader.hda_info(kInfoTe);
    const uint8_t audio_ch = static_cast<uint8_t>(reader.hda_info(kInfoAudioFirst));
    for (int i = 0; i < 300; ++i) {
        switch ((i + (mode >> 1)) % 300) {
        case 60:
            reader.hda_set(kSetTime, ts + (te - ts) / 2, 0);
            break;
        case 120:
            reader.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1));
            break;
        case 180:
            reader.hda_set(kSetSpeed, 8, 1);
            break;
        case 240:
            reader.hda_set(kSetSpeed, 1, 1);
            reader.hda_set(kSetTime, te, 0);
            break;
        default:
            break;
        }
        const uint32_t code = reader.track_delv(nullptr);
        reader.hda_get(kGetVideo, HDA_FAILED(code) ? nullptr : record.data(), 255);
        if (static_cast<int32_t>(reader.feed_audio(audio_ch)) >= 0)
            reader.hda_get(kGetAudio, record.data(), audio_ch);
    }
    reader.hda_get(kGetTrailerBlock, record.data(), 0);
    return 0;
}
