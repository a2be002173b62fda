/*
 * Checks Skin::load, which reads res/GUI1024.ini under a root folder into button images,
 * positions, tooltips and rectangles. Image paths in the file use backslashes and resolve against
 * the root, not against res. Missing sections or keys give zero coordinates and empty image paths.
 * A skin whose load failed still answers lookups the same way.
 */
#include "player/model/skin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scratch.h"

namespace {

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this test's own: ctest runs the cases side by side.
        root_ = dir_.str();
        std::filesystem::create_directories(root_ / "res");
        // PLAY has normal and hover images but no pressed or disable key, SCALE_IN has a disable
        // key, and the panel gives all four edges.
        std::ofstream(root_ / "res" / "GUI1024.ini")
            << "[Background]\npath=img\\back.jpg\n"
               "[IDC_BUTTON_PLAY]\nnormal=img\\play.jpg\nhover=img\\playh.jpg\n"
               "left=219\ntop=704\ntooltip=Play\n"
               "[IDC_BUTTON_SCALE_IN]\nnormal=a.jpg\ndisable=ad.jpg\n"
               "[IDC_VIDEO_PANEL]\nleft=15\ntop=30\nright=813\nbottom=628\n";
    }
    test_support::ScratchDir dir_;
    std::filesystem::path root_;
};

TEST_F(SkinTest, ButtonsTakeTheirImagesPlaceAndTip)
{
    player::model::Skin skin;
    ASSERT_TRUE(skin.load(root_.string()));
    EXPECT_EQ(skin.background(), (root_ / "img/back.jpg").string());
    const auto play = skin.button("IDC_BUTTON_PLAY");
    EXPECT_EQ(play.left, 219);
    EXPECT_EQ(play.top, 704);
    EXPECT_EQ(play.tooltip, "Play");
    EXPECT_EQ(play.images[player::model::kNormal], (root_ / "img/play.jpg").string());
    // With no pressed key, the pressed image falls back to the hover image.
    EXPECT_EQ(play.images[player::model::kPressed], play.images[player::model::kHover]);
    EXPECT_TRUE(play.images[player::model::kDisabled].empty());  // draws nothing while disabled
    EXPECT_EQ(skin.button("IDC_BUTTON_SCALE_IN").images[player::model::kDisabled], (root_ / "ad.jpg").string());
    const auto panel = skin.rect("IDC_VIDEO_PANEL");
    // Width is right minus left and height is bottom minus top: 813 - 15 = 798 and 628 - 30 = 598.
    EXPECT_EQ(panel.width(), 798);
    EXPECT_EQ(panel.height(), 598);
}

TEST_F(SkinTest, MissingSectionsSitAtTheOrigin)
{
    player::model::Skin skin;
    ASSERT_TRUE(skin.load(root_.string()));
    const auto slider = skin.rect("IDC_SLIDER_SEEK");
    EXPECT_EQ(slider.left, 0);
    EXPECT_EQ(slider.width(), 0);  // no channel width: the slider paints no events
    EXPECT_EQ(skin.button("IDC_BUTTON_END").left, 0);
    EXPECT_TRUE(skin.button("IDC_BUTTON_END").images[0].empty());

    player::model::Skin none;
    EXPECT_FALSE(none.load((root_ / "nowhere").string()));
    EXPECT_EQ(none.point("IDC_TIMEPICKER").left, 0);
}

}  // namespace
