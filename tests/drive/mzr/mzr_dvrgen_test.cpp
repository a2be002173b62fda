// CHV_MZR end to end on drives and images written by dvrgen, our recorder
// synthesiser written independently from the same layout: the drive is
// attached as drive 0 through the drive map and read through the driver
// device, an image is opened as a file. Every usable entry the manifest lists
// must come out of playback in ring order, and nothing else.
#include <gtest/gtest.h>
#include "support/test_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "drive/mzr/mzr.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"
#include "tools/dvrgen/mzr/mzr_image.h"
#include "tools/dvrgen/mzr/mzr_recording.h"

namespace gen = dvrgen::mzr;

static uint32_t mzrfix_rd(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

namespace {

struct Variant {
    const char* name;
    gen::Wrap wrap;
    gen::Audio audio;
    gen::Trailer trailer;
    bool archive_types;
};

std::string path_for(const std::string& name) { return test_file_path(name); }

gen::Manifest write(const Variant& v, const std::string& path)
{
    gen::Recording rec = gen::simple_recording(gen::marketed_sectors(80), 3, gen::kDefaultStart, 150);
    rec.fps = 5;
    rec.gop = 5;
    rec.wrap = v.wrap;
    rec.audio = v.audio;
    rec.trailer = v.trailer;
    rec.archive_types = v.archive_types;
    // Small blocks, so a short recording fills several segments.
    rec.max_entries_per_block = v.wrap == gen::Wrap::none ? 40 : 10;
    auto source = gen::make_stub_source(rec.width, rec.height, rec.fps, 3000, 800);
    gen::Manifest m;
    std::string error;
    EXPECT_EQ(gen::write_drive(rec, *source, path, &m, &error), 0) << error;
    return m;
}

// Plays from the current position and checks the entries against the
// manifest's media [first, last].
void expect_playback(CHV_MZR& r, const gen::Manifest& m, size_t first, size_t last)
{
    for (size_t i = first; i <= last; ++i) {
        const gen::MediaInfo& e = m.media[i];
        uint32_t code = r.track_next();
        ASSERT_FALSE(HDA_FAILED(code)) << i;
        ASSERT_EQ(code, e.channel * 256u + e.type)
            << "media " << i << " at " << e.segment << "-" << e.block << "-" << e.index << " offset " << e.offset
            << " size " << e.size << " time " << e.time;
        CHV_MZR::Cursor c = r.cursor();
        ASSERT_EQ(c.blk, e.block) << i;
        ASSERT_EQ(c.media, e.index) << i;
        ASSERT_EQ(r.hda_info(kInfoTrkTime), e.time) << i;
    }
}

// Backward from the end of the range the entries come back down to the
// manifest's media first, then the start of the recording, which stays.
void expect_backward_to_start(CHV_MZR& r, const gen::Manifest& m, size_t first, size_t last)
{
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, uint32_t(-1)), HDA_OK);
    ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTimeEnd, 0, 0)));
    for (size_t i = last + 1; i-- > first;) {
        const gen::MediaInfo& e = m.media[i];
        const uint32_t code = r.track_next();
        ASSERT_EQ(code, e.channel * 256u + e.type) << "media " << i;
        ASSERT_EQ(r.cursor().media, e.index) << i;
    }
    EXPECT_EQ(r.track_next(), HDA_END_OF_DATA);
    EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA);
    ASSERT_EQ(r.hda_set(kSetSpeed, 1, 1), HDA_OK);
}

class MzrDvrgen : public ::testing::TestWithParam<Variant> {};

}  // namespace

