// The fixed areas of a ZUZ drive besides the video blocks: the header in
// sector 1, the log table from sector 17 and the block table.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/dvrgen/output_file.h"
#include "tools/dvrgen/zuz/zuz_recorder.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace dvrgen {

// Checks the description; GEN_OK or GEN_E_ARG.
int validate_recording(const ZuzRecording& rec);

// Places the log, the block table and the video area on a drive of
// rec.drive_bytes bytes; GEN_E_ARG when not even one block fits.
int plan_layout(const ZuzRecording& rec, DriveLayout* layout);

uint16_t header_channels(const ZuzRecording& rec);

// The 512-byte header in the recorder's byte order (`big`), ts/te as given.
void build_header(const ZuzRecording& rec, const DriveLayout& layout, uint32_t used_blocks, bool big, uint32_t ts,
                  uint32_t te, uint8_t out[512]);

// One table entry in the recorder's byte order.
void put_entry(uint8_t* p, const TableEntry& e, bool big);

int write_table(OutputFile& out, uint64_t offset, const std::vector<TableEntry>& table, bool big);
int write_log(OutputFile& out, const std::vector<LogRecordPlan>& log, bool big);

}  // namespace dvrgen
