// A reader of its own on the recording the window plays: what the lossless
// export and the clock report walk, straight from the source and beside the
// source filter's reader, which playback keeps using. Opened and indexed
// as the filter opens a drive record.
#pragma once

#include <memory>
#include <string>

#include "drive/hda.h"
#include "lumbra/hv_records.h"

namespace player {

// The record's reader, opened and indexed (track_init can take long on a
// large drive); null with *error saying why. Untraced: its reads are kept
// out of the process's read record (platform::ReadTraceMute), on its worker
// threads too; the caller mutes its own thread while it uses the reader.
std::unique_ptr<CHV_HDA> open_own_reader(const lumbra::DriveRecord& record, std::string* error, bool traced = true);

bool is_mzr_reader_type(uint8_t drive_type);

}  // namespace player
