/*
 * Writes a Matroska or MP4 file through libavformat, using a custom AVIOContext whose write and
 * seek callbacks send every byte into a platform::OutputFile held in the private State. open()
 * creates the file, builds the video, optional subtitle and optional audio streams, and writes the
 * header. Each write_* call then turns one unit into a packet, with its times rescaled from
 * microseconds to the stream's time base. finish() writes the trailer, flushes and commits the
 * file, and discard() drops it. The first errno is kept in State and its wording in error_, so
 * later calls report the real cause rather than a generic libavformat code.
 */
#include "player/export/lossless_muxer.h"

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "platform/output_file.h"

namespace player {

namespace {

// Size in bytes of the buffer that libavformat fills before it calls State::write: 65536.
constexpr int kIoBuffer = 1 << 16;
// Time base of the caller's times, so that av_rescale_q can convert them to each stream's own
// base.
constexpr AVRational kMicroseconds{1, 1000000};

// Case-insensitive suffix test. Only the path's characters are lowered, so ext must already be
// lower case; for example "A.MKV" matches ".mkv".
bool ends_with(const std::string& s, const char* ext)
{
    const size_t n = std::strlen(ext);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != ext[i])
            return false;
    return true;
}

// Maps the recorded coding to a PCM codec id. kPcm16, and any value the switch does not list,
// falls through to signed 16-bit little-endian.
AVCodecID audio_codec(AudioCoding c)
{
    switch (c) {
    case AudioCoding::kAlaw:
        return AV_CODEC_ID_PCM_ALAW;
    case AudioCoding::kMulaw:
        return AV_CODEC_ID_PCM_MULAW;
    case AudioCoding::kPcm16:
        break;
    }
    return AV_CODEC_ID_PCM_S16LE;
}

}  // namespace

// The output as libavformat sees it: an AVIOContext whose writes and seeks
// land in the whole-or-nothing file. The muxers seek back only over what
// they have written (sizes, the index), so a write either overwrites the
// file's bytes or appends to them.
struct LosslessMuxer::State {
    platform::OutputFile file;
    AVFormatContext* fmt = nullptr;
    AVIOContext* io = nullptr;
    // Offset of libavformat's next write, kept by write and seek. seek keeps it at most
    // file.size().
    uint64_t pos = 0;
    int file_error = 0;  // the first errno of the file, for the message
    // Stream indexes in the order of open()'s video list, so a track number passed to write_video
    // or write_subtitle selects the stream of the same VideoTrackLayout.
    std::vector<int> video_streams, subtitle_streams;
    // Stays -1 when no audio stream was made; write_audio then writes nothing.
    int audio_stream = -1;
    // Set only after avformat_write_header succeeds. write_packet and finish refuse to run before
    // that.
    bool header_written = false;

    // The buffer is freed through io->buffer, because libavformat may have replaced the one handed
    // to avio_alloc_context. The custom AVIOContext is freed here, since freeing the format
    // context does not free it.
    ~State()
    {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avformat_free_context(fmt);
    }

    // Splits each block at the file's current end. With a 1000-byte file, pos 900 and size 200,
    // bytes 900..999 are overwritten with write_at, the last 100 bytes are appended with write,
    // and pos becomes 1100. Returns the byte count or a negative AVERROR.
    static int write(void* opaque, uint8_t* buf, int size)
    {
        auto* s = static_cast<State*>(opaque);
        // Once one write has failed, every later write fails with the same errno, so the trailer
        // cannot land after a lost block.
        if (s->file_error)
            return AVERROR(s->file_error);
        size_t done = 0;
        const size_t n = static_cast<size_t>(size);
        int e = 0;
        if (s->pos < s->file.size()) {
            const size_t inside = std::min<uint64_t>(n, s->file.size() - s->pos);
            e = s->file.write_at(s->pos, buf, inside);
            done = inside;
        } else if (s->pos > s->file.size()) {
            e = EINVAL;  // a hole: the muxers never leave one
        }
        if (!e && done < n)
            e = s->file.write(buf + done, n - done);
        // Keeps the first error for the messages that open, write_packet and finish build.
        if (e) {
            s->file_error = e;
            return AVERROR(e);
        }
        s->pos += n;
        return size;
    }

    // Resolves the target against the start, pos or the file end. For example, SEEK_CUR with pos
    // 100 and offset -20 moves to 80. AVSEEK_FORCE is masked off, and AVSEEK_SIZE reports the size
    // without moving.
    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* s = static_cast<State*>(opaque);
        int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = int64_t(s->pos);
            break;
        case SEEK_END:
            base = int64_t(s->file.size());
            break;
        case AVSEEK_SIZE:
            return int64_t(s->file.size());
        default:
            return AVERROR(EINVAL);
        }
        const int64_t to = base + offset;
        // Targets before 0 or past the end are refused. This keeps pos within the file, so write
        // never starts beyond it.
        if (to < 0 || uint64_t(to) > s->file.size())
            return AVERROR(EINVAL);
        s->pos = uint64_t(to);
        return to;
    }
};

