// Seeks of CHV_ZUZ on drives and archives written by dvrgen. After set_time(t)
// going forward, every channel that recorded at or after t starts with its
// first I-frame at or after t: never with a P-frame (a decoder shows nothing
// but garbage until the next I-frame), and never later than that I-frame.
#include <gtest/gtest.h>
#include "support/test_files.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "drive/zuz/zuz.h"
#include "platform/drive_map.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

struct Drive {
    const char* name;
    uint32_t product;
    int width, height, fps, gop;
    bool big, wrap, stale, archive;
    uint32_t block_kb, disk_mb;
    bool late_channel;  // channels 0 and 1 throughout, 3 from 5 s to 30 s
};

// The drives of the fault report and their neighbours: a big-endian T264
// recorder whose ring wrapped over the recording's first blocks while the
// table still names them (stale entries), the same drive before it wrapped
// over them, and the small standard recordings.
const Drive kDrives[] = {
    {"t264_big_wrapped_over_stale", 2, 704, 480, 30, 25, true, true, true, false, 256, 13, true},
    {"t264_big_wrapped_stale", 2, 704, 480, 30, 25, true, true, true, false, 256, 64, true},
    {"t264_big_archive", 2, 704, 480, 30, 25, true, false, false, true, 256, 64, true},
    {"ktra_little_wrapped_stale", 67, 352, 288, 5, 5, false, true, true, false, 64, 64, false},
    {"m264_big_gop_7", 1, 352, 288, 25, 7, true, true, false, false, 64, 16, false},
};

dvrgen::ZuzRecording recording(const Drive& d)
{
    dvrgen::StandardOptions o;
    o.product = d.product;
    o.sub_product = d.product == 1 ? 2 : 0;
    o.width = d.width;
    o.height = d.height;
    o.fps = d.fps;
    o.gop = d.gop;
    o.big_endian = d.big;
    o.wrap = d.wrap;
    o.stale = d.stale;
    o.reuse_video = true;
    o.block_size = d.block_kb << 10;
    o.drive_bytes = uint64_t(d.disk_mb) << 20;
    o.minutes = 1;
    if (d.late_channel) {
        o.seconds = 60;
        o.records = {{0, {{0, 60}}}, {1, {{0, 60}}}, {3, {{5, 30}}}};
    }
    return dvrgen::zuz_standard_recording(o);
}

struct Opened {
    std::unique_ptr<CHV_ZUZ> reader;
    dvrgen::ZuzManifest manifest;
};

Opened open_drive(const Drive& d)
{
    Opened o;
    const std::string path = test_file_path(std::string(d.name) + (d.archive ? ".avr" : ".dd"));
    const dvrgen::ZuzRecording rec = recording(d);
    const int st =
        d.archive ? dvrgen::write_zuz_archive(rec, path, &o.manifest) : dvrgen::write_zuz_image(rec, path, &o.manifest);
    EXPECT_EQ(st, dvrgen::GEN_OK) << d.name;
    o.reader = std::make_unique<CHV_ZUZ>();
    HDA_STATUS open;
    if (d.archive) {
        open = o.reader->drive_open(0, kTypeZuzArchive, path.c_str());
    } else {
        setenv(platform::kDriveMapEnv, ("0=" + path).c_str(), 1);
        open = o.reader->drive_open(0, kTypeZuzDrive, path.c_str());
    }
    EXPECT_EQ(open, HDA_OK) << d.name;
    EXPECT_EQ(o.reader->track_init(), HDA_OK) << d.name;
    return o;
}

uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct Unit {
    uint32_t sec = 0, ms = 0, code = 0;
};

