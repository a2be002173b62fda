// The small ZUZ recording the command-line tests write: one minute of a
// T264 on a 64 MB drive.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/small_zuz.h"
#include "support/scratch.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace cli_test {

inline dvrgen::ZuzRecording small_zuz_recording()
{
    dvrgen::StandardOptions o = test_support::small_zuz_options();
    o.product = 2;  // T264
    o.minutes = 1;
    return dvrgen::zuz_standard_recording(o);
}

// The same recording from a recorder whose header magic is "HvVf".
inline dvrgen::ZuzRecording small_hvvf_recording(bool big_endian)
{
    dvrgen::StandardOptions o = test_support::small_zuz_options();
    o.product = 2;  // T264
    o.minutes = 1;
    o.big_endian = big_endian;
    dvrgen::ZuzRecording rec = dvrgen::zuz_standard_recording(o);
    rec.magic_f = true;
    return rec;
}

// Tests whose cases share one ZUZ drive image ("drive.dd" in the test's own
// folder), written from the fixture's options().
class ZuzDriveTest : public ::testing::Test {
protected:
    virtual dvrgen::StandardOptions options() const = 0;
    void SetUp() override
    {
        drive = dir.file("drive.dd");
        ASSERT_EQ(dvrgen::write_zuz_image(dvrgen::zuz_standard_recording(options()), drive, &m), dvrgen::GEN_OK);
    }
    test_support::ScratchDir dir;
    std::string drive;
    dvrgen::ZuzManifest m;
};

}  // namespace cli_test
