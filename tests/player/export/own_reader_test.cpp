// A reader of its own on a drive image and on an archive: opened and
// indexed from a drive record; traced, what it reads lands in the process's
// read record; untraced (the clock report's walk), nothing does, not even
// what its background loads read. A type no reader reads says so.
#include "player/export/own_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/drive_map.h"
#include "platform/read_trace.h"
#include "player/evidence/read_record.h"
#include "player/evidence/unit_walk.h"
#include "support/scratch.h"
#include "support/small_zuz.h"

namespace {

lumbra::DriveRecord record_of(uint8_t number, uint8_t type, const std::string& path)
{
    lumbra::DriveRecord r{};
    r.drive_number = number;
    r.drive_type = type;
    std::strncpy(r.name, path.c_str(), sizeof r.name - 1);
    return r;
}

// Walks every video unit; their count.
uint64_t walk_all(CHV_HDA& reader)
{
    evidence::UnitWalk walk(reader, false);
    EXPECT_TRUE(walk.start(0));
    evidence::WalkUnit u;
    uint64_t units = 0;
    while (walk.next(&u))
        ++units;
    return units;
}

TEST(OwnReader, TracedOrNotOnDrivesAndArchives)
{
    test_support::ScratchDir dir;
    dvrgen::StandardOptions o = test_support::small_zuz_options();
    o.seconds = 20;
    const dvrgen::ZuzRecording rec = dvrgen::zuz_standard_recording(o);
    const std::string image = dir.file("own.dd"), archive = dir.file("own.avr");
    ASSERT_EQ(dvrgen::write_zuz_image(rec, image, nullptr), dvrgen::GEN_OK);
    ASSERT_EQ(dvrgen::write_zuz_archive(rec, archive, nullptr), dvrgen::GEN_OK);
    setenv(platform::kDriveMapEnv, ("0=" + image).c_str(), 1);
    const lumbra::DriveRecord records[] = {record_of(0, lumbra::kDriveTypeZuzDrive, image),
                                           record_of(lumbra::kFileDriveNumber, lumbra::kDriveTypeZuzArchive, archive)};
    for (const lumbra::DriveRecord& r : records) {
        SCOPED_TRACE(r.name);
        for (bool traced : {true, false}) {
            evidence::ReadRecording recording;
            std::optional<platform::ReadTraceMute> mute;
            if (!traced)
                mute.emplace();
            std::string error;
            std::unique_ptr<CHV_HDA> reader = player::open_own_reader(r, &error, traced);
            ASSERT_NE(reader, nullptr) << error;
            EXPECT_GT(walk_all(*reader), 100u);
            reader.reset();  // its background loads are joined
            EXPECT_EQ(recording.record().ranges().empty(), !traced);
        }
    }
    std::string error;
    EXPECT_EQ(player::open_own_reader(record_of(16, lumbra::kDriveTypeMzrArchive, archive), &error), nullptr);
    EXPECT_NE(error.find("drive type 10"), std::string::npos) << error;
}

}  // namespace
