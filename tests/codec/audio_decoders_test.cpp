/*
 * Tests AudioDecoders::decode_unit, which takes an audio type, a unit made of a 64-byte header and
 * a payload, and an output buffer, and returns the bytes of 16-bit PCM written or an error code.
 * The unit helper builds the units, and decode passes exact vector sizes, so a stray access falls
 * outside the allocation. The tests cover per-type output lengths with their log lines, channel
 * choice for stereo mu-law, voice frames judged by signal-to-noise ratio, header fields that
 * overstate lengths or counts, and random units.
 */
#include "codec/audio_decoders.h"

#include "codec/audio_encoders.h"
#include "codec/pcm_bytes.h"
#include "tests/codec/voice_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace codec;

namespace {

// Collects each log line the decoder emits, in order, so a test can compare the whole sequence;
// the callback's integer argument is ignored.
struct Lines {
    std::vector<std::string> lines;
    static void write(void* ctx, int, const char* line) { static_cast<Lines*>(ctx)->lines.push_back(line); }
    // The returned CodecLog points at this object, so the Lines must outlive any decoder given it.
    CodecLog log() { return CodecLog{&Lines::write, this}; }
};

// A unit: 64-byte header with the payload length (and frame count), then the payload.
std::vector<uint8_t> unit(const std::vector<uint8_t>& payload, uint16_t frames = 0, int64_t length = -1)
{
    // Header bytes not set below stay zero; the length and frame count are copied in host byte
    // order.
    std::vector<uint8_t> u(kUnitHeaderSize, 0);
    // A negative length means the true payload size; any other value is written as given, so a
    // header can claim more than follows, e.g. 0xFFFFFFFF over a 100-byte payload.
    const uint32_t len = length < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(length);
    std::memcpy(&u[kUnitLengthOffset], &len, 4);
    std::memcpy(&u[kUnitFrameCountOffset], &frames, 2);
    u.resize(kUnitHeaderSize + payload.size());
    if (!payload.empty())
        std::memcpy(&u[kUnitHeaderSize], payload.data(), payload.size());
    return u;
}

int32_t decode(AudioDecoders& dec, uint8_t type, const std::vector<uint8_t>& u, std::vector<uint8_t>& out)
{
    // Passes the vectors' exact sizes, so reading or writing past them leaves the allocation.
    return dec.decode_unit(type, u.data(), u.size(), out.data(), out.size());
}

}  // namespace

TEST(AudioDecoders, StreamDescriptionGivesDddd)
{
    AudioDecoders dec;
    std::vector<uint8_t> u(64, 0);
    // A unit whose first four bytes hold this tag is answered with the four bytes "dddd" for every
    // type tried, even the unlisted 99, though the unit has no payload.
    const uint32_t magic = lumbra::kStreamDescriptionTag;
    std::memcpy(u.data(), &magic, 4);
    for (uint8_t type : {2, 6, 17, 20, 68, 99}) {
        std::vector<uint8_t> out(40960, 0);
        ASSERT_EQ(decode(dec, type, u, out), 4) << int(type);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "dddd");
    }
}

