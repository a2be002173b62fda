/*
 * Drives AviMuxCore directly, which takes timed or untimed video samples and audio bytes between
 * start and finish. It derives the file's frame rate from the sample times or from the media type.
 * Table cases feed known times and check the rate, the frame count and how many empty frames were
 * inserted to keep later frames in time, and probe_avi confirms each result from the file. Other
 * tests cover audio given before the rate is known, failing writes on a missing folder and on
 * /dev/full, and a stream that receives no frames.
 */
#include "graph/stock/avi_mux_core.h"

#include <gtest/gtest.h>

#include <vector>

#include "graph/stock/avi_probe.h"
#include "graph/stock/video_encoder.h"
#include "support/scratch.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// REFERENCE_TIME counts 100 ns units, so one millisecond is 10,000 of them.
constexpr REFERENCE_TIME kMs = 10'000;

// Real MPEG-4 V3 frames, so that the files decode.
std::vector<std::vector<uint8_t>> encoded_frames(int count)
{
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    VideoEncoder enc;
    EXPECT_TRUE(enc.open(kWidth, kHeight, 25));
    std::vector<uint32_t> pixels(kWidth * kHeight);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < count; ++i) {
        // Green rises by 5 per frame, so consecutive pictures differ.
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u | uint32_t(i * 5) << 8);
        std::vector<uint8_t> frame;
        bool key = false;
        EXPECT_TRUE(enc.encode(pixels.data(), kWidth, kHeight, &frame, &key));
        frames.push_back(frame);
    }
    return frames;
}

// count times from first_ms, step_ms apart.
std::vector<int> steps(int count, int first_ms, int step_ms)
{
    std::vector<int> t;
    for (int i = 0; i < count; ++i)
        t.push_back(first_ms + i * step_ms);
    return t;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With frame_time 0 the rate must come from the sample times, or the default for untimed samples;
// otherwise it is the frame duration, e.g. 40 * kMs for 25 fps.
AviMuxCore::Video video_type(REFERENCE_TIME frame_time = 0)
{
    return {AviFile::VideoCodec::Msmpeg4v3, kWidth, kHeight, frame_time};
}

// One row of the timing table. times_ms are sample start times, untimed_frames counts samples sent
// without times when times_ms is empty, and fps, frames and empty are the expected results.
struct TimingCase {
    const char* name;
    std::vector<int> times_ms;  // empty: untimed samples
    int untimed_frames;
    REFERENCE_TIME type_frame_time;
    int fps;
    int frames;  // written, empty ones included
    int empty;
};

TEST(AviMuxCore, PlacesFramesByTheirTimes)
{
    // In the 1 s pause case the frames sit at 0..900 ms and 1900..2800 ms. At 10 fps the second
    // run starts at slot 19, so slots 10..18 become 9 empty frames and the file holds 29. With a 5
    // s pause only 30 empty frames are expected, giving 10 + 30 + 10 = 50.
    const TimingCase cases[] = {
        {"25 fps from the times", steps(12, 1000, 40), 0, 0, 25, 12, 0},
        {"rate from the type", steps(5, 0, 100), 0, 100 * kMs, 10, 5, 0},
        {"a jittery 10 fps", {0, 95, 205, 300, 398, 502, 600, 700, 801, 899}, 0, 0, 10, 10, 0},
        {"a 1 s pause is kept", join(steps(10, 0, 100), steps(10, 1900, 100)), 0, 0, 10, 29, 9},
        {"a 5 s pause shrinks to 3 s", join(steps(10, 0, 100), steps(10, 5900, 100)), 0, 0, 10, 50, 30},
        {"early frames are not dropped", steps(10, 0, 20), 0, 40 * kMs, 25, 10, 0},
        {"times going back restart the count", join(steps(8, 5000, 40), steps(8, 0, 40)), 0, 0, 25, 16, 0},
        {"untimed frames at the default rate", {}, 6, 0, 25, 6, 0},
    };
    test_support::ScratchDir dir;
    const auto frames = encoded_frames(20);
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("timing.avi");
        AviMuxCore mux;
        ASSERT_TRUE(mux.start(path, video_type(c.type_frame_time), nullptr)) << mux.error();
        // Untimed cases have no times to count, so their sample count comes from untimed_frames.
        const size_t n = c.times_ms.empty() ? size_t(c.untimed_frames) : c.times_ms.size();
        for (size_t i = 0; i < n; ++i) {
            const bool timed = !c.times_ms.empty();
            // The 20 encoded frames are reused in a cycle, and the sample that restarts the cycle
            // is flagged as a key frame.
            const auto& f = frames[i % frames.size()];
            ASSERT_TRUE(
                mux.add_video(f.data(), f.size(), i % frames.size() == 0, timed, timed ? c.times_ms[i] * kMs : 0));
        }
        ASSERT_TRUE(mux.finish()) << mux.error();
        EXPECT_EQ(mux.fps(), c.fps);
        EXPECT_EQ(mux.frames(), c.frames);
        EXPECT_EQ(mux.empty_frames(), c.empty);
        const AviProbe p = probe_avi(path);
        ASSERT_TRUE(p.opened);
        // The header length includes the empty frames, while packets, index entries and decoded
        // pictures count only the n samples actually sent.
        EXPECT_EQ(p.header_frames, c.frames);
        EXPECT_EQ(p.video_packets, int(n));
        EXPECT_EQ(p.index_entries, int(n));
        EXPECT_EQ(p.last_video_pts, c.frames - 1) << "the empty frames keep the later ones in time";
        EXPECT_DOUBLE_EQ(p.fps, c.fps);
        EXPECT_EQ(p.decoded, int(n));
    }
}

