/*
 * Copies the recorded video of a range, and the sound where it can be carried, into a container
 * plus a frame CSV, in two walks over the same reader. plan_audio settles the sound once; survey
 * builds one track layout per channel from its first I-frame and finds the earliest and latest
 * frame times. A second RangeWalk then feeds each unit to Writer, which counts presentation times
 * from the survey's origin. The container is finished before the CSV is committed, and a failed
 * CSV commit deletes the container.
 */
#include "player/export/lossless_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

#include "drive/hda.h"
#include "filter/audio_decoder.h"
#include "player/evidence/recording_clock.h"
#include "player/evidence/unit_walk.h"
#include "player/export/lossless_csv.h"
#include "player/export/lossless_muxer.h"

namespace player {

namespace {

using evidence::WalkUnit;

constexpr int64_t kUs = 1000000;
constexpr int64_t kMinStepUs = 1000;     // the containers count in milliseconds
constexpr int64_t kLastFrameUs = 40000;  // how long the last picture's time is shown
constexpr uint32_t kAudioRate = 8000;
constexpr uint32_t kLeadIn = 2;  // seconds
constexpr uint32_t kTagIcop = lumbra::make_tag('I', 'C', 'O', 'P');
// "ICOP" products put a private header in front of the stream: 34 bytes
// before an I-frame's, 64 before a P-frame's.
constexpr size_t kIcopIFrameSkip = 34;
constexpr size_t kIcopPFrameSkip = 64;

bool is_key(const lumbra::UnitHeader& h) { return lumbra::base_media_code(h.kind) == lumbra::kMediaIFrame; }

// The recorded MPEG-4 bytes of a video unit: vsize bytes after its header,
// less a private header some products put in front. False when the lengths
// from the drive do not fit.
bool video_bytes(const WalkUnit& u, const uint8_t** data, size_t* size)
{
    const lumbra::UnitHeader& h = u.header;
    const size_t skip = h.tag == kTagIcop ? (is_key(h) ? kIcopIFrameSkip : kIcopPFrameSkip) : 0;
    // The recorded length must fit in the unit after its header and leave at least one byte past
    // the private header: an ICOP I-frame with vsize 34 is refused.
    if (h.vsize > u.length - lumbra::kUnitHeaderSize || h.vsize <= skip)
        return false;
    *data = u.unit + lumbra::kUnitHeaderSize + skip;
    *size = h.vsize - skip;
    return true;
}

// The walk over the range in recording order with each video unit's
// recording time; video of channels outside the request is passed over.
class RangeWalk {
public:
    RangeWalk(const LosslessRequest& rq, bool audio)
        : rq_(rq),
          walk_(*rq.reader, rq.mzr),
          clock_(rq.mzr)
    {
        walk_.set_audio(audio);
    }
    // The reader's sound gathering starts 1.5 s ahead of the pictures after
    // a seek, so the walk starts a little early and leaves out what lies
    // before `from`: the sound then covers the range from its start.
    bool start()
    {
        const uint32_t ts = rq_.reader->hda_info(kInfoTs), te = rq_.reader->hda_info(kInfoTe);
        // Starts two seconds early but never before the recording's first second: from = 1 starts
        // at 0 rather than wrapping, and from = 100 with ts = 99 starts at 99. A start past te
        // means nothing lies in range.
        const uint32_t at = std::max(rq_.from > kLeadIn ? rq_.from - kLeadIn : 0, ts);
        return at <= te && walk_.start(at);
    }
    // The next unit in range; false after the last one.
    bool next(WalkUnit* u, int64_t* time_us)
    {
        while (walk_.next(u)) {
            // Sound is timed against the last kept picture's time and kept only within whole
            // seconds from..to: with from = to = 100 it keeps 100.000000 s up to 100.999999 s.
            // Sound past the range is dropped without ending the walk.
            if (u->audio) {
                *time_us = clock_.audio_time_us(u->header, audio_channel_, last_us_);
                if (*time_us < int64_t(rq_.from) * kUs || *time_us >= (int64_t(rq_.to) + 1) * kUs)
                    continue;
                return true;
            }
            const int64_t t = clock_.time_us(u->header);
            // The first picture recorded after `to`, of any channel, ends the walk, so units after
            // it are never seen.
            if (u->header.seconds > rq_.to)
                return false;
            if (u->header.seconds < rq_.from)
                continue;
            if (rq_.channel >= 0 && u->header.channel != uint32_t(rq_.channel))
                continue;
            last_us_ = *time_us = t;
            return true;
        }
        return false;
    }
    void set_audio_channel(uint32_t c) { audio_channel_ = c; }
    uint64_t bad_units() const { return walk_.bad_units(); }

private:
    const LosslessRequest& rq_;
    evidence::UnitWalk walk_;
    evidence::RecordingClock clock_;
    uint32_t audio_channel_ = 0;
    int64_t last_us_ = 0;
};

// What the first walk found.
struct Survey {
    // A std::map, so the muxer's layouts and Writer's track numbers both come out in channel order
    // and track k means the same channel in each.
    std::map<uint32_t, VideoTrackLayout> tracks;  // by channel, each from its first I-frame
    int64_t origin_us = INT64_MAX;              // the earliest recording time of a frame written
    int64_t end_us = 0;
    uint64_t audio_units = 0;
};

struct AudioPlan {
    bool on = false;
    uint8_t type = 0;
    AudioTrackLayout layout;
    std::string name = "none";
};

AudioPlan plan_audio(const LosslessRequest& rq, Container c)
{
    AudioPlan a;
    CHV_HDA& r = *rq.reader;
    a.type = static_cast<uint8_t>(r.hda_info(kInfoAudio));
    // Type 0 means no sound; the plan stays off with the name "none".
    if (a.type == 0)
        return a;
    if (rq.channel >= 0)
        r.hda_set(kSetAudioChannel, rq.channel, 0);
    a.layout.channel = r.hda_info(kInfoAudioFirst);
    if (rq.channel >= 0 && a.layout.channel != uint32_t(rq.channel)) {
        a.name = "none: the sound was recorded with camera " + std::to_string(a.layout.channel + 1);
        return a;
    }
    const lvt::AudioFormat f = lvt::audio_format_of(a.type);
    if (f.format_tag == 0) {
        a.name = "none: audio type " + std::to_string(a.type) + " cannot be decoded";
        return a;
    }
    if (!LosslessMuxer::carries_audio(c)) {
        a.name = "none: MP4 carries neither PCM nor G.711 sound; export to .mkv to keep it";
        return a;
    }
    // Format tags 6 and 7 are the WAVE codes for A-law and μ-law, written at one byte per sample;
    // any other decodable tag is written as 16-bit PCM. Every kind is written at 8000 Hz.
    a.layout.coding = f.format_tag == 6   ? AudioCoding::kAlaw
                    : f.format_tag == 7 ? AudioCoding::kMulaw
                                        : AudioCoding::kPcm16;
    a.layout.channels = f.channels;
    a.layout.sample_rate = int(kAudioRate);
    a.name = f.format_tag == 6 ? "pcm_alaw" : f.format_tag == 7 ? "pcm_mulaw" : "pcm_s16le";
    a.on = true;
    return a;
}

bool survey(const LosslessRequest& rq, const AudioPlan& audio, const ArchiveCallbacks& cb, Survey* s,
            LosslessResult* result)
{
    RangeWalk walk(rq, audio.on);
    walk.set_audio_channel(audio.layout.channel);
    if (!walk.start())
        return false;
    WalkUnit u;
    int64_t t = 0;
    uint32_t shown = 0;
    while (walk.next(&u, &t)) {
        // Sound is only counted here; a range with none turns the sound off in the second walk.
        if (u.audio) {
            ++s->audio_units;
            continue;
        }
        if (cb.cancelled && cb.cancelled()) {
            result->status = ArchiveStatus::kCancelled;
            return false;
        }
        const uint32_t c = u.header.channel;
        if (!is_key(u.header) && !s->tracks.count(c))
            continue;  // nothing decodes before the channel's first I-frame
        // Every picture from its channel's first I-frame on moves the origin and end, which later
        // set presentation times and progress.
        s->origin_us = std::min(s->origin_us, t);
        s->end_us = std::max(s->end_us, t);
        if (!s->tracks.count(c)) {
            const uint8_t* data = nullptr;
            size_t size = 0;
            if (!video_bytes(u, &data, &size))
                continue;
            VideoTrackLayout v;
            v.channel = c;
            v.width = u.header.width ? u.header.width : uint16_t(rq.reader->hda_info(kInfoWidth));
            v.height = u.header.height ? u.header.height : uint16_t(rq.reader->hda_info(kInfoHeight));
            // M2VD units get a stream header made from the size; others reuse the bytes in front
            // of the first picture start code, which may be none.
            if (u.header.tag == lumbra::kTagM2VD) {
                v.extradata.resize(lumbra::kVolHeaderSize);
                lumbra::make_vol_header(v.width, v.height, v.extradata.data());
            } else {
                v.extradata = vol_header_of(data, size);
            }
            s->tracks[c] = v;
        }
        // Progress runs 0-30 across the range's seconds: from = 0, to = 100 and a picture at
        // second 50 give 15; from == to gives 0. It is reported only when it changes.
        const uint32_t p =
            rq.to > rq.from ? uint32_t(std::min<uint64_t>(30, (u.header.seconds - rq.from) * 30ull / (rq.to - rq.from)))
                            : 0;
        if (cb.progress && p != shown)
            cb.progress(shown = p, "finding the channels");
    }
    return true;
}

// Writes the units of the second walk: presentation times from the
// recording times, kept growing within each track.
class Writer {
public:
    Writer(const LosslessRequest& rq, const Survey& s, const AudioPlan& audio, LosslessMuxer& mux, FrameCsv& csv,
           LosslessResult* result)
        : rq_(rq),
          s_(s),
          audio_(audio),
          mux_(mux),
          csv_(csv),
          result_(result)
    {
        // A channel's index k is its place in the survey's map and serves for tracks_, the
        // result's tracks and the muxer's track alike.
        for (const auto& [channel, layout] : s.tracks) {
            index_[channel] = tracks_.size();
            tracks_.push_back(Track{});
            result_->tracks.push_back(LosslessTrack{channel, 0, 0, 0, 0, 0});
        }
    }

