/*
 * Tests run_direct_export, which pulls units from a source filter's GetOneFrame until it returns 0
 * and writes them into an AVI without re-encoding, reporting in an ArchiveResult. read_avi then
 * reads the file back. UnitSource is a fake filter that serves a prepared list of units, an audio
 * type, a frame rate and an ArchiveChannel status. add_zuz_recording fills it with 10 fps video,
 * each frame preceded by its sound unit, and request() asks for a range that ends far past the
 * data. The cases cover the end of data, the declared rate, a bad unit, cancelling, and failures
 * reported by one message box and an error text with no file left.
 */
#include "player/export/direct_export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/message_box.h"
#include "player/core/fake_controls.h"
#include "player/export/avi_reader.h"
#include "player/export/test_units.h"
#include "support/scratch.h"

using namespace avi_test;
using player::ArchiveResult;
using player::ArchiveStatus;

namespace {

// A source filter whose GetOneFrame hands out a list of units and then 0,
// wherever the range's end lies.
class UnitSource : public test_support::FakeSourceControl {
public:
    UnitSource()
        : FakeSourceControl(&trace_)
    {
    }
    // GetOneFrame serves these in order; pulled counts how many it has handed out, and the cancel
    // test reads that count.
    std::vector<std::vector<uint8_t>> units;
    uint8_t audio_type = 0;
    uint32_t fps = 0;
    HDA_STATUS archive_status = HDA_OK;
    size_t pulled = 0;

    HDA_STATUS ArchiveChannel(uint8_t* buffer, uint8_t) override
    {
        // Writes audio_type into the first byte of the caller's buffer and returns archive_status,
        // so a test can make the archive query fail.
        buffer[0] = audio_type;
        return archive_status;
    }
    HDA_STATUS GetFrameRate(uint32_t* out, uint8_t) override
    {
        *out = fps;
        return HDA_OK;
    }
    HDA_STATUS GetOneFrame(uint8_t* buffer) override
    {
        // Returning 0 ends the data no matter where the requested range ends.
        if (pulled >= units.size())
            return 0;
        const auto& u = units[pulled++];
        std::memcpy(buffer, u.data(), u.size());
        return 1;
    }

private:
    test_support::Trace trace_;
};

// 10 fps ZUZ video from second 1000, an I-frame each second, each frame
// followed by its 160 bytes of 8 kHz sound (as a frame with audio gives).
void add_zuz_recording(UnitSource& s, int frames, uint32_t from_ms = 1'000'000)
{
    for (int i = 0; i < frames; ++i) {
        // Frame i is at 1,000,000 + 100 i ms. Every tenth frame is an I-frame (0x81), which is one
        // a second at 10 fps. Its sound unit is pushed before its video unit.
        const uint32_t ms = from_ms + uint32_t(i) * 100;
        s.units.push_back(zuz_audio(es_bytes(320, uint8_t(i))));
        s.units.push_back(zuz_video(i % 10 == 0 ? 0x81 : 0x82, kKtra, ms / 1000, ms % 1000, es_bytes(777, uint8_t(i))));
    }
}

player::DirectExportRequest request(UnitSource& s, const std::string& path)
{
    player::DirectExportRequest rq;
    rq.source = &s;
    rq.family = player::UnitFamily::kZuz;
    rq.width = 352;
    rq.height = 288;
    rq.begin = 1000;
    rq.end = 5000;  // far past the recording's end
    rq.path = path;
    return rq;
}

size_t files_in(const std::string& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

// The data stop long before the marked end: the run ends with them.
TEST(DirectExport, EndsWhenTheSourceHasNothingMore)
{
    test_support::ScratchDir dir;
    UnitSource s;
    s.audio_type = 20;
    // A P-frame at 999.9 s, before any I-frame; the checks below expect it and the first sound
    // unit to leave no chunk.
    s.units.push_back(zuz_video(0x82, kKtra, 999, 900, es_bytes(10, 1)));  // before the first I-frame
    add_zuz_recording(s, 30);
    ArchiveResult r;
    std::vector<uint32_t> progress;
    player::ArchiveCallbacks cb;
    cb.progress = [&](uint32_t p, const std::string&) { progress.push_back(p); };
    run_direct_export(request(s, dir.file("a.avi")), cb, &r);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.fps, 10u) << "measured from the units when the filter knows no rate";
    EXPECT_EQ(r.frames, 30u);
    EXPECT_EQ(r.dummy_frames, 0u);
    // The sound of the first frame comes before its I-frame and is dropped.
    EXPECT_EQ(r.audio_bytes, 29u * 320);
    // 30 frames at 10 fps make 3.0 s.
    EXPECT_DOUBLE_EQ(r.seconds, 3.0);
    ASSERT_EQ(r.files.size(), 1u);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100u);

