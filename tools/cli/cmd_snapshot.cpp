// lumbra-cli snapshot: seeks, plays channel C up to its first picture at or
// after the time asked for, and saves the decoder's picture of it with the
// time and channel written on it.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QGuiApplication>

#include "platform/output_file.h"
#include "player/core/picture_watch.h"
#include "player/core/snapshot.h"
#include "player/snapshot/snapshot_writer.h"
#include "tools/cli/json_text.h"
#include "tools/cli/manifest_notes.h"
#include "tools/cli/play_commands.h"

namespace cli {

namespace {

// How far past the time asked for the channel's first picture may lie.
constexpr uint32_t kSearchSeconds = 10;
constexpr uint32_t kPollMs = 250;

// Plays from the seek point until the channel's window shows its first
// recorded picture at or after time, and takes the decoder's copy of it
// right then, while the decoder waits for the renderer. False when no such
// picture came within kSearchSeconds of recording time (or the recording
// ended first).
bool capture_first_picture(player::PlaybackSession& s, int channel, uint32_t time, std::vector<uint8_t>* bmp,
                           uint32_t* shown)
{
    player::PictureWatch watch;
    if (!watch.attach(s.graph(), channel))
        return false;
    platform::Event done(true, false);
    watch.capture_from(time, &done);
    s.play().play_forward();
    const uint32_t start = platform::tick_count();
    bool found = false;
    for (;;) {
        if (platform::wait_for(done, kPollMs) != platform::kWaitTimeout) {
            found = watch.captured(bmp, shown);
            break;
        }
        uint32_t now = 0;
        LONG code = 0;
        const bool ended = s.graph().events()->WaitForCompletion(0, &code) == S_OK;
        if (ended || (s.current_time(&now) && now > time + kSearchSeconds) ||
            platform::tick_count() - start > (kSearchSeconds + 5) * 1000)
            break;
    }
    s.play().pause();
    s.play().stop();
    watch.detach();
    return found;
}

// Qt's notes about the session (no runtime folder on a headless machine)
// are nothing a user of the command line needs to read.
void qt_message(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || text.startsWith(QStringLiteral("QStandardPaths:")))
        return;
    std::fprintf(stderr, "lumbra-cli: %s\n", text.toLocal8Bit().constData());
}

// Text drawing needs a GUI application object; a headless one will do.
std::unique_ptr<QGuiApplication> gui_application()
{
    if (QGuiApplication::instance())
        return nullptr;
    qInstallMessageHandler(qt_message);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "lumbra-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

int run_snapshot(const std::string& path, const SnapshotOptions& opt, FILE* out, FILE* err)
{
    if (const int e = platform::probe_output(opt.target)) {
        std::fprintf(err, "lumbra-cli: %s\n", platform::write_error_text(opt.target, e).c_str());
        return 1;
    }
    const auto app = gui_application();
    player::PlaybackSession s;
    player::SessionOptions so;
    so.active_pins = 1u << opt.channel;
    if (!open_session(s, path, so, err))
        return 1;
    const int channel = int(opt.channel);
    if (HDA_FAILED(s.source()->SeekTime(opt.at))) {
        std::fprintf(err, "lumbra-cli: %s: %u is outside the recording (%u-%u)\n", path.c_str(), opt.at, s.begin_time(),
                     s.end_time());
        return 1;
    }
    uint32_t time = 0;
    std::vector<uint8_t> bmp;
    if (!capture_first_picture(s, channel, opt.at, &bmp, &time)) {
        std::fprintf(err, "lumbra-cli: %s: channel %d shows no recorded picture from %u to %u\n", path.c_str(), channel,
                     opt.at, opt.at + kSearchSeconds);
        return 1;
    }
    const player::SnapshotText text = player::snapshot_text(0, time, channel, static_cast<int>(s.image_width()));
    std::string error;
    if (!player::save_snapshot(bmp, text, opt.target, &error)) {
        std::fprintf(err, "lumbra-cli: %s\n", error.c_str());
        return 1;
    }
    // What is on disk now, read back rather than assumed.
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(opt.target, ec);
    std::fprintf(out,
                 "{\"path\":%s,\"channel\":%d,\"at\":%u,\"time\":%u,\"file\":%s,\"bytes\":%ju,\"format\":\"%s\","
                 "\"text\":%s}\n",
                 json_text(path).c_str(), channel, opt.at, time, json_text(opt.target).c_str(), ec ? 0 : bytes,
                 player::snapshot_is_jpeg(opt.target) ? "jpeg" : "bmp", json_text(text.text).c_str());
    uint32_t product = 0;
    s.source()->GetInfo(0, &product);
    note_source(path, 0, product);
    note_scope({uint32_t(channel)}, true, time, time);
    note_output(opt.target);
    return 0;
}

}  // namespace cli