// Sets *out only on a match; for any other extension *out keeps its previous value.
bool container_of(const std::string& path, Container* out)
{
    if (ends_with(path, ".mkv")) {
        *out = Container::kMkv;
        return true;
    }
    if (ends_with(path, ".mp4")) {
        *out = Container::kMp4;
        return true;
    }
    return false;
}

// Only Matroska gets an audio stream; open() ignores the audio layout for MP4.
bool LosslessMuxer::carries_audio(Container c) { return c == Container::kMkv; }

LosslessMuxer::LosslessMuxer() = default;

LosslessMuxer::~LosslessMuxer() { discard(); }

// Keeps only the first message, so error() names the earliest failure. Returns error unchanged so
// callers can return it directly.
int LosslessMuxer::fail(int error, const std::string& what)
{
    if (error_.empty())
        error_ = what;
    return error;
}

int LosslessMuxer::open(const std::string& path, Container c, const std::vector<VideoTrackLayout>& video, bool subtitles,
                        const AudioTrackLayout* audio)
{
    // Drops any earlier unfinished output first, so reopening never leaves a part file from the
    // previous open.
    discard();
    s_ = std::make_unique<State>();
    // After any failure below, s_ remains with header_written false. Write calls then return
    // EINVAL until the next open or discard, and the destructor removes the part file.
    if (int e = s_->file.create(path))
        return fail(e, platform::write_error_text(path, e));
    const char* format = c == Container::kMkv ? "matroska" : "mp4";
    if (avformat_alloc_output_context2(&s_->fmt, nullptr, format, nullptr) < 0 || !s_->fmt)
        return fail(ENOMEM, "libavformat has no " + std::string(format) + " writer");
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    s_->io =
        buffer ? avio_alloc_context(buffer, kIoBuffer, 1, s_.get(), nullptr, &State::write, &State::seek) : nullptr;
    if (!s_->io) {
        av_free(buffer);
        return fail(ENOMEM, "out of memory");
    }
    s_->fmt->pb = s_->io;
    // Tells libavformat that pb belongs to the caller, so it neither opens nor closes a file
    // itself.
    s_->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    for (const VideoTrackLayout& v : video) {
        AVStream* st = avformat_new_stream(s_->fmt, nullptr);
        if (!st)
            return fail(ENOMEM, "out of memory");
        // 1/1000 is only a request: avformat_write_header may replace it, which is why
        // write_packet reads the base from the stream.
        st->time_base = AVRational{1, 1000};
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = AV_CODEC_ID_MPEG4;
        st->codecpar->width = v.width;
        st->codecpar->height = v.height;
        // Extradata gets libavformat's zeroed padding past its end, as codec parameters require.
        if (!v.extradata.empty()) {
            st->codecpar->extradata =
                static_cast<uint8_t*>(av_mallocz(v.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!st->codecpar->extradata)
                return fail(ENOMEM, "out of memory");
            std::memcpy(st->codecpar->extradata, v.extradata.data(), v.extradata.size());
            st->codecpar->extradata_size = int(v.extradata.size());
        }
        // Channel 0 is titled "camera 1 (channel 0)": the one-based number shown beside the raw
        // channel.
        const std::string title =
            "camera " + std::to_string(v.channel + 1) + " (channel " + std::to_string(v.channel) + ")";
        av_dict_set(&st->metadata, "title", title.c_str(), 0);
        s_->video_streams.push_back(st->index);
    }
    // Adds one subtitle stream per video stream, in the same order, and only for Matroska. For
    // MP4, subtitle_streams stays empty and write_subtitle does nothing.
    if (subtitles && c == Container::kMkv) {
        for (const VideoTrackLayout& v : video) {
            AVStream* st = avformat_new_stream(s_->fmt, nullptr);
            if (!st)
                return fail(ENOMEM, "out of memory");
            st->time_base = AVRational{1, 1000};
            st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
            st->codecpar->codec_id = AV_CODEC_ID_SUBRIP;
            const std::string title = "recording time of camera " + std::to_string(v.channel + 1);
            av_dict_set(&st->metadata, "title", title.c_str(), 0);
            s_->subtitle_streams.push_back(st->index);
        }
    }
    if (audio && carries_audio(c)) {
        AVStream* st = avformat_new_stream(s_->fmt, nullptr);
        if (!st)
            return fail(ENOMEM, "out of memory");
        st->time_base = AVRational{1, 1000};
        st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        st->codecpar->codec_id = audio_codec(audio->coding);
        st->codecpar->sample_rate = audio->sample_rate;
        av_channel_layout_default(&st->codecpar->ch_layout, audio->channels);
        // Two channels of kPcm16 give 16 bits and a block_align of 4 bytes; one channel of A-law
        // or mu-law gives 8 bits and 1 byte.
        st->codecpar->bits_per_coded_sample = audio->coding == AudioCoding::kPcm16 ? 16 : 8;
        st->codecpar->block_align = audio->channels * (audio->coding == AudioCoding::kPcm16 ? 2 : 1);
        const std::string title = "sound of camera " + std::to_string(audio->channel + 1);
        av_dict_set(&st->metadata, "title", title.c_str(), 0);
        s_->audio_stream = st->index;
    }
    const int r = avformat_write_header(s_->fmt, nullptr);
    if (r < 0) {
        // If the write callback failed, its errno explains the refusal. Otherwise libavformat
        // rejected the stream setup, and EINVAL stands for that.
        const int e = s_->file_error ? s_->file_error : EINVAL;
        return fail(e,
                    s_->file_error ? platform::write_error_text(path, e) : "libavformat refused the tracks of " + path);
    }
    s_->header_written = true;
    return 0;
}

// Copies the payload into a new packet, so the caller's buffer need not outlive the call.
int LosslessMuxer::write_packet(int stream, const uint8_t* data, size_t size, int64_t pts_us, int64_t duration_us,
                                bool key)
{
    if (!s_ || !s_->header_written)
        return EINVAL;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(size)) < 0) {
        av_packet_free(&pkt);
        return fail(ENOMEM, "out of memory");
    }
    std::memcpy(pkt->data, data, size);
    pkt->stream_index = stream;
    const AVRational tb = s_->fmt->streams[stream]->time_base;
    // For example, 1,234,567 us at 1/1000 becomes 1235. dts is set equal to pts.
    pkt->pts = pkt->dts = av_rescale_q(pts_us, kMicroseconds, tb);
    pkt->duration = av_rescale_q(duration_us, kMicroseconds, tb);
    if (key)
        pkt->flags |= AV_PKT_FLAG_KEY;
    // Interleaved: the subtitle of a frame is written when the channel's
    // next frame comes, and the sound runs ahead of the pictures.
    const int r = av_interleaved_write_frame(s_->fmt, pkt);
    // The packet is freed whether or not it was muxed.
    av_packet_free(&pkt);
    if (r < 0) {
        const int e = s_->file_error ? s_->file_error : EINVAL;
        return fail(e, s_->file_error ? platform::write_error_text(s_->file.path(), e)
                                      : "libavformat refused a packet of " + s_->file.path());
    }
    return 0;
}

