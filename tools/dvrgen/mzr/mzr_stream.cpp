/*
 * Turns a Recording into its media records. check_recording validates it first. generate_media
 * then walks every second from the earliest span begin to the latest span end, gets that second's
 * frames and audio units in record order from pending_of_second, fetches each payload from the
 * FrameSource and appends its elementary stream to a Spool. The frame and audio counters live in
 * generate_media and are advanced by pending_of_second, so seconds must be visited in increasing
 * order. The Spool keeps the streams in a temporary file, in the same order as the media vector.
 */
#include "tools/dvrgen/mzr/mzr_stream.h"

#include <algorithm>
#include <limits>

#include "tools/dvrgen/mzr/mzr_layout.h"
#include "tools/dvrgen/mzr/mzr_record.h"

namespace dvrgen::mzr {

Spool::Spool()
    : file_(std::tmpfile())
{
}

Spool::~Spool()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

int Spool::append(const std::vector<uint8_t>& bytes)
{
    // Empty streams write nothing and count as success.
    if (bytes.empty())
        return 0;
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() ? 0 : -1;
}

int Spool::rewind() { return std::fseek(file_, 0, SEEK_SET) == 0 ? 0 : -1; }

int Spool::next(size_t bytes, std::vector<uint8_t>* out)
{
    out->resize(bytes);
    if (bytes == 0)
        return 0;
    // A short read fails, including one past the end; rewind must come before the first read after
    // appending, since stdio needs a seek between writing and reading.
    return std::fread(out->data(), 1, bytes, file_) == bytes ? 0 : -1;
}

int check_recording(const Recording& rec, const char** why)
{
    const Geometry g = geometry_for(rec.total_sectors);
    *why = nullptr;
    // Only the first failing check in this chain sets why; the channel checks below run regardless
    // and may replace its message.
    if (g.seg_num < 3)
        *why = "drive too small";
    else if (rec.channels.empty() || rec.channels.size() > 16)
        *why = "need 1-16 channels";
    else if (rec.fps < 1 || rec.fps > 30 || rec.gop < 1)
        *why = "fps must be 1-30 and gop at least 1";
    else if (rec.width < 16 || rec.width > 1920 || rec.height < 16 || rec.height > 1088)
        *why = "picture size out of range";
    else if (rec.max_entries_per_block < 1 || rec.max_entries_per_block > kMaxEntriesPerBlock)
        *why = "entries per block must be 1-512";
    else if (rec.audio == Audio::pcm && rec.pcm_type != 6 && rec.pcm_type != 7 && rec.pcm_type != 68)
        *why = "PCM audio types are 6, 7 and 68";
    else if (rec.first_segment != 0 && (rec.wrap != Wrap::none || rec.first_segment >= g.ring_segments()))
        *why = "a first segment needs --wrap none and must lie in the ring";
    uint32_t seen = 0;
    for (const Channel& c : rec.channels) {
        if (c.number > 15 || (seen >> c.number & 1) != 0)
            *why = "channel numbers are 0-15, each once";
        // The mask keeps the shift within 32 bits even for a number above 15, which has already
        // been reported. A bit that is already set means a duplicate number.
        seen |= 1u << (c.number & 15);
        for (const Span& s : c.spans)
            if (s.end < s.begin || s.begin < kMinValidTime)
                *why = "a span ends before it begins or starts before 2001";
    }
    return *why == nullptr ? 0 : -1;
}

namespace {

struct Pending {
    uint32_t micros;
    uint8_t channel;
    uint8_t type;
    uint32_t number;
};

// Microseconds of sound in one unit: 4096 sample pairs of ADPCM, 2048
// G.711 samples, or 896 sample pairs after type 68's 256-byte header.
uint64_t audio_unit_us(const Recording& rec)
{
    if (rec.audio == Audio::adpcm)
        return 512'000;
    return rec.pcm_type == 68 ? 112'000 : 256'000;
}

size_t audio_es_bytes(Audio a) { return (a == Audio::adpcm ? kAdpcmRecordSize : kPcmRecordSize) - kPesHeaderBytes; }

const Span* span_at(const Channel& c, uint32_t t)
{
    for (const Span& s : c.spans)
        if (t >= s.begin && t < s.end)
            return &s;
    return nullptr;
}

// Media records of second t, in record order.
void pending_of_second(const Recording& rec, uint32_t t, std::vector<uint32_t>* frame_no,
                       std::vector<uint32_t>* frame_in_span, uint32_t* audio_no, std::vector<Pending>* out)
{
    out->clear();
    for (size_t i = 0; i < rec.channels.size(); ++i) {
        const Channel& c = rec.channels[i];
        const Span* s = span_at(c, t);
        if (s == nullptr)
            continue;
        // The GOP count restarts at each span's begin, so every span opens with an I-frame, while
        // frame_no keeps counting across spans.
        if (t == s->begin)
            (*frame_in_span)[i] = 0;
        for (int f = 0; f < rec.fps; ++f) {
            const bool key = (*frame_in_span)[i] % static_cast<uint32_t>(rec.gop) == 0;
            out->push_back({static_cast<uint32_t>(f * 1'000'000 / rec.fps), c.number, key ? kTypeIFrame : kTypePFrame,
                            (*frame_no)[i]++});
            ++(*frame_in_span)[i];
        }
        if (rec.audio == Audio::none || c.number != rec.audio_channel)
            continue;
        const uint64_t unit = audio_unit_us(rec);
        // from is this second's start in microseconds after the span's begin. Units start at
        // multiples of unit, so every unit starting at or after from and before from + 1 s belongs
        // here. ADPCM example, second 1 of a span: from is 1,000,000 and k starts at 2, giving
        // micros 24,000; k 3 gives 536,000; k 4 starts at 2,048,000, which falls in the next
        // second.
        const uint64_t from = static_cast<uint64_t>(t - s->begin) * 1'000'000;
        for (uint64_t k = (from + unit - 1) / unit; k * unit < from + 1'000'000; ++k)
            out->push_back({static_cast<uint32_t>(k * unit - from), c.number, kTypeAudio, (*audio_no)++});
    }
    // Records with equal keys keep their generation order; the type key sorts in ascending order
    // of type code.
    std::stable_sort(out->begin(), out->end(), [](const Pending& a, const Pending& b) {
        if (a.micros != b.micros)
            return a.micros < b.micros;
        if (a.channel != b.channel)
            return a.channel < b.channel;
        return a.type < b.type;
    });
}

}  // namespace

int generate_media(const Recording& rec, FrameSource& source, std::vector<MediaInfo>* media, Spool* spool)
{
    const char* why = nullptr;
    if (check_recording(rec, &why) != 0 || !spool->ok())
        return -1;
    // With no spans, first stays above last and no second is generated.
    uint32_t first = std::numeric_limits<uint32_t>::max();
    uint32_t last = 0;
    for (const Channel& c : rec.channels)
        for (const Span& s : c.spans) {
            first = std::min(first, s.begin);
            last = std::max(last, s.end);
        }
    std::vector<uint32_t> frame_no(rec.channels.size(), 0);
    std::vector<uint32_t> frame_in_span(rec.channels.size(), 0);
    uint32_t audio_no = 0;
    std::vector<Pending> pending;
    std::vector<uint8_t> es;
    media->clear();
    const size_t trailer = trailer_bytes(rec.trailer);
    for (uint32_t t = first; t < last; ++t) {
        pending_of_second(rec, t, &frame_no, &frame_in_span, &audio_no, &pending);
        for (const Pending& p : pending) {
            MediaInfo m;
            m.channel = p.channel;
            m.type = p.type;
            m.time = t;
            m.micros = p.micros;
            m.frame = p.number;
            m.pts = pts_for(t, p.micros);
            int rc = 0;
            if (p.type == kTypeAudio) {
                rc = source.audio(p.channel, p.number, t, p.micros, rec.audio, rec.pcm_type, audio_es_bytes(rec.audio),
                                  &es);
            } else {
                rc = source.video(p.channel, p.number, t, p.micros, p.type == kTypeIFrame, &es);
                // Only video records get the trailer; audio records keep 0.
                m.trailer = static_cast<uint32_t>(trailer);
            }
            if (rc != 0)
                return rc;
            // A single payload that would reach kMaxPayload fails the whole run.
            if (es.size() + kPesHeaderBytes >= kMaxPayload)
                return -1;
            m.size = static_cast<uint32_t>(es.size() + kPesHeaderBytes);
            // The spool holds only the elementary stream, m.size - kPesHeaderBytes bytes per
            // record, in the same order as media.
            if (spool->append(es) != 0)
                return -1;
            media->push_back(m);
        }
    }
    return 0;
}

}  // namespace dvrgen::mzr
