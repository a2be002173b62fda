// The archive workflow end to end: dvrgen recordings of both families
// through the source filter module, opened as the player opens them, written
// by the direct writer and by the archive graph, and read back with
// libavformat as another player would.
#include "player/export/archive_workflow.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "graph/stock/avi_probe.h"
#include "platform/message_box.h"
#include "player/export/avi_packets.h"
#include "player/export/graph_export.h"
#include "player/export/session_archive_host.h"
#include "player/support/recordings.h"
#include "support/scratch.h"
#include "support/test_files.h"

using namespace player;

namespace {

constexpr int kFps = 10;

struct Source {
    PlaybackSession session;
    uint8_t drive_type = 0;

    bool open(const MediaChoice& choice)
    {
        drive_type = choice.record.drive_type;
        SessionOptions o;
        o.start_playing = false;
        return SUCCEEDED(session.open(choice, o));
    }
};

MediaChoice zuz_archive(const std::string& name, bool audio, dvrgen::ZuzManifest* m)
{
    const std::string path = test_file_path(name);
    player_test::ZuzArchivePlan plan;
    plan.audio = audio;
    EXPECT_TRUE(player_test::write_zuz_archive(path, plan, m));
    MediaChoice c;
    std::string error;
    EXPECT_TRUE(choose_file(path, &c, &error)) << error;
    return c;
}

MediaChoice mzr_drive(const std::string& name, dvrgen::mzr::Audio audio, dvrgen::mzr::Manifest* m)
{
    const std::string path = test_file_path(name);
    player_test::MzrDrivePlan plan;
    plan.audio = audio;
    plan.pcm_type = 6;
    EXPECT_TRUE(player_test::write_mzr_drive(path, plan, m));
    setenv("QMTDRV_MAP", ("0=" + std::filesystem::absolute(path).string()).c_str(), 1);
    MediaChoice c;
    std::string error;
    EXPECT_TRUE(choose_drive(0, 8, 0, &c, &error)) << error;
    return c;
}

ArchiveOptions direct_options()
{
    ArchiveOptions o;
    o.overlay_time = o.overlay_channel = false;
    o.full_size = false;
    return o;
}

ArchiveOptions reencode_options()
{
    ArchiveOptions o = direct_options();
    o.encoder = true;
    return o;
}

// A CD or DVD drive with room for `room` bytes of a file, whose eject works
// or not.
struct FakeDisc : ArchiveVolume {
    uint64_t room = 0;
    bool eject_works = true;
    int ejects = 0;
    bool available_bytes(uint64_t* bytes) override
    {
        *bytes = kVolumeReserve + room;
        return true;
    }
    bool is_disc() override { return true; }
    bool eject() override { return ++ejects, eject_works; }
    bool disc_present() override { return true; }
};

// The In and Out marks at from and to, then the archive command.
ArchiveResult archive(Source& src, int channel, uint32_t from, uint32_t to, const std::string& path,
                      const ArchiveOptions& options, const AviWriterLimits& limits = {},
                      const ArchiveCallbacks& cb = {}, ArchiveMarks* marked = nullptr, ArchiveVolume* volume = nullptr)
{
    IHVSourceFilter* source = src.session.source();
    ArchiveMarks marks;
    EXPECT_TRUE(mark_archive_range(src.session, from, to, &marks)) << from << ".." << to;
    EXPECT_GE(marks.begin, from);
    EXPECT_GE(marks.end, to);
    ComRef<IBaseFilter> filter;
    source->QueryInterface(IID_IBaseFilter, filter.put_void());
    ArchiveRequest rq;
    rq.source = source;
    rq.source_filter = filter.get();
    rq.drive_type = src.drive_type;
    rq.channel = channel;
    rq.begin = marks.begin;
    rq.end = marks.end;
    rq.options = options;
    rq.width = src.session.image_width();
    rq.height = src.session.image_height();
    rq.path = path;
    rq.limits = limits;
    rq.volume = volume;
    SessionArchiveHost host(src.session, GraphOptions{}, 0, false);
    if (marked)
        *marked = marks;
    return ArchiveWorkflow().run(rq, host, cb);
}

size_t files_in(const std::string& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

// The recorded frame sizes in order, from the first I-frame at or after
// from_sec (ZUZ: the manifest's video bytes).
std::vector<uint32_t> zuz_frame_sizes(const dvrgen::ZuzManifest& m, int channel, uint32_t from_sec)
{
    std::vector<uint32_t> sizes;
    for (const auto& ch : m.channels)
        if (ch.channel == channel)
            for (const auto& f : ch.frames)
                if (f.sec >= from_sec && (!sizes.empty() || f.intra))
                    sizes.push_back(f.video_bytes);
    return sizes;
}

std::vector<uint32_t> mzr_frame_sizes(const dvrgen::mzr::Manifest& m, int channel, uint32_t from_sec)
{
    std::vector<uint32_t> sizes;
    for (const auto& e : m.media)
        if (e.channel == channel && e.type != 0x84 && e.time >= from_sec && (!sizes.empty() || e.type == 0x81))
            sizes.push_back(e.size - 32);  // the PES header is left out
    return sizes;
}

// What a direct export must hold: every packet a recorded frame, in order,
// each one decodable, at its recorded time within one frame interval.
void expect_recorded_frames(const std::string& path, const ArchiveResult& r, const std::vector<uint32_t>& sizes)
{
    const avi_test::AviPackets p = avi_test::read_packets(path);
    ASSERT_TRUE(p.opened);
    ASSERT_EQ(p.video.size(), r.frames - r.dummy_frames);
    // The export starts at the first I-frame the walk meets after In, which
    // may lie a GOP after the marked second: find it among the first ones.
    size_t at = 0;
    auto matches = [&](size_t k) {
        if (k + p.video.size() > sizes.size())
            return false;
        for (size_t i = 0; i < p.video.size(); ++i)
            if (p.video[i].data.size() != sizes[k + i])
                return false;
        return true;
    };
    while (at < 3 * kFps && !matches(at))
        ++at;
    ASSERT_TRUE(matches(at)) << "the packets are not the recorded frames in order";
    EXPECT_TRUE(p.video.front().key);
    const AviProbe probe = probe_avi(path);
    EXPECT_EQ(probe.codec, "mpeg4");
    EXPECT_EQ(probe.decoded, int(p.video.size()));
    // dvrgen records at an even pace: packet i at frame i.
    for (size_t i = 0; i < p.video.size(); ++i)
        EXPECT_LE(std::abs(p.video[i].pts - int64_t(i)), 1) << "packet " << i;
}

TEST(ArchiveWorkflow, DirectZuzExportCopiesTheRecordedFrames)
{
    for (const bool audio : {true, false}) {
        SCOPED_TRACE(audio ? "with audio" : "without audio");
        dvrgen::ZuzManifest m;
        Source src;
        ASSERT_TRUE(src.open(zuz_archive(audio ? "zuz_a.avr" : "zuz_n.avr", audio, &m)));
        test_support::ScratchDir dir;
        const uint32_t from = src.session.begin_time() + 5, to = from + 10;
        ArchiveMarks marks;
        const ArchiveResult r = archive(src, 0, from, to, dir.file("ch01.avi"), direct_options(), {}, {}, &marks);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.fps, uint32_t(kFps));
        EXPECT_EQ(r.dummy_frames, 0u);
        EXPECT_NEAR(double(r.frames), (to - from) * kFps, kFps);
        expect_recorded_frames(dir.file("ch01.avi"), r, zuz_frame_sizes(m, 0, marks.begin));
        // The ZUZ reader's walk for GetOneFrame reports no frame as carrying
        // sound (only the archive graph's walk does), so what reaches the
        // file is only checked to be what was counted.
        const avi_test::AviPackets p = avi_test::read_packets(dir.file("ch01.avi"));
        EXPECT_EQ(p.audio.size(), r.audio_bytes);
        if (!audio) {
            EXPECT_TRUE(p.audio_codec.empty());
        }
    }
}

TEST(ArchiveWorkflow, DirectMzrExportCopiesTheRecordedFrames)
{
    for (const auto audio : {dvrgen::mzr::Audio::pcm, dvrgen::mzr::Audio::none}) {
        const bool with = audio != dvrgen::mzr::Audio::none;
        SCOPED_TRACE(with ? "with A-law audio" : "without audio");
        dvrgen::mzr::Manifest m;
        Source src;
        ASSERT_TRUE(src.open(mzr_drive(with ? "mzr_a.dd" : "mzr_n.dd", audio, &m)));
        test_support::ScratchDir dir;
        const uint32_t from = src.session.begin_time() + 5, to = from + 10;
        ArchiveMarks marks;
        const ArchiveResult r = archive(src, 1, from, to, dir.file("ch02.avi"), direct_options(), {}, {}, &marks);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.fps, uint32_t(kFps));
        EXPECT_NEAR(double(r.frames), (to - from) * kFps, kFps);
        expect_recorded_frames(dir.file("ch02.avi"), r, mzr_frame_sizes(m, 1, marks.begin));
        // The MZR reader's walk for GetOneFrame hands out video only, so
        // what reaches the file is only checked to be what was counted.
        const avi_test::AviPackets p = avi_test::read_packets(dir.file("ch02.avi"));
        EXPECT_EQ(p.audio.size(), r.audio_bytes);
        if (with && r.audio_bytes) {
            EXPECT_EQ(p.audio_codec, "pcm_alaw");
        }
    }
}