    int video(const WalkUnit& u, int64_t t)
    {
        const auto it = index_.find(u.header.channel);
        if (it == index_.end())
            return 0;
        const size_t k = it->second;
        Track& tr = tracks_[k];
        LosslessTrack& out = result_->tracks[k];
        const bool key = is_key(u.header);
        const uint8_t* data = nullptr;
        size_t size = 0;
        // Pictures before the first written I-frame of their track, or with lengths that do not
        // fit, are counted as skipped.
        if ((!key && out.frames == 0) || !video_bytes(u, &data, &size)) {
            ++result_->skipped_units;
            return 0;
        }
        int64_t pts = t - s_.origin_us;
        // Each track's times must rise by at least 1 ms: a frame at pts 40000 after one at 40000
        // goes to 41000 and counts as retimed.
        if (out.frames && pts < tr.last_pts + kMinStepUs) {
            pts = tr.last_pts + kMinStepUs;  // a repeated or earlier time: the file needs order
            ++out.retimed;
        }
        // The previous frame's subtitle is written first, lasting until this frame's time.
        if (int e = flush_subtitle(k, pts))
            return e;
        if (int e = mux_.write_video(k, data, size, pts, key))
            return e;
        // The row takes the frame number before it is counted, so the first is 0.
        CsvFrame row{u.header.channel, out.frames, pts, t, key, size, u.source_offset};
        if (int e = csv_.add(row))
            return e;
        if (out.frames == 0)
            out.first_us = t;
        out.last_us = t;
        ++out.frames;
        out.bytes += size;
        tr.last_pts = pts;
        tr.pending = true;
        tr.pending_text = utc_ms_text(t);
        end_pts_ = std::max(end_pts_, pts);
        return 0;
    }

