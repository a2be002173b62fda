// The player's open sequence and playback graph end to end: dvrgen
// recordings through the source filter module, the real MPEG-4 decoder
// and the stock renderers, driven through the core as the GUI and the
// command line drive it.
#include "player/core/playback_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lumbra/unit_header.h"
#include "platform/message_box.h"
#include "platform/sync.h"
#include "player/core/picture_watch.h"
#include "player/support/recordings.h"
#include "tools/dvrgen/mzr/mzr_image.h"
#include "support/scratch.h"
#include "support/process_counts.h"
#include "support/test_files.h"

using player::PlaybackSession;

namespace {

// A refused path fails the calling test without stopping it, and the default choice is returned
// anyway.
player::MediaChoice file_choice(const std::string& path)
{
    player::MediaChoice c;
    std::string error;
    EXPECT_TRUE(player::choose_file(path, &c, &error)) << error;
    return c;
}

// A raw drive image opens as drive 0 of the driver device.
player::MediaChoice drive_choice(const std::string& image, uint8_t type)
{
    // The last argument 1 overwrites any earlier mapping, so each call points drive 0 at the
    // newest image.
    setenv("QMTDRV_MAP", ("0=" + std::filesystem::absolute(image).string()).c_str(), 1);
    player::MediaChoice c;
    std::string error;
    EXPECT_TRUE(player::choose_drive(0, type, 0, &c, &error)) << error;
    return c;
}

// With start_playing off, each test seeks and starts play itself.
player::SessionOptions quiet_options()
{
    player::SessionOptions o;
    o.start_playing = false;
    return o;
}

// Gives zeroed stats when the channel has no picture interface, so a missing renderer reads as no
// pictures.
RenderedPictureStats stats(PlaybackSession& s, int channel)
{
    RenderedPictureStats st{};
    if (IRenderedPictures* p = s.graph().pictures(channel))
        p->GetStats(&st);
    return st;
}

// False when the channel has no picture interface, or when its total has not reached count within
// ms milliseconds.
bool wait_pictures(PlaybackSession& s, int channel, uint64_t count, LONG ms = 10000)
{
    IRenderedPictures* p = s.graph().pictures(channel);
    return p && p->WaitForPictures(count, ms) == S_OK;
}

// Unsigned subtraction keeps the difference right even when the tick counter wraps round.
uint32_t elapsed_since(uint32_t start) { return platform::tick_count() - start; }

// Writes the archive again at the same test file path on every call.
std::string four_channel_archive()
{
    const std::string path = test_file_path("four_channels.avr");
    EXPECT_TRUE(player_test::write_zuz_archive(path, {}));
    return path;
}

}  // namespace

