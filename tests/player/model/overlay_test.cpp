#include "player/model/overlay.h"

#include <gtest/gtest.h>

namespace {

TEST(Overlay, EachEntryTogglesItsBit)
{
    uint8_t f = 0;
    f = player::model::toggle_overlay(f, 32792);
    EXPECT_EQ(f, 0x02);
    f = player::model::toggle_overlay(f, 32794);
    EXPECT_EQ(f, 0x0A);
    // "Time" twice leaves the flags as they were
    EXPECT_EQ(player::model::toggle_overlay(player::model::toggle_overlay(f, 32793), 32793), f);
    EXPECT_EQ(player::model::toggle_overlay(f, 32795), f);  // not an Overlay entry
}

}  // namespace
