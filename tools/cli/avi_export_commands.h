// lumbra-cli export: one channel's range into an AVI file, through the
// player's archive workflow (the same core the window uses):
//   export PATH --channel C --from T --to T OUT.avi [--reencode]
//          [--overlay title,time,meta] [--double-height]
// Without --reencode, --overlay or --double-height the recorded video is
// copied as it is (the direct writer); otherwise it is decoded and
// re-encoded as MPEG-4 V3. Progress goes to err, one JSON object to out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

struct AviExportOptions {
    uint32_t channel = 0;
    uint32_t from = 0, to = 0;
    std::string target;
    bool reencode = false;
    bool title = false, time = false, meta = false;  // --overlay
    bool double_height = false;
};

bool is_avi_export_command(const std::string& command);
// argv[0] is "export", argv[1] the path.
int run_avi_export_command(int argc, char** argv, FILE* out, FILE* err);
int run_avi_export(const std::string& path, const AviExportOptions& options, FILE* out, FILE* err);

}  // namespace cli