TEST(ArchiveWorkflow, ReencodedExportsOfBothFamilies)
{
    dvrgen::ZuzManifest zm;
    dvrgen::mzr::Manifest mm;
    struct Case {
        const char* name;
        MediaChoice choice;
    };
    const Case cases[] = {
        {"zuz", zuz_archive("zuz_re.avr", true, &zm)},
        {"mzr", mzr_drive("mzr_re.dd", dvrgen::mzr::Audio::pcm, &mm)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source src;
        ASSERT_TRUE(src.open(c.choice));
        const uint32_t from = src.session.begin_time() + 5;
        test_support::ScratchDir dir;
        ArchiveOptions o = reencode_options();
        o.overlay_time = true;
        const ArchiveResult r = archive(src, 0, from, from + 6, dir.file("re.avi"), o);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(r.files.size(), 1u);
        const AviProbe p = probe_avi(dir.file("re.avi"));
        ASSERT_TRUE(p.opened);
        EXPECT_EQ(p.codec, "msmpeg4");
        EXPECT_GE(p.decoded, 5 * kFps);
        EXPECT_EQ(uint64_t(p.decoded), r.frames);
        // The archive graph takes the ZUZ frames' sound; the MZR reader's
        // archive walk hands out pictures only.
        if (std::string(c.name) == "zuz") {
            EXPECT_NEAR(double(p.audio.size()), 6 * 16000.0, 16000.0);
        }
        EXPECT_EQ(p.audio.size(), r.audio_bytes);
        EXPECT_TRUE(src.session.graph().built()) << "the playback graph is back";
    }
}

// Channel 1 of the standard recording pauses for 20 s at a third of its
// minute: the pause becomes 3 s of empty frames.
TEST(ArchiveWorkflow, APauseInTheRangeGivesEmptyFrames)
{
    dvrgen::ZuzManifest m;
    Source src;
    ASSERT_TRUE(src.open(zuz_archive("zuz_gap.avr", false, &m)));
    test_support::ScratchDir dir;
    // The pause runs from 20 s to 40 s into the recording.
    const ArchiveResult r = archive(src, 1, m.ts + 15, m.ts + 50, dir.file("gap.avi"), direct_options());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_NEAR(double(r.dummy_frames), 3000.0 / (1000 / kFps), 2);
    const AviProbe p = probe_avi(dir.file("gap.avi"));
    EXPECT_EQ(uint64_t(p.video_packets), r.frames - r.dummy_frames);
    EXPECT_EQ(uint64_t(p.header_frames), r.frames);
}

TEST(ArchiveWorkflow, ASplitSetPlaysEndToEnd)
{
    dvrgen::ZuzManifest m;
    Source src;
    ASSERT_TRUE(src.open(zuz_archive("zuz_split.avr", true, &m)));
    test_support::ScratchDir dir;
    AviWriterLimits limits;
    limits.split_bytes = 80'000;
    const ArchiveResult r = archive(src, 0, m.ts + 12, m.ts + 50, dir.file("set.avi"), direct_options(), limits);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_GE(r.files.size(), 2u);
    EXPECT_EQ(r.files[1].name, dir.file("set-0.avi"));
    uint64_t packets = 0, audio = 0;
    for (const auto& f : r.files) {
        const avi_test::AviPackets p = avi_test::read_packets(f.name);
        ASSERT_TRUE(p.opened) << f.name;
        EXPECT_TRUE(p.video.front().key) << f.name;
        EXPECT_EQ(probe_avi(f.name).decoded, int(p.video.size())) << f.name;
        EXPECT_LE(f.bytes, limits.split_bytes);
        packets += p.video.size();
        audio += p.audio.size();
    }
    EXPECT_EQ(packets, r.frames - r.dummy_frames);
    EXPECT_EQ(audio, r.audio_bytes);
}

TEST(ArchiveWorkflow, AFullDiskOrACancelLeavesNothing)
{
    dvrgen::ZuzManifest m;
    Source src;
    ASSERT_TRUE(src.open(zuz_archive("zuz_fail.avr", true, &m)));
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "full disk");
        test_support::ScratchDir dir;
        platform::MessageBoxRecorder boxes;
        if (!cancel)
            set_file_fault_hook([](FileStep step, const std::string&, uint64_t offset, size_t) {
                return step == FileStep::kWrite && offset > 200'000 ? ENOSPC : 0;
            });
        ArchiveCallbacks cb;
        uint32_t last = 0;
        cb.progress = [&](uint32_t p, const std::string&) { last = p; };
        cb.cancelled = [&] { return cancel && last >= 30; };
        const ArchiveResult r = archive(src, 0, m.ts + 12, m.ts + 50, dir.file("x.avi"), direct_options(), {}, cb);
        set_file_fault_hook({});
        EXPECT_EQ(r.status, cancel ? ArchiveStatus::kCancelled : ArchiveStatus::kDiskFull);
        EXPECT_EQ(files_in(dir.str()), 0u);
        if (!cancel) {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, "Disk full! Archiving aborted. \nPress OK to continue.");
            EXPECT_EQ(r.error, "cannot write " + dir.file("x.avi") + ": No space left on device");
        }
    }
}

