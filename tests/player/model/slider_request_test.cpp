/*
 * Checks two slider helpers: which scroll request codes lead to a seek, and how the x of a page
 * click maps onto the 0..1000 slider range of a channel that starts at left and has the given
 * width.
 */
#include "player/model/slider_request.h"

#include <gtest/gtest.h>

using namespace player::model;

namespace {

TEST(SliderRequest, OnlyPageAndThumbRequestsSeek)
{
    const std::pair<int, bool> rows[] = {
        {kSliderLineLeft, false},
        {kSliderLineRight, false},
        {kSliderPageLeft, true},
        {kSliderPageRight, true},
        {kSliderThumbPosition, true},
        {kSliderThumbTrack, true},
        {6, false},
        {8, false},
        {-1, false},
    };
    for (auto [request, seeks] : rows)
        EXPECT_EQ(slider_request_seeks(request), seeks) << request;
}

TEST(SliderRequest, PageClickPositionIsClampedAndNeedsAChannel)
{
    // The position is (x - left) * 1000 / width, clamped to 0..1000. For example, x 260 gives 250
    // * 1000 / 500 = 500 and x 11 gives 2. A width of 0 or less gives -1.
    const struct {
        int x, left, width;
        int position;
    } rows[] = {
        {10, 10, 500, 0},     {260, 10, 500, 500}, {510, 10, 500, 1000},
        {11, 10, 500, 2},     {0, 10, 500, 0},                       // left of the channel
        {900, 10, 500, 1000},                                        // right of it
        {-70000, 5, 3, 0},    {70000, 5, 3, 1000}, {50, 10, 0, -1},  // no slider section in the skin: no channel
        {50, 10, -8, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(page_click_position(r.x, r.left, r.width), r.position) << r.x << " " << r.width;
}

}  // namespace
