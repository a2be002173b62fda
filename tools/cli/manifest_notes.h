// The manifest of the command running now. archive, export, snapshot and
// logdump note their source, what they covered and the files they left;
// run_keeping_manifest records the sectors the command reads and, once it
// has succeeded, writes OUT.manifest.json beside the outputs (last, after
// they are whole) and names it on err.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cli {

// Whether command leaves files that get a manifest.
bool writes_manifest(const std::string& command);

using CommandRunner = int (*)(int argc, char** argv, FILE* out, FILE* err);
// Runs run(argc, argv, out, err) with a manifest kept (argv[0] is the
// command). A command that succeeds but whose manifest cannot be written
// fails (exit 1): the outputs stay, the message says what is missing.
int run_keeping_manifest(CommandRunner run, int argc, char** argv, FILE* out, FILE* err);

// What the commands note; each does nothing when no manifest is kept.
// type: the drive type (0: detect it); product: four ASCII bytes (0:
// unknown). drive:N stands for the device or image the drive map names.
void note_source(const std::string& path, uint8_t type, uint32_t product);
// The channels covered and the range in device seconds (has_range false:
// the command covers no time range, as logdump).
void note_scope(std::vector<uint32_t> channels, bool has_range, uint32_t from, uint32_t to);
// A file left whole under its final name.
void note_output(const std::string& path);

// The channels of a channel mask (bit i: channel i).
std::vector<uint32_t> channels_of_mask(uint32_t mask);

}  // namespace cli
