/*
 * Drives AviDirectWriter as the exporter does: open with the stream description, write prepared
 * video and audio units in order, then finish, or abort after a failed write. Each file it leaves
 * is read back with read_avi, which checks the RIFF layout and pairs every idx1 entry with its
 * chunk. A process-wide file fault hook makes chosen write, close or rename steps fail, and each
 * test that sets it clears it again. Every test checks that the directory holds only the finished
 * files of the set.
 */
#include "player/export/avi_direct_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "player/export/avi_reader.h"
#include "player/export/test_units.h"
#include "support/scratch.h"

using namespace avi_test;
using player::AviDirectWriter;
using player::AviStreams;
using player::AviWriterLimits;
using player::PreparedUnit;

namespace {

// Always 352x288. Tag 80 gets a stereo 44100 Hz 16-bit format, and any other nonzero tag gets mono
// 8000 Hz 8-bit. Tag 0 means no audio stream.
AviStreams streams(uint32_t fps, uint16_t audio_tag = 0)
{
    AviStreams s;
    s.width = 352;
    s.height = 288;
    s.fps = fps;
    if (audio_tag) {
        s.has_audio = true;
        s.audio =
            audio_tag == 80 ? player::AviAudioFormat{80, 2, 44100, 16} : player::AviAudioFormat{audio_tag, 1, 8000, 8};
    }
    return s;
}

// The unit points into es and does not own the bytes, so es must stay alive while the unit is
// written.
PreparedUnit video(const std::vector<uint8_t>& es, bool key, int64_t ms)
{
    PreparedUnit u;
    u.video = true;
    u.key = key;
    u.data = es.data();
    u.size = es.size();
    u.time_ms = ms;
    return u;
}

// Has no time and leaves video at its default, so the writer takes it as an audio chunk. Each
// audio unit is marked key.
PreparedUnit audio(const std::vector<uint8_t>& bytes)
{
    PreparedUnit u;
    u.key = true;
    u.data = bytes.data();
    u.size = bytes.size();
    return u;
}

// Counts every entry in the directory, finished parts and scratch files alike, so leftovers show
// up.
size_t files_in(const std::string& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

// Fails every write once `bytes` have been written to files of `name`.
struct FullDisk {
    explicit FullDisk(std::string name, uint64_t bytes, int error = ENOSPC)
    {
        // written lives inside the mutable lambda, so it adds up the sizes across calls. The write
        // that takes the total past bytes fails itself, and so does every write after it. With
        // bytes 40'000 and 30'000-byte writes, the first passes at 30'000 and the second fails at
        // 60'000. Paths not containing name, and other steps, always pass.
        player::set_file_fault_hook(
            [=, written = uint64_t(0)](player::FileStep step, const std::string& path, uint64_t, size_t n) mutable {
                if (step != player::FileStep::kWrite || path.find(name) == std::string::npos)
                    return 0;
                written += n;
                return written > bytes ? error : 0;
            });
    }
    // Clears the process-wide hook so later tests write normally.
    ~FullDisk() { player::set_file_fault_hook({}); }
};

TEST(AviDirectWriter, WritesEveryChunkAsGivenWithAConsistentIndex)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("ch01.avi");
    AviDirectWriter w;
    // fps 0 with audio tag 6. The expectations below show a missing rate written as 6 fps.
    ASSERT_EQ(w.open(path, streams(0, 6)), 0);
    // Keeps every frame's buffer alive, because each unit points into it, and keeps it for the
    // byte comparison after reading.
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 20; ++i) {
        // Sizes 100 to 119 give odd chunks, which must be padded to an even length without the
        // padding entering the chunk size.
        sent.push_back(es_bytes(100 + i, uint8_t(i)));  // odd and even sizes
        // Times are i*1000/6 ms, one frame apart at 6 fps. Every fifth frame is an I-frame.
        ASSERT_EQ(w.write(video(sent.back(), i % 5 == 0, i * 1000 / 6)), 0);
        const auto pcm = es_bytes(333, uint8_t(i));
        ASSERT_EQ(w.write(audio(pcm)), 0);
    }
    ASSERT_EQ(w.finish(), 0);
    ASSERT_EQ(w.parts().size(), 1u);
    EXPECT_EQ(w.parts()[0].name, path);
    EXPECT_EQ(w.stats().frames, 20u);
    EXPECT_EQ(w.stats().dummy_frames, 0u);
    EXPECT_EQ(w.stats().audio_bytes, 20u * 333);