    int audio(const WalkUnit& u, int64_t t)
    {
        if (!audio_.on)
            return 0;
        const int32_t n = decoder_.decode(audio_.type, u.unit, u.length, decoded_, lvt::AudioDecoder::kOutputSize);
        if (n <= 0)
            return 0;
        const int frame_bytes = audio_.layout.channels * (audio_.layout.coding == AudioCoding::kPcm16 ? 2 : 1);
        // Duration from the decoded bytes: mono 16-bit PCM with n = 640 is 320 samples, 320 *
        // 1000000 / 8000 = 40000 µs.
        const int64_t duration = int64_t(n / frame_bytes) * kUs / audio_.layout.sample_rate;
        // Sound that would overlap what is written plays right after it.
        const int64_t pts = std::max({t - s_.origin_us, audio_end_, int64_t(0)});
        if (int e = mux_.write_audio(decoded_, size_t(n), pts, duration))
            return e;
        // Sound earlier than the origin starts at 0; audio_end_ then marks the earliest start for
        // the next unit.
        audio_end_ = pts + duration;
        ++result_->audio_units;
        result_->audio_bytes += uint64_t(n);
        return 0;
    }

    // The last subtitles, shown as long as a frame lasts.
    int finish()
    {
        for (size_t k = 0; k < tracks_.size(); ++k)
            if (int e = flush_subtitle(k, tracks_[k].last_pts + kLastFrameUs))
                return e;
        // The playing time is the later of the last picture plus 40 ms and the sound's end: a last
        // pts of 10 s with sound to 9.5 s gives 10.04 s.
        result_->seconds = double(std::max(end_pts_ + kLastFrameUs, audio_end_)) / 1e6;
        return 0;
    }

private:
    struct Track {
        int64_t last_pts = 0;
        bool pending = false;  // the last frame's subtitle waits for the next frame's time
        std::string pending_text;
    };

