// lumbra-cli clock PATH [--channel C]: what the recorder's clock did, per
// channel: first and last times, gaps of more than two seconds, steps
// backwards, repeated times and changes of the frame rate, as JSON. Every
// unit is walked in recording order (evidence::UnitWalk), so a step of the
// clock backwards shows even though playback passes over what lies behind.
#include <cstring>

#include <nlohmann/json.hpp>

#include "drive/hda.h"
#include "player/evidence/clock_report.h"
#include "player/evidence/manifest.h"
#include "player/evidence/recording_clock.h"
#include "player/evidence/unit_walk.h"
#include "tools/cli/detect.h"
#include "tools/cli/evidence_commands.h"
#include "tools/cli/export_commands.h"

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

int bad(FILE* err, const std::string& what)
{
    std::fprintf(err,
                 "lumbra-cli: %s\n"
                 "usage: lumbra-cli clock PATH [--channel C]\n",
                 what.c_str());
    return 2;
}

// A time as a number of device seconds with milliseconds (JSON keeps the
// digits as written) and as UTC text.
Json when(int64_t us)
{
    const std::string s = evidence::seconds_text(us);
    const size_t dot = s.find('.');
    return Json{{"t", Json::parse(s, nullptr, false)},
                {"utc", evidence::utc_text(std::stoll(s.substr(0, dot))).insert(19, s.substr(dot))}};
}

Json span(const evidence::ClockGap& g)
{
    return Json{{"from", when(g.from_us)},
                {"to", when(g.to_us)},
                {"seconds", double(g.to_us - g.from_us) / 1e6},
                {"frame", g.frame}};
}

Json channel_json(const evidence::ChannelClock& c)
{
    Json j{{"channel", c.channel}, {"frames", c.frames}, {"first", when(c.first_us)}, {"last", when(c.last_us)}};
    if (c.min_us != c.first_us || c.max_us != c.last_us) {
        j["earliest"] = when(c.min_us);
        j["latest"] = when(c.max_us);
    }
    j["fps"] = c.fps;
    Json gaps = Json::array(), back = Json::array(), repeats = Json::array(), rates = Json::array();
    for (const auto& g : c.gaps)
        gaps.push_back(span(g));
    for (const auto& g : c.backward)
        back.push_back(span(g));
    for (const auto& r : c.repeats)
        repeats.push_back({{"at", when(r.at_us)}, {"frame", r.frame}, {"frames", r.frames}});
    for (const auto& r : c.rate_changes)
        rates.push_back({{"at", when(r.at_us)}, {"from_fps", r.from_fps}, {"to_fps", r.to_fps}});
    j["gaps"] = gaps;
    j["backward"] = back;
    j["repeats"] = repeats;
    j["rate_changes"] = rates;
    return j;
}

}  // namespace

int run_clock_command(int argc, char** argv, FILE* out, FILE* err)
{
    if (argc < 2 || argv[1][0] == '-')
        return bad(err, "no path");
    uint32_t channel = 16;  // every channel
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--channel") && i + 1 < argc && parse_number(argv[i + 1], &channel) && channel < 16)
            ++i;
        else
            return bad(err, std::string("bad argument ") + argv[i]);
    }
    const std::string path = argv[1];
    Opened o;
    CHV_HDA* r = open_indexed(path, &o, err);
    if (!r)
        return 1;
    const bool mzr = o.type == kTypeMzrDrive || o.type == kTypeMzrImage;
    evidence::UnitWalk walk(*r, mzr);
    if (!walk.start(0)) {
        std::fprintf(err, "lumbra-cli: %s: cannot position at the start of the recording\n", path.c_str());
        return 1;
    }
    evidence::RecordingClock clock(mzr);
    evidence::ClockAnalyzer analyzer;
    evidence::WalkUnit u;
    while (walk.next(&u))
        if (channel == 16 || u.header.channel == channel)
            analyzer.add(u.header.channel, clock.time_us(u.header));
    Json j{{"path", path},
           {"family", family_of(o.type)},
           {"times", mzr ? "recording seconds, paced by the PTS" : "recording time"},
           {"gap_seconds", double(evidence::kClockGapUs) / 1e6}};
    Json channels = Json::array();
    for (const evidence::ChannelClock& c : analyzer.channels())
        channels.push_back(channel_json(c));
    j["channels"] = channels;
    if (walk.bad_units())
        j["bad_units"] = walk.bad_units();
    std::fprintf(out, "%s\n", j.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    if (channel != 16 && analyzer.channels().empty()) {
        std::fprintf(err, "lumbra-cli: channel %u recorded nothing in %s\n", channel, path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace cli
