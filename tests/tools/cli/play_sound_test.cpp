// The sound of lumbra-cli play --wav, through the source filter's audio pin
// and the sound renderer, on dvrgen recordings whose sound is a 400 Hz tone
// with a 50 ms 1 kHz marker at the start of every recorded second (dvrgen
// --tone), for every audio code of both families: the sound written holds
// no burst, keeps the tone's pitch, lasts as long as the time played, and its
// markers come one second apart; after a seek to a whole second it starts
// with that second's marker, where the pictures start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/g711.h"
#include "support/scratch.h"
#include "tools/cli/capture.h"
#include "tools/cli/play_commands.h"
#include "tools/dvrgen/audio_track.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

constexpr int kRate = dvrgen::kAudioRate;
constexpr size_t kWindow = 160;    // 20 ms
constexpr double kMarkerHz = 700;  // a window above this is a marker
constexpr int kBurst = 12000;      // the tone and marker stay at 8000
// After a seek an adaptive decoder (G.723) starts in the middle of what its
// coder sent and may overshoot for a moment; from the start it may not.
constexpr size_t kSettle = kRate / 4;
constexpr uint32_t kPlaySeconds = 5;
constexpr uint32_t kRecordSeconds = 20;
constexpr uint32_t kSeekAfter = 8;  // seconds after the start

uint32_t u32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// The first sound channel of a WAV file as 16-bit samples at 8 kHz: PCM as
// it is, A-law and mu-law expanded. Empty when the file is not one.
std::vector<int16_t> read_wav(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    uint16_t tag = 0, channels = 0, bits = 0;
    std::vector<int16_t> pcm;
    for (size_t at = 12; at + 8 <= d.size();) {
        const size_t n = std::min<size_t>(u32(d, at + 4), d.size() - at - 8);
        const uint8_t* body = d.data() + at + 8;
        if (std::equal(d.begin() + long(at), d.begin() + long(at) + 4, "fmt ") && n >= 16) {
            tag = uint16_t(body[0] | body[1] << 8);
            channels = uint16_t(body[2] | body[3] << 8);
            bits = uint16_t(body[14] | body[15] << 8);
        } else if (std::equal(d.begin() + long(at), d.begin() + long(at) + 4, "data") && channels > 0) {
            const size_t step = size_t(channels) * bits / 8;
            for (size_t i = 0; step > 0 && i + step <= n; i += step) {
                if (tag == 1 && bits == 16)
                    pcm.push_back(int16_t(body[i] | body[i + 1] << 8));
                else if (tag == 6 || tag == 7)
                    pcm.push_back(
                        codec::g711_decode(tag == 6 ? codec::G711Law::kALaw : codec::G711Law::kMuLaw, body[i]));
            }
        }
        at += 8 + n + (n & 1);
    }
    return pcm;
}

int crossings(const std::vector<int16_t>& pcm, size_t from, size_t to)
{
    int n = 0;
    for (size_t i = from + 1; i < to && i < pcm.size(); ++i)
        n += (pcm[i - 1] < 0) != (pcm[i] < 0);
    return n;
}

struct Sound {
    double seconds = 0;
    size_t bursts = 0;            // samples past kBurst
    std::vector<double> markers;  // onsets, seconds from the start
    std::vector<double> tone_hz;  // pitch between two markers
};

Sound analyse(const std::vector<int16_t>& pcm, size_t settle)
{
    Sound s;
    s.seconds = double(pcm.size()) / kRate;
    for (size_t i = settle; i < pcm.size(); ++i)
        s.bursts += std::abs(pcm[i]) > kBurst;
    bool was_marker = false;
    for (size_t w = 0; (w + 1) * kWindow <= pcm.size(); ++w) {
        const double hz = crossings(pcm, w * kWindow, (w + 1) * kWindow) * double(kRate) / (2.0 * kWindow);
        const bool marker = hz > kMarkerHz;
        if (marker && !was_marker)
            s.markers.push_back(double(w * kWindow) / kRate);
        was_marker = marker;
    }
    // The tone from 100 ms after a marker to 100 ms before the next.
    for (size_t k = 0; k + 1 < s.markers.size(); ++k) {
        const size_t from = size_t((s.markers[k] + 0.1) * kRate), to = size_t((s.markers[k + 1] - 0.1) * kRate);
        if (to > from)
            s.tone_hz.push_back(crossings(pcm, from, to) * double(kRate) / (2.0 * double(to - from)));
    }
    return s;
}

struct Case {
    const char* what;
    bool mzr;
    int code;   // the audio type code the reader reports
    bool seek;  // also played after a seek
};

