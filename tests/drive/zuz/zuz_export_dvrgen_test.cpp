// Event search, segment list, log export and archives on drives written by
// dvrgen, compared with what dvrgen says it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include "drive/zuz/zuz.h"
#include "lumbra/hv_records.h"
#include "platform/drive_map.h"
#include "support/scratch.h"
#include "support/small_zuz.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

// Reads four bytes as little-endian, the byte order the result, segment and log records are
// checked in for both byte orders.
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Reads the whole file. A file that cannot be opened gives an empty vector, which the size check
// that follows then catches.
std::vector<uint8_t> slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

dvrgen::ZuzRecording recording(bool big, bool wrap_stale)
{
    dvrgen::StandardOptions o = test_support::small_zuz_options();
    o.product = 2;  // T264
    o.channels = 4;
    o.minutes = 2;
    o.big_endian = big;
    // Wrap and stale are switched on or off together.
    o.wrap = wrap_stale;
    o.stale = wrap_stale;
    return dvrgen::zuz_standard_recording(o);
}

// Writes rec as a raw image and opens it as drive 0.
void open_drive(CHV_ZUZ& r, const dvrgen::ZuzRecording& rec, const std::string& path, dvrgen::ZuzManifest* m,
                bool index = true)
{
    // The image and its manifest are written first. The drive map entry "0=path" is set before
    // drive_open, which opens drive 0.
    ASSERT_EQ(dvrgen::write_zuz_image(rec, path, m), dvrgen::GEN_OK);
    setenv(platform::kDriveMapEnv, ("0=" + path).c_str(), 1);
    ASSERT_EQ(r.drive_open(0, kTypeZuzDrive, path.c_str()), HDA_OK);
    // The log test passes false and exports the log without building the track index.
    if (index) {
        ASSERT_EQ(r.track_init(), HDA_OK);
    }
}

using Hit = std::tuple<uint32_t, uint32_t, uint32_t>;  // channel, time, type

// Searches every channel. Each hit is turned into (channel, time, type) so it compares directly
// with the manifest's events, taken channel by channel. The return codes of range and filter are
// not checked; a failure there shows up as wrong hits.
std::vector<Hit> search(CHV_ZUZ& r, uint32_t start, uint32_t end, uint32_t types)
{
    r.evm_control(kEvmRange, start, end);
    r.evm_control(kEvmFilter, lumbra::kAllChannels, types);
    uint32_t n = 0;
    EXPECT_EQ(r.evm_control(kEvmCount, reinterpret_cast<uintptr_t>(&n), 0), HDA_OK);
    std::vector<uint8_t> buf(12 * n + 12);
    EXPECT_EQ(r.evm_control(kEvmResults, reinterpret_cast<uintptr_t>(buf.data()), 0), n);
    std::vector<Hit> hits;
    for (uint32_t k = 0; k < n; ++k)
        hits.emplace_back(buf[12 * k + 10], u32(&buf[12 * k]), u32(&buf[12 * k + 4]));
    return hits;
}

}  // namespace

// The expected hits come from the manifest by the same rule the reader keeps: the event's type
// shares a bit with the mask, and its time lies in [start, end). The big-endian pass also uses a
// wrapped, stale recording.
TEST(ZuzExportDvrgen, EventSearchFindsTheRecordedEvents)
{
    test_support::ScratchDir dir;
    for (bool big : {false, true}) {
        CHV_ZUZ r;
        dvrgen::ZuzManifest m;
        open_drive(r, recording(big, big), dir.file("events.dd"), &m);
        const uint32_t ts = r.hda_info(kInfoTs), te = r.hda_info(kInfoTe);
        // The whole drive (te + 1 so the last second counts), a 30-second window, and a single
        // second.
        const uint32_t ranges[][2] = {{ts, te + 1}, {ts + 40, ts + 70}, {ts + 61, ts + 62}};
        for (const auto& range : ranges) {
            for (uint32_t types : {0xFu, 4u, 8u | 1u, 0u}) {
                std::vector<Hit> want;
                for (const auto& c : m.channels)
                    for (const auto& e : c.events)
                        if ((e.type & types) && e.time >= range[0] && e.time < range[1])
                            want.emplace_back(c.channel, e.time, e.type);
                EXPECT_EQ(search(r, range[0], range[1], types), want)
                    << range[0] - ts << "-" << range[1] - ts << " types " << types;
                // Keeps the whole-drive, all-types comparison from passing on two empty lists.
                if (types == 0xF && range[0] == ts) {
                    EXPECT_GT(want.size(), 8u);
                }
            }
        }
    }
}

// The expected segments are each channel's first frame second, plus every frame more than 2 s
// after the frame before it. This is the same gap rule the reader uses.
TEST(ZuzExportDvrgen, SegmentsFollowTheSchedules)
{
    test_support::ScratchDir dir;
    CHV_ZUZ r;
    dvrgen::ZuzManifest m;
    open_drive(r, recording(false, false), dir.file("segments.dd"), &m);
    const uint32_t n = r.hda_info(kInfoSegments);
    ASSERT_EQ(n, 5u);  // channel 1 pauses once
    std::vector<uint8_t> rec(28 * n);
    ASSERT_EQ(r.export_segment(rec.data()), HDA_OK);
    std::vector<std::pair<uint32_t, uint32_t>> got, want;
    for (uint32_t k = 0; k < n; ++k)
        got.emplace_back(u32(&rec[28 * k + 8]), u32(&rec[28 * k]));
    for (const auto& c : m.channels) {
        want.emplace_back(c.channel, c.frames.front().sec);
        for (size_t i = 1; i < c.frames.size(); ++i)
            if (c.frames[i].sec - c.frames[i - 1].sec > 2)
                want.emplace_back(c.channel, c.frames[i].sec);
    }
    EXPECT_EQ(got, want);
}

