/*
 * Checks drive_model_text, which builds a model name from the drive family, a four-character
 * product tag and a size in GB, and returns an empty text for a tag it does not know.
 */
#include "player/model/model_text.h"

#include <gtest/gtest.h>

namespace {

uint32_t tag(const char* t)
{
    // Packs the four characters little-endian, with the first in the lowest byte, so a tag packed
    // from "DV2M" differs from one packed from "M2VD".
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

TEST(ModelText, ByFamilyAndProductTag)
{
    EXPECT_EQ(player::model::drive_model_text(8, 0, 500), "MZR 500GB");
    EXPECT_EQ(player::model::drive_model_text(16, tag("M2VD"), 250), "Meridel 250GB");
    EXPECT_EQ(player::model::drive_model_text(16, tag("M264"), 80), "Meridel264 80GB");
    EXPECT_EQ(player::model::drive_model_text(16, tag("T264"), 1000), "Tavis264 1000GB");
    EXPECT_EQ(player::model::drive_model_text(16, tag("SRBC"), 160), "SRB900 160GB");
    EXPECT_EQ(player::model::drive_model_text(16, tag("DV2M"), 160), "");  // a tag read the wrong way round
}

}  // namespace
