/*
 * Checks the caption text and position a snapshot gets from the overlay flags, the default file
 * name built from a time and channel index, and the rule that only a .jpg extension, in any case,
 * selects JPEG.
 */
#include "player/core/snapshot.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kMay1st1230 = 1272717000;  // 2010-05-01 12:30:00

}  // namespace

TEST(Snapshot, TextAndPlaceFollowTheOverlayTheFilterBurnsIn)
{
    // Bit 0x04 drops the time and shows a two-digit channel. Bit 0x02 drops the channel and moves
    // the text to the width minus 170, and both together leave no text. Channel index 2 shows as
    // CH 3.
    const struct {
        uint8_t flags;
        const char* text;
        int x;
    } rows[] = {
        {0x00, "2010-05-01 12-30-00 CH 3", 15},   {0x04, "CH03", 15},
        {0x02, "2010-05-01 12-30-00", 352 - 170}, {0x06, "", 0},
        {0x08, "2010-05-01 12-30-00 CH 3", 15},  // the meta bit changes nothing
    };
    for (const auto& r : rows) {
        const player::SnapshotText t = player::snapshot_text(r.flags, kMay1st1230, 2, 352);
        EXPECT_EQ(t.text, r.text) << int(r.flags);
        if (!t.text.empty()) {
            EXPECT_EQ(t.x, r.x) << int(r.flags);
            EXPECT_EQ(t.y, 14);
        }
    }
    EXPECT_EQ(player::snapshot_default_name(kMay1st1230, 11), "2010-05-01 12-30-00 CH12");
}

TEST(Snapshot, OnlyAJpgNameGivesJpeg)
{
    EXPECT_TRUE(player::snapshot_is_jpeg("/tmp/a.jpg"));
    EXPECT_TRUE(player::snapshot_is_jpeg("/tmp/a.JPG"));
    EXPECT_FALSE(player::snapshot_is_jpeg("/tmp/a.bmp"));
    EXPECT_FALSE(player::snapshot_is_jpeg("/tmp/a.jpeg"));
    EXPECT_FALSE(player::snapshot_is_jpeg("/tmp/jpg"));
    // A null filter gives E_POINTER.
    EXPECT_EQ(player::copy_decoder_picture(static_cast<IBaseFilter*>(nullptr), nullptr, nullptr), E_POINTER);
}