    // Writes a track's waiting subtitle once, from the last frame's time for at least 1 ms, and
    // clears it.
    int flush_subtitle(size_t k, int64_t until)
    {
        Track& tr = tracks_[k];
        if (!tr.pending)
            return 0;
        tr.pending = false;
        return mux_.write_subtitle(k, tr.pending_text, tr.last_pts, std::max(until - tr.last_pts, kMinStepUs));
    }

    const LosslessRequest& rq_;
    const Survey& s_;
    const AudioPlan& audio_;
    LosslessMuxer& mux_;
    FrameCsv& csv_;
    LosslessResult* result_;
    std::map<uint32_t, size_t> index_;
    std::vector<Track> tracks_;
    int64_t end_pts_ = 0;
    int64_t audio_end_ = 0;
    lvt::AudioDecoder decoder_;
    uint8_t decoded_[lvt::AudioDecoder::kOutputSize];
};

LosslessResult failed(LosslessResult r, ArchiveStatus status, std::string why)
{
    r.status = status;
    r.error = std::move(why);
    r.files.clear();
    return r;
}

LosslessResult nothing_in_range(LosslessResult r, const LosslessRequest& rq)
{
    const uint32_t ts = rq.reader->hda_info(kInfoTs), te = rq.reader->hda_info(kInfoTe);
    std::string channel = rq.channel < 0 ? "" : " on channel " + std::to_string(rq.channel);
    // Times are cut to whole seconds (the first 19 characters) and the channel is shown as
    // numbered in the request, from 0.
    return failed(std::move(r), ArchiveStatus::kBadRange,
                  "nothing recorded" + channel + " between " + utc_ms_text(int64_t(rq.from) * kUs).substr(0, 19) +
                      "Z and " + utc_ms_text(int64_t(rq.to) * kUs).substr(0, 19) + "Z (the recording runs from " +
                      utc_ms_text(int64_t(ts) * kUs).substr(0, 19) + "Z to " +
                      utc_ms_text(int64_t(te) * kUs).substr(0, 19) + "Z)");
}

}  // namespace

std::vector<uint8_t> vol_header_of(const uint8_t* frame, size_t size)
{
    // Returns everything before the first 00 00 01 B6; a start code at offset 0, a null frame or
    // none found gives an empty vector.
    for (size_t i = 0; frame && i + 4 <= size; ++i)
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && frame[i + 3] == 0xB6)
            return std::vector<uint8_t>(frame, frame + i);
    return {};
}

