// Choosing and opening what the play commands play.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/drive_map.h"
#include "player/discovery/drive_pick.h"
#include "tools/cli/play_commands.h"

namespace cli {

namespace {

const char* step_name(player::OpenStep step)
{
    switch (step) {
    case player::OpenStep::kSourceFilter:
        return "no source filter";
    case player::OpenStep::kOpenDrive:
        return "not a recording";
    case player::OpenStep::kNoVideo:
        return "no video";
    case player::OpenStep::kGraph:
        return "playback graph";
    case player::OpenStep::kOpenDisk:
        return "indexing";
    case player::OpenStep::kEvents:
        return "event list";
    default:
        return "open";
    }
}

}  // namespace

bool choose_media(const std::string& path, player::MediaChoice* choice, FILE* err)
{
    // Decided before any filter exists: a path without a recorder signature
    // never reaches the open sequence and its messages.
    std::string why;
    uint32_t number = 0;
    if (discovery::parse_drive_arg(path, &number)) {
        discovery::ListedDrive d;
        if (!discovery::find_drive(number, &d, &why) ||
            !player::choose_drive(static_cast<uint8_t>(number), d.record.drive_type, d.record.size_gb, choice, &why)) {
            std::fprintf(err, "lumbra-cli: %s\n", why.c_str());
            return false;
        }
        return true;
    }
    if (!player::choose_path(path, 0, choice, &why)) {
        std::fprintf(err, "lumbra-cli: %s\n", why.c_str());
        return false;
    }
    if (choice->record.drive_number != lumbra::kFileDriveNumber) {
        // A raw image plays as the drive it was taken from: drive 0 of the
        // driver device, mapped onto the image (read-only, like any drive).
        std::error_code ec;
        const std::string absolute = std::filesystem::absolute(path, ec).string();
        setenv(platform::kDriveMapEnv, ("0=" + absolute).c_str(), 1);
    }
    return true;
}

bool open_session(player::PlaybackSession& session, const std::string& path, player::SessionOptions options, FILE* err)
{
    player::MediaChoice choice;
    if (!choose_media(path, &choice, err))
        return false;
    options.start_playing = false;
    uint32_t shown = 0;
    options.progress = [err, &shown](uint32_t progress) {
        if (progress / 100 != shown / 100)
            std::fprintf(err, "lumbra-cli: indexing %u%%\n", progress / 10);
        shown = progress;
    };
    const HRESULT hr = session.open(choice, options);
    if (FAILED(hr)) {
        const std::string& why = session.failure_text();
        std::fprintf(err, "lumbra-cli: cannot open %s%s%s (%s, status 0x%08x)\n", path.c_str(), why.empty() ? "" : ": ",
                     why.c_str(), step_name(session.failed_step()), static_cast<unsigned>(hr));
        session.release_all();
        return false;
    }
    return true;
}

}  // namespace cli
