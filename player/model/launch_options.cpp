/*
 * Turns the program's argument list into LaunchOptions. parse_launch_options treats "-h" and
 * "--help" as flags, any other word starting with "--" as an option whose value is the next
 * argument, and anything else as the single PATH. parse_option hands each option to a validator
 * that writes either its fields or a message into *why. Checks that span several options (PATH
 * against --drive, a source for --search, --snapshot and --export, and --after needing
 * --screenshot) run only after the whole list has been read. The first error stops parsing and
 * leaves the options partly filled.
 */
#include "player/model/launch_options.h"

#include <cmath>
#include <cstdlib>

#include "player/model/device_time.h"
#include "player/model/video_panel.h"

namespace player::model {

namespace {

// Speeds are in thousandths of normal speed. parse_speed's loop starts at index 1, so a speed of 0
// never matches, and speed_index stays 0 when --speed is absent.
constexpr int32_t kSpeeds[9] = {0, 100, 250, 500, 1000, 2000, 4000, 8000, 16000};

bool parse_number(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed and the value must be finite, so "12a", "inf" and "nan"
    // fail. strtod still accepts leading white space and forms such as "1e3".
    return end && *end == '\0' && std::isfinite(*value);
}

// "500", "0.5x", "-2x": a speed of the table and a direction.
bool parse_speed(const std::string& text, LaunchOptions* o)
{
    double v = 0;
    // A trailing x or X means a multiple of normal speed. "0.25x" becomes 250 thousandths, and
    // "-2x" becomes 2000 with direction -1.
    const bool times = !text.empty() && (text.back() == 'x' || text.back() == 'X');
    if (!parse_number(times ? text.substr(0, text.size() - 1) : text, &v))
        return false;
    if (times)
        v *= 1000;
    o->direction = v < 0 ? -1 : 1;
    // Rounding to the nearest thousandth lets "0.1x" match 100 even though 0.1 * 1000 is not
    // exactly 100 in floating point.
    const long thousandths = std::lround(std::fabs(v));
    for (uint32_t i = 1; i < 9; ++i) {
        if (kSpeeds[i] == thousandths) {
            o->speed_index = i;
            return true;
        }
    }
    return false;
}

std::vector<std::string> split(const std::string& text, size_t parts)
{
    // The last part takes the rest, commas and all (a file name may hold them).
    std::vector<std::string> out;
    size_t from = 0;
    // With parts 4 and "1,2,3,a,b.avi", the loop cuts three parts and the fourth is "a,b.avi".
    // Fewer commas give fewer parts, which the callers reject by counting them.
    while (out.size() + 1 < parts) {
        const size_t comma = text.find(',', from);
        if (comma == std::string::npos)
            break;
        out.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    out.push_back(text.substr(from));
    return out;
}

bool parse_channel(const std::string& text, int* channel)
{
    double n = 0;
    // Rejects negatives, values above 15 and fractions such as "2.5". "3.0" passes as 3.
    if (!parse_number(text, &n) || n < 0 || n > 15 || n != std::floor(n))
        return false;
    *channel = static_cast<int>(n);
    return true;
}

// "FROM,TO,CH|all,MASK"
bool parse_search(const std::string& v, LaunchSearch* s, std::string* why)
{
    const std::vector<std::string> p = split(v, 4);
    const auto bad = [why](const std::string& what) {
        *why = "--search takes FROM,TO,CH|all,MASK: " + what;
        return false;
    };
    if (p.size() != 4)
        return bad("four parts separated by commas");
    if (!parse_device_time(p[0], &s->from) || !parse_device_time(p[1], &s->to))
        return bad("FROM and TO are device seconds or YYYY-MM-DDTHH:MM:SS");
    if (s->from >= s->to)
        return bad("FROM must be before TO");
    // "all" is matched exactly, so case matters, and is stored as 16, the all-channels value of
    // camera.
    if (p[2] == "all")
        s->camera = 16;
    else if (!parse_channel(p[2], &s->camera))
        return bad("CH is a channel 0-15 or all");
    char* end = nullptr;
    // Base 0 lets MASK be written in decimal, hex ("0xF") or octal ("017").
    const unsigned long mask = std::strtoul(p[3].c_str(), &end, 0);
    // strtoul would accept an empty part as 0 with end at its terminator, so emptiness is tested
    // on its own. A negative such as "-1" wraps to a large value and fails the test against 15.
    if (p[3].empty() || !end || *end != '\0' || mask > 15)
        return bad("MASK is 0-15 (1 alarm, 2 event, 4 motion, 8 video loss)");
    s->mask = static_cast<uint32_t>(mask);
    // given is set only once every part has passed. Its from, to and camera may already be
    // overwritten when a later part fails.
    s->given = true;
    return true;
}

// "C,T,FILE"
bool parse_snapshot(const std::string& v, LaunchSnapshot* s, std::string* why)
{
    const std::vector<std::string> p = split(v, 3);
    const auto bad = [why](const std::string& what) {
        *why = "--snapshot takes C,T,FILE: " + what;
        return false;
    };
    if (p.size() != 3)
        return bad("three parts separated by commas");
    if (!parse_channel(p[0], &s->channel))
        return bad("C is a channel 0-15");
    if (!parse_device_time(p[1], &s->at))
        return bad("T is device seconds or YYYY-MM-DDTHH:MM:SS");
    if (p[2].empty())
        return bad("FILE names the picture to write (.jpg for JPEG, else BMP)");
    s->file = p[2];
    s->given = true;
    return true;
}

// "C,FROM,TO,OUT"
bool parse_export(const std::string& v, LaunchExport* e, std::string* why)
{
    const std::vector<std::string> p = split(v, 4);
    const auto bad = [why](const std::string& what) {
        *why = "--export takes C,FROM,TO,OUT: " + what;
        return false;
    };
    if (p.size() != 4)
        return bad("four parts separated by commas");
    if (!parse_channel(p[0], &e->channel))
        return bad("C is a channel 0-15");
    if (!parse_device_time(p[1], &e->from) || !parse_device_time(p[2], &e->to))
        return bad("FROM and TO are device seconds or YYYY-MM-DDTHH:MM:SS");
    if (e->from >= e->to)
        return bad("FROM must be before TO");
    // Only emptiness is checked here, so OUT's extension is not validated by this parser.
    if (p[3].empty())
        return bad("OUT names the file to write (.avi, .avr, .mzr, .mkv or .mp4)");
    e->file = p[3];
    e->given = true;
    return true;
}

bool parse_option(const std::string& a, const std::string& v, LaunchOptions* o, std::string* why)
{
    double n = 0;
    if (a == "--drive") {
        // The comma expression stores the message in *why and then returns false. The other
        // options use the same form.
        if (!parse_number(v, &n) || n < 0 || n > 15 || n != std::floor(n))
            return *why = "--drive takes a drive number 0..15", false;
        o->drive = static_cast<int>(n);
    } else if (a == "--at") {
        if (!parse_device_time(v, &o->at))
            return *why = "--at takes device seconds or YYYY-MM-DDTHH:MM:SS, not \"" + v + "\"", false;
        o->has_at = true;
    } else if (a == "--layout") {
        // A fraction, or a count for which mode_for_boxes returns a negative value, is rejected.
        // What is stored is the returned mode, not the box count.
        const int mode = parse_number(v, &n) && n == std::floor(n) ? mode_for_boxes(static_cast<int>(n)) : -1;
        if (mode < 0)
            return *why = "--layout takes 1, 4, 9 or 16", false;
        o->layout = mode;
    } else if (a == "--speed") {
        if (!parse_speed(v, o))
            return *why = "--speed takes 100, 250, 500, 1000, 2000, 4000, 8000 or 16000 (or 0.1x .. 16x)", false;
    } else if (a == "--search") {
        // These three return their parser's result directly. A repeated --search, --snapshot or
        // --export rewrites the same struct.
        return parse_search(v, &o->search, why);
    } else if (a == "--snapshot") {
        return parse_snapshot(v, &o->snapshot, why);
    } else if (a == "--export") {
        return parse_export(v, &o->exported, why);
    } else if (a == "--screenshot") {
        if (v.empty())
            return *why = "--screenshot takes a file name", false;
        o->screenshot = v;
    } else if (a == "--after") {
        // Fractions are allowed, so "--after 1.5" stores 1.5 seconds.
        if (!parse_number(v, &n) || n < 0 || n > 3600)
            return *why = "--after takes seconds (0..3600)", false;
        o->after_seconds = n;
    } else {
        return *why = "unknown option " + a, false;
    }
    return true;
}

}  // namespace

const char* launch_usage()
{
    return "usage: lumbra [PATH | --drive N] [--at T] [--layout 1|4|9|16] [--speed V]\n"
           "              [--search FROM,TO,CH|all,MASK] [--snapshot C,T,FILE]\n"
           "              [--export C,FROM,TO,OUT] [--screenshot FILE.png [--after S]]\n"
           "  PATH  a recorder drive image, an \".avr\" archive or an \".mzr\" disk image\n"
           "  T     device seconds or YYYY-MM-DDTHH:MM:SS (the recorder's clock)\n"
           "  V     100, 250, 500, 1000, 2000, 4000, 8000, 16000 or 0.1x .. 16x; negative plays backward\n"
           "  --search lists the events from FROM to TO (times as T) of channel CH (0-15 or all)\n"
           "           of the kinds in MASK (1 alarm, 2 event, 4 motion, 8 video loss; 15 all)\n"
           "  --snapshot saves channel C's (0-15) picture at time T to FILE (.jpg JPEG, else BMP)\n"
           "  --export exports channel C from FROM to TO (times as T) to OUT as Archive does, by OUT's\n"
           "           extension (.avi direct copy, .avr/.mzr the recorder's file, .mkv/.mp4 lossless)\n"
           "  --screenshot plays S seconds (default 3), saves the window to FILE.png and exits\n";
}

bool parse_launch_options(const std::vector<std::string>& args, LaunchOptions* o, std::string* error)
{
    std::string scratch;
    // When error is null, messages go to a local string, so every error path can write *why
    // without testing for null.
    std::string* why = error ? error : &scratch;
    if (!o)
        return false;
    *o = LaunchOptions{};
    bool after_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            o->help = true;
            continue;
        }
        // A value may itself start with "-", as in "--speed -2x", because it is taken as the next
        // argument unread. A single-dash word other than -h is taken as a PATH.
        if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            if (i + 1 >= args.size())
                return *why = a + " needs a value", false;
            // Tracked here because after_seconds defaults to 3.0, so its value cannot tell whether
            // --after was given.
            after_given = after_given || a == "--after";
            if (!parse_option(a, args[++i], o, why))
                return false;
            continue;
        }
        if (!o->path.empty())
            return *why = "more than one path: " + o->path + ", " + a, false;
        o->path = a;
    }
    // drive defaults to -1, so a value of 0 or more means --drive was given.
    if (!o->path.empty() && o->drive >= 0)
        return *why = "a PATH or --drive N, not both", false;
    // When several are given, the message names the first in the order search, snapshot, export.
    if ((o->search.given || o->snapshot.given || o->exported.given) && o->path.empty() && o->drive < 0)
        return *why = std::string(o->search.given     ? "--search"
                                  : o->snapshot.given ? "--snapshot"
                                                      : "--export") +
                      " needs a PATH or --drive N",
               false;
    if (after_given && o->screenshot.empty())
        return *why = "--after goes with --screenshot", false;
    return true;
}

}  // namespace player::model