TEST(PlaybackSession, RecordedChannelsShowTheirPicturesAndAbsentOnesBlue)
{
    PlaybackSession s;
    std::vector<uint32_t> progress;
    player::SessionOptions o = quiet_options();
    // The progress reports from the open are kept so they can be checked never to pass 900.
    o.progress = [&progress](uint32_t p) { progress.push_back(p); };
    ASSERT_EQ(s.open(file_choice(four_channel_archive()), o), S_OK);
    EXPECT_EQ(s.image_width(), 352u);
    EXPECT_EQ(s.audio_type(), 20);
    EXPECT_FALSE(s.events().empty());  // the standard recording's motion, alarm and event blocks
    EXPECT_GE(s.begin_time(), dvrgen::kStandardStart);
    EXPECT_LT(s.begin_time(), s.end_time());
    for (uint32_t p : progress)
        EXPECT_LE(p, 900u);
    player::PictureWatch watch[player::kChannels];
    for (int c = 0; c < player::kChannels; ++c)
        ASSERT_TRUE(watch[c].attach(s.graph(), c));

    // 12 s in, all four channels record (the late one started at 10 s).
    const uint32_t from = dvrgen::kStandardStart + 12;
    // Because start_playing is off, seeking the source before play_forward makes the first
    // pictures come from 12 s in.
    ASSERT_EQ(s.source()->SeekTime(from), HDA_OK);
    s.play().play_forward();
    EXPECT_EQ(s.play().state(), player::kStateRun);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(wait_pictures(s, c, 8)) << c;
    // Channel 15 records nothing, so waiting for its first picture shows that absent channels are
    // rendered too.
    EXPECT_TRUE(wait_pictures(s, 15, 1));
    s.play().pause();

    for (int c = 0; c < player::kChannels; ++c) {
        SCOPED_TRACE(c);
        const RenderedPictureStats st = stats(s, c);
        uint32_t first = 0, last = 0;
        // Only channels 0 to 3 record; every other channel must show nothing but the
        // absent-channel picture.
        if (c < 4) {
            EXPECT_GE(st.pictures, 5u);
            EXPECT_EQ(st.blue, 0u) << "a recording channel never shows the absent-channel picture";
            ASSERT_TRUE(watch[c].first(&first) && watch[c].last(&last));
            EXPECT_GE(first + 1, from);  // the seek lands on the I-frame of that second
            EXPECT_LE(first, from + 1);
            EXPECT_GE(last, first);
        } else {
            EXPECT_GE(st.blue, 1u);
            EXPECT_EQ(st.pictures, st.blue);
            EXPECT_FALSE(watch[c].first(&first));
        }
    }
    uint32_t now = 0;
    ASSERT_TRUE(s.current_time(&now));
    EXPECT_GE(now, from);
    // Channel index 2 is reported as Active Channel 3, and lines end with CR LF.
    const std::string info = s.information(2);
    EXPECT_NE(info.find("Audio: G723_ADPCM Single \r\nResolution: CIF PAL\r\nActive Channel: 3"), std::string::npos)
        << info;
    for (auto& w : watch)
        w.detach();
    const uint32_t t0 = platform::tick_count();
    s.release_all();
    EXPECT_LT(elapsed_since(t0), 1000u);
    EXPECT_FALSE(s.is_open());
}

// An MZR drive is written, and seconds 10 to 40 after its first time are cut into an image file.
// Both are then opened, one through the drive mapping and one by file name. Channels 0 to 2 must
// play with no absent-channel picture, while channel 7 shows only that picture.
TEST(PlaybackSession, MzrDriveAndImagePlay)
{
    test_support::ScratchDir dir;
    const std::string drive = dir.file("mzr.dd");
    dvrgen::mzr::Manifest m;
    ASSERT_TRUE(player_test::write_mzr_drive(drive, {}, &m));
    const std::string image = dir.file("part.mzr");
    dvrgen::mzr::ImageInfo info;
    std::string error;
    ASSERT_EQ(dvrgen::mzr::write_image(drive, m, m.first_time + 10, m.first_time + 40, image, &info, &error), 0)
        << error;
    const player::MediaChoice choices[] = {drive_choice(drive, lumbra::kDriveTypeMzrDrive), file_choice(image)};
    for (const player::MediaChoice& choice : choices) {
        SCOPED_TRACE(choice.record.name);
        PlaybackSession s;
        ASSERT_EQ(s.open(choice, quiet_options()), S_OK);
        EXPECT_EQ(choice.disk_family, player::kFamilyMzr);
        s.play().play_forward();
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(wait_pictures(s, c, 25)) << c;
        s.play().pause();
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(stats(s, c).blue, 0u) << c;
        EXPECT_EQ(stats(s, 7).pictures, stats(s, 7).blue);
    }
}

namespace {

// The WAV header fields the audio test compares: format tag, channel count, byte rate and the data
// chunk's length.
struct WavFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t bytes_per_second = 0;
    uint32_t data_bytes = 0;
};

