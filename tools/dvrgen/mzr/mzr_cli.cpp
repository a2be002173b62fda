/*
 * Runs the mzr subcommand: it parses the arguments into Options, lays the parsed picture, audio,
 * wrap, trailer and block settings over the recording that simple_recording builds from drive
 * size, channel count, start and length, and writes the drive with write_drive. With --image the
 * drive goes to a temporary or --keep-drive path, and write_image cuts the requested time range
 * from it into OUT. After that the drive is deleted unless it was kept. One summary line per
 * written file goes to stdout and errors go to stderr. The manifest text, when asked for, is
 * written last. Exit codes are 0 written, 1 writing failed and 2 bad arguments.
 */
#include "tools/dvrgen/mzr/mzr_cli.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_image.h"
#include "tools/dvrgen/mzr/mzr_layout.h"
#include "tools/dvrgen/mzr/mzr_manifest_text.h"
#include "tools/dvrgen/output_file.h"

namespace dvrgen::mzr {

// The defaults shown in parentheses are set by Options and parse: 80 GB, 4 channels and 120
// seconds; the others come from Recording.
const char kMzrUsage[] = "usage: dvrgen mzr [options] OUT\n"
                         "\n"
                         "Writes a sparse MZR recorder drive of the full size to OUT (only the sectors in\n"
                         "use take space), or with --image a \".mzr\" image of a range of such a drive.\n"
                         "\n"
                         "  --size-gb N        a drive sold as N GB: 80, 160, 250, 500, 1000, 2000 ... (80)\n"
                         "  --size-gib N       a drive of exactly N GiB instead\n"
                         "  --channels N       1-16 (4)\n"
                         "  --minutes M        length of the recording (2); --seconds S for short ones\n"
                         "  --start T          device seconds of the first frame (1773475200)\n"
                         "  --size WxH         picture size (352x288)\n"
                         "  --fps F, --gop N   frames per second 1-30 (25), an I-frame every N (25)\n"
                         "  --audio A          adpcm, pcm (A-law, type 6), ulaw (type 7), ulaw2 (two\n"
                         "                     channels, type 68) or none (adpcm)\n"
                         "  --wrap W           none, segments (oldest segment above the latest) or inside\n"
                         "                     (oldest and latest block in one segment) (none)\n"
                         "  --trailer T        none, tag-short, tag-long, atm-short, atm-long or liar (none)\n"
                         "  --block-entries N  close blocks after N entries, 1-512 (512; with a wrap,\n"
                         "                     chosen so that the recording spans a few segments)\n"
                         "  --image FROM TO    write a .mzr image of FROM..TO (seconds from the start,\n"
                         "                     or device seconds); the drive goes to a temporary file\n"
                         "  --keep-drive PATH  with --image: keep the drive there\n"
                         "  --tone             the sound is a 400 Hz tone with a 50 ms 1 kHz marker at\n"
                         "                     the start of every second (instead of a 200 ms beep)\n"
                         "  --stub             fixed-size frames that do not decode (fast)\n"
                         "  --manifest FILE    also write what was written, as text\n";

namespace {

// rec only collects the option fields that mzr_command copies back over simple_recording's result.
// from and to hold the raw --image numbers, which are resolved against start after the drive is
// written.
struct Options {
    Recording rec;
    uint32_t seconds = 120;
    uint32_t start = kDefaultStart;
    int channels = 4;
    // Set by --block-entries so that choose_entries keeps the user's value even when a wrap is
    // asked for.
    bool entries_given = false;
    bool image = false;
    uint32_t from = 0, to = 0;
    std::string keep_drive;
    bool stub = false;
    bool tone = false;
    std::string manifest;
    std::string out;
};

// Bad arguments always end here: the reason, then the whole usage text, then exit code 2.
int fail(const char* what)
{
    std::fprintf(stderr, "dvrgen mzr: %s\n%s", what, kMzrUsage);
    return 2;
}

// Looks the name up in the table; an unknown name leaves *t unchanged and returns false, which
// parse reports as "unknown trailer".
bool parse_trailer(const std::string& v, Trailer* t)
{
    static const struct {
        const char* name;
        Trailer t;
    } kNames[] = {{"none", Trailer::none},           {"tag-short", Trailer::tag_short}, {"tag-long", Trailer::tag_long},
                  {"atm-short", Trailer::atm_short}, {"atm-long", Trailer::atm_long},   {"liar", Trailer::liar}};
    for (const auto& n : kNames)
        if (v == n.name) {
            *t = n.t;
            return true;
        }
    return false;
}

// pcm_type is set only for the G.711 variants: "pcm" and "alaw" both give type 6, "ulaw" type 7
// and "ulaw2" type 68. adpcm and none leave pcm_type as it was.
bool parse_audio(const std::string& v, Recording* rec)
{
    if (v == "adpcm")
        rec->audio = Audio::adpcm;
    else if (v == "pcm" || v == "alaw")
        rec->audio = Audio::pcm, rec->pcm_type = 6;
    else if (v == "ulaw")
        rec->audio = Audio::pcm, rec->pcm_type = 7;
    else if (v == "ulaw2")
        rec->audio = Audio::pcm, rec->pcm_type = 68;
    else if (v == "none")
        rec->audio = Audio::none;
    else
        return false;
    return true;
}

bool parse_wrap(const std::string& v, Wrap* w)
{
    if (v == "none")
        *w = Wrap::none;
    else if (v == "segments")
        *w = Wrap::segments;
    else if (v == "inside")
        *w = Wrap::inside;
    else
        return false;
    return true;
}

// Parses argv into o; returns nullptr or what was wrong.
const char* parse(int argc, char** argv, Options* o)
{
    // The 80 GB default is set before the loop, so --size-gb or --size-gib replaces it; a later
    // size option wins over an earlier one.
    o->rec.total_sectors = marketed_sectors(80);
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // --image takes two values and every other "--" option takes one, except the flags --stub
        // and --tone; a bare word takes none. For example "--fps 30" gives 1 and "OUT" gives 0.
        const int values = a == "--image" ? 2 : (a.rfind("--", 0) == 0 && a != "--stub" && a != "--tone") ? 1 : 0;
        // Checks that the values fit in argv: "--image 10" as the last two arguments gives i + 2
        // == argc, so parse answers "missing value".
        if (i + values >= argc && values > 0)
            return "missing value";
        const char* v = values > 0 ? argv[i + 1] : nullptr;
        // Parsed once for every option that has a value; options that take a string or parse their
        // value themselves ignore n.
        const long n = v ? std::strtol(v, nullptr, 10) : 0;
        if (a == "--size-gb")
            o->rec.total_sectors = marketed_sectors(static_cast<uint32_t>(n));
        else if (a == "--size-gib")
            o->rec.total_sectors = gib_sectors(static_cast<uint32_t>(n));
        else if (a == "--channels")
            o->channels = static_cast<int>(n);
        else if (a == "--minutes")
            o->seconds = static_cast<uint32_t>(n * 60);
        else if (a == "--seconds")
            o->seconds = static_cast<uint32_t>(n);
        else if (a == "--start")
            o->start = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        else if (a == "--size") {
            // Accepts "352x288"; anything that does not yield two numbers is rejected.
            if (std::sscanf(v, "%dx%d", &o->rec.width, &o->rec.height) != 2)
                return "bad size";
        } else if (a == "--fps")
            o->rec.fps = static_cast<int>(n);
        else if (a == "--gop")
            o->rec.gop = static_cast<int>(n);
        else if (a == "--audio") {
            if (!parse_audio(v, &o->rec))
                return "unknown audio";
        } else if (a == "--wrap") {
            if (!parse_wrap(v, &o->rec.wrap))
                return "unknown wrap";
        } else if (a == "--trailer") {
            if (!parse_trailer(v, &o->rec.trailer))
                return "unknown trailer";
        } else if (a == "--block-entries")
            o->rec.max_entries_per_block = static_cast<uint32_t>(n), o->entries_given = true;
        else if (a == "--image") {
            o->image = true;
            o->from = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
            o->to = static_cast<uint32_t>(std::strtoul(argv[i + 2], nullptr, 10));
        } else if (a == "--keep-drive")
            o->keep_drive = v;
        else if (a == "--stub")
            o->stub = true;
        else if (a == "--tone")
            o->tone = true;
        else if (a == "--manifest")
            o->manifest = v;
        else if (a[0] != '-' && o->out.empty())
            o->out = a;
        else
            return "unknown option";
        i += values;
    }
    if (o->out.empty())
        return "no output file";
    // A size that marketed_sectors or gib_sectors cannot turn into a drive comes back as 0 sectors
    // and is rejected here.
    if (o->rec.total_sectors == 0)
        return "drive size out of range";
    if (o->channels < 1 || o->channels > 16 || o->seconds < 1)
        return "channels must be 1-16 and the recording at least a second long";
    return nullptr;
}

// With a wrap the recording must fill more than a segment; pick a block size
// that spreads it over about three segments (one and a half inside).
void choose_entries(Options* o)
{
    // An explicit --block-entries, or a recording without a wrap, keeps the current block size.
    if (o->entries_given || o->rec.wrap == Wrap::none)
        return;
    const Geometry g = geometry_for(o->rec.total_sectors);
    // Entries per second: every channel's frames plus four more. For example 4 channels at 25 fps
    // give 104.
    const uint64_t per_second = static_cast<uint64_t>(o->channels) * static_cast<uint64_t>(o->rec.fps) + 4;
    // 104 entries a second over the default 120 seconds give 12,480 entries.
    const uint64_t entries = per_second * o->seconds;
    // Wrap::segments aims at three segments' worth of blocks and Wrap::inside at one and a half.
    const uint64_t blocks = o->rec.wrap == Wrap::segments ? 3ull * g.blk_per_seg : 3ull * g.blk_per_seg / 2;
    // With 16 blocks per segment and segments wrapping, there are 48 blocks, and 12,480 / 48 = 260
    // entries per block. The clamp keeps the result between 1 and the 512 the option allows.
    o->rec.max_entries_per_block = static_cast<uint32_t>(std::clamp<uint64_t>(entries / blocks, 1, 512));
}

void print(const std::string& path, const Manifest& m)
{
    size_t video = 0, audio = 0;
    // Every media entry whose type is not kTypeAudio is counted as a video frame.
    for (const MediaInfo& e : m.media)
        (e.type == kTypeAudio ? audio : video) += 1;
    std::printf("%s: %u sectors, segments of %u sectors x %u, %zu segments and %zu blocks used, oldest %u-%u, "
                "latest %u-%u, %zu frames, %zu audio units (type %u), %u-%u, frame tag %u\n",
                path.c_str(), m.geometry.total_sectors, m.geometry.seg_size, m.geometry.seg_num, m.segments.size(),
                m.blocks.size(), m.oldest_segment, m.oldest_block, m.latest_segment, m.latest_block, video, audio,
                m.audio_type, m.first_time, m.last_time, m.frame_tag);
}

// Returns 0 when no manifest was asked for or it was written, and 1 only when writing it failed.
int dump(const Options& o, const Manifest& m, const ImageInfo* im)
{
    if (o.manifest.empty() || write_manifest_text(m, im, o.manifest) == 0)
        return 0;
    std::fprintf(stderr, "dvrgen mzr: cannot write %s\n", o.manifest.c_str());
    return 1;
}

}  // namespace