// A disc that fills is ejected and changed, and the archive goes on in
// NAME-0.avi, ...; a disc that will not come out is tried a few times, then
// the user is told, and the files already on discs stay.
TEST(ArchiveWorkflow, AFullDiscIsChangedOrGivenUpAfterAFewEjects)
{
    dvrgen::ZuzManifest m;
    Source src;
    ASSERT_TRUE(src.open(zuz_archive("zuz_disc.avr", true, &m)));
    for (const bool eject_works : {true, false}) {
        SCOPED_TRACE(eject_works ? "the disc comes out" : "the disc stays in");
        test_support::ScratchDir dir;
        platform::MessageBoxRecorder boxes(platform::kIdOk);
        FakeDisc disc;
        disc.room = 20'000;
        disc.eject_works = eject_works;
        const ArchiveResult r =
            archive(src, 0, m.ts + 12, m.ts + 52, dir.file("d.avi"), reencode_options(), {}, {}, nullptr, &disc);
        ASSERT_FALSE(r.files.empty());
        EXPECT_EQ(r.files[0].name, dir.file("d.avi"));
        if (eject_works) {
            ASSERT_TRUE(r.ok()) << r.error;
            ASSERT_GE(r.files.size(), 2u);
            EXPECT_EQ(r.files[1].name, dir.file("d-0.avi"));
            EXPECT_EQ(disc.ejects, int(r.files.size()) - 1);
            for (const auto& f : r.files)
                EXPECT_TRUE(probe_avi(f.name).opened) << f.name;
        } else {
            EXPECT_EQ(r.status, ArchiveStatus::kNoDisc);
            EXPECT_EQ(disc.ejects, kEjectTries);
            EXPECT_EQ(r.files.size(), 1u) << "the first disc's file is whole";
            EXPECT_TRUE(probe_avi(r.files[0].name).opened);
            ASSERT_FALSE(boxes.boxes().empty());
            EXPECT_EQ(boxes.boxes().back().text, "The disc could not be ejected. Archiving aborted.");
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("d.avi.part")));
    }
}

TEST(ArchiveWorkflow, ARangeWithoutAnEndAfterItsBeginStartsNothing)
{
    Source src;
    dvrgen::ZuzManifest m;
    ASSERT_TRUE(src.open(zuz_archive("zuz_range.avr", false, &m)));
    platform::MessageBoxRecorder boxes;
    SessionArchiveHost host(src.session, GraphOptions{}, 0, false);
    ArchiveRequest rq;
    rq.source = src.session.source();
    rq.begin = m.ts + 9;
    rq.end = m.ts + 3;
    rq.path = "/nonexistent/x.avi";
    const ArchiveResult r = ArchiveWorkflow().run(rq, host, {});
    EXPECT_EQ(r.status, ArchiveStatus::kBadRange);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, kArchiveRangeMessage);
    EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
}

}  // namespace
