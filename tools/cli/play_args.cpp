// Argument parsing of the play commands.
#include <cstdlib>
#include <cstring>

#include "player/core/play_control.h"
#include "tools/cli/export_commands.h"
#include "tools/cli/play_commands.h"

namespace cli {

namespace {

// what and arg are printed with no space between them, so callers end what with a space when arg
// follows it.
int bad(FILE* err, const char* what, const char* arg)
{
    std::fprintf(err,
                 "lumbra-cli: %s%s\n"
                 "usage: lumbra-cli play PATH [--from T] [--seconds S] [--speed V] [--reverse] [--channels MASK]\n"
                 "                  [--step N] [--wav OUT.wav]\n"
                 "       lumbra-cli snapshot PATH --channel C --at T OUT.jpg|OUT.bmp\n"
                 "T: device seconds or YYYY-MM-DDTHH:MM:SS; V: 100, 250, 500, 1000, 2000, 4000, 8000 or 16000\n"
                 "(thousandths of normal speed); MASK: bit i plays channel i (0-15); C: channel 0-15\n",
                 what, arg);
    return 2;
}

// Options start at argv[2] because argv[1] is the path.
int parse_play(int argc, char** argv, FILE* out, FILE* err)
{
    PlayOptions opt;
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        uint32_t n = 0;
        // The only flag without a value, so it is handled before the value check.
        if (!std::strcmp(a, "--reverse")) {
            opt.reverse = true;
            continue;
        }
        // Any other argument, even an unknown one, takes the next as its value; an unknown flag at
        // the end is reported as a missing value.
        if (!v)
            return bad(err, "missing value after ", a);
        // The value is consumed before it is checked, so a failure reports the flag and its value
        // together.
        ++i;
        if (!std::strcmp(a, "--from") && parse_time(v, &opt.from)) {
            opt.has_from = true;
        } else if (!std::strcmp(a, "--seconds") && parse_number(v, &opt.seconds) && opt.seconds <= 86400) {
        } else if (!std::strcmp(a, "--speed") && parse_number(v, &n) && n <= 16000 &&
                   player::speed_index_of(int32_t(n))) {
            // Only values up to 16000 that player::speed_index_of accepts reach this line.
            opt.speed = int32_t(n);
        } else if (!std::strcmp(a, "--channels") && parse_number(v, &n) && n <= 0xFFFF) {
            // At most 16 bits, one for each channel 0 to 15.
            opt.channels = n;
        } else if (!std::strcmp(a, "--step") && parse_number(v, &opt.steps)) {
        } else if (!std::strcmp(a, "--wav") && *v) {
            opt.wav = v;
        } else {
            // The temporary string lives until the end of the full expression, so c_str() stays
            // valid during bad().
            return bad(err, "bad argument ", (std::string(a) + " " + v).c_str());
        }
    }
    return run_play(argv[1], opt, out, err);
}

// The first argument that does not start with '-' becomes the output file; a second one is a bad
// argument.
int parse_snapshot(int argc, char** argv, FILE* out, FILE* err)
{
    SnapshotOptions opt;
    bool has_channel = false, has_at = false;
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // A missing or out-of-range value is reported with the flag alone, since i is not
        // advanced.
        if (!std::strcmp(a, "--channel") && v && parse_number(v, &opt.channel) && opt.channel < 16) {
            has_channel = true;
            ++i;
        } else if (!std::strcmp(a, "--at") && v && parse_time(v, &opt.at)) {
            has_at = true;
            ++i;
        } else if (a[0] != '-' && opt.target.empty()) {
            opt.target = a;
        } else {
            return bad(err, "bad argument ", a);
        }
    }
    // The channel, the time and the output file are all required.
    if (!has_channel || !has_at || opt.target.empty())
        return bad(err, "snapshot needs --channel, --at and an output file", "");
    return run_snapshot(argv[1], opt, out, err);
}

}  // namespace

bool is_play_command(const std::string& command) { return command == "play" || command == "snapshot"; }

// Fewer than two arguments means there is no path. Any command other than "play" is parsed as
// snapshot.
int run_play_command(int argc, char** argv, FILE* out, FILE* err)
{
    if (argc < 2)
        return bad(err, "no path", "");
    return std::strcmp(argv[0], "play") == 0 ? parse_play(argc, argv, out, err) : parse_snapshot(argc, argv, out, err);
}

}  // namespace cli
