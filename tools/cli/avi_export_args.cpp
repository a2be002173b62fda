// Argument parsing of lumbra-cli export.
#include <cstdlib>
#include <cstring>

#include "tools/cli/avi_export_commands.h"
#include "tools/cli/export_commands.h"

namespace cli {

namespace {

// Prints the reason followed by the usage to err, then returns 2, which the caller passes back as
// its own result.
int bad(FILE* err, const std::string& what)
{
    std::fprintf(err,
                 "lumbra-cli: %s\n"
                 "usage: lumbra-cli export PATH --channel C --from T --to T OUT.avi [--reencode]\n"
                 "                  [--overlay title,time,meta] [--double-height]\n"
                 "T: device seconds or YYYY-MM-DDTHH:MM:SS; C: channel 0-15\n",
                 what.c_str());
    return 2;
}

// Sets a flag for each comma-separated item. An unknown item rejects the whole list, and so does
// an empty one, as from "a,,b", a trailing comma or empty text.
bool parse_overlay(const char* text, AviExportOptions* o)
{
    std::string list = text;
    size_t at = 0;
    // The loop runs while at <= size so the last item, which has no comma after it, is still read.
    // After that item, at becomes size + 1 and the loop ends.
    while (at <= list.size()) {
        // find returns npos when no comma is left, and that is clamped to the end of the text.
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, comma - at);
        if (item == "title")
            o->title = true;
        else if (item == "time")
            o->time = true;
        else if (item == "meta")
            o->meta = true;
        else
            return false;
        at = comma + 1;
    }
    return true;
}

}  // namespace

bool is_avi_export_command(const std::string& command) { return command == "export"; }

int run_avi_export_command(int argc, char** argv, FILE* out, FILE* err)
{
    if (argc < 2)
        return bad(err, "no path");
    AviExportOptions o;
    bool has_channel = false, has_from = false, has_to = false;
    // Options start at argv[2] because argv[0] is the command and argv[1] the path.
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        // v is null for the last argument, so a flag that takes a value but has nothing after it
        // falls through to the error branch.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // A channel that fails to parse or is 16 or more also falls through to the bad-argument
        // branch.
        if (!std::strcmp(a, "--channel") && v && parse_number(v, &o.channel) && o.channel < 16) {
            // ++i consumes the value so it is not read as the next argument.
            has_channel = true, ++i;
        } else if (!std::strcmp(a, "--from") && v && parse_time(v, &o.from)) {
            has_from = true, ++i;
        } else if (!std::strcmp(a, "--to") && v && parse_time(v, &o.to)) {
            has_to = true, ++i;
        } else if (!std::strcmp(a, "--overlay") && v && parse_overlay(v, &o)) {
            ++i;
        } else if (!std::strcmp(a, "--reencode")) {
            o.reencode = true;
        } else if (!std::strcmp(a, "--double-height")) {
            o.double_height = true;
        } else if (a[0] != '-' && o.target.empty()) {
            o.target = a;
        } else {
            return bad(err, std::string("bad argument ") + a);
        }
    }
    // All four must be present. Whether from comes before to is checked later, in run_avi_export.
    if (!has_channel || !has_from || !has_to || o.target.empty())
        return bad(err, "export needs --channel, --from, --to and an output file");
    return run_avi_export(argv[1], o, out, err);
}

}  // namespace cli