TEST(AudioDecoders, OutputLengthsPerType)
{
    Lines log;
    AudioDecoders dec(log.log());
    std::vector<uint8_t> out(40960);
    // G.711 bytes pass through unchanged.
    std::vector<uint8_t> law(1056);
    // Bytes i × 13 mod 256 vary along the buffer, so the pass-through check compares distinct
    // values.
    for (size_t i = 0; i < law.size(); ++i)
        law[i] = static_cast<uint8_t>(i * 13);
    EXPECT_EQ(decode(dec, kAudioALaw, unit(law), out), 1056);
    EXPECT_TRUE(std::equal(law.begin(), law.end(), out.begin()));
    EXPECT_EQ(decode(dec, kAudioMuLaw, unit(law), out), 1056);
    // Stereo IMA: the MZR record's 4128-byte block, and any unlisted type.
    EXPECT_EQ(decode(dec, kAudioStereoIma, unit(std::vector<uint8_t>(4128, 0x21)), out), 16384);
    // Type 99 yields the same 16384 bytes as stereo IMA, i.e. 4096 pairs of two 16-bit channels.
    EXPECT_EQ(decode(dec, 99, unit(std::vector<uint8_t>(4128, 0x21)), out), 16384);
    // G.723: 60 bytes give 160 samples, 61 give 162.
    EXPECT_EQ(decode(dec, kAudioG723, unit(std::vector<uint8_t>(60, 0x55)), out), 320);
    EXPECT_EQ(decode(dec, kAudioG723, unit(std::vector<uint8_t>(61, 0x55)), out), 324);
    // Two mu-law channels after a 256-byte header: L = 1280 gives 512 samples.
    EXPECT_EQ(decode(dec, kAudioG711Stereo, unit(std::vector<uint8_t>(1280, 0xFF)), out), 1024);
    // A 200-byte payload is shorter than the 256-byte header, so 0 comes back rather than an error
    // code.
    EXPECT_EQ(decode(dec, kAudioG711Stereo, unit(std::vector<uint8_t>(200, 0xFF)), out), 0);

    // One line per call naming the branch taken: A-law and mu-law share the AMU line, and type 99
    // logs as ADPCM.
    const std::vector<std::string> expected = {
        "Audio PIN ---- decode AMU law length = 1056", "Audio PIN ---- decode AMU law length = 1056",
        "Audio PIN ---- decode ADPCM length = 16384",  "Audio PIN ---- decode ADPCM length = 16384",
        "Audio PIN ---- decode G711 length = 1024",    "Audio PIN ---- decode G711 length = 0",
    };
    EXPECT_EQ(log.lines, expected);
}

TEST(AudioDecoders, G711StereoTakesChannelZero)
{
    AudioDecoders dec;
    std::vector<uint8_t> payload(256 + 8, 0);
    for (size_t i = 0; i < 8; ++i)
        payload[256 + i] = static_cast<uint8_t>(i % 2 ? 0xFF : 0x80 + i);
    std::vector<uint8_t> out(16);
    // Eight payload bytes hold four pairs, so four samples, 8 bytes, though out has room for 16.
    ASSERT_EQ(decode(dec, kAudioG711Stereo, unit(payload), out), 8);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(get_s16le(out.data() + 2 * i), mulaw_decode(static_cast<uint8_t>(0x80 + 2 * i)));
}

TEST(AudioDecoders, VoiceFramesDecodeThroughTheVoiceLibrary)
{
    Lines log;
    AudioDecoders dec(log.log());
    const auto pcm = codec_test::tone(5 * kVoiceFrameSamples);
    VoiceFrameEncoder enc;
    std::vector<uint8_t> payload(5 * kVoiceFrameBytes);
    ASSERT_EQ(enc.encode(pcm.data(), 5, payload.data(), payload.size()), payload.size());
    std::vector<uint8_t> out(40960);
    // Five frames of 321 samples are 1605 samples, 3210 bytes.
    ASSERT_EQ(decode(dec, kAudioVoiceIma, unit(payload, 5), out), 3210);
    std::vector<int16_t> got(5 * kVoiceFrameSamples);
    for (size_t i = 0; i < got.size(); ++i)
        got[i] = get_s16le(out.data() + 2 * i);
    EXPECT_GT(codec_test::snr_db(pcm, got), 20.0);
    // Five per-frame lines plus a final total; each per-frame line gives the bytes written before
    // that frame, e.g. round 4 follows four frames of 642 bytes, 2568.
    ASSERT_EQ(log.lines.size(), 6u);
    EXPECT_EQ(log.lines[0], "Audio PIN ---- decode round = 0, decode size = 0");
    EXPECT_EQ(log.lines[4], "Audio PIN ---- decode round = 4, decode size = 2568");
    EXPECT_EQ(log.lines[5], "Audio PIN ---- decode IMA length = 3210");
}