// Each exported log record is 16 bytes: kind, channel, a two-byte code, then time, param1 and
// param2. All of them are checked as little-endian, including on the big-endian drive.
TEST(ZuzExportDvrgen, LogTableOfAChosenLength)
{
    test_support::ScratchDir dir;
    struct Case {
        size_t records;
        bool big;
    };
    // A full table has no end record: the export stops after 4096 groups,
    // which is exactly the area.
    for (const Case& c : {Case{3, false}, Case{777, true}, Case{dvrgen::kZuzLogCapacity, false}}) {
        dvrgen::ZuzRecording rec = recording(c.big, false);
        // The log holds exactly c.records entries, so the file's length of 16 * records shows
        // where the export stopped.
        rec.log.clear();
        for (size_t i = 0; i < c.records; ++i)
            rec.log.push_back({static_cast<uint8_t>(i % 7), static_cast<uint8_t>(i % 16), static_cast<uint16_t>(i),
                               static_cast<uint32_t>(1000000 + i), static_cast<uint32_t>(i * 5),
                               static_cast<uint32_t>(~i)});
        CHV_ZUZ r;
        dvrgen::ZuzManifest m;
        open_drive(r, rec, dir.file("log.dd"), &m, false);
        ASSERT_EQ(r.log_export(dir.file("log.bin").c_str()), HDA_OK);
        const std::vector<uint8_t> got = slurp(dir.file("log.bin"));
        ASSERT_EQ(got.size(), 16 * c.records) << c.records;
        // Samples every 97th record, from record 0 onward.
        for (size_t i = 0; i < c.records; i += 97) {
            const uint8_t* p = &got[16 * i];
            EXPECT_EQ(p[0], rec.log[i].kind);
            EXPECT_EQ(p[1], rec.log[i].channel);
            EXPECT_EQ(p[2] | p[3] << 8, rec.log[i].code);
            EXPECT_EQ(u32(p + 4), rec.log[i].time);
            EXPECT_EQ(u32(p + 8), rec.log[i].param1);
            EXPECT_EQ(u32(p + 12), rec.log[i].param2);
        }
    }
}

TEST(ZuzExportDvrgen, ArchiveOfAWrappedBigEndianDrivePlaysTheSameUnits)
{
    test_support::ScratchDir dir;
    CHV_ZUZ r;
    dvrgen::ZuzManifest m;
    open_drive(r, recording(true, true), dir.file("wrapped.dd"), &m);
    // The archive covers the drive's range minus 20 s at each end.
    const uint32_t begin = r.hda_info(kInfoTs) + 20, end = r.hda_info(kInfoTe) - 20;
    r.hda_set(kSetArchiveBegin, 0, begin);
    r.hda_set(kSetArchiveEnd, 0, end);
    const std::string avr = dir.file("wrapped.avr");
    ASSERT_EQ(r.disk_image(avr.c_str(), 0), HDA_OK);

    CHV_ZUZ a;
    ASSERT_EQ(a.drive_open(0, kTypeZuzArchive, avr.c_str()), HDA_OK);
    ASSERT_EQ(a.track_init(), HDA_OK);
    const uint32_t ats = a.hda_info(kInfoTs), ate = a.hda_info(kInfoTe);
    EXPECT_GE(ats, begin);
    // The archive may end up to 30 s past the requested end.
    EXPECT_LE(ate, end + 30);
    // Seeks to from unless the track is already there, then delivers units until a failure, the
    // second reaches to, or time goes backwards. Only units after the first whole second are kept,
    // so where each reader starts inside that second does not matter.
    auto units = [](CHV_ZUZ& x, uint32_t from, uint32_t to) {
        if (x.hda_info(kInfoTrkTime) != from) {
            EXPECT_EQ(x.hda_set(kSetTime, from, 0), HDA_OK);
        }
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> out;
        std::vector<uint8_t> buf(256 * 1024);
        uint64_t last = 0;
        for (;;) {
            const uint32_t code = x.track_delv(nullptr);
            if (HDA_FAILED(code))
                break;
            const uint32_t size = x.hda_get(kGetVideo, buf.data(), 255);
            const uint32_t sec = u32(&buf[20]), ms = u32(&buf[24]) / 10000;
            // A step back in time, as a wrapped drive can give, ends the walk instead of running
            // on into older data.
            if (sec >= to || sec * 1000ull + ms < last)
                break;
            last = sec * 1000ull + ms;
            if (sec > from)
                out.emplace_back(code, sec, ms, size);
        }
        return out;
    };
    const auto want = units(r, ats, ate);
    // Ensures the comparison covers real playback and not two empty lists.
    EXPECT_GT(want.size(), 400u);
    EXPECT_EQ(units(a, ats, ate), want);
}
