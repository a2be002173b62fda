// CHV_ZUZ end to end on drives and archives written by dvrgen, our recorder
// synthesiser written independently from the same layout: a raw image is
// attached as drive 0 through the drive map and read through the driver
// device, an archive is opened as a file.
#include <gtest/gtest.h>
#include "support/small_zuz.h"
#include "support/test_files.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "drive/zuz/zuz.h"
#include "platform/drive_map.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

// product and sub are passed to dvrgen as the recorder's product codes; big, wrap and stale set
// the recording's options, and archive chooses an .avr archive over a raw .dd image.
struct Variant {
    const char* name;
    uint32_t product, sub;
    bool big, wrap, stale, archive;
};

std::string path_for(const std::string& name) { return test_file_path(name); }

// Every variant is the small standard recording with four channels and one minute.
dvrgen::ZuzRecording recording(const Variant& v)
{
    dvrgen::StandardOptions o = test_support::small_zuz_options();
    o.product = v.product;
    o.sub_product = v.sub;
    o.channels = 4;
    o.minutes = 1;
    o.big_endian = v.big;
    o.wrap = v.wrap;
    o.stale = v.stale;
    return dvrgen::zuz_standard_recording(o);
}

struct Opened {
    // The reader is held through a unique_ptr, so Opened can be returned by value whatever
    // CHV_ZUZ's own copy and move rules are.
    std::unique_ptr<CHV_ZUZ> reader;
    dvrgen::ZuzManifest manifest;
};

// Uses EXPECT, not ASSERT, so one failing variant still returns a reader and the loops go on to
// the other variants; images are mapped as drive 0 before drive_open.
Opened open_variant(const Variant& v)
{
    Opened o;
    const std::string path = path_for(std::string(v.name) + (v.archive ? ".avr" : ".dd"));
    const dvrgen::ZuzRecording rec = recording(v);
    const int st =
        v.archive ? dvrgen::write_zuz_archive(rec, path, &o.manifest) : dvrgen::write_zuz_image(rec, path, &o.manifest);
    EXPECT_EQ(st, dvrgen::GEN_OK) << v.name;
    o.reader = std::make_unique<CHV_ZUZ>();
    HDA_STATUS open;
    if (v.archive) {
        open = o.reader->drive_open(0, kTypeZuzArchive, path.c_str());
    } else {
        setenv(platform::kDriveMapEnv, ("0=" + path).c_str(), 1);
        open = o.reader->drive_open(0, kTypeZuzDrive, path.c_str());
    }
    EXPECT_EQ(open, HDA_OK) << v.name;
    EXPECT_EQ(o.reader->track_init(), HDA_OK) << v.name;
    return o;
}

uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The six variants cover both byte orders, wrapped and stale tables, and archives from two more
// product codes.
const Variant kVariants[] = {
    {"ktra_little", 67, 0, false, false, false, false}, {"ktra_big_wrapped", 67, 0, true, true, false, false},
    {"m264_big_stale", 1, 2, true, false, true, false}, {"t264_wrapped_stale", 2, 0, false, true, true, false},
    {"srbc_archive", 16, 0, false, false, false, true}, {"m2vd_big_archive", 1, 0, true, false, false, true},
};

}  // namespace

TEST(ZuzDvrgen, OpenAndIndexAgreeWithTheManifest)
{
    for (const Variant& v : kVariants) {
        Opened o = open_variant(v);
        CHV_ZUZ& r = *o.reader;
        const dvrgen::ZuzManifest& m = o.manifest;
        // The product info's four bytes, copied in host memory order, must spell the manifest's
        // tag.
        std::string tag(4, '\0');
        const uint32_t t = r.hda_info(kInfoProduct);
        std::memcpy(tag.data(), &t, 4);
        EXPECT_EQ(tag, m.tag) << v.name;
        EXPECT_EQ(r.hda_info(kInfoWidth), static_cast<uint32_t>(m.width)) << v.name;
        EXPECT_EQ(r.hda_info(kInfoHeight), static_cast<uint32_t>(m.height)) << v.name;
        EXPECT_EQ(r.hda_info(kInfoAudio), static_cast<uint32_t>(m.audio_type)) << v.name;
        EXPECT_EQ(r.hda_info(kInfoAudioFirst), static_cast<uint32_t>(m.audio_first)) << v.name;
        uint32_t mask = 0, segments = 0;
        for (const auto& c : m.channels) {
            // Channels 0..3 give a mask of 0xF; segments adds up each channel's count from the
            // manifest.
            mask |= 1u << c.channel;
            segments += c.segments;
        }
        EXPECT_EQ(r.hda_info(kInfoChMask), mask) << v.name;
        EXPECT_EQ(r.hda_info(kInfoSegments), segments) << v.name;
        // The recording's ts and te are compared for images only.
        if (!v.archive) {
            EXPECT_EQ(r.hda_info(kInfoTs), m.ts) << v.name;
            EXPECT_EQ(r.hda_info(kInfoTe), m.te) << v.name;
        }
        EXPECT_GE(r.hda_info(kInfoTrkSize), 990u) << v.name;
    }
}

