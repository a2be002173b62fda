// The lossless export of a dvrgen recording with gaps, read back by the
// system's ffprobe and ffmpeg: an mpeg4 stream per channel whose packets are
// the recorded bytes, one per recorded unit, presented at the recording
// times; a subtitle and a CSV row per frame.
#include "player/export/lossless_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "drive/mzr/mzr.h"
#include "drive/zuz/zuz.h"
#include "platform/drive_map.h"
#include "player/evidence/digest.h"
#include "player/evidence/unit_walk.h"
#include "support/scratch.h"
#include "support/small_zuz.h"
#include "support/tool_output.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

using test_support::split_csv;
using test_support::tool_lines;

// Channel 0's recording starts at kStart; the range runs from 2 s to 25 s after it.
constexpr uint32_t kStart = dvrgen::kStandardStart;
constexpr uint32_t kFrom = kStart + 2, kTo = kStart + 25;

struct Packet {
    double pts = 0;
    int size = 0;
    bool key = false;
};

// With csv=p=0, ffprobe prints pts_time,size,flags for each packet; a flags field starting with K
// marks a key packet, and lines with fewer than three fields are ignored.
std::vector<Packet> packets(const std::string& file, int stream)
{
    std::vector<Packet> out;
    for (const std::string& l : tool_lines("ffprobe -v error -select_streams " + std::to_string(stream) +
                                           " -show_entries packet=pts_time,size,flags -of csv=p=0 '" + file + "'")) {
        const auto f = split_csv(l);
        if (f.size() >= 3)
            out.push_back({std::stod(f[0]), std::stoi(f[1]), f[2][0] == 'K'});
    }
    return out;
}

// The MD5 of each packet of a stream, as ffmpeg's framemd5 of a stream copy
// reports them.
std::vector<std::string> packet_md5s(const std::string& file, int stream)
{
    std::vector<std::string> out;
    for (const std::string& l :
         tool_lines("ffmpeg -v error -i '" + file + "' -map 0:" + std::to_string(stream) + " -c copy -f framemd5 -")) {
        // framemd5 header lines start with '#'.
        if (l.empty() || l[0] == '#')
            continue;
        const size_t comma = l.rfind(',');
        // Each framemd5 line ends with ", " and the hash, so the hash starts two characters past
        // the last comma.
        out.push_back(l.substr(comma + 2));
    }
    return out;
}

class LosslessExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipped rather than failed when either tool is missing.
        if (!test_support::have_tool("ffprobe") || !test_support::have_tool("ffmpeg"))
            GTEST_SKIP() << "ffprobe and ffmpeg are needed to read the files back";
        dvrgen::StandardOptions o = test_support::small_zuz_options();
        o.seconds = 30;
        // Channel 0 pauses 5 s; channel 1 records throughout.
        o.records = {{0, {{0, 10}, {15, 30}}}, {1, {{0, 30}}}};
        drive_ = dir_.file("gaps.dd");
        ASSERT_EQ(dvrgen::write_zuz_image(dvrgen::zuz_standard_recording(o), drive_, &manifest_), dvrgen::GEN_OK);
    }

    // The image attached as drive 0, as lumbra-cli attaches one.
    std::unique_ptr<CHV_ZUZ> open_reader()
    {
        // setenv overwrites the process-wide drive map so that drive 0 names the image before
        // drive_open.
        setenv(platform::kDriveMapEnv, ("0=" + drive_).c_str(), 1);
        auto r = std::make_unique<CHV_ZUZ>();
        EXPECT_FALSE(HDA_FAILED(r->drive_open(0, kTypeZuzDrive, drive_.c_str())));
        EXPECT_FALSE(HDA_FAILED(r->track_init()));
        return r;
    }

    player::LosslessResult run(const std::string& out, int channel)
    {
        // Each run opens a fresh reader, which lives until the run returns.
        auto r = open_reader();
        player::LosslessRequest rq;
        rq.reader = r.get();
        rq.channel = channel;
        rq.from = kFrom;
        rq.to = kTo;
        rq.path = out;
        return player::run_lossless_export(rq, {});
    }

    // The frames dvrgen wrote for channel c inside the range.
    std::vector<dvrgen::FrameInfo> recorded(int c) const
    {
        std::vector<dvrgen::FrameInfo> out;
        for (const auto& ch : manifest_.channels)
            if (ch.channel == c)
                for (const auto& f : ch.frames)
                    if (f.sec >= kFrom && f.sec <= kTo)
                        out.push_back(f);
        return out;
    }

    // The MD5 of the MPEG-4 bytes of each unit of channel c the reader
    // hands out in the range.
    std::vector<std::string> reader_md5s(int c)
    {
        auto r = open_reader();
        evidence::UnitWalk walk(*r, false);
        EXPECT_TRUE(walk.start(kFrom));
        std::vector<std::string> out;
        evidence::WalkUnit u;
        // The walk stops at the first unit past kTo; units of the other channel or from before
        // kFrom are passed over.
        while (walk.next(&u) && u.header.seconds <= kTo) {
            if (u.header.channel != uint32_t(c) || u.header.seconds < kFrom)
                continue;
            evidence::Digest d(evidence::Algorithm::kMd5);
            // Hashes the vsize bytes after the 64-byte header, which are the bytes each exported
            // packet must equal.
            d.update(u.unit + 64, u.header.vsize);
            out.push_back(d.hex());
        }
        return out;
    }

    test_support::ScratchDir dir_;
    std::string drive_;
    dvrgen::ZuzManifest manifest_;
};

}  // namespace