// Video packets are written with a duration of 0.
int LosslessMuxer::write_video(size_t track, const uint8_t* data, size_t size, int64_t pts_us, bool key)
{
    if (!s_ || track >= s_->video_streams.size())
        return EINVAL;
    return write_packet(s_->video_streams[track], data, size, pts_us, 0, key);
}

int LosslessMuxer::write_subtitle(size_t track, const std::string& text, int64_t pts_us, int64_t duration_us)
{
    // Also returns 0 when no muxer is open, so callers need not check which container was chosen.
    if (!s_ || track >= s_->subtitle_streams.size())
        return 0;  // a container without them
    // The text is written without a terminating null, and every subtitle packet is flagged as a
    // key packet.
    return write_packet(s_->subtitle_streams[track], reinterpret_cast<const uint8_t*>(text.data()), text.size(), pts_us,
                        duration_us, true);
}

int LosslessMuxer::write_audio(const uint8_t* data, size_t size, int64_t pts_us, int64_t duration_us)
{
    // Like subtitles, audio is silently skipped when there is no audio stream.
    if (!s_ || s_->audio_stream < 0)
        return 0;
    return write_packet(s_->audio_stream, data, size, pts_us, duration_us, true);
}

int LosslessMuxer::finish()
{
    if (!s_ || !s_->header_written)
        return EINVAL;
    const int r = av_write_trailer(s_->fmt);
    // Pushes the last buffered bytes through State::write, so a failing final write shows up in
    // file_error before the file is committed.
    avio_flush(s_->io);
    if (r < 0 || s_->file_error) {
        const int e = s_->file_error ? s_->file_error : EIO;
        return fail(e, platform::write_error_text(s_->file.path(), e));
    }
    // The part file is committed under its final name only after the trailer and the flush have
    // succeeded.
    if (int e = s_->file.commit())
        return fail(e, platform::write_error_text(s_->file.path(), e));
    // Resetting here makes the later discard() from the destructor do nothing.
    s_.reset();
    return 0;
}

void LosslessMuxer::discard()
{
    if (!s_)
        return;
    // Removes the part file first; the State destructor then frees libavformat's contexts.
    s_->file.discard();
    s_.reset();
}

// Size of the file so far, excluding bytes still in the AVIO buffer. Returns 0 after finish or
// discard.
uint64_t LosslessMuxer::bytes_written() const { return s_ ? s_->file.size() : 0; }

}  // namespace player