// From the start every recorded frame from ts's second up to te comes out
// once, in time order, and then the end of the recording, which stays.
TEST(ZuzDvrgen, ForwardPlayDeliversTheRecordedFramesOnceThenEnds)
{
    for (const Variant& v : kVariants) {
        Opened o = open_variant(v);
        CHV_ZUZ& r = *o.reader;
        std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> video;  // (ch, sec, ms) -> bytes
        std::map<uint32_t, uint32_t> expected;                               // frames per channel in [ts, te]
        const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
        // Every manifest frame is indexed by (channel, second, millisecond); only frames whose
        // second lies in [ts, te] are expected to come out.
        for (const auto& c : o.manifest.channels)
            for (const auto& f : c.frames) {
                video[{static_cast<uint32_t>(c.channel), f.sec, f.ms}] = f.video_bytes;
                if (f.sec >= ts && f.sec <= te)
                    ++expected[static_cast<uint32_t>(c.channel)];
            }
        std::vector<uint8_t> rec(256 * 1024);
        std::map<uint32_t, uint32_t> got;
        std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
        uint64_t last = 0;
        for (;;) {
            const uint32_t code = r.track_delv(nullptr);
            if (code == HDA_END_OF_DATA)
                break;
            ASSERT_FALSE(HDA_FAILED(code)) << v.name;
            const uint32_t ch = code >> 8;
            const uint32_t n = r.hda_get(kGetVideo, rec.data(), 255);
            const uint32_t sec = u32(&rec[20]), ms = u32(&rec[24]) / 10000;
            const uint64_t now = sec * 1000ull + ms;
            ASSERT_GE(now, last) << v.name << " ch " << ch << " " << sec << "." << ms;
            last = now;
            // The set rejects any frame delivered twice, and the time check before it rejects any
            // step back in time.
            ASSERT_TRUE(seen.insert({ch, sec, ms}).second) << v.name << " ch " << ch << " " << sec << "." << ms;
            // Byte 18 of a video record holds the channel the code names.
            ASSERT_EQ(rec[18], ch);
            const auto it = video.find({ch, sec, ms});
            ASSERT_NE(it, video.end()) << v.name << " ch " << ch << " " << sec << "." << ms;
            EXPECT_EQ(u32(&rec[28]), it->second) << v.name;
            // The returned length is 585 bytes more than the frame's video bytes.
            EXPECT_EQ(n, it->second + 585) << v.name;
            ++got[ch];
        }
        EXPECT_EQ(got, expected) << v.name;
        // Play ends in te's second, and the end stays: both track_delv and track_next keep
        // returning HDA_END_OF_DATA.
        EXPECT_EQ(last / 1000, te) << v.name;
        EXPECT_EQ(r.hda_info(kInfoTrkTime), te) << v.name;
        EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA) << v.name;
        EXPECT_EQ(r.track_next(), HDA_END_OF_DATA) << v.name;

        // Backward from te: I-frames down to ts, none newer than the one
        // before, each once; then the start of the recording.
        ASSERT_EQ(r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1)), HDA_OK);
        seen.clear();
        uint64_t prev = last;
        uint32_t back = 0;
        for (;;) {
            const uint32_t code = r.track_delv(nullptr);
            if (code == HDA_END_OF_DATA)
                break;
            // Backward play delivers only code 0x81, the I-frames.
            ASSERT_EQ(code & 0xFF, 0x81u) << v.name;
            r.hda_get(kGetVideo, rec.data(), 255);
            const uint32_t sec = u32(&rec[20]), ms = u32(&rec[24]) / 10000;
            const uint64_t now = sec * 1000ull + ms;
            ASSERT_LE(now, prev) << v.name << " " << sec << "." << ms;
            ASSERT_GE(sec, ts) << v.name;
            ASSERT_TRUE(seen.insert({code >> 8, sec, ms}).second) << v.name << " " << sec << "." << ms;
            prev = now;
            ++back;
        }
        EXPECT_EQ(prev / 1000, ts) << v.name;
        // A 60 s recording must give more than 180 I-frames backwards over its four channels.
        EXPECT_GT(back, (te - ts) * 3) << v.name;  // an I-frame a second on most of the four channels
        EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA) << v.name;
        // Forward again: on from the start.
        ASSERT_EQ(r.hda_set(kSetSpeed, 1, 1), HDA_OK);
        const uint32_t code = r.track_delv(nullptr);
        ASSERT_FALSE(HDA_FAILED(code)) << v.name;
        r.hda_get(kGetVideo, rec.data(), 255);
        EXPECT_GE(u32(&rec[20]) * 1000ull + u32(&rec[24]) / 10000, prev) << v.name;
        EXPECT_LE(u32(&rec[20]), ts + 1) << v.name;
    }
}

