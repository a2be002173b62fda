/*
 * Checks snapshot_allowed, which needs open media and an active channel in 0..15. Also checks
 * snapshot_save_name, which appends .bmp or .jpg by the chosen filter only when the last path
 * component has no extension.
 */
#include "player/model/snapshot_choice.h"

#include <gtest/gtest.h>

using namespace player::model;

namespace {

TEST(SnapshotChoice, NeedsMediaAndAnActiveChannel)
{
    EXPECT_TRUE(snapshot_allowed(true, 0));
    EXPECT_TRUE(snapshot_allowed(true, 15));
    EXPECT_FALSE(snapshot_allowed(true, -1));
    EXPECT_FALSE(snapshot_allowed(true, 16));
    EXPECT_FALSE(snapshot_allowed(false, 3));
}

TEST(SnapshotChoice, ANameWithoutExtensionTakesTheFilters)
{
    // A trailing dot counts as no extension and yields shot.jpg. A typed extension in any case is
    // kept whatever the filter, and an empty name from a cancelled dialog stays empty.
    const struct {
        const char* chosen;
        bool bmp_filter;
        const char* name;
    } rows[] = {
        {"/tmp/2010-05-01 12-30-00 CH 3", false, "/tmp/2010-05-01 12-30-00 CH 3.jpg"},
        {"/tmp/shot", true, "/tmp/shot.bmp"},
        {"/tmp/shot.bmp", false, "/tmp/shot.bmp"},  // typed: kept, saved as BMP
        {"/tmp/shot.JPG", true, "/tmp/shot.JPG"},
        {"/tmp/shot.", false, "/tmp/shot.jpg"},
        {"/tmp/v1.2/shot", false, "/tmp/v1.2/shot.jpg"},  // a dot in the folder is no extension
        {"/tmp/.hidden", false, "/tmp/.hidden.jpg"},
        {"", false, ""},  // cancelled
    };
    for (const auto& r : rows)
        EXPECT_EQ(snapshot_save_name(r.chosen, r.bmp_filter), r.name) << r.chosen;
}

}  // namespace
