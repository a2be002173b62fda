// The lumbra-cli commands of a drive's lists and exports: segments, events,
// search, logdump and archive. Each parses its own arguments (argv[0] is
// the command, argv[1] the path), writes JSON to out and progress and
// messages to err, and returns the process exit code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli/reader.h"

class CHV_MZR;
class CHV_ZUZ;

namespace cli {

// Opens path with the reader of its family and indexes it. Null (after a
// message on err) when it cannot be opened or indexed.
CHV_HDA* open_indexed(const std::string& path, Opened* o, FILE* err);
// The same for the commands that need a ZUZ drive or archive: null (after a
// message) also for the MZR family, whose reader has no such lists.
CHV_ZUZ* open_zuz(const std::string& path, Opened* o, FILE* err);

bool is_export_command(const std::string& command);
int run_export_command(int argc, char** argv, FILE* out, FILE* err);

// A u32 in decimal, or hexadecimal with 0x; no sign.
bool parse_number(const char* text, uint32_t* out);
// Device seconds from a number or from "YYYY-MM-DDTHH:MM:SS" (a trailing Z
// or a space for the T allowed), the recorder's calendar taken as UTC.
bool parse_time(const char* text, uint32_t* out);
// "2026-12-12T10:00:00Z".
std::string iso_time(uint32_t seconds);

int run_segments(const std::string& path, FILE* out, FILE* err);
int run_events(const std::string& path, FILE* out, FILE* err);
struct SearchOptions {
    uint32_t from = 0, to = 0;
    uint32_t channel = 16;  // 16: every channel
    uint32_t types = 0xF;   // bit 0 alarm, 1 event, 2 motion, 3 video loss
};
int run_search(const std::string& path, const SearchOptions& opt, FILE* out, FILE* err);
int run_logdump(const std::string& path, const std::string& target, bool csv, FILE* out, FILE* err);
// ZUZ: archive files of at most 1024 blocks (OUT.avr and its sequels);
// MZR: one ".mzr" image of the range.
int run_archive(const std::string& path, uint32_t from, uint32_t to, const std::string& target, FILE* out, FILE* err);
// The archive summary on out: the status, the files that are on disk and,
// after a failure, why (the message also given on err).
struct ArchiveFile {
    std::string name;
    uint64_t blocks = 0;
    uint32_t ts = 0, te = 0;
    uint64_t bytes = 0;
    bool complete = false;
    uint32_t unreadable = 0;  // units written as zeros (ZUZ: blocks; MZR: sectors)
    uint32_t skipped = 0;     // blocks of the source left out of its index
};
void print_archive(FILE* out, HDA_STATUS status, const std::vector<ArchiveFile>& files, const std::string& error = "");
// "nothing recorded between ... and ... (the recording runs from ... to ...)".
std::string nothing_recorded(uint32_t from, uint32_t to, uint32_t ts, uint32_t te);
// Why an archive ended with st, in words naming the file; "" for success.
std::string archive_error(HDA_STATUS st, const CHV_HDA& r, uint32_t from, uint32_t to);
int run_mzr_archive(CHV_MZR& reader, uint32_t from, uint32_t to, const std::string& target, FILE* out, FILE* err);

}  // namespace cli