TEST(ZuzDvrgen, BackwardPlayAndSeeks)
{
    // The big-endian wrapped variant.
    Opened o = open_variant(kVariants[1]);
    CHV_ZUZ& r = *o.reader;
    const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
    const uint32_t mid = ts + (te - ts) / 2;
    // A seek to mid delivers an I-frame from exactly mid's second.
    ASSERT_EQ(r.hda_set(kSetTime, mid, 0), HDA_OK);
    std::vector<uint8_t> rec(256 * 1024);
    const uint32_t code = r.track_delv(nullptr);
    EXPECT_EQ(code & 0xFF, 0x81u);
    r.hda_get(kGetVideo, rec.data(), 255);
    EXPECT_EQ(u32(&rec[20]), mid);

    // Backward from the middle: I-frames only, the track going down.
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, static_cast<uint32_t>(-1)), HDA_OK);
    ASSERT_EQ(r.hda_set(kSetTime, mid - 2, 0), HDA_OK);
    uint32_t prev = mid - 2;
    std::set<uint32_t> channels;
    // With about one I-frame per second on each of four channels, 60 backward frames cover roughly
    // 15 s, so the track must end below mid − 10 and touch all four channels.
    for (int i = 0; i < 60; ++i) {
        const uint32_t c = r.track_delv(nullptr);
        ASSERT_EQ(c & 0xFF, 0x81u);
        r.hda_get(kGetVideo, rec.data(), 255);
        const uint32_t sec = u32(&rec[20]);
        EXPECT_LE(sec, prev) << i;
        prev = sec;
        channels.insert(c >> 8);
    }
    EXPECT_LT(prev, mid - 10);
    EXPECT_EQ(channels.size(), 4u);
}

TEST(ZuzDvrgen, AudioFollowsTheTrack)
{
    // The little-endian variant, which must report an audio type.
    Opened o = open_variant(kVariants[0]);
    CHV_ZUZ& r = *o.reader;
    ASSERT_NE(r.hda_info(kInfoAudio), 0u);
    const uint8_t ac = static_cast<uint8_t>(r.hda_info(kInfoAudioFirst));
    std::vector<uint8_t> rec(256 * 1024);
    uint32_t bytes = 0;
    for (int i = 0; i < 400; ++i) {
        r.track_delv(nullptr);
        r.hda_get(kGetVideo, rec.data(), 255);
        // A negative result read as int32 means there is no audio to feed now; otherwise the audio
        // record carries the audio type in byte 19 and a second within 3 s of the track time.
        if (static_cast<int32_t>(r.feed_audio(ac)) >= 0) {
            const uint32_t n = r.hda_get(kGetAudio, rec.data(), ac);
            EXPECT_EQ(rec[19], r.hda_info(kInfoAudio));
            const uint32_t at = u32(&rec[20]);
            EXPECT_GE(at + 3, r.hda_info(kInfoTrkTime));
            EXPECT_LE(at, r.hda_info(kInfoTrkTime) + 3);
            bytes += n;
        }
    }
    EXPECT_GT(bytes, 0u);
}

// Play from the start begins, on every channel, with the recording's first
// second and its first I-frame, also when I-frames come every two seconds
// (the first second was passed over, and such channels began with P-frames).
TEST(ZuzDvrgen, PlayFromTheStartBeginsWithTheFirstSecondsIFrame)
{
    dvrgen::StandardOptions o = test_support::small_zuz_options();
    // An I-frame only every two seconds, on two channels.
    o.gop = 2 * o.fps;
    o.channels = 2;
    o.minutes = 1;
    const std::string path = path_for("gop_two_seconds.dd");
    dvrgen::ZuzManifest m;
    ASSERT_EQ(dvrgen::write_zuz_image(dvrgen::zuz_standard_recording(o), path, &m), dvrgen::GEN_OK);
    setenv(platform::kDriveMapEnv, ("0=" + path).c_str(), 1);
    CHV_ZUZ r;
    ASSERT_EQ(r.drive_open(0, kTypeZuzDrive, path.c_str()), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    const uint32_t ts = r.hda_info(kInfoTs);
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> first;  // channel -> (code, seconds)
    std::vector<uint8_t> rec(256 * 1024);
    // At most 20 deliveries are taken, stopping once both channels are seen; emplace keeps only
    // each channel's first frame.
    for (int i = 0; i < 20 && first.size() < 2; ++i) {
        const uint32_t code = r.track_delv(nullptr);
        ASSERT_FALSE(HDA_FAILED(code));
        r.hda_get(kGetVideo, rec.data(), 255);
        first.emplace(code >> 8, std::make_pair(code & 0xFF, u32(&rec[20])));
    }
    ASSERT_EQ(first.size(), 2u);
    for (const auto& [ch, f] : first) {
        EXPECT_EQ(f.first, 0x81u) << "channel " << ch;
        EXPECT_EQ(f.second, ts) << "channel " << ch;
    }
}
