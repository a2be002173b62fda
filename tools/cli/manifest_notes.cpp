/*
 * Keeps the manifest of the one command running now behind a file-level pointer.
 * run_keeping_manifest creates the ManifestRun, sets the pointer, runs the command and clears the
 * pointer. It writes the manifest only when the command returned 0. The note functions, called by
 * the commands while they run, forward to that run and do nothing when the pointer is null, so the
 * same commands also run without a manifest.
 */
#include "tools/cli/manifest_notes.h"

#include <memory>

#include "platform/drive_map.h"
#include "player/discovery/drive_detect.h"
#include "player/discovery/drive_pick.h"
#include "player/evidence/manifest_run.h"

namespace cli {

namespace {

// The command line runs one command at a time, on its main thread.
evidence::ManifestRun* g_run = nullptr;

}  // namespace

bool writes_manifest(const std::string& command)
{
    return command == "archive" || command == "export" || command == "snapshot" || command == "logdump";
}

int run_keeping_manifest(CommandRunner run, int argc, char** argv, FILE* out, FILE* err)
{
    // argv here starts at the command, so the program name is put back in front to record the full
    // command line.
    std::vector<std::string> command{"lumbra-cli"};
    for (int i = 0; i < argc; ++i)
        command.push_back(argv[i]);
    auto manifest = std::make_unique<evidence::ManifestRun>("lumbra-cli", std::move(command));
    // Set before the run so that its notes reach this manifest, and cleared after so that later
    // notes are dropped; the manifest itself is freed on return.
    g_run = manifest.get();
    const int code = run(argc, argv, out, err);
    g_run = nullptr;
    // A failed command leaves no manifest and its own exit code is passed on.
    if (code != 0)
        return code;
    std::string path, error;
    // Written only after the command has returned, so its outputs are already whole.
    if (manifest->finish(&path, &error) != 0) {
        std::fprintf(err, "lumbra-cli: the output is written, but its manifest is not: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(err, "lumbra-cli: manifest %s\n", path.c_str());
    return 0;
}

void note_source(const std::string& path, uint8_t type, uint32_t product)
{
    if (!g_run)
        return;
    // drive:N is read again through the device or image the drive map
    // names for it.
    std::string source = path;
    uint32_t number = 0;
    // When the drive map names nothing for N, source goes back to the drive:N text itself.
    if (discovery::parse_drive_arg(path, &number) && !platform::drive_path(number, &source))
        source = path;
    // The result of detect_path is not checked; type is passed on as it leaves the call.
    if (type == 0)
        discovery::detect_path(source, &type, nullptr);
    g_run->set_source(source, type, product);
}

void note_scope(std::vector<uint32_t> channels, bool has_range, uint32_t from, uint32_t to)
{
    if (g_run)
        g_run->set_scope(std::move(channels), has_range, from, to);
}

void note_output(const std::string& path)
{
    if (g_run)
        g_run->add_output(path);
}

std::vector<uint32_t> channels_of_mask(uint32_t mask)
{
    std::vector<uint32_t> out;
    // Only bits 0 to 15 count, so mask 0x5 gives {0, 2}, and 0x10000 gives an empty list.
    for (uint32_t c = 0; c < 16; ++c)
        if (mask & (1u << c))
            out.push_back(c);
    return out;
}

}  // namespace cli