TEST(AudioDecoders, UntrustedHeaderFieldsStayInsideTheBuffers)
{
    AudioDecoders dec;
    // A frame count of 60000 over two frames present decodes just those, 2 × 642 = 1284 bytes.
    std::vector<uint8_t> out(40960);
    // A frame count past the payload decodes only the frames present.
    EXPECT_EQ(decode(dec, kAudioVoiceIma, unit(std::vector<uint8_t>(2 * kVoiceFrameBytes, 0), 60000), out), 1284);
    // A frame whose length word claims 481 samples still yields 321, the
    // rest of its unit untouched; a rejected frame yields silence.
    std::vector<uint8_t> lying(kVoiceFrameBytes, 0x11);
    // Bytes 0–1 make the little-endian frame type 0x0100 and bytes 2–3 the length word 122, where
    // the encoder writes 82.
    lying[0] = 0x00, lying[1] = 0x01, lying[2] = 122, lying[3] = 0;
    // Two spare bytes of 0xEE past one frame's 642 show whether anything is written beyond the
    // frame's 321 samples.
    std::vector<uint8_t> o2(2 * kVoiceFrameSamples + 2, 0xEE);
    ASSERT_EQ(decode(dec, kAudioVoiceIma, unit(lying, 1), o2), 642);
    EXPECT_EQ(o2[642], 0xEE);
    lying[1] = 0x02;  // frame type 0x0200: rejected
    ASSERT_EQ(decode(dec, kAudioVoiceIma, unit(lying, 1), o2), 642);
    // Byte 100 lies inside the frame's output, so zero there shows the rejected frame became
    // silence instead of staying 0xEE.
    EXPECT_EQ(get_s16le(o2.data() + 100), 0);
    // A payload length past the unit is cut to the unit.
    EXPECT_EQ(decode(dec, kAudioALaw, unit(std::vector<uint8_t>(100, 1), 0, 0xFFFFFFFF), out), 100);
    // Only the 40 bytes present are decoded, giving 32 output bytes.
    EXPECT_EQ(decode(dec, kAudioStereoIma, unit(std::vector<uint8_t>(40, 1), 0, 100000), out), 32);
    // Short units, null pointers and small outputs.
    std::vector<uint8_t> small(63, 0);
    // A unit shorter than the 64-byte header returns 0, not an error code.
    EXPECT_EQ(decode(dec, kAudioALaw, small, out), 0);
    // A null input with nonzero size gets the same code as a null or short output.
    EXPECT_EQ(dec.decode_unit(kAudioALaw, nullptr, 100, out.data(), out.size()), kAudioOutputTooSmall);
    const auto u = unit(std::vector<uint8_t>(100, 1));
    EXPECT_EQ(dec.decode_unit(kAudioALaw, u.data(), u.size(), nullptr, 100), kAudioOutputTooSmall);
    std::vector<uint8_t> tiny(99);
    // 99 bytes are too little for a 400-byte payload of each of these four types, and each returns
    // the error instead of a partial result.
    for (uint8_t type : {kAudioALaw, kAudioStereoIma, kAudioG723, kAudioVoiceIma})
        EXPECT_EQ(decode(dec, type, unit(std::vector<uint8_t>(400, 1), 1), tiny), kAudioOutputTooSmall) << int(type);
}

// Random headers and payloads of every type through exact-size buffers: the
// sanitizer build turns any stray read or write into a failure.
TEST(AudioDecoders, RandomUnitsNeverLeaveTheirBuffers)
{
    AudioDecoders dec;
    // The fixed seed feeds the same 400 units on every run.
    std::mt19937 rng(68);
    // Since round % 8 fixes round % 2, types 2, 7, 20 and 255 always get plausible lengths and 0,
    // 6, 17 and 68 only random ones.
    const uint8_t types[] = {0, 2, 6, 7, 17, 20, 68, 255};
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> u(rng() % 3000);
        for (auto& b : u)
            b = static_cast<uint8_t>(rng());
        // Writes the true payload size little-endian into bytes 28–31 with the top two bytes zero;
        // sizes stay under 3000, so two bytes suffice.
        if (u.size() >= 64 && round % 2)  // plausible lengths half of the time
            u[28] = static_cast<uint8_t>(u.size() - 64), u[29] = static_cast<uint8_t>((u.size() - 64) >> 8),
            u[30] = u[31] = 0;
        // Output sizes run from 0 to 19999, often too small, so the error paths run as well.
        std::vector<uint8_t> out(rng() % 20000);
        const int32_t n = dec.decode_unit(types[round % 8], u.data(), u.size(), out.data(), out.size());
        // Only the returned count is checked here; out-of-bounds access is left to the sanitizer.
        EXPECT_LE(n, static_cast<int32_t>(out.size()));
    }
}
