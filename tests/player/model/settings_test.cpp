/*
 * Checks read_settings and write_settings, which keep six player values under kSettingsKey in the
 * current user's registry hive. The tests cover the defaults when nothing is stored, a round trip
 * of all six values, and a fallback for one value when only that stored value has the wrong type.
 */
#include "player/model/settings.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/case_registry.h"

using platform::registry::Hive;
using player::model::kSettingsKey;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so every case works against its own
    // CaseRegistry.
    test_support::CaseRegistry registry_;
};

TEST_F(SettingsTest, MissingKeyGivesTheDefaults)
{
    const auto s = player::model::read_settings();
    EXPECT_EQ(s.model, 1u);
    EXPECT_EQ(s.display_mode, 1u);
    EXPECT_EQ(s.video, 1u);
    EXPECT_EQ(s.audio, 1u);
    EXPECT_EQ(s.delay, 200u);
    EXPECT_EQ(s.hdd, 1u);
}

TEST_F(SettingsTest, RoundTripWritesAllSix)
{
    player::model::Settings s;
    s.model = 2;
    s.display_mode = 7;
    s.video = 0;
    s.audio = 0;
    s.delay = 350;
    s.hdd = 3;
    ASSERT_TRUE(player::model::write_settings(s));
    const auto r = player::model::read_settings();
    EXPECT_EQ(r.model, 2u);
    EXPECT_EQ(r.display_mode, 7u);
    EXPECT_EQ(r.video, 0u);
    EXPECT_EQ(r.audio, 0u);
    EXPECT_EQ(r.delay, 350u);
    EXPECT_EQ(r.hdd, 3u);
    uint32_t v = 0;
    // Reading the raw value shows that delay is stored as a DWORD named Delay.
    EXPECT_TRUE(platform::registry::get_dword(Hive::CurrentUser, kSettingsKey, "Delay", &v));
    EXPECT_EQ(v, 350u);
}

TEST_F(SettingsTest, UnreadableValueTakesItsDefaultAlone)
{
    ASSERT_TRUE(platform::registry::set_dword(Hive::CurrentUser, kSettingsKey, "Audio", 0));
    // This stores a string where a number belongs: Delay falls back to 200 while Audio keeps its
    // stored 0.
    ASSERT_TRUE(platform::registry::set_string(Hive::CurrentUser, kSettingsKey, "Delay", "not a number"));
    const auto s = player::model::read_settings();
    EXPECT_EQ(s.audio, 0u);
    EXPECT_EQ(s.delay, 200u);
}

}  // namespace
