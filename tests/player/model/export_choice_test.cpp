/*
 * Checks the export file types offered for each drive family and how the chosen type shapes the
 * options and the file name. export_file_types lists AVI, then a native type where the family has
 * one, then MKV and MP4. export_option_use enables the AVI-only options for AVI alone.
 * export_path_for and export_type_of_path match extensions without regard to case, among the types
 * of one family.
 */
#include "player/model/export_choice.h"

#include <gtest/gtest.h>

using namespace player::model;

namespace {

// Collects each offered type's file-dialog filter text, in list order.
std::vector<std::string> filters(uint8_t drive_type)
{
    std::vector<std::string> out;
    for (const ExportFileType& t : export_file_types(drive_type))
        out.push_back(t.filter());
    return out;
}

TEST(ExportChoice, TypeListFollowsTheFamily)
{
    const std::string avi = "AVI (.avi) (*.avi)", mkv = "Matroska, recorded video with its times (*.mkv)",
                      mp4 = "MP4, recorded video with its times (*.mp4)";
    // Families 16 and 17 share one list, as do 8 and 9; family 10 has no native entry, so its list
    // has three types.
    EXPECT_EQ(filters(16), (std::vector<std::string>{avi, "Meridel archive file (*.avr)", mkv, mp4}));
    EXPECT_EQ(filters(17), filters(16));
    EXPECT_EQ(filters(8), (std::vector<std::string>{avi, "MZR Disk Image (.mzr) (*.mzr)", mkv, mp4}));
    EXPECT_EQ(filters(9), filters(8));
    EXPECT_EQ(filters(10), (std::vector<std::string>{avi, mkv, mp4}));  // an MZR archive has no native type
    // The native type sits second, between AVI and Matroska.
    EXPECT_EQ(export_file_types(16)[1].kind, ExportKind::kNative);
}

TEST(ExportChoice, OnlyAviTakesTheEncoderSizeCaptureAndOverlays)
{
    const ExportOptionUse avi = export_option_use(ExportKind::kAvi);
    EXPECT_TRUE(avi.encoder && avi.full_size && avi.capture_data && avi.overlays);
    for (ExportKind k : {ExportKind::kNative, ExportKind::kMkv, ExportKind::kMp4}) {
        const ExportOptionUse u = export_option_use(k);
        EXPECT_FALSE(u.encoder || u.full_size || u.capture_data || u.overlays) << int(k);
    }
}

TEST(ExportChoice, NameCarriesTheTypesExtension)
{
    const auto types = export_file_types(16);
    const ExportFileType& avi = types[0];
    const ExportFileType& mkv = types[2];
    const struct {
        std::string in;
        const ExportFileType* type;
        std::string out;
    } cases[] = {
        {"/x/clip", &avi, "/x/clip.avi"},
        {"/x/clip.avi", &mkv, "/x/clip.mkv"},        // another type's extension is replaced
        {"/x/clip.AVI", &avi, "/x/clip.AVI"},        // its own is kept, in any case
        {"/x/clip.2026", &avi, "/x/clip.2026.avi"},  // an unknown one stays part of the name
        {"/x.d/clip", &mkv, "/x.d/clip.mkv"},        // a dot in a folder is no extension
        {"/x/clip.", &avi, "/x/clip..avi"},
        {"", &avi, ""},
    };
    // Only an extension of a listed type is replaced. The chosen type's own extension is kept as
    // written in any case, a trailing dot is kept as part of the name, and an empty path stays
    // empty.
    for (const auto& c : cases)
        EXPECT_EQ(export_path_for(c.in, *c.type), c.out) << c.in;

    ExportFileType t;
    ASSERT_TRUE(export_type_of_path("/x/a.MP4", types, &t));
    EXPECT_EQ(t.kind, ExportKind::kMp4);
    ASSERT_TRUE(export_type_of_path("/x/a.avr", types, &t));
    EXPECT_EQ(t.kind, ExportKind::kNative);
    // The .mzr type belongs to family 8, not to the family 16 list passed here, so no type is
    // found.
    EXPECT_FALSE(export_type_of_path("/x/a.mzr", types, &t));  // not of this family
    EXPECT_FALSE(export_type_of_path("/x/a", types, &t));
}

}  // namespace
