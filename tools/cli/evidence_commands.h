// The lumbra-cli commands of evidence work:
//   hash PATH [--algo sha256,md5,sha1]   a whole drive or image, progress on err
//   verify MANIFEST [--source PATH]      outputs (and source ranges) hashed again
//   clock PATH [--channel C]             the recorder's clock, per channel
// Each parses its own arguments (argv[0] is the command), writes one JSON
// object to out and messages to err, and returns the process exit code.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

bool is_evidence_command(const std::string& command);
int run_evidence_command(int argc, char** argv, FILE* out, FILE* err);

int run_hash_command(int argc, char** argv, FILE* out, FILE* err);
int run_verify_command(int argc, char** argv, FILE* out, FILE* err);
int run_clock_command(int argc, char** argv, FILE* out, FILE* err);

// export: OUT.mkv or OUT.mp4 goes to the lossless export, anything else to
// the AVI export (argv[0] is "export", argv[1] the path).
int run_export_any(int argc, char** argv, FILE* out, FILE* err);

}  // namespace cli