TEST_F(LosslessExport, EveryChannelAsRecorded)
{
    for (const char* name : {"all.mkv", "all.mp4"}) {
        const bool mkv = std::string(name).find(".mkv") != std::string::npos;
        const std::string out = dir_.file(name);
        // Channel -1 exports every channel. The result lists the container and the CSV (read below
        // as files[1]) and one track per channel.
        const player::LosslessResult r = run(out, -1);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(r.files.size(), 2u);
        ASSERT_EQ(r.tracks.size(), 2u);

        // Stream 0 and 1: the channels' pictures; in MKV 2 and 3 their times.
        const auto streams = tool_lines("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + out + "'");
        ASSERT_GE(streams.size(), mkv ? 4u : 2u) << name;
        EXPECT_EQ(streams[0], "mpeg4");
        EXPECT_EQ(streams[1], "mpeg4");
        if (mkv) {
            EXPECT_EQ(streams[2], "subrip");
            EXPECT_EQ(streams[3], "subrip");
        }
        // Times in both files are measured from kFrom; a frame at kFrom + 1 s and 200 ms must be
        // presented at 1.2 s, within half a millisecond.
        const int64_t origin = int64_t(kFrom) * 1000;  // channel 0's first I-frame
        for (int c = 0; c < 2; ++c) {
            const std::vector<dvrgen::FrameInfo> frames = recorded(c);
            const std::vector<Packet> p = packets(out, c);
            ASSERT_EQ(p.size(), frames.size()) << name << " channel " << c;
            EXPECT_EQ(r.tracks[size_t(c)].frames, frames.size());
            for (size_t i = 0; i < p.size(); ++i) {
                const int64_t ms = int64_t(frames[i].sec) * 1000 + frames[i].ms - origin;
                ASSERT_NEAR(p[i].pts * 1000, double(ms), 0.5) << name << " channel " << c << " frame " << i;
                ASSERT_EQ(p[i].size, int(frames[i].video_bytes)) << name << " channel " << c << " frame " << i;
                ASSERT_EQ(p[i].key, frames[i].intra) << name << " channel " << c << " frame " << i;
            }
            // Compares packet by packet, so order and count must match the reader's units as well.
            EXPECT_EQ(packet_md5s(out, c), reader_md5s(c)) << name << ": the packets are the recorded bytes";
            if (mkv)
                EXPECT_EQ(packets(out, 2 + c).size(), frames.size()) << "a subtitle per frame";
        }
        // Channel 0's pause plays as a pause: 10 s to 15 s of recording time.
        const std::vector<Packet> p0 = packets(out, 0);
        bool pause = false;
        for (size_t i = 1; i < p0.size(); ++i)
            pause |= p0[i].pts - p0[i - 1].pts > 4.5;
        EXPECT_TRUE(pause) << name;

        // The CSV: a header and a row per frame of both channels, each
        // naming the sector where dvrgen wrote the frame's record.
        std::ifstream csv(r.files[1]);
        std::string line;
        std::getline(csv, line);
        EXPECT_EQ(line, "channel,frame,pts,recorded_utc,type,bytes,source_sector");
        size_t rows = 0;
        while (std::getline(csv, line)) {
            const auto f = split_csv(line);
            ASSERT_EQ(f.size(), 7u) << line;
            // at() throws if the CSV names a frame index past the recorded list, which fails the
            // test.
            const dvrgen::FrameInfo fr = recorded(std::stoi(f[0])).at(std::stoul(f[1]));
            // The record's byte position is v_start plus block times block_size plus offset, and
            // the CSV gives it in 512-byte sectors.
            const uint64_t at = manifest_.v_start + uint64_t(fr.block) * manifest_.block_size + fr.offset;
            ASSERT_EQ(std::stoull(f[6]), at / 512) << line;
            ++rows;
        }
        EXPECT_EQ(rows, recorded(0).size() + recorded(1).size());
        // Nothing decodes wrong.
        EXPECT_EQ(::system(("ffmpeg -v error -xerror -i '" + out + "' -f null - 2>/dev/null").c_str()), 0) << name;
    }
}

TEST_F(LosslessExport, OneChannelWithItsSound)
{
    const std::string out = dir_.file("ch0.mkv");
    const player::LosslessResult r = run(out, 0);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.tracks.size(), 1u);
    EXPECT_EQ(r.audio, "pcm_s16le");  // KTRA's voice-library audio decoded
    const auto streams = tool_lines("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + out + "'");
    // A single channel in MKV holds its picture, a subtitle stream and the sound, in that order.
    EXPECT_EQ(streams, (std::vector<std::string>{"mpeg4", "subrip", "pcm_s16le"}));
    // The sound covers the recorded seconds of the range (8 + 11 s) and no more.
    const std::vector<Packet> a = packets(out, 2);
    double seconds = 0;
    for (const Packet& p : a)
        seconds += p.size / 16000.0;
    EXPECT_NEAR(seconds, 19, 1.5);
    ASSERT_FALSE(a.empty());
    EXPECT_LT(a.front().pts, 0.5) << "the sound starts with the range";

    const player::LosslessResult silent = run(dir_.file("ch1.mp4"), 1);
    ASSERT_TRUE(silent.ok()) << silent.error;
    // rfind with position 0 only matches at the start, so the audio text must begin with "none"
    // for the channel without sound.
    EXPECT_EQ(silent.audio.rfind("none", 0), 0u) << silent.audio;
}

TEST_F(LosslessExport, RefusesWhatItCannotWrite)
{
    // The lossless route does not write AVI, and it leaves no file.
    const player::LosslessResult avi = run(dir_.file("x.avi"), 0);
    EXPECT_FALSE(avi.ok());
    EXPECT_TRUE(avi.files.empty());
    const player::LosslessResult folder = run(dir_.file("missing/x.mkv"), 0);
    EXPECT_EQ(folder.status, player::ArchiveStatus::kCannotCreate);
    EXPECT_NE(folder.error.find("missing/x.mkv"), std::string::npos) << folder.error;
    // The export does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("missing")));
}

// An MZR drive keeps whole recording seconds; the export paces the frames
// between them by the PTS.
TEST(LosslessExportMzr, FramesAtTheirRecordingTimes)
{
    if (!test_support::have_tool("ffprobe"))
        GTEST_SKIP() << "ffprobe is needed to read the file back";
    namespace gen = dvrgen::mzr;
    test_support::ScratchDir dir;
    const std::string drive = dir.file("mzr.dd");
    gen::Recording rec = gen::simple_recording(gen::gib_sectors(2), 2, gen::kDefaultStart, 20);
    rec.fps = 5;
    rec.gop = 5;
    auto source = gen::make_stub_source(rec.width, rec.height, rec.fps, 3000, 800);
    gen::Manifest m;
    std::string error;
    ASSERT_EQ(gen::write_drive(rec, *source, drive, &m, &error), 0) << error;

    setenv(platform::kDriveMapEnv, ("0=" + drive).c_str(), 1);
    CHV_MZR reader;
    ASSERT_FALSE(HDA_FAILED(reader.drive_open(0, kTypeMzrDrive, drive.c_str())));
    ASSERT_FALSE(HDA_FAILED(reader.track_init()));
    player::LosslessRequest rq;
    rq.reader = &reader;
    rq.mzr = true;
    rq.from = gen::kDefaultStart + 3;
    rq.to = gen::kDefaultStart + 12;
    rq.path = dir.file("mzr.mkv");
    const player::LosslessResult r = player::run_lossless_export(rq, {});
    ASSERT_TRUE(r.ok()) << r.error;
    // MZR frame times are in microseconds, so the origin is the first second of the range scaled
    // by 1,000,000.
    const uint64_t origin = uint64_t(rq.from) * 1000000;
    for (uint8_t c = 0; c < 2; ++c) {
        std::vector<uint64_t> times;
        for (uint64_t t : m.frame_times(c))
            if (t >= origin && t < uint64_t(rq.to + 1) * 1000000)
                times.push_back(t);
        const std::vector<Packet> p = packets(rq.path, c);
        ASSERT_EQ(p.size(), times.size()) << "channel " << int(c);
        for (size_t i = 0; i < p.size(); ++i)
            ASSERT_NEAR(p[i].pts * 1e6, double(times[i] - origin), 1000.0) << "channel " << int(c) << " frame " << i;
    }
}