// ZUZ: the standard recording of two channels at 25 pictures a second (the
// sound of channel 0 in every frame), small blocks so that play crosses many.
// Every second is encoded (dvrgen's reuse repeats one coded second, whose
// coder state does not quite join the next).
bool write_zuz(const std::string& path, int code)
{
    dvrgen::StandardOptions o;
    o.product = code == 20 ? 67 : code == 17 ? 65 : 1;
    o.sub_product = code == 68 ? 2 : 0;
    o.channels = 2;
    o.seconds = kRecordSeconds;
    o.block_size = 64 * 1024;
    o.drive_bytes = 64ull << 20;
    dvrgen::ZuzRecording rec = dvrgen::zuz_standard_recording(o);
    rec.signal = dvrgen::Signal::tone;
    dvrgen::ZuzManifest m;
    return dvrgen::write_zuz_image(rec, path, &m) == 0;
}

// MZR: six channels at 25 pictures a second, so that more pictures than a
// scan of the audio cursor looks at lie between two ADPCM units, and play
// crosses several blocks.
bool write_mzr(const std::string& path, int code)
{
    namespace gen = dvrgen::mzr;
    gen::Recording rec = gen::simple_recording(gen::marketed_sectors(80), 6, gen::kDefaultStart, kRecordSeconds);
    rec.fps = rec.gop = 25;
    rec.audio = code == 2 ? gen::Audio::adpcm : gen::Audio::pcm;
    rec.pcm_type = uint8_t(code == 2 ? 6 : code);
    auto source = gen::make_encoded_source(rec.width, rec.height, 6, dvrgen::Signal::tone);
    gen::Manifest m;
    std::string error;
    return gen::write_drive(rec, *source, path, &m, &error) == 0;
}

cli_test::Captured play(const std::string& path, const std::string& wav, uint32_t from)
{
    std::vector<std::string> args{"play", path, "--seconds", std::to_string(kPlaySeconds), "--wav", wav};
    if (from) {
        args.push_back("--from");
        args.push_back(std::to_string(from));
    }
    return cli_test::run_command(cli::run_play_command, std::move(args));
}

void expect_whole(const Sound& s, bool after_seek)
{
    EXPECT_EQ(s.bursts, 0u);
    EXPECT_GE(s.seconds, kPlaySeconds - 1.0);
    EXPECT_LE(s.seconds, kPlaySeconds + 0.75);
    ASSERT_GE(s.markers.size(), size_t(kPlaySeconds - 1));
    for (size_t k = 0; k + 1 < s.markers.size(); ++k)
        EXPECT_NEAR(s.markers[k + 1] - s.markers[k], 1.0, 0.05) << "markers " << k << " and " << k + 1;
    for (double hz : s.tone_hz)
        EXPECT_NEAR(hz, dvrgen::kToneHz, 10);
    // After a seek to a whole second the sound starts with that second's
    // marker, or with the MZR unit (a quarter second of G.711) that covers
    // it; before, it started 0.5 s (ZUZ) or 0.8 s (MZR) late.
    if (after_seek)
        EXPECT_LE(s.markers.front(), 0.3) << "the sound starts with the second sought";
}

}  // namespace

TEST(PlaySound, ToneWithMarkersIsWholeForEveryAudioCode)
{
    const Case cases[] = {
        {"ZUZ G.723 (KTRA)", false, 20, true},
        {"ZUZ voice frames (OBLE)", false, 17, false},
        {"ZUZ two-channel G.711 (M264)", false, 68, true},
        {"MZR stereo ADPCM", true, 2, false},
        {"MZR A-law", true, 6, true},
        {"MZR mu-law", true, 7, false},
        {"MZR two-channel G.711", true, 68, false},
    };
    test_support::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string(c.mzr ? "mzr" : "zuz") + std::to_string(c.code) + ".dd");
        ASSERT_TRUE(c.mzr ? write_mzr(path, c.code) : write_zuz(path, c.code));
        const uint32_t start = c.mzr ? dvrgen::mzr::kDefaultStart : dvrgen::kStandardStart;
        for (const uint32_t from : {0u, c.seek ? start + kSeekAfter : 0u}) {
            SCOPED_TRACE(from ? "after a seek" : "from the start");
            const std::string wav = dir.file("out.wav");
            const cli_test::Captured r = play(path, wav, from);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_NE(r.out.find("\"audio\":{\"type\":" + std::to_string(c.code) + ","), std::string::npos) << r.out;
            expect_whole(analyse(read_wav(wav), from ? kSettle : 0), from != 0);
            if (!c.seek)
                break;
        }
        std::remove(path.c_str());
    }
}
