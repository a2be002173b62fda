// lumbra-cli: the headless front end.
//   lumbra-cli info PATH [--type N]
//   lumbra-cli frames PATH [--from T] [--count N] [--speed S] [--reverse] [--type N]
//   lumbra-cli segments|events|search|logdump|archive ... (export_commands.h)
//   lumbra-cli play|snapshot ... (play_commands.h)
//   lumbra-cli export ... (avi_export_commands.h)
//   lumbra-cli format PATH --yes-erase
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/message_box.h"
#include "tools/cli/avi_export_commands.h"
#include "tools/cli/commands.h"
#include "tools/cli/evidence_commands.h"
#include "tools/cli/drive_commands.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/manifest_notes.h"
#include "tools/cli/play_commands.h"

namespace {

// Prints the whole synopsis to stderr and returns 2, the exit code of every usage error here, so
// callers can end with "return usage();".
int usage()
{
    std::fprintf(stderr,
                 "usage: lumbra-cli drives [--all]\n"
                 "       lumbra-cli info PATH [--type N]\n"
                 "       lumbra-cli frames PATH [--from T] [--count N] [--speed S] [--reverse] [--type N]\n"
                 "       lumbra-cli segments|events PATH\n"
                 "       lumbra-cli search PATH --from T --to T [--channel C|all] [--types MASK]\n"
                 "       lumbra-cli logdump PATH OUT [--csv]\n"
                 "       lumbra-cli archive PATH --from T --to T OUT.avr|OUT.mzr\n"
                 "       lumbra-cli play PATH [--from T] [--seconds S] [--speed V] [--reverse] [--channels MASK]\n"
                 "                  [--step N] [--wav OUT.wav]\n"
                 "       lumbra-cli snapshot PATH --channel C --at T OUT.jpg|OUT.bmp\n"
                 "       lumbra-cli export PATH --channel C --from T --to T OUT.avi [--reencode]\n"
                 "                  [--overlay title,time,meta] [--double-height]\n"
                 "       lumbra-cli export PATH --channel C|all --from T --to T OUT.mkv|OUT.mp4\n"
                 "       lumbra-cli hash PATH [--algo sha256,md5,sha1]\n"
                 "       lumbra-cli verify MANIFEST [--source PATH]\n"
                 "       lumbra-cli clock PATH [--channel C]\n"
                 "       lumbra-cli format PATH --yes-erase   (an MZR drive attached through QMTDRV_MAP)\n"
                 "PATH is a drive image (raw, split NAME.001 or EnCase NAME.E01), an archive, a disk image, or\n"
                 "drive:N for drive N of \"lumbra-cli drives\".\n");
    return 2;
}

// Decimal only, unlike parse_number: it rejects empty text, any trailing character ("12x" stops at
// 'x') and anything above 0xFFFFFFFF, so "4294967296" fails while "4294967295" passes.
bool number(const char* text, uint32_t* out)
{
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (!*text || *end || v > 0xFFFFFFFFull)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

// The command comes from argv[1]. Each family is passed argc - 1 and argv + 1, so that its argv[0]
// is the command and its argv[1] the path.
int main(int argc, char** argv)
{
    // Checked before the argc test below, because "drives" may come with no path at all.
    if (argc >= 2 && cli::is_drives_command(argv[1]))
        return cli::run_drives_command(argc - 1, argv + 1, stdout, stderr);
    // Every command but drives needs at least a command and a path.
    if (argc < 3)
        return usage();
    // Message boxes of the readers go to stderr.
    platform::set_message_box_hook([](const std::string& text, const std::string& caption, unsigned buttons) {
        // The buttons' default answer is returned, so a reader that asks a question carries on
        // without anyone to answer it.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return platform::default_message_box_answer(buttons);
    });
    // Manifest commands are taken first. archive and logdump go to run_export_command inside
    // run_keeping_manifest, so they never reach the plain export dispatch below.
    const std::string command = argv[1];
    // What these leave gets a manifest: OUT.manifest.json beside it.
    if (cli::writes_manifest(command))
        return cli::run_keeping_manifest(command == "export"     ? cli::run_export_any
                                         : command == "snapshot" ? cli::run_play_command
                                                                 : cli::run_export_command,
                                         argc - 1, argv + 1, stdout, stderr);
    if (cli::is_export_command(command))
        return cli::run_export_command(argc - 1, argv + 1, stdout, stderr);
    if (cli::is_avi_export_command(command))
        return cli::run_avi_export_command(argc - 1, argv + 1, stdout, stderr);
    if (cli::is_play_command(command))
        return cli::run_play_command(argc - 1, argv + 1, stdout, stderr);
    if (cli::is_evidence_command(command))
        return cli::run_evidence_command(argc - 1, argv + 1, stdout, stderr);
    if (command == "format")
        return cli::run_format_command(argc - 1, argv + 1, stdout, stderr);
    // Only info, frames and unknown commands get here; the same options are parsed for both, so
    // frames options are accepted with info too.
    const std::string path = argv[2];
    // Stays 0 when --type is absent.
    uint32_t type = 0;
    cli::FramesOptions opt;
    // A value flag takes the next argument only when that argument parses; a missing or bad value
    // falls through to "bad argument" and usage.
    for (int i = 3; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        // Bounded to 255 because type is narrowed to uint8_t below, so "--type 300" is refused
        // rather than cut to 44.
        if (!std::strcmp(a, "--type") && has_value && number(argv[i + 1], &type) && type <= 255) {
            ++i;
        } else if (!std::strcmp(a, "--from") && has_value && number(argv[i + 1], &opt.from)) {
            opt.has_from = true;
            ++i;
        } else if (!std::strcmp(a, "--count") && has_value && number(argv[i + 1], &opt.count)) {
            ++i;
        } else if (!std::strcmp(a, "--speed") && has_value && number(argv[i + 1], &opt.speed) && opt.speed > 0) {
            ++i;
        } else if (!std::strcmp(a, "--reverse")) {
            opt.reverse = true;
        } else {
            std::fprintf(stderr, "lumbra-cli: bad argument %s\n", a);
            return usage();
        }
    }
    if (command == "info")
        return cli::run_info(path, static_cast<uint8_t>(type), stdout, stderr);
    if (command == "frames")
        return cli::run_frames(path, static_cast<uint8_t>(type), opt, stdout, stderr);
    // An unknown command gets the usage text and exit 2, but only after its options have parsed.
    return usage();
}
