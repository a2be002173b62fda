// Argument parsing and dispatch of the export commands.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tools/cli/export_commands.h"

#include "drive/zuz/zuz.h"

namespace cli {

namespace {

// Prints the message and the usage of every export command, and returns 2, the exit code for wrong
// arguments.
int bad(FILE* err, const char* what)
{
    std::fprintf(err,
                 "lumbra-cli: %s\n"
                 "usage: lumbra-cli segments PATH\n"
                 "       lumbra-cli events PATH\n"
                 "       lumbra-cli search PATH --from T --to T [--channel C|all] [--types MASK]\n"
                 "       lumbra-cli logdump PATH OUT [--csv]\n"
                 "       lumbra-cli archive PATH --from T --to T OUT.avr|OUT.mzr\n"
                 "T: device seconds or YYYY-MM-DDTHH:MM:SS; MASK: bit 0 alarm, 1 event, 2 motion, 3 video loss\n",
                 what);
    return 2;
}

}  // namespace

// Base 0 accepts hexadecimal and octal too, so "0x10" gives 16 and "010" gives 8; empty text,
// trailing characters, a leading '-' and values above 32 bits are refused.
bool parse_number(const char* text, uint32_t* out)
{
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (!*text || *end || v > 0xFFFFFFFFull || text[0] == '-')
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// A plain number is taken first; otherwise the text must be a date and time separated by 'T' or a
// space, with an optional trailing 'Z', read as UTC.
bool parse_time(const char* text, uint32_t* out)
{
    if (parse_number(text, out))
        return true;
    std::tm tm{};
    char sep = 0, tail = 0;
    const int n = std::sscanf(text, "%4d-%2d-%2d%c%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &sep,
                              &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail);
    // Fewer than 7 fields is a partial time, and any eighth character other than 'Z' is trailing
    // junk.
    if (n < 7 || (sep != 'T' && sep != ' ') || (n == 8 && tail != 'Z'))
        return false;
    // tm counts years from 1900 and months from 0.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    const time_t t = timegm(&tm);
    // Times before the epoch or beyond 32 bits cannot be device seconds.
    if (t < 0 || t > 0xFFFFFFFFll)
        return false;
    *out = static_cast<uint32_t>(t);
    return true;
}

// Formats seconds as UTC with a trailing Z, the date form that parse_time accepts.
std::string iso_time(uint32_t seconds)
{
    const time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Type 0 lets detection choose the reader; when the open gives no text, "cannot open PATH" is
// printed instead.
CHV_HDA* open_indexed(const std::string& path, Opened* o, FILE* err)
{
    *o = open_path(path, 0);
    if (!o->reader || HDA_FAILED(o->status)) {
        std::fprintf(err, "lumbra-cli: %s\n", o->error.empty() ? ("cannot open " + path).c_str() : o->error.c_str());
        return nullptr;
    }
    return o->reader.get();
}

CHV_ZUZ* open_zuz(const std::string& path, Opened* o, FILE* err)
{
    CHV_HDA* opened = open_indexed(path, o, err);
    if (!opened)
        return nullptr;
    // A reader of another family gives null after a message, so callers only test the pointer.
    CHV_ZUZ* r = dynamic_cast<CHV_ZUZ*>(opened);
    if (!r)
        std::fprintf(err, "lumbra-cli: %s is not a ZUZ drive or archive\n", path.c_str());
    return r;
}

bool is_export_command(const std::string& c)
{
    return c == "segments" || c == "events" || c == "search" || c == "logdump" || c == "archive";
}

// Options are parsed the same way for every command, so segments and events accept range and
// filter options and ignore them.
int run_export_command(int argc, char** argv, FILE* out, FILE* err)
{
    if (argc < 2)
        return bad(err, "no path");
    const std::string command = argv[0];
    const std::string path = argv[1];
    SearchOptions s;
    bool has_from = false, has_to = false, csv = false;
    std::string target;
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // An option whose value does not parse falls through to the last branch: "--from abc" is
        // reported as "bad argument --from".
        if (!std::strcmp(a, "--from") && v && parse_time(v, &s.from)) {
            has_from = true, ++i;
        } else if (!std::strcmp(a, "--to") && v && parse_time(v, &s.to)) {
            has_to = true, ++i;
        } else if (!std::strcmp(a, "--channel") && v &&
                   (!std::strcmp(v, "all") || (parse_number(v, &s.channel) && s.channel < 16))) {
            if (!std::strcmp(v, "all"))
                s.channel = 16;
            ++i;
        } else if (!std::strcmp(a, "--types") && v && parse_number(v, &s.types) && s.types <= 0xFFFF) {
            ++i;
        } else if (!std::strcmp(a, "--csv") && command == "logdump") {
            csv = true;
        } else if (a[0] != '-' && target.empty() && (command == "logdump" || command == "archive")) {
            target = a;
        } else {
            return bad(err, (std::string("bad argument ") + a).c_str());
        }
    }
    if (command == "segments")
        return run_segments(path, out, err);
    if (command == "events")
        return run_events(path, out, err);
    if ((command == "search" || command == "archive") && (!has_from || !has_to))
        return bad(err, "--from and --to are needed");
    // Equal times are refused as empty, and a later from than to is refused as reversed.
    if (command == "search" && s.from >= s.to) {
        // A search of no time at all would find nothing, which reads as
        // "no events" when the range is what is wrong.
        std::fprintf(err, "lumbra-cli: the range %s to %s is %s: a search needs --to after --from\n",
                     iso_time(s.from).c_str(), iso_time(s.to).c_str(), s.from > s.to ? "reversed" : "empty");
        return 2;
    }
    if (command == "search")
        return run_search(path, s, out, err);
    // Only logdump and archive get this far, and both need an output file.
    if (target.empty())
        return bad(err, "no output file");
    if (command == "logdump")
        return run_logdump(path, target, csv, out, err);
    return run_archive(path, s.from, s.to, target, out, err);
}

}  // namespace cli