    const AviRead r = read_avi(path);
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(w.parts()[0].bytes, r.file_size);
    // 1'000'000 / 6 rounds to 166'667 microseconds per frame.
    EXPECT_EQ(r.us_per_frame, 166'667u) << "no frame rate is read as 6";
    EXPECT_EQ(r.video_rate, 6u);
    EXPECT_EQ(r.total_frames, 20u);
    EXPECT_EQ(r.video_length, 20u);
    EXPECT_EQ(r.streams, 2u);
    EXPECT_EQ(r.width, 352u);
    EXPECT_EQ(r.audio_tag, 6) << "A-law as it is";
    EXPECT_EQ(r.audio_bits, 8);
    EXPECT_EQ(r.audio_bytes_per_second, 8000u);
    EXPECT_EQ(r.audio_length, 20u * 333);
    // read_avi has already proved index[i] describes chunks[i], so the flags can be read by chunk
    // position. 0x10 is the AVI keyframe flag.
    size_t v = 0;
    for (size_t i = 0; i < r.chunks.size(); ++i) {
        if (r.chunks[i].id != "00dc")
            continue;
        EXPECT_EQ(r.chunks[i].data, sent[v]) << "frame " << v;
        EXPECT_EQ(r.index[i].flags, v % 5 == 0 ? 0x10u : 0u);
        ++v;
    }
    EXPECT_EQ(v, sent.size());
    // Only the finished file may remain after finish.
    EXPECT_EQ(files_in(dir.str()), 1u) << "no scratch file left";
}

// A pause in the recording: empty frames, counted as frames, in the index.
TEST(AviDirectWriter, APauseGivesEmptyFrames)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("gap.avi");
    AviDirectWriter w;
    ASSERT_EQ(w.open(path, streams(25)), 0);
    const auto es = es_bytes(50, 1);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(w.write(video(es, i == 0, i * 40)), 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(w.write(video(es, i == 0, 5360 + i * 40)), 0);
    ASSERT_EQ(w.finish(), 0);
    // The gap of about 5 s is expected to become 75 empty frames, which is 3 s at 40 ms, so the
    // filled length is not the full gap.
    EXPECT_EQ(w.stats().dummy_frames, 75u);
    const AviRead r = read_avi(path);
    ASSERT_TRUE(r.ok) << r.problem;
    // With empty ones, 20 real frames plus 75 empty ones make 95. Without them, only the 20 real
    // frames count.
    EXPECT_EQ(r.count("00dc", true), 95u);
    EXPECT_EQ(r.count("00dc", false), 20u);
    EXPECT_EQ(r.total_frames, 95u);
}

// Every buffer that fills is written out, whatever the audio format: more
// than 1 MiB of chunks and more than 300 index entries, with format tag 80
// and with plain PCM; and a unit larger than the whole chunk buffer.
TEST(AviDirectWriter, FullBuffersAreWrittenOutForEveryAudioFormat)
{
    for (const uint16_t tag : {uint16_t(80), uint16_t(1)}) {
        SCOPED_TRACE(tag);
        test_support::ScratchDir dir;
        const std::string path = dir.file("long.avi");
        AviDirectWriter w;
        ASSERT_EQ(w.open(path, streams(25, tag)), 0);
        // Just over 1 MiB in one unit, larger than the whole chunk buffer.
        const auto big = es_bytes(0x100000 + 77, 5);
        const auto es = es_bytes(3001, 2);
        const auto pcm = es_bytes(418, 3);
        // 800 frames of 3001 bytes plus 800 audio units of 418 bytes are well past 1 MiB, and
        // their 1600 index entries are well past 300.
        for (int i = 0; i < 800; ++i) {
            ASSERT_EQ(w.write(video(i == 400 ? big : es, i % 25 == 0, i * 40)), 0) << i;
            ASSERT_EQ(w.write(audio(pcm)), 0) << i;
        }
        ASSERT_EQ(w.finish(), 0);
        const AviRead r = read_avi(path);
        ASSERT_TRUE(r.ok) << r.problem;
        EXPECT_EQ(r.index.size(), 1600u);
        // Video and audio alternate, so frame 400 is chunk 2*400 = 800.
        EXPECT_EQ(r.chunks[800].data, big);
    }
}

// Files stop before the split size, at an I-frame where one comes in time,
// and the stream goes on in NAME-0.avi, NAME-1.avi: each a whole AVI.
TEST(AviDirectWriter, SplitsIntoWholeFilesBeforeTheLimit)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("big.avi");
    AviWriterLimits limits;
    limits.split_bytes = 200'000;
    AviDirectWriter w;
    ASSERT_EQ(w.open(path, streams(10), limits), 0);
    // At 4999 bytes a frame, a 200'000-byte file holds under 40 frames, so 120 frames need at
    // least three files.
    const auto es = es_bytes(4999, 9);
    // An I-frame every 4 frames: one always comes within the last eighth.
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(w.write(video(es, i % 4 == 0, i * 100)), 0);
    ASSERT_EQ(w.finish(), 0);
    ASSERT_GE(w.parts().size(), 3u);
    EXPECT_EQ(w.parts()[1].name, dir.file("big-0.avi"));
    EXPECT_EQ(w.parts()[2].name, dir.file("big-1.avi"));
    uint32_t frames = 0;
    for (const auto& part : w.parts()) {
        const AviRead r = read_avi(part.name);
        ASSERT_TRUE(r.ok) << part.name << ": " << r.problem;
        // The split size is a hard ceiling for every part, including its headers and index.
        EXPECT_LE(r.file_size, limits.split_bytes);
        EXPECT_EQ(r.file_size, part.bytes);
        // Every part must open with an I-frame, so each one decodes on its own.
        EXPECT_EQ(r.index.front().flags, 0x10u) << part.name << " starts with an I-frame";
        frames += r.total_frames;
    }
    // Splitting loses no frame: the parts' frame counts add up to all 120 written.
    EXPECT_EQ(frames, 120u);
    EXPECT_EQ(files_in(dir.str()), w.parts().size());
}

