// An AVI export of a drive whose sector reads fail part of the way through:
// the blocks that could not be read play as empty ones, so no unit looks
// wrong, and only the reader's count of failed reads (which the filter
// reports) shows that frames are missing. The source filter runs in this
// process here, so that the driver device's hook reaches its reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "com/create_instance.h"
#include "com/unknown.h"
#include "filter/hv_lvt.h"
#include "platform/driver_device.h"
#include "support/file_bytes.h"
#include "support/scratch.h"
#include "tools/cli/avi_export_commands.h"
#include "tools/cli/capture.h"
#include "tools/cli/small_recording.h"

namespace {

HRESULT create_zuz_filter(REFIID iid, void** object)
{
    HRESULT hr = S_OK;
    com::CUnknown* filter = CHV_LVT::create_zuz(nullptr, &hr);
    if (FAILED(hr)) {
        delete filter;
        return hr;
    }
    return com::hand_out_new(filter, iid, object);
}

class InProcessFilter {
public:
    InProcessFilter() { com::register_inproc_class(CLSID_HVSourceFilter, &create_zuz_filter); }
    ~InProcessFilter()
    {
        com::unregister_inproc_class(CLSID_HVSourceFilter);
        platform::set_driver_hook(nullptr);
    }
};

}  // namespace

TEST(InjectedFaultsAvi, AnExportMissingBlocksItCouldNotReadIsIncomplete)
{
    InProcessFilter in_process;
    test_support::ScratchDir dir;
    const std::string drive = dir.file("zuz.dd");
    ASSERT_EQ(dvrgen::write_zuz_image(cli_test::small_zuz_recording(), drive, nullptr), dvrgen::GEN_OK);
    const uint64_t block_bytes = test_support::file_le(drive, 512 + 140, 4);
    const uint64_t video_start = test_support::file_le(drive, 512 + 156, 8);
    const std::string from = std::to_string(dvrgen::kStandardStart);
    const std::string to = std::to_string(dvrgen::kStandardStart + 30);

    struct Case {
        bool faults;
        int code;
        const char* complete;
    };
    for (const Case c : {Case{false, 0, "\"complete\":true"}, Case{true, 1, "\"complete\":false"}}) {
        const uint64_t bad_from = video_start + 4 * block_bytes, bad_to = video_start + 8 * block_bytes;
        platform::set_driver_hook([&](const platform::DriverCall& call) {
            platform::DriverFault f;
            const uint64_t end = call.offset + uint64_t(call.sector_count) * 512;
            if (c.faults && call.code == platform::kIoctlQmtRead && end > bad_from && call.offset < bad_to)
                f.fail_now = 5;
            return f;
        });
        const std::string out = dir.file(c.faults ? "bad.avi" : "good.avi");
        const cli_test::Captured r = cli_test::run_command(
            cli::run_avi_export_command, {"export", drive, "--channel", "0", "--from", from, "--to", to, out});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.complete), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\"failed_reads\":0,") == std::string::npos, c.faults) << r.out;
        if (c.faults)
            EXPECT_NE(r.err.find("read(s) of the source failed"), std::string::npos) << r.err;
        // Kept either way: what could be read is worth having, marked for what it is.
        EXPECT_TRUE(std::filesystem::exists(out)) << r.out << r.err;
    }
}
