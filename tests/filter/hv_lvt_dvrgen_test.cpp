// CHV_LVT end to end on a ZUZ archive written by dvrgen: open, index, run
// between test sinks, seek, change speed, stop and release, again and again,
// without leaking threads or file handles.
#include <gtest/gtest.h>
#include "support/process_counts.h"
#include "support/small_zuz.h"
#include "support/test_files.h"

#include <filesystem>
#include <string>

#include "filter/hv_lvt.h"
#include "filter/reader_factory.h"
#include "graph/testing/filter_harness.h"
#include "lumbra/unit_header.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

// Writes a one-minute, four-channel ZUZ archive with dvrgen. It uses EXPECT rather than ASSERT
// because gtest's ASSERT macros work only in functions that return void.
std::string archive_path()
{
    const std::string path = test_file_path("four_channels.avr");
    dvrgen::StandardOptions o = test_support::small_zuz_options();
    o.channels = 4;
    o.minutes = 1;
    dvrgen::ZuzManifest manifest;
    EXPECT_EQ(dvrgen::write_zuz_archive(dvrgen::zuz_standard_recording(o), path, &manifest), dvrgen::GEN_OK);
    return path;
}

// One open / index / run / seek / speed / stop / release cycle.
void play_once(const std::string& path)
{
    HRESULT hr = E_FAIL;
    // The two QueryInterface references are released at the end, and the last Release must bring
    // the count to 0.
    auto* filter = new CHV_LVT(&hr, CLSID_HVSourceFilter, &lvt::create_reader);
    IBaseFilter* base = nullptr;
    IHVSourceFilter* control = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base)), S_OK);
    ASSERT_EQ(filter->QueryInterface(IID_IHVSourceFilter, reinterpret_cast<void**>(&control)), S_OK);
    {
        lumbra::DriveRecord rec{};
        // The file drive number and the archive type make OpenDrive open path as a ZUZ archive
        // file.
        rec.drive_number = lumbra::kFileDriveNumber;
        rec.drive_type = lumbra::kDriveTypeZuzArchive;
        std::snprintf(rec.name, sizeof rec.name, "%s", path.c_str());
        ASSERT_EQ(control->OpenDrive(&rec), HDA_OK);
        // OpenDrive fills in the record, so the width here is read from the archive.
        EXPECT_EQ(rec.width, 352);
        ASSERT_EQ(control->TrackInit(0, 0), HDA_OK);
        control->SetActivePins(0xFFFF);
        control->SetSpeed(1000, 1, 1);

        graph::testing::FilterHarness h(base);
        // Video05 is connected even though the archive has only four channels, to check a pin with
        // no recordings.
        for (const char* pin : {"Video00", "Video01", "Video02", "Video03", "Video05"})
            ASSERT_EQ(h.connect_sink(pin), S_OK) << pin;
        ASSERT_EQ(h.run(0), S_OK);
        ASSERT_TRUE(h.sink("Video00")->wait_for_samples(20, 5000));
        ASSERT_TRUE(h.sink("Video05")->wait_for_samples(3, 5000));
        uint32_t begin = 0, now = 0, permille = 0;
        control->GetInfo(1, &begin);
        // Seeks 30 seconds past the start, then plays at 4x; Video01 must then deliver 10 more
        // samples.
        ASSERT_EQ(control->SeekTime(begin + 30), HDA_OK);
        ASSERT_EQ(control->SetSpeed(4000, 1, 1), HDA_OK);
        const size_t before = h.sink("Video01")->samples().size();
        ASSERT_TRUE(h.sink("Video01")->wait_for_samples(before + 10, 5000));
        control->GetPos(&permille, 0, &now);
        EXPECT_GE(now, begin + 30);
        // Stop must return within a second while the filter is running at 4x.
        const uint32_t t0 = platform::tick_count();
        EXPECT_EQ(h.stop(), S_OK);
        EXPECT_LT(platform::tick_count() - t0, 1000u);

        // Every sample has at least 4 bytes, so reading the leading tag with load_le32 stays
        // inside the data.
        for (const auto& s : h.sink("Video00")->samples())
            ASSERT_GE(s.data.size(), 4u);
        const auto frames = h.sink("Video02")->samples();
        size_t pictures = 0;
        // Samples that are not stream descriptions are counted as pictures.
        for (const auto& s : frames)
            if (platform::load_le32(s.data.data()) != lumbra::kStreamDescriptionTag)
                ++pictures;
        EXPECT_GT(pictures, 5u);
        // Channel 5 has no recordings: only stream descriptions.
        for (const auto& s : h.sink("Video05")->samples())
            EXPECT_EQ(platform::load_le32(s.data.data()), lumbra::kStreamDescriptionTag);
    }
    control->Release();
    // Control is released first; base's Release returns the remaining count, and 0 means the
    // filter is gone.
    EXPECT_EQ(base->Release(), 0u);
}

TEST(HvLvtDvrgen, RepeatedCyclesLeakNoThreadOrHandle)
{
    const std::string path = archive_path();
    play_once(path);  // first use opens the log and the like
    // The baseline counts are taken after one warm-up cycle, so three more cycles must leave them
    // unchanged.
    const size_t fds = test_support::open_file_count();
    const size_t threads = test_support::thread_count();
    for (int i = 0; i < 3; ++i)
        play_once(path);
    EXPECT_EQ(test_support::open_file_count(), fds);
    EXPECT_EQ(test_support::thread_count(), threads);
}

}  // namespace