// Fails on a file shorter than 44 bytes or one without the RIFF and WAVE ids. It also fails with
// no data chunk, or when data comes before any fmt chunk, since the tag is then still 0.
bool read_wav(const std::string& path, WavFormat* f)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return false;
    auto u16 = [&b](size_t at) { return platform::load_le16(b.data() + at); };
    auto u32 = [&b](size_t at) { return platform::load_le32(b.data() + at); };
    // Each chunk is an id and a little-endian length, padded to an even size. A 16-byte fmt chunk
    // at 12 moves the walk to 12 + 8 + 16 = 36, and an odd length such as 17 adds one pad byte.
    for (size_t at = 12; at + 8 <= b.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
        // The at + 24 check makes sure the 16 bytes read from the fmt body lie inside the file.
        if (!std::memcmp(b.data() + at, "fmt ", 4) && at + 24 <= b.size()) {
            f->tag = u16(at + 8);
            f->channels = u16(at + 10);
            f->bytes_per_second = u32(at + 16);
        } else if (!std::memcmp(b.data() + at, "data", 4)) {
            f->data_bytes = u32(at + 4);
            return f->tag != 0;
        }
    }
    return false;
}

}  // namespace

TEST(PlaybackSession, AudioIntoTheWavFileHasTheFormatOfTheMediasAudioType)
{
    test_support::ScratchDir dir;
    // A nonzero product gives a ZUZ archive of that product and sub product; 0 gives an MZR drive
    // with the given audio kind and pcm type.
    struct Row {
        const char* name;
        uint32_t product, sub_product;  // ZUZ; 0: an MZR drive
        dvrgen::mzr::Audio mzr_audio;
        uint8_t pcm_type;
        uint8_t audio_type;
        uint16_t tag, channels;
        uint32_t bytes_per_second;
    };
    // The ADPCM drive row expects 2 channels at 32000 bytes per second. The a-law and mu-law rows
    // carry their pcm type through as both the audio type and the WAV tag, with one channel at
    // 8000.
    const Row rows[] = {
        {"ktra_g723", 67, 0, {}, 0, 20, 1, 1, 16000},
        {"m264_two_channel_g711", 1, 2, {}, 0, 68, 1, 1, 16000},
        {"t264_voice_library", 5, 0, {}, 0, 17, 1, 1, 16000},
        {"mzr_adpcm", 0, 0, dvrgen::mzr::Audio::adpcm, 6, 2, 1, 2, 32000},
        {"mzr_alaw", 0, 0, dvrgen::mzr::Audio::pcm, 6, 6, 6, 1, 8000},
        {"mzr_mulaw", 0, 0, dvrgen::mzr::Audio::pcm, 7, 7, 7, 1, 8000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        player::MediaChoice choice;
        if (r.product) {
            const std::string path = dir.file(std::string(r.name) + ".avr");
            player_test::ZuzArchivePlan plan;
            plan.product = r.product;
            plan.sub_product = r.sub_product;
            ASSERT_TRUE(player_test::write_zuz_archive(path, plan));
            choice = file_choice(path);
        } else {
            const std::string path = dir.file(std::string(r.name) + ".dd");
            player_test::MzrDrivePlan plan;
            plan.audio = r.mzr_audio;
            plan.pcm_type = r.pcm_type;
            ASSERT_TRUE(player_test::write_mzr_drive(path, plan));
            choice = drive_choice(path, lumbra::kDriveTypeMzrDrive);
        }
        const std::string wav = dir.file(std::string(r.name) + ".wav");
        RenderedSoundStats sound{};
        {
            PlaybackSession s;
            player::SessionOptions o = quiet_options();
            o.graph.wav_path = wav;
            ASSERT_EQ(s.open(choice, o), S_OK);
            EXPECT_EQ(s.audio_type(), r.audio_type);
            ASSERT_NE(s.graph().sound(), nullptr);
            EXPECT_TRUE(s.graph().sound_connected());
            s.play().play_forward();
            EXPECT_TRUE(wait_pictures(s, 0, 15));
            // The sound stats are read after stop, so their byte count must equal the data chunk's
            // length.
            player::ComRef<IRenderedSound> rs;
            ASSERT_EQ(s.graph().sound()->QueryInterface(IID_IRenderedSound, rs.put_void()), S_OK);
            s.play().stop();
            rs->GetStats(&sound);
        }
        EXPECT_GT(sound.bytes, 0u);
        EXPECT_EQ(sound.encoding, r.tag);
        EXPECT_EQ(sound.bytes_per_second, r.bytes_per_second);
        WavFormat f;
        ASSERT_TRUE(read_wav(wav, &f));
        EXPECT_EQ(f.tag, r.tag);
        EXPECT_EQ(f.channels, r.channels);
        EXPECT_EQ(f.bytes_per_second, r.bytes_per_second);
        EXPECT_EQ(f.data_bytes, sound.bytes);
    }
}

// Playing into the end of the recording, either way and at any speed, the
// session pauses with every window showing the last picture the reader
// delivered for its channel (backward the I-frame of its first recorded
// second, forward its last frame), and the position agrees with them.
// Backward at 2x the last I-frames still wait for their time when the
// reader reports the end.
TEST(PlaybackSession, PauseAtTheEndShowsTheLastPicturesDelivered)
{
    dvrgen::ZuzManifest m;
    const std::string path = test_file_path("end_pause.avr");
    ASSERT_TRUE(player_test::write_zuz_archive(path, {}, &m));
    PlaybackSession s;
    ASSERT_EQ(s.open(file_choice(path), quiet_options()), S_OK);
    const struct {
        int32_t direction;
        uint32_t speed_index;
    } rows[] = {{-1, 4}, {-1, 5}, {-1, 8}, {1, 4}, {1, 5}, {1, 8}};
    for (const auto& r : rows) {
        SCOPED_TRACE(player::speed_label(r.speed_index, r.direction));
        s.play().stop();
        // apply_speed sets the index and direction while stopped, before the seek and the start of
        // play.
        s.play().apply_speed(r.speed_index, r.direction);
        // The archive holds the recording from begin_time to end_time.
        const uint32_t edge = r.direction < 0 ? s.begin_time() : s.end_time();
        // Starting 3 s inside the edge keeps each run short.
        ASSERT_EQ(s.source()->SeekTime(r.direction < 0 ? edge + 3 : edge - 3), HDA_OK);
        player::PictureWatch watch[4];
        for (int c = 0; c < 4; ++c)
            ASSERT_TRUE(watch[c].attach(s.graph(), c));
        r.direction < 0 ? s.play().play_backward() : s.play().play_forward();
        platform::Event never(true, false);
        // Waits up to 20 s for the end pause to take play out of RUN.
        for (uint32_t t0 = platform::tick_count(); s.play().state() == player::kStateRun && elapsed_since(t0) < 20000;)
            platform::wait_for(never, 20);
        ASSERT_EQ(s.play().state(), player::kStatePause);
        for (const dvrgen::ChannelManifest& ch : m.channels) {
            SCOPED_TRACE(ch.channel);
            // Backward, a channel that started after begin_time ends on its first second; forward,
            // one that stopped before end_time ends on its last.
            const uint32_t expected =
                r.direction < 0 ? std::max(edge, ch.frames.front().sec) : std::min(edge, ch.frames.back().sec);
            uint32_t last = 0;
            ASSERT_TRUE(watch[ch.channel].last(&last));
            EXPECT_EQ(last, expected);
        }
        uint32_t now = 0;
        ASSERT_TRUE(s.current_time(&now));
        // The position must be the edge itself, whatever the channels' last pictures were.
        EXPECT_EQ(now, edge);
        s.play().stop();
        for (auto& w : watch)
            w.detach();
    }
}

TEST(PlaybackSession, RepeatedOpenPlaySeekReleaseCyclesLeakNoThreadOrHandle)
{
    const std::string path = four_channel_archive();
    auto cycle = [&path] {
        PlaybackSession s;
        ASSERT_EQ(s.open(file_choice(path), player::SessionOptions{}), S_OK);  // ends in RUN, as the player does
        ASSERT_TRUE(wait_pictures(s, 0, 5));
        EXPECT_TRUE(s.play().seek_time(dvrgen::kStandardStart + 30));
        s.play().faster();
        s.play().faster();
        RenderedPictureStats before = stats(s, 2);
        EXPECT_TRUE(wait_pictures(s, 2, before.pictures + 5));
        s.play().play_backward();
        s.play().step_forward();
        s.play().stop();
        const uint32_t t0 = platform::tick_count();
        s.release_all();
        EXPECT_LT(elapsed_since(t0), 1000u);
    };
    cycle();  // the first run loads the modules and opens the logs
    // Counts are taken after the first cycle, so only growth across the next three cycles counts
    // as a leak.
    const size_t fds = test_support::open_file_count();
    const size_t threads = test_support::thread_count();
    for (int i = 0; i < 3; ++i)
        cycle();
    EXPECT_EQ(test_support::open_file_count(), fds);
    EXPECT_EQ(test_support::thread_count(), threads);
}

TEST(PlaybackSession, AReaderFailureWhilePlayingDoesNotStallTheGraph)
{
    test_support::ScratchDir dir;
    const std::string path = dir.file("shrinking.avr");
    std::filesystem::copy_file(four_channel_archive(), path);
    platform::MessageBoxRecorder boxes;
    PlaybackSession s;
    ASSERT_EQ(s.open(file_choice(path), quiet_options()), S_OK);
    s.play().play_forward();
    ASSERT_TRUE(wait_pictures(s, 0, 5));
    // The drive goes away under the reader: every block read from now on fails.
    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    const uint64_t shown = stats(s, 0).pictures;
    // The result is ignored, because pictures may stop arriving; the wait only gives the reader
    // time to reach the failing reads.
    wait_pictures(s, 0, shown + 40, 3000);

    // current_time, the seek, the turn and the stop together must return within a second while
    // every read fails.
    uint32_t t0 = platform::tick_count();
    uint32_t now = 0;
    EXPECT_TRUE(s.current_time(&now));
    s.play().seek_time(dvrgen::kStandardStart + 40);
    s.play().play_backward();
    s.play().stop();
    EXPECT_LT(elapsed_since(t0), 1000u);
    t0 = platform::tick_count();
    s.release_all();
    EXPECT_LT(elapsed_since(t0), 1000u);
}

TEST(PlaybackSession, FailedOpensLeaveNothingOpen)
{
    test_support::ScratchDir dir;
    const std::string junk = dir.file("junk.avr");
    test_support::make_image(junk, 4096);
    platform::MessageBoxRecorder boxes;
    PlaybackSession s;
    EXPECT_TRUE(FAILED(s.open(file_choice(junk), quiet_options())));
    // The open fails at its drive step, and the session holds neither an open drive nor a built
    // graph.
    EXPECT_EQ(s.failed_step(), player::OpenStep::kOpenDrive);
    EXPECT_FALSE(s.is_open());
    EXPECT_FALSE(s.graph().built());
    // The reader refused the file: no recording, not a broken installation;
    // the system's words come first, then what is wrong, naming the file.
    ASSERT_GE(boxes.count(), 1u);
    const std::string why = "not a ZUZ archive: its last 512 bytes hold no archive header (\"HvVd\" or \"HvVf\")";
    EXPECT_EQ(boxes.boxes().back().text,
              "Cannot detect video on hard drive or file. Try open another one.\n" + junk + ": " + why);
    // failure_text holds only the reader's reason, without the system's words and the path that
    // the box adds.
    EXPECT_EQ(s.failure_text(), why);
    EXPECT_EQ(boxes.boxes().back().caption, "Error");
    // A good open after a failed one works.
    EXPECT_EQ(s.open(file_choice(four_channel_archive()), quiet_options()), S_OK);
    EXPECT_TRUE(s.is_open());
}
