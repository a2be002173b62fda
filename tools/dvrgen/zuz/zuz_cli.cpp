// The `dvrgen demo` and `dvrgen zuz` commands: their options, and the ZUZ
// drive or archive they write.
#include "tools/dvrgen/zuz/zuz_cli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/dvrgen/zuz/zuz_recording.h"

namespace dvrgen::zuz {

namespace {

// Also exported as kUsage; fail prints it after every usage error.
const char kUsageText[] = "usage: dvrgen demo [--minutes M] [--manifest FILE] OUT\n"
                          "       dvrgen zuz [options] OUT\n"
                          "       dvrgen mzr [options] OUT   (dvrgen mzr --help lists them)\n"
                          "\n"
                          "demo writes the demo drive: a KTRA recorder, 4 channels of 352x288 at 25 fps,\n"
                          "3 minutes from 2026-12-12 10:00:00, audio, meta parts, events and a log table.\n"
                          "\n"
                          "zuz options:\n"
                          "  --product P     KTRA, OBLE, M2VD, M264, T264, SRBC or a header product code (KTRA)\n"
                          "  --channels N    1-16 (4)\n"
                          "  --minutes M     length of the recording (3)\n"
                          "  --seconds S     length of the recording in seconds, instead of --minutes\n"
                          "  --record C:A-B[,A-B...]  channel C records from second A to second B of the\n"
                          "                  recording; repeat for other channels. Only the channels named\n"
                          "                  record (the standard schedules are not used)\n"
                          "  --size WxH      352x288, 704x240, 704x480 or 704x576 (352x288)\n"
                          "  --fps F         frames per second, 1-30 (25)\n"
                          "  --gop N         an I-frame every N frames (25)\n"
                          "  --audio T       0 for none, or the product's type: 20, 17 or 68\n"
                          "  --block-kb K    block size in KiB, 64-2048 (2048)\n"
                          "  --disk-mb N     apparent size of the raw image in MiB (4096)\n"
                          "  --big-endian    a big-endian recorder\n"
                          "  --wrap          the recorder wrapped: round 2 at the start of the table\n"
                          "  --stale         the last 3 blocks are not yet in the block table\n"
                          "  --reuse         encode one GOP per channel and repeat it (fast, for long drives)\n"
                          "  --table-blocks N  go on to N blocks in all, writing only the table entries and\n"
                          "                  trailers of the blocks beyond the recording (huge tables, fast)\n"
                          "  --clock-back C:S:D  channel C's clock is set back by D seconds at second S of\n"
                          "                  the recording (repeat for more steps)\n"
                          "  --tone          the sound is a 400 Hz tone with a 50 ms 1 kHz marker at the\n"
                          "                  start of every second (instead of a 200 ms beep a second)\n"
                          "  --avr           write an .avr archive instead of a raw image\n"
                          "\n"
                          "both: --manifest FILE  also write what was written, as text\n";

struct Product {
    const char* tag;
    uint32_t product, sub;
};
// Maps the --product tags to the product and sub-product codes that StandardOptions carries.
const Product kProducts[] = {{"KTRA", 67, 0}, {"OBLE", 65, 0}, {"M2VD", 1, 0},
                             {"M264", 1, 2},  {"T264", 2, 0},  {"SRBC", 16, 0}};

// C:A-B[,A-B...], the spans ascending and not overlapping.
bool parse_record(const char* s, dvrgen::StandardOptions* o)
{
    // One --record per channel: a second --record for the same channel is refused. The channel
    // number is 0-15.
    dvrgen::ChannelRecord r;
    char* end = nullptr;
    long c = std::strtol(s, &end, 10);
    if (end == s || *end != ':' || c < 0 || c > 15)
        return false;
    for (const dvrgen::ChannelRecord& other : o->records)
        if (other.channel == int(c))
            return false;
    r.channel = int(c);
    const char* p = end + 1;
    uint32_t last_end = 0;
    for (;;) {
        unsigned long a = std::strtoul(p, &end, 10);
        if (end == p || *end != '-')
            return false;
        p = end + 1;
        unsigned long b = std::strtoul(p, &end, 10);
        // Each span needs b > a and b at most 0xFFFFFF, and it may start no earlier than the
        // previous span's end, so touching spans such as 0-10,10-20 are accepted; "2:0-60,120-180"
        // gives channel 2 with spans {0, 60} and {120, 180}.
        if (end == p || b <= a || b > 0xFFFFFF || (!r.spans.empty() && a < last_end))
            return false;
        r.spans.push_back({uint32_t(a), uint32_t(b)});
        last_end = uint32_t(b);
        if (*end == 0)
            break;
        // Only a comma may follow a span, and a trailing comma fails at the next number.
        if (*end != ',')
            return false;
        p = end + 1;
    }
    o->records.push_back(r);
    return true;
}

// C:S:D, a step of channel C's clock back by D seconds at second S.
bool parse_clock_back(const char* s, dvrgen::StandardOptions* o)
{
    int c = 0;
    unsigned at = 0, back = 0;
    char tail = 0;
    // The trailing %c makes sscanf return 4 when anything follows the third number, so "1:30:5x"
    // is refused; steps for the same channel may repeat.
    if (std::sscanf(s, "%d:%u:%u%c", &c, &at, &back, &tail) != 3 || c < 0 || c > 15 || back == 0)
        return false;
    o->clock_back.push_back({c, at, back});
    return true;
}

bool parse_product(const char* s, dvrgen::StandardOptions* o)
{
    // Tags are tried first. Otherwise a decimal code is accepted only if zuz_product_tag knows it
    // with sub-product 0. On failure o is left changed, but zuz_command stops at once.
    for (const Product& p : kProducts) {
        if (std::strcmp(s, p.tag) == 0) {
            o->product = p.product;
            o->sub_product = p.sub;
            return true;
        }
    }
    char* end = nullptr;
    o->product = uint32_t(std::strtoul(s, &end, 10));
    o->sub_product = 0;
    return end && *end == 0 && !dvrgen::zuz_product_tag(o->product, 0).empty();
}

// Exit status 2 for usage errors; run returns 1 when writing fails.
int fail(const char* what)
{
    std::fprintf(stderr, "dvrgen: %s\n%s", what, kUsageText);
    return 2;
}

int run(const dvrgen::ZuzRecording& rec, const std::string& out, bool avr, const std::string& manifest)
{
    dvrgen::ZuzManifest m;
    // Both paths fill m, which feeds the manifest text and the summary line.
    int rc = avr ? dvrgen::write_zuz_archive(rec, out, &m) : dvrgen::write_zuz_image(rec, out, &m);
    if (rc != dvrgen::GEN_OK) {
        std::fprintf(stderr, "dvrgen: cannot write %s (status %d)\n", out.c_str(), rc);
        return 1;
    }
    if (!manifest.empty() && dvrgen::write_manifest_text(m, manifest) != dvrgen::GEN_OK) {
        std::fprintf(stderr, "dvrgen: cannot write %s\n", manifest.c_str());
        return 1;
    }
    // The summary's frame count covers all channels together.
    size_t frames = 0;
    for (const auto& c : m.channels)
        frames += c.frames.size();
    std::printf("%s: %s %s, %zu blocks, %zu channels, %zu frames, %u-%u, audio %d\n", out.c_str(), m.tag.c_str(),
                m.big_endian ? "big-endian" : "little-endian", m.blocks_written.size(), m.channels.size(), frames, m.ts,
                m.te, m.audio_type);
    return 0;
}

}  // namespace

const char* const kUsage = kUsageText;

int zuz_command(const std::string& mode, int argc, char** argv)
{
    dvrgen::StandardOptions o;
    // -1 means --audio was not given, which leaves the product's default audio setting.
    int audio = -1;
    bool avr = false, product_given = false, tone = false;
    uint32_t table_blocks = 0;
    std::string out, manifest;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Options that consume the next argument. In demo mode only --minutes and --manifest take
        // a value, so any other option there ends at "unknown option".
        bool takes =
            a == "--minutes" || a == "--manifest" ||
            (mode == "zuz" && (a == "--product" || a == "--channels" || a == "--size" || a == "--seconds" ||
                               a == "--record" || a == "--clock-back" || a == "--fps" || a == "--gop" ||
                               a == "--audio" || a == "--block-kb" || a == "--disk-mb" || a == "--table-blocks"));
        // Checked before dispatch, so v is never null where a branch reads it.
        if (takes && !v)
            return fail("missing value");
        // --help wins wherever it appears, printing to stdout with status 0, unless an earlier
        // argument has already failed.
        if (a == "--help")
            return std::fputs(kUsageText, stdout), 0;
        else if (a == "--minutes")
            o.minutes = std::atoi(v);
        else if (a == "--manifest")
            manifest = v;
        else if (mode == "demo" && a[0] != '-' && out.empty())
            out = a;
        else if (mode == "demo")
            return fail("unknown option");
        else if (a == "--product") {
            if (!parse_product(v, &o))
                return fail("unknown product");
            product_given = true;
        } else if (a == "--channels")
            o.channels = std::atoi(v);
        else if (a == "--seconds")
            o.seconds = uint32_t(std::strtoul(v, nullptr, 10));
        else if (a == "--record") {
            if (!parse_record(v, &o))
                return fail("bad --record (C:A-B[,A-B...])");
        } else if (a == "--clock-back") {
            if (!parse_clock_back(v, &o))
                return fail("bad --clock-back (C:S:D)");
        } else if (a == "--size") {
            if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2)
                return fail("bad size");
        } else if (a == "--fps")
            o.fps = std::atoi(v);
        else if (a == "--gop")
            o.gop = std::atoi(v);
        else if (a == "--audio")
            audio = std::atoi(v);
        else if (a == "--block-kb")
            o.block_size = uint32_t(std::atoi(v)) << 10;
        else if (a == "--disk-mb")
            o.drive_bytes = uint64_t(std::atoll(v)) << 20;
        else if (a == "--table-blocks")
            table_blocks = uint32_t(std::atoll(v));
        else if (a == "--big-endian")
            o.big_endian = true;
        else if (a == "--wrap")
            o.wrap = true;
        else if (a == "--stale")
            o.stale = true;
        else if (a == "--reuse")
            o.reuse_video = true;
        else if (a == "--tone")
            tone = true;
        else if (a == "--avr")
            avr = true;
        else if (a[0] != '-' && out.empty())
            out = a;
        else
            return fail("unknown option");
        // Skips the value this option consumed.
        if (takes)
            ++i;
    }
    if (out.empty())
        return fail("no output file");
    // minutes is checked even when --seconds sets the length, so --minutes 0 is refused there too.
    if (o.channels < 1 || o.channels > 16 || o.minutes < 1)
        return fail("channels must be 1-16 and minutes at least 1");
    if (audio == 0)
        o.audio = false;
    else if (audio > 0) {
        // Without --product, the audio type picks one: 20 gives 67, 17 gives 65, and any other
        // value gives 1, with sub-product 2 for 68. The comma keeps both assignments under the if.
        if (!product_given)
            o.product = audio == 20 ? 67 : audio == 17 ? 65 : 1, o.sub_product = audio == 68 ? 2 : 0;
        // An explicit product must carry the requested type; for example, --product KTRA --audio
        // 17 passes only if zuz_audio_type(67, 0) is 17.
        if (dvrgen::zuz_audio_type(o.product, o.sub_product) != audio)
            return fail("the product does not carry that audio type");
    }
    // demo builds its recording from minutes alone; the zuz options cannot reach it, since demo
    // mode rejects them.
    dvrgen::ZuzRecording rec =
        mode == "demo" ? dvrgen::zuz_demo_recording(o.minutes) : dvrgen::zuz_standard_recording(o);
    // Applied after the recording is built, so they override its settings; in demo mode they keep
    // their defaults.
    rec.table_blocks = table_blocks;
    if (tone)
        rec.signal = dvrgen::Signal::tone;
    return run(rec, out, avr, manifest);
}

}  // namespace dvrgen::zuz