TEST(AviMuxCore, AudioHeldUntilTheRateIsKnownKeepsEveryByte)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("audio.avi");
    const auto frames = encoded_frames(10);
    AudioFormat pcm{AudioFormat::kPcm16, 1, 8000};
    AviMuxCore mux;
    // The type carries no frame time, so the rate is unknown when the first audio chunk arrives.
    ASSERT_TRUE(mux.start(path, video_type(), &pcm));
    std::vector<uint8_t> sound(640);
    int64_t sent = 0;
    for (int i = 0; i < 10; ++i) {
        for (size_t k = 0; k < sound.size(); ++k)
            sound[k] = uint8_t(i * 7 + k);
        ASSERT_TRUE(mux.add_audio(sound.data(), sound.size()));
        sent += int64_t(sound.size());
        ASSERT_TRUE(mux.add_video(frames[i].data(), frames[i].size(), i == 0, true, i * 40 * kMs));
    }
    ASSERT_TRUE(mux.finish());
    // The mux's own count and the bytes read back from the file must both equal everything sent.
    EXPECT_EQ(mux.audio_bytes(), sent);
    const AviProbe p = probe_avi(path);
    EXPECT_EQ(int64_t(p.audio.size()), sent);
    EXPECT_EQ(p.decoded, 10);
}

TEST(AviMuxCore, FailsWhenTheFileCannotBeWritten)
{
    test_support::ScratchDir dir;
    AviMuxCore mux;
    EXPECT_FALSE(mux.start(dir.file("missing/folder/x.avi"), video_type(), nullptr));
    EXPECT_NE(mux.error().find("missing/folder/x.avi"), std::string::npos);
    EXPECT_FALSE(mux.add_video(nullptr, 0, true, false, 0)) << "nothing is open";

    // A full disk: every write fails, and the end says so.
    const auto frames = encoded_frames(20);
    // /dev/full opens but rejects writes with ENOSPC, so start succeeds and the failure only shows
    // later.
    ASSERT_TRUE(mux.start("/dev/full", video_type(40 * kMs), nullptr));
    bool ok = true;
    // 200 frames give enough data for buffered writes to reach the device; the loop stops at the
    // first refused frame.
    for (int i = 0; i < 200 && ok; ++i)
        ok = mux.add_video(frames[i % 20].data(), frames[i % 20].size(), i % 20 == 0, true, i * 40 * kMs);
    // finish is still called after a failed write, and either failure makes the result false.
    ok = mux.finish() && ok;
    EXPECT_FALSE(ok);
    EXPECT_FALSE(mux.error().empty());
}

TEST(AviMuxCore, AStreamWithoutFramesStillGivesAFileThatOpens)
{
    test_support::ScratchDir dir;
    AviMuxCore mux;
    ASSERT_TRUE(mux.start(dir.file("empty.avi"), video_type(), nullptr));
    ASSERT_TRUE(mux.finish());
    const AviProbe p = probe_avi(dir.file("empty.avi"));
    EXPECT_TRUE(p.opened);
    EXPECT_EQ(p.video_packets, 0);
}

}  // namespace
