// The Touch probe over the first blocks of a recording: the first audio
// entry decides the audio format, the first I-frame the picture size and
// the trailer flavour. Open and the archive call it; it calls nothing back.
#include <algorithm>
#include <cstring>

#include "drive/lvt_log.h"
#include "drive/mzr/mzr.h"
#include "drive/mzr/mzr_vol.h"

using namespace mzr;

void CHV_MZR::touch_block(const TrackSet& set, int32_t from, bool* audio_found, bool* video_found)
{
    lvt_log().log(kTagReader, 3, "Touch ---- search block %d", set.blk);
    BlockIndex idx = parse_block_index(set.index, kIndexBytes);
    if (!idx.valid())
        return;
    for (int32_t i = std::max(from, 0); i < idx.count && !(*audio_found && *video_found); ++i) {
        MediaEntry e;
        if (!entry_at(set, i, &e) || e.magic != kEntryMagic || !record_fits(e, set.data_len))
            continue;
        lvt_log().log(kTagReader, 5, "MZR ---- touch media %d, size = %d, type = %x, offset = %d", i, e.size, e.type,
                      e.offset);
        const uint8_t* rec = set.data + e.offset;
        if (!*audio_found && e.type == kTypeAudio) {
            touch_audio(rec, e);
            *audio_found = true;
        } else if (!*video_found && e.type == kTypeIFrame && e.size > kRecordHeader) {
            if (touch_video(rec, e, set.data_len)) {
                *video_found = true;
                lvt_log().log(kTagReader, 3, "Touch ---- I-frame %d size %dx%d", i, width, height);
            }
        }
    }
}

void CHV_MZR::touch_audio(const uint8_t* rec, const MediaEntry& e)
{
    if (e.size == 4160) {
        audio = 2;
        lvt_log().log(kTagReader, 3, "Touch ---- ADPCM audio");
    } else if (e.size == 2080) {
        audio = rec[kRecordAudioType];
        lvt_log().log(kTagReader, 3, "Touch ---- PCM audio type = %d", audio);
    } else {
        lvt_log().log(kTagReader, 3, "Touch ---- wrong audio size %d", e.size);
    }
}

bool CHV_MZR::touch_video(const uint8_t* rec, const MediaEntry& e, size_t data_len)
{
    VolSize vs;
    // The layer header right at the start, else anywhere in the I-frame.
    if (!parse_vol_size(rec + kRecordPayload, e.size - kRecordHeader, &vs))
        find_vol_size(rec + kRecordPayload, e.size - kRecordHeader, &vs);
    size_t trailer_at = size_t(e.offset) + kRecordHeader + e.size;
    size_t trailer_len = std::min<size_t>(data_len - trailer_at, kTrailerData);
    frame_tag = trailer_frame_tag(rec + kRecordHeader + e.size, trailer_len, frame_tag);
    if (vs.width == 0 || vs.height == 0)
        return false;
    width = vs.width;
    height = vs.height;
    return true;
}
