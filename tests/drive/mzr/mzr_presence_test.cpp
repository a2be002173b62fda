// The channels an MZR reader reports present, on dvrgen drives: a channel
// with recordings at the current time is in the mask from the first unit
// after a start or a seek (else its window shows the absent-channel blue
// picture instead of its own), and one without recordings then is not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "drive/mzr/mzr.h"
#include "lumbra/unit_header.h"
#include "support/test_files.h"
#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"
#include "tools/dvrgen/mzr/mzr_recording.h"

namespace gen = dvrgen::mzr;

namespace {

constexpr uint32_t kSeconds = 60;
constexpr uint32_t kChannelTwoStops = 20;  // channel 2 records the first 20 s only

// Channels 0 and 1 record a minute, channel 2 its first 20 s; 10 fps, an
// I-frame a second, small blocks so that a seek lands in a later block.
gen::Manifest write_drive(const std::string& path)
{
    gen::Recording rec = gen::simple_recording(gen::marketed_sectors(80), 3, gen::kDefaultStart, kSeconds);
    rec.fps = 10;
    rec.gop = 10;
    rec.max_entries_per_block = 100;
    for (gen::Channel& c : rec.channels)
        if (c.number == 2)
            c.spans = {{gen::kDefaultStart, gen::kDefaultStart + kChannelTwoStops}};
    auto source = gen::make_stub_source(rec.width, rec.height, rec.fps, 3000, 800);
    gen::Manifest m;
    std::string error;
    EXPECT_EQ(gen::write_drive(rec, *source, path, &m, &error), 0) << error;
    return m;
}

struct Case {
    const char* name;
    int32_t seek;        // seconds after the start; -1: no seek, the start
    uint32_t recording;  // the channels that record there
};

TEST(MzrPresence, RecordedChannelsArePresentFromTheFirstUnit)
{
    const std::string drive = test_file_path("mzr_presence.dd");
    const gen::Manifest m = write_drive(drive);
    ASSERT_FALSE(HasFailure());
    setenv("QMTDRV_MAP", ("0=" + drive).c_str(), 1);
    CHV_MZR r;
    ASSERT_EQ(r.drive_open(0, kTypeMzrDrive, nullptr), HDA_OK);
    ASSERT_EQ(r.track_init(), HDA_OK);
    const Case cases[] = {
        {"start", -1, 0x7},
        {"seek to 10 s", 10, 0x7},
        {"seek back to 5 s", 5, 0x7},
        {"seek to 40 s", 40, 0x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.seek >= 0)
            ASSERT_FALSE(HDA_FAILED(r.hda_set(kSetTime, m.first_time + uint32_t(c.seek), 0)));
        // As the filter does at every start of streaming: the flush shows
        // the absent-channel picture only where no channel records.
        EXPECT_EQ(r.channels_near_position(), c.recording);
        ASSERT_EQ(r.hda_set(kSetClearDelivered, 0, 0), HDA_OK);
        // Two recorded seconds: every picture goes to a present channel,
        // and after every I-frame (when absent channels get their blue
        // picture) exactly the recording channels are present.
        const uint32_t from = c.seek < 0 ? m.first_time : m.first_time + uint32_t(c.seek);
        int units = 0;
        for (;;) {
            uint32_t mask = 0;
            const uint32_t code = r.track_delv(&mask);
            ASSERT_FALSE(HDA_FAILED(code));
            if (r.hda_info(kInfoTrkTime) >= from + 2)
                break;
            const uint32_t channel = (code >> 8) & 0xFF;
            EXPECT_TRUE(mask & (1u << channel)) << "unit " << units << " of channel " << channel;
            if ((code & 0xFF) == lumbra::kMediaIFrame)
                EXPECT_EQ(mask, c.recording) << "unit " << units;
            ++units;
        }
        EXPECT_GE(units, 20);
    }
    unsetenv("QMTDRV_MAP");
}

}  // namespace