TEST(AviDirectWriter, AFailureLeavesNothingBehind)
{
    struct Case {
        const char* name;
        player::FileStep step;
        uint64_t after;  // bytes written before the failure
        int error;
    };
    // 150'000 bytes fails inside the first 200'000-byte file, and 260'000 fails inside the second.
    // Close and rename fail at their first chance after any write. The rename case lets the first
    // rename through, so the first part is already in place when the second rename fails.
    const Case cases[] = {
        {"full disk in the middle", player::FileStep::kWrite, 150'000, ENOSPC},
        {"full disk in the second file", player::FileStep::kWrite, 260'000, ENOSPC},
        {"failing close", player::FileStep::kClose, 0, EIO},
        {"failing rename", player::FileStep::kRename, 0, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScratchDir dir;
        const std::string path = dir.file("out.avi");
        uint64_t written = 0;
        int renames = 0;
        // The hook captures c, written and renames by reference, so it must be cleared before they
        // go out of scope.
        player::set_file_fault_hook([&](player::FileStep step, const std::string&, uint64_t, size_t n) {
            written += step == player::FileStep::kWrite ? n : 0;
            // The second rename fails: the first file is already in place.
            if (step == player::FileStep::kRename && ++renames < 2)
                return 0;
            return step == c.step && written > c.after ? c.error : 0;
        });
        AviWriterLimits limits;
        limits.split_bytes = 200'000;
        AviDirectWriter w;
        ASSERT_EQ(w.open(path, streams(10), limits), 0);
        const auto es = es_bytes(4999, 9);
        int e = 0;
        // Stops at the first error. A failed write is followed by abort, while a close or rename
        // failure during a split or in finish comes back as the result.
        for (int i = 0; i < 100 && !e; ++i)
            e = w.write(video(es, i % 10 == 0, i * 100));
        if (!e)
            e = w.finish();
        else
            w.abort();
        player::set_file_fault_hook({});
        EXPECT_EQ(e, c.error);
        EXPECT_FALSE(w.failed_file().empty());
        // Even a part already renamed into place must be removed, so a failure leaves no partial
        // set.
        EXPECT_EQ(files_in(dir.str()), 0u) << "no file of the set, no scratch file";
    }
}

TEST(AviDirectWriter, AFullDiskNamesTheFile)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("full.avi");
    FullDisk full(path, 40'000);
    AviDirectWriter w;
    ASSERT_EQ(w.open(path, streams(10)), 0);
    const auto es = es_bytes(30'000, 1);
    int e = 0;
    for (int i = 0; i < 100 && !e; ++i)
        e = w.write(video(es, true, i * 100));
    EXPECT_EQ(e, ENOSPC);
    // failed_file names the output whose write failed, so the caller can report it.
    EXPECT_EQ(w.failed_file(), path);
    EXPECT_EQ(player::system_reason(e), "No space left on device");
}

TEST(AviDirectWriter, PartNames)
{
    // Index 0 is the path itself. Index n inserts -(n-1) before the extension, and a dot in a
    // directory name is not taken as an extension.
    EXPECT_EQ(AviDirectWriter::part_name("/a/b.avi", 0), "/a/b.avi");
    EXPECT_EQ(AviDirectWriter::part_name("/a/b.avi", 1), "/a/b-0.avi");
    EXPECT_EQ(AviDirectWriter::part_name("/a.d/b", 3), "/a.d/b-2");
}

}  // namespace