int mzr_command(int argc, char** argv)
{
    Options o;
    // --help is recognised only as the first argument after "mzr".
    if (argc > 0 && std::strcmp(argv[0], "--help") == 0)
        return std::fputs(kMzrUsage, stdout), 0;
    if (const char* why = parse(argc, argv, &o))
        return fail(why);
    // Saves the parsed fields; simple_recording below replaces o.rec whole, so they must be copied
    // back afterwards.
    const Recording defaults = o.rec;
    o.rec = simple_recording(o.rec.total_sectors, o.channels, o.start, o.seconds);
    o.rec.fps = defaults.fps, o.rec.gop = defaults.gop, o.rec.width = defaults.width, o.rec.height = defaults.height;
    o.rec.audio = defaults.audio, o.rec.pcm_type = defaults.pcm_type, o.rec.wrap = defaults.wrap;
    o.rec.trailer = defaults.trailer, o.rec.max_entries_per_block = defaults.max_entries_per_block;
    // Runs only after o.rec is final, because it needs the wrap, fps and drive size copied back
    // just above.
    choose_entries(&o);
    // --stub gives fixed-size frames with no encoding; otherwise the encoded source runs with
    // quantiser 6 and the beep or --tone signal.
    auto source = o.stub ? make_stub_source(o.rec.width, o.rec.height, o.rec.fps)
                         : make_encoded_source(o.rec.width, o.rec.height, 6, o.tone ? Signal::tone : Signal::beep);
    // Without --image the drive is OUT itself. With --image the drive goes to --keep-drive, or to
    // a ".dd" temporary beside OUT.
    const std::string drive = !o.image ? o.out : !o.keep_drive.empty() ? o.keep_drive : temp_path_beside(o.out) + ".dd";
    Manifest m;
    std::string error;
    if (write_drive(o.rec, *source, drive, &m, &error) != 0) {
        std::fprintf(stderr, "dvrgen mzr: %s\n", error.c_str());
        return 1;
    }
    print(drive, m);
    if (!o.image)
        return dump(o, m, nullptr);
    // Values below kMinValidTime are seconds from the start. For example --image 10 70 with start
    // 1773475200 gives 1773475210..1773475270; larger values are taken as device seconds.
    const uint32_t from = o.from < kMinValidTime ? o.start + o.from : o.from;
    const uint32_t to = o.to < kMinValidTime ? o.start + o.to : o.to;
    ImageInfo im;
    const int rc = write_image(drive, m, from, to, o.out, &im, &error);
    // The temporary drive is removed before rc is checked, so it is also removed when writing the
    // image failed.
    if (o.keep_drive.empty())
        std::remove(drive.c_str());
    if (rc != 0) {
        std::fprintf(stderr, "dvrgen mzr: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %llu sectors, %u-%u-%u .. %u-%u-%u, sectors %u-%u%s, %u-%u\n", o.out.c_str(),
                static_cast<unsigned long long>(im.image_sectors), im.start_segment, im.start_block, im.start_media,
                im.end_segment, im.end_block, im.end_media, im.start_sector, im.end_sector,
                im.wraps ? " over the ring's end" : "", im.begin_time, im.end_time);
    return dump(o, m, &im);
}

}  // namespace dvrgen::mzr