    const AviRead avi = read_avi(dir.file("a.avi"));
    ASSERT_TRUE(avi.ok) << avi.problem;
    EXPECT_EQ(avi.video_rate, 10u);
    EXPECT_EQ(avi.audio_tag, 1) << "decoded sound is 16-bit PCM";
    EXPECT_EQ(avi.audio_bits, 16);
    EXPECT_EQ(avi.audio_channels, 1);
    EXPECT_EQ(avi.audio_bytes_per_second, 16000u);
    EXPECT_EQ(avi.count("00dc", false), 30u);
    EXPECT_EQ(avi.chunks.front().id, "00dc") << "nothing before the first I-frame";
}

// The recording's own rate comes first: the filter's counts only the last
// second played. A range too short to show one takes the filter's, and
// without that 6.
TEST(DirectExport, TheFileDeclaresTheRecordingsRate)
{
    struct Case {
        int frames;
        uint32_t filter_fps;
        uint32_t declared;
    };
    // With 30 frames the measured 10 fps wins whatever the filter says; with 3 frames (0.3 s) the
    // filter's 25 is used, and with no filter rate the file declares 6.
    const Case cases[] = {{30, 0, 10}, {30, 25, 10}, {3, 25, 25}, {3, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, filter " << c.filter_fps);
        test_support::ScratchDir dir;
        UnitSource s;
        s.fps = c.filter_fps;
        add_zuz_recording(s, c.frames);
        ArchiveResult r;
        run_direct_export(request(s, dir.file("a.avi")), {}, &r);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.fps, c.declared);
        EXPECT_EQ(read_avi(dir.file("a.avi")).video_rate, c.declared);
    }
}

TEST(DirectExport, ABadUnitIsSkippedCountedAndMakesTheRunIncomplete)
{
    test_support::ScratchDir dir;
    UnitSource s;
    add_zuz_recording(s, 20);
    // Units alternate sound (even index) and video (odd index), so index 9 is the fifth frame's
    // video unit. Offset 28 is its video length, set far past the unit so prepare_unit rejects it.
    platform::store_le32(&s.units[9][28], 0xFFFFFF00u);  // a frame's video length
    ArchiveResult r;
    run_direct_export(request(s, dir.file("a.avi")), {}, &r);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.skipped_units, 1u);
    EXPECT_FALSE(r.complete);
    // The skipped frame leaves a gap that empty frames may fill, so the total is 19 real frames
    // plus dummy_frames.
    EXPECT_EQ(r.frames, 19u + r.dummy_frames);
}

TEST(DirectExport, CancelLeavesNothingBehind)
{
    test_support::ScratchDir dir;
    UnitSource s;
    add_zuz_recording(s, 50);
    player::ArchiveCallbacks cb;
    // Cancel turns true once more than 40 of the 100 units have been pulled, partway through the
    // recording.
    cb.cancelled = [&] { return s.pulled > 40; };
    ArchiveResult r;
    run_direct_export(request(s, dir.file("a.avi")), cb, &r);
    EXPECT_EQ(r.status, ArchiveStatus::kCancelled);
    EXPECT_TRUE(r.files.empty());
    // The folder must be empty afterwards: no partial or temporary file remains.
    EXPECT_EQ(files_in(dir.str()), 0u);
}

TEST(DirectExport, FailuresSayWhatAndLeaveNoFile)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("a.avi");
    struct Case {
        const char* name;
        HDA_STATUS archive_status;
        std::string path;
        bool full_disk;
        ArchiveStatus status;
        const char* box;
        const char* reason;
    };
    const Case cases[] = {
        {"no archive info", HDA_E_FAIL, path, false, ArchiveStatus::kNoArchiveInfo,
         "Cannot get archive info from drive!", ""},
        {"no folder", HDA_OK, dir.file("none/a.avi"), false, ArchiveStatus::kCannotCreate,
         "Cannot create archive file!", "No such file or directory"},
        {"full disk", HDA_OK, path, true, ArchiveStatus::kDiskFull,
         "Disk full! Archiving aborted. \nPress OK to continue.", "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitSource s;
        s.archive_status = c.archive_status;
        add_zuz_recording(s, 30);
        platform::MessageBoxRecorder boxes;
        // The hook returns ENOSPC for writes past byte 10,000 and 0 otherwise, so the file starts
        // out fine and fails partway.
        if (c.full_disk)
            player::set_file_fault_hook([](player::FileStep step, const std::string&, uint64_t offset, size_t) {
                return step == player::FileStep::kWrite && offset > 10'000 ? ENOSPC : 0;
            });
        ArchiveResult r;
        run_direct_export(request(s, c.path), {}, &r);
        // Cleared right after the run, so later cases and tests write normally.
        player::set_file_fault_hook({});
        EXPECT_EQ(r.status, c.status);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.box);
        EXPECT_EQ(boxes.boxes()[0].caption, "Error");
        // The empty reason in the first case is found in any string, so that case checks only the
        // message box.
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        EXPECT_EQ(files_in(dir.str()), 0u);
    }
}

}  // namespace