TEST_P(MzrDvrgen, DriveAndImageReadAsWritten)
{
    const Variant& v = GetParam();
    const std::string drive = path_for(std::string("mzr_") + v.name + ".dd");
    gen::Manifest m = write(v, drive);
    ASSERT_FALSE(m.media.empty());
    if (HasFailure())
        return;
    setenv("QMTDRV_MAP", ("0=" + drive).c_str(), 1);
    {
        CHV_MZR r;
        ASSERT_EQ(r.drive_open(0, kTypeMzrDrive, nullptr), HDA_OK);
        EXPECT_EQ(r.seg_size(), m.geometry.seg_size);
        EXPECT_EQ(r.hda_info(kInfoWidth), m.width);
        EXPECT_EQ(r.hda_info(kInfoHeight), m.height);
        EXPECT_EQ(r.hda_info(kInfoAudio), m.audio_type);
        EXPECT_EQ(r.hda_info(kInfoFrameTag), m.frame_tag);
        ASSERT_EQ(r.track_init(), HDA_OK);
        EXPECT_EQ(r.dev_word(mzr::kDevOldestSeg), m.oldest_segment);
        EXPECT_EQ(r.dev_word(mzr::kDevOldestBlk), m.oldest_block);
        EXPECT_EQ(r.dev_word(mzr::kDevLatestSeg), m.latest_segment);
        EXPECT_EQ(r.dev_word(mzr::kDevLatestBlk), m.latest_block);
        EXPECT_EQ(r.hda_info(kInfoTs), m.first_time);
        EXPECT_EQ(r.hda_info(kInfoTe), m.last_time);
        // Every entry once, then the end of the recording: it does not go
        // round the ring to the oldest entries again.
        expect_playback(r, m, 0, m.media.size() - 1);
        EXPECT_EQ(r.track_next(), HDA_END_OF_DATA);
        EXPECT_EQ(r.track_delv(nullptr), HDA_END_OF_DATA);
        EXPECT_EQ(r.hda_info(kInfoTrkTime), m.last_time);
        expect_backward_to_start(r, m, 0, m.media.size() - 1);

        // Seeks land on the first entry at or after the time.
        for (uint32_t t = m.first_time; t <= m.last_time; t += 7) {
            ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTime, t, 0)));
            auto at =
                std::find_if(m.media.begin(), m.media.end(), [&](const gen::MediaInfo& e) { return e.time >= t; });
            size_t i = size_t(at - m.media.begin());
            expect_playback(r, m, i, std::min(i + 3, m.media.size() - 1));
        }

        std::vector<uint8_t> rec(12 * (r.hda_info(kInfoEvents) + 1));
        ASSERT_EQ(r.export_event(rec.data()), HDA_OK);
        std::vector<std::pair<uint32_t, uint32_t>> got, want;
        for (uint32_t i = 0; i < mzrfix_rd(rec.data()); ++i)
            got.push_back({mzrfix_rd(&rec[12 * (i + 1)]), mzrfix_rd(&rec[12 * (i + 1) + 4])});
        for (const gen::EventInfo& e : m.events)
            if (e.in_range)
                want.push_back({e.time, e.type});
        EXPECT_EQ(got, want);
    }
    unsetenv("QMTDRV_MAP");

    // An image of the middle of the recording, read back as a file.
    const std::string image = path_for(std::string("mzr_") + v.name + ".mzr");
    gen::ImageInfo info;
    std::string error;
    ASSERT_EQ(gen::write_image(drive, m, m.first_time + 20, m.last_time - 20, image, &info, &error), 0) << error;
    CHV_MZR img;
    ASSERT_EQ(img.drive_open(0, kTypeMzrImage, image.c_str()), HDA_OK);
    ASSERT_EQ(img.track_init(), HDA_OK);
    size_t first = 0, last = 0;
    for (size_t i = 0; i < m.media.size(); ++i) {
        const gen::MediaInfo& e = m.media[i];
        if (e.segment == info.start_segment && e.block == info.start_block && e.index == info.start_media)
            first = i;
        if (e.segment == info.end_segment && e.block == info.end_block && e.index == info.end_media)
            last = i;
    }
    ASSERT_LT(first, last);
    EXPECT_EQ(img.hda_info(kInfoTs), m.media[first].time);
    EXPECT_EQ(img.hda_info(kInfoTe), m.media[last].time);
    expect_playback(img, m, first, last);
    EXPECT_EQ(img.track_next(), HDA_END_OF_DATA);
    expect_backward_to_start(img, m, first, last);
    if (!HasFailure()) {
        std::filesystem::remove(drive);
        std::filesystem::remove(image);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, MzrDvrgen,
    ::testing::Values(Variant{"once_adpcm", gen::Wrap::none, gen::Audio::adpcm, gen::Trailer::none, false},
                      Variant{"segments_pcm", gen::Wrap::segments, gen::Audio::pcm, gen::Trailer::atm_long, false},
                      Variant{"inside_adpcm", gen::Wrap::inside, gen::Audio::adpcm, gen::Trailer::tag_short, true},
                      Variant{"inside_liar", gen::Wrap::inside, gen::Audio::none, gen::Trailer::liar, false}),
    [](const ::testing::TestParamInfo<Variant>& p) { return std::string(p.param.name); });