LosslessResult run_lossless_export(const LosslessRequest& rq, const ArchiveCallbacks& cb)
{
    LosslessResult r;
    Container container;
    // A missing reader or a name that is neither .mkv nor .mp4 stops before anything is read.
    if (!rq.reader || !container_of(rq.path, &container))
        return failed(r, ArchiveStatus::kCannotCreate, rq.path + ": a lossless export is written as .mkv or .mp4");
    if (rq.to < rq.from || rq.channel > 15)
        return failed(r, ArchiveStatus::kBadRange, "the range or the channel is not one to export");
    const AudioPlan audio = plan_audio(rq, container);
    Survey s;
    if (!survey(rq, audio, cb, &s, &r))
        return r.status == ArchiveStatus::kCancelled ? failed(r, r.status, "cancelled") : nothing_in_range(r, rq);
    if (s.tracks.empty())
        return nothing_in_range(r, rq);
    // The sound's name says why it is missing when the plan allowed sound but the range had none.
    r.audio = audio.on && s.audio_units ? audio.name : audio.on ? "none: no sound recorded in the range" : audio.name;
    const bool with_audio = audio.on && s.audio_units;

    std::vector<VideoTrackLayout> layouts;
    for (const auto& [channel, layout] : s.tracks)
        layouts.push_back(layout);
    LosslessMuxer mux;
    FrameCsv csv;
    if (mux.open(rq.path, container, layouts, true, with_audio ? &audio.layout : nullptr) != 0)
        return failed(r, ArchiveStatus::kCannotCreate, mux.error());
    if (int e = csv.create(rq.path))
        return failed(r, ArchiveStatus::kCannotCreate, platform::write_error_text(FrameCsv::path_for(rq.path), e));

    Writer writer(rq, s, audio, mux, csv, &r);
    RangeWalk walk(rq, with_audio);
    walk.set_audio_channel(audio.layout.channel);
    if (!walk.start())
        return nothing_in_range(r, rq);
    WalkUnit u;
    int64_t t = 0;
    // Writing progress starts where the survey's 0-30 stopped and only rises: halfway through the
    // span p = 30 + 35 = 65.
    uint32_t shown = 30;
    int e = 0;
    while (!e && walk.next(&u, &t)) {
        if (cb.cancelled && cb.cancelled())
            return failed(r, ArchiveStatus::kCancelled, "cancelled");
        e = u.audio ? writer.audio(u, t) : writer.video(u, t);
        const int64_t span = std::max<int64_t>(1, s.end_us - s.origin_us);
        const uint32_t p = 30 + uint32_t(std::clamp<int64_t>((t - s.origin_us) * 70 / span, 0, 70));
        if (cb.progress && p > shown)
            cb.progress(shown = p, "writing");
    }
    if (!e)
        e = writer.finish();
    if (!e && (e = mux.finish()) == 0)
        r.files.push_back(rq.path);
    if (e) {
        // An error the muxer did not describe is put down to the CSV file.
        const std::string why = mux.error().empty() ? platform::write_error_text(csv.path(), e) : mux.error();
        return failed(r, e == ENOSPC ? ArchiveStatus::kDiskFull : ArchiveStatus::kWriteFailed, why);
    }
    if ((e = csv.commit()) != 0) {
        // The container is deleted so it is not left without its frame list.
        std::remove(rq.path.c_str());
        return failed(r, e == ENOSPC ? ArchiveStatus::kDiskFull : ArchiveStatus::kWriteFailed,
                      platform::write_error_text(FrameCsv::path_for(rq.path), e));
    }
    r.files.push_back(FrameCsv::path_for(rq.path));
    r.skipped_units += walk.bad_units();
    if (cb.progress)
        cb.progress(100, "done");
    return r;
}

}  // namespace player