// The first unit each channel delivers after the track was put at t; stops
// when every channel of `want` has delivered or nothing more is delivered.
std::map<int, Unit> first_units(CHV_ZUZ& r, const std::map<int, Unit>& want)
{
    std::map<int, Unit> got;
    std::vector<uint8_t> rec(1 << 20);
    for (int i = 0; i < 20000 && got.size() < want.size(); ++i) {
        const uint32_t code = r.track_delv(nullptr);
        if ((code & 0xFF) != 0x81 && (code & 0xFF) != 0x82)
            break;  // nothing more to deliver
        r.hda_get(kGetVideo, rec.data(), 255);
        const int ch = static_cast<int>(code >> 8);
        if (!got.count(ch))
            got[ch] = {u32(&rec[20]), u32(&rec[24]) / 10000, code & 0xFF};
    }
    return got;
}

// Each channel's first I-frame at or after t (and at or before te).
std::map<int, Unit> expected_units(const dvrgen::ZuzManifest& m, uint32_t t, uint32_t te)
{
    std::map<int, Unit> want;
    for (const auto& c : m.channels)
        for (const auto& f : c.frames)
            if (f.intra && f.sec >= t && f.sec <= te) {
                want[c.channel] = {f.sec, f.ms, 0x81};
                break;
            }
    return want;
}

// Seeks to t and checks the first unit of every channel recorded at or after t.
void check_seek(CHV_ZUZ& r, const Drive& d, const dvrgen::ZuzManifest& m, uint32_t t)
{
    const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
    ASSERT_EQ(r.hda_set(kSetTime, t, 0), HDA_OK) << d.name << " t = ts + " << t - ts;
    const std::map<int, Unit> want = expected_units(m, t, te);
    const std::map<int, Unit> got = first_units(r, want);
    for (const auto& [ch, w] : want) {
        const auto it = got.find(ch);
        ASSERT_NE(it, got.end()) << d.name << " t = ts + " << t - ts << " ch " << ch << ": nothing delivered";
        const Unit& g = it->second;
        EXPECT_TRUE(g.code == 0x81 && g.sec == w.sec && g.ms == w.ms)
            << d.name << " t = ts + " << t - ts << " ch " << ch << ": first unit " << (g.code == 0x81 ? "I" : "P")
            << " at ts + " << g.sec - ts << "." << g.ms << ", expected I at ts + " << w.sec - ts << "." << w.ms;
    }
}

}  // namespace

// Forward through the recording, every second of the start (where the wrap
// and the stale entries meet) and every third second after it, then back
// down, so that seeks land in the active block, in the one loaded behind it
// and in blocks read anew. A seek to the second the track is in changes
// nothing, so each seek forward goes past where the one before left the
// track.
TEST(ZuzSeek, EveryChannelStartsWithItsFirstIFrameAtOrAfterTheSeek)
{
    for (const Drive& d : kDrives) {
        Opened o = open_drive(d);
        CHV_ZUZ& r = *o.reader;
        const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
        ASSERT_LT(ts + 12, te) << d.name;
        for (uint32_t t = ts + 1; t < te; t = std::max(t + (t < ts + 12 ? 1 : 3), r.hda_info(kInfoTrkTime) + 1))
            check_seek(r, d, o.manifest, t);
        for (uint32_t t = te - 1; t > ts; t -= 2)
            check_seek(r, d, o.manifest, t);
    }
}

// Times outside [ts, te], and times of 2^32 and more that would wrap round
// into it, are refused and leave the track where it was.
TEST(ZuzSeek, TimesOutsideTheRecordingAreRefused)
{
    Opened o = open_drive(kDrives[3]);
    CHV_ZUZ& r = *o.reader;
    const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
    const uint32_t mid = ts + (te - ts) / 2;
    ASSERT_EQ(r.hda_set(kSetTime, mid, 0), HDA_OK);
    const intptr_t wrap = intptr_t(1) << 32;
    for (const intptr_t t : {intptr_t(ts) - 1, intptr_t(te) + 1, intptr_t(-1), wrap + ts, wrap + mid + 5})
        EXPECT_EQ(r.hda_set(kSetTime, t, 0), HDA_E_ARG) << t;
    EXPECT_EQ(r.hda_info(kInfoTrkTime), mid);
}
