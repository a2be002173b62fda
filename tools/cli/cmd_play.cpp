// lumbra-cli play: the player's graph, headless, for some seconds of wall
// time or some single steps; then what each channel's window showed.
//
// "first" and "last" of a channel are the recording times (device seconds)
// of the first and the last picture its window showed, read from the
// channel's decoder as the renderer took each picture; null when the window
// showed no recorded picture (only blue ones, or none).
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/log.h"
#include "platform/output_file.h"
#include "player/core/picture_watch.h"
#include "tools/cli/json_text.h"
#include "tools/cli/play_commands.h"

namespace cli {

namespace {

// A step has ended when the filter says which channels it delivered to and
// each of them shows a new picture. The filter has no event for the end of
// a step, so it is asked again at every picture and every few milliseconds
// between. A step that never says so (a filter of another make) ends when
// no picture has come for a while.
constexpr uint32_t kStepFirstPictureMs = 2000;
constexpr uint32_t kStepAskMs = 5;
constexpr uint32_t kStepQuietMs = 300;
constexpr uint32_t kStepLimitMs = 5000;

uint64_t pictures_of(player::PlaybackSession& s, int channel)
{
    RenderedPictureStats st{};
    if (IRenderedPictures* p = s.graph().pictures(channel))
        p->GetStats(&st);
    return st.pictures;
}

// The channels the step delivered to, once it is over; 0 before.
uint32_t step_delivered(player::PlaybackSession& s)
{
    uint32_t delivered = 0;
    if (s.source()->GetInfo(kHVInfoStepShown, &delivered) != 0 || !(delivered & kHVStepOver))
        return 0;
    return delivered;
}

void wait_step(player::PlaybackSession& s, platform::Event& shown, const uint64_t* before)
{
    const uint32_t start = platform::tick_count();
    uint32_t quiet_since = start;
    while (platform::tick_count() - start < kStepLimitMs) {
        if (const uint32_t delivered = step_delivered(s)) {
            for (int c = 0; c < player::kChannels; ++c)
                if ((delivered & (1u << c)) && s.graph().pictures(c))
                    s.graph().pictures(c)->WaitForPictures(before[c] + 1, kStepQuietMs);
            return;
        }
        if (platform::wait_for(shown, kStepAskMs) == platform::kWaitObject0)
            quiet_since = platform::tick_count();
        else if (platform::tick_count() - quiet_since > (quiet_since == start ? kStepFirstPictureMs : kStepQuietMs))
            return;
    }
}

void run_steps(player::PlaybackSession& s, const PlayOptions& opt, player::PictureWatch* watch)
{
    platform::Event shown(false, false);
    for (int c = 0; c < player::kChannels; ++c)
        watch[c].notify(&shown);
    uint64_t before[player::kChannels];
    for (uint32_t step = 0; step < opt.steps; ++step) {
        shown.reset();
        for (int c = 0; c < player::kChannels; ++c)
            before[c] = pictures_of(s, c);
        if (opt.reverse)
            s.play().step_backward();
        else
            s.play().step_forward();
        wait_step(s, shown, before);
    }
    for (int c = 0; c < player::kChannels; ++c)
        watch[c].notify(nullptr);
}

std::string time_or_null(bool shown, uint32_t seconds) { return shown ? std::to_string(seconds) : "null"; }

player::ComRef<IRenderedSound> sound_renderer(player::PlaybackSession& s)
{
    player::ComRef<IRenderedSound> rs;
    if (IBaseFilter* f = s.graph().sound())
        f->QueryInterface(IID_IRenderedSound, rs.put_void());
    return rs;
}

// The result of the play, without its closing brace: "wav" follows once the
// sound file is finished.
std::string play_result(player::PlaybackSession& s, const player::PictureWatch* watch, const std::string& path,
                        const PlayOptions& opt)
{
    std::string channels;
    for (int c = 0; c < player::kChannels; ++c) {
        RenderedPictureStats st{};
        if (IRenderedPictures* p = s.graph().pictures(c))
            p->GetStats(&st);
        uint32_t first = 0, last = 0;
        const bool shown = watch[c].first(&first) && watch[c].last(&last);
        char row[200];
        std::snprintf(row, sizeof row, "%s{\"channel\":%d,\"frames\":%llu,\"blue\":%llu,\"first\":%s,\"last\":%s}",
                      c ? "," : "", c, static_cast<unsigned long long>(st.pictures - st.blue),
                      static_cast<unsigned long long>(st.blue), time_or_null(shown, first).c_str(),
                      time_or_null(shown, last).c_str());
        channels += row;
    }
    RenderedSoundStats sound{};
    if (player::ComRef<IRenderedSound> rs = sound_renderer(s))
        rs->GetStats(&sound);
    const double seconds = sound.bytes_per_second ? double(sound.bytes) / sound.bytes_per_second : 0.0;
    uint32_t position = 0;
    s.current_time(&position);
    char tail[200];
    std::snprintf(tail, sizeof tail, "],\"audio\":{\"type\":%u,\"bytes\":%llu,\"seconds\":%.3f},\"position\":%u",
                  s.audio_type(), static_cast<unsigned long long>(sound.bytes), seconds, position);
    char head[120];
    std::snprintf(head, sizeof head, ",\"speed\":%d,\"direction\":%d,\"begin\":%u,\"end\":%u,\"channels\":[", opt.speed,
                  opt.reverse ? -1 : 1, s.begin_time(), s.end_time());
    return "{\"path\":" + json_text(path) + head + channels + tail;
}

// Ends the sound file of play --wav, with the graph stopped. The "wav" member
// of the result: the file and its bytes as they are on disk, or null when
// nothing was written (after a message on err naming the file and why).
std::string finish_wav(player::PlaybackSession& s, const std::string& target, bool* failed, FILE* err)
{
    int32_t error = 0;
    player::ComRef<IRenderedSound> rs = sound_renderer(s);
    if (!rs || rs->FinishFile(&error) != S_OK) {
        std::fprintf(err, "lumbra-cli: no sound was played, so %s was not written\n", target.c_str());
        return "null";
    }
    if (error) {
        *failed = true;
        std::fprintf(err, "lumbra-cli: %s\n", platform::write_error_text(target, error).c_str());
        return "null";
    }
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(target, ec);
    return "{\"file\":" + json_text(target) + ",\"bytes\":" + std::to_string(ec ? 0 : bytes) + "}";
}

}  // namespace

int run_play(const std::string& path, const PlayOptions& opt, FILE* out, FILE* err)
{
    if (!opt.wav.empty()) {
        if (const int e = platform::probe_output(opt.wav)) {
            std::fprintf(err, "lumbra-cli: %s\n", platform::write_error_text(opt.wav, e).c_str());
            return 1;
        }
    }
    player::PlaybackSession s;
    player::SessionOptions so;
    so.graph.wav_path = opt.wav;
    so.graph.description_path = platform::log_directory() + "/BuildVideoWindow.grf";
    so.active_pins = opt.channels;
    if (!open_session(s, path, so, err))
        return 1;
    player::PictureWatch watch[player::kChannels];
    for (int c = 0; c < player::kChannels; ++c)
        watch[c].attach(s.graph(), c);
    player::PlayControl& pc = s.play();
    if (opt.reverse || opt.speed != player::kSpeedTable[player::kNormalSpeedIndex])
        pc.apply_speed(player::speed_index_of(opt.speed), opt.reverse ? -1 : 1);
    if (opt.has_from && HDA_FAILED(s.source()->SeekTime(opt.from))) {
        std::fprintf(err, "lumbra-cli: %s: %u is outside the recording (%u-%u)\n", path.c_str(), opt.from,
                     s.begin_time(), s.end_time());
        return 1;
    }
    if (opt.steps > 0) {
        run_steps(s, opt, watch);
    } else {
        if (opt.reverse)
            pc.play_backward();
        else
            pc.play_forward();
        // Plays the wall time asked for, or less when the graph ends or
        // stops on an error first.
        LONG code = 0;
        s.graph().events()->WaitForCompletion(LONG(opt.seconds * 1000), &code);
    }
    // Stand still before reading, so that the counts and times agree.
    pc.pause();
    std::string result = play_result(s, watch, path, opt);
    pc.stop();
    for (auto& w : watch)
        w.detach();
    bool failed = false;
    if (!opt.wav.empty())
        result += ",\"wav\":" + finish_wav(s, opt.wav, &failed, err);
    std::fprintf(out, "%s}\n", result.c_str());
    return failed ? 1 : 0;
}

}  // namespace cli
