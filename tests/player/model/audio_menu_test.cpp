/*
 * Checks how audio_menu turns an AudioMenuState into menu entries (On/Off first, then one entry
 * per channel) with their greying, checks and radio mark, and how audio_channel_of maps a command
 * back to a zero-based channel.
 */
#include "player/model/audio_menu.h"

#include <gtest/gtest.h>

#include "player/model/commands.h"

using player::model::AudioMenuState;

namespace {

// Family 16 gives 17 entries and family 8 gives 5, so entry i is Channel i.
TEST(AudioMenu, EntriesByFamily)
{
    AudioMenuState zuz;
    zuz.disk_family = 16;
    const auto z = player::model::audio_menu(zuz);
    ASSERT_EQ(z.size(), 17u);
    EXPECT_EQ(z[0].text, "ON/Off");
    EXPECT_EQ(z[0].command, player::model::kCmdAudioOnOff);
    EXPECT_EQ(z[16].text, "Channel 16");
    EXPECT_EQ(z[16].command, 32896u);

    AudioMenuState mzr;
    mzr.disk_family = 8;
    const auto m = player::model::audio_menu(mzr);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[4].text, "Channel 4");
    EXPECT_EQ(m[4].command, 32884u);
}

TEST(AudioMenu, GreyingChecksAndRadioMark)
{
    struct Case {
        uint8_t family;
        bool sound_on;
        uint8_t reported;
        bool has_audio;
        int channel;
        bool on_checked;
        bool ch3_enabled;
        int radio_entry;  // entry index carrying the mark, -1 none
    };
    // Fields follow AudioMenuState's order: family, sound on, reported, has audio, channel. The
    // mark sits on entry channel + 1 (channel 5 marks entry 6), and only with audio. Channels 3
    // and 4 are greyed only in the two cases where reported is 1.
    const Case cases[] = {
        {16, true, 0, true, 0, true, true, 1},
        {16, false, 1, true, 5, false, false, 6},
        {8, true, 1, true, 1, true, false, 2},
        {8, true, 2, false, 1, true, true, -1},  // no audio: no mark
    };
    for (const Case& c : cases) {
        AudioMenuState s{c.family, c.sound_on, c.reported, c.has_audio, c.channel};
        const auto menu = player::model::audio_menu(s);
        EXPECT_EQ(menu[0].checked, c.on_checked);
        EXPECT_EQ(menu[3].enabled, c.ch3_enabled);
        EXPECT_EQ(menu[4].enabled, c.ch3_enabled);
        EXPECT_TRUE(menu[1].enabled);
        for (size_t i = 1; i < menu.size(); ++i)
            EXPECT_EQ(menu[i].checked, static_cast<int>(i) == c.radio_entry) << i;
    }
}

TEST(AudioMenu, ChannelOfCommand)
{
    // Commands 32881 to 32896 give channels 0 to 15, and one past either end gives -1.
    EXPECT_EQ(player::model::audio_channel_of(32881), 0);
    EXPECT_EQ(player::model::audio_channel_of(32896), 15);
    EXPECT_EQ(player::model::audio_channel_of(32897), -1);
    EXPECT_EQ(player::model::audio_channel_of(32810), -1);
}

}  // namespace
