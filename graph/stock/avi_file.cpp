/*
 * AviFile writes already encoded video packets, and PCM, A-law or mu-law audio, into an AVI file
 * through libavformat. open builds the muxer, its streams and the file and writes the header;
 * write_video and write_audio stamp each packet from running frame and sample counters; close
 * writes the trailer and closes the file. Each failure goes through fail, which leaves a message
 * in error_ and returns false so callers can return it at once.
 */
#include "graph/stock/avi_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <cstring>

AviFile::~AviFile() { close(); }

bool AviFile::fail(const char* what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    error_ = std::string(what) + ": " + text;
    return false;
}

bool AviFile::open(const std::string& path, const VideoFormat& video, bool with_audio, const AudioFormat& audio)
{
    // Any file still open is finished first.
    close();
    error_.clear();
    if (video.width <= 0 || video.height <= 0 || video.fps <= 0 || (with_audio && !audio.valid())) {
        error_ = "invalid stream format";
        return false;
    }
    int r = avformat_alloc_output_context2(&ctx_, nullptr, "avi", path.c_str());
    if (r < 0 || !ctx_)
        return fail("cannot set up the AVI muxer", r);

    AVStream* vs = avformat_new_stream(ctx_, nullptr);
    if (!vs)
        return fail("cannot add the video stream", AVERROR(ENOMEM));
    vs->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    vs->codecpar->codec_id = video.codec == VideoCodec::Mpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_MSMPEG4V3;
    // The codec tag follows the codec choice: XVID for MPEG-4, DIV3 otherwise.
    vs->codecpar->codec_tag = video.codec == VideoCodec::Mpeg4 ? MKTAG('X', 'V', 'I', 'D') : MKTAG('D', 'I', 'V', '3');
    vs->codecpar->width = video.width;
    vs->codecpar->height = video.height;
    // With a time base of one frame, a frame's index is its timestamp.
    vs->time_base = AVRational{1, video.fps};
    vs->avg_frame_rate = AVRational{video.fps, 1};
    video_index_ = vs->index;

    if (with_audio) {
        AVStream* as = avformat_new_stream(ctx_, nullptr);
        if (!as)
            return fail("cannot add the audio stream", AVERROR(ENOMEM));
        as->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        as->codecpar->codec_id = audio.encoding == AudioFormat::kPcm16  ? AV_CODEC_ID_PCM_S16LE
                                 : audio.encoding == AudioFormat::kALaw ? AV_CODEC_ID_PCM_ALAW
                                                                        : AV_CODEC_ID_PCM_MULAW;
        as->codecpar->sample_rate = static_cast<int>(audio.sample_rate);
        av_channel_layout_default(&as->codecpar->ch_layout, audio.channels);
        as->codecpar->bits_per_coded_sample = audio.bits_per_sample();
        // Example: 2 channels at 16 bits per sample give 4 bytes per sample frame.
        as->codecpar->block_align = audio.channels * audio.bits_per_sample() / 8;
        as->time_base = AVRational{1, static_cast<int>(audio.sample_rate)};
        audio_index_ = as->index;
        audio_bytes_per_sample_ = as->codecpar->block_align;
    }

    // Formats with AVFMT_NOFILE do their own output, so no file is opened for them.
    if (!(ctx_->oformat->flags & AVFMT_NOFILE)) {
        r = avio_open(&ctx_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            avformat_free_context(ctx_);
            ctx_ = nullptr;
            return fail(("cannot create " + path).c_str(), r);
        }
    }
    r = avformat_write_header(ctx_, nullptr);
    if (r < 0) {
        avio_closep(&ctx_->pb);
        avformat_free_context(ctx_);
        ctx_ = nullptr;
        return fail("cannot write the AVI header", r);
    }
    // Tells close that a trailer is due.
    header_written_ = true;
    return true;
}

bool AviFile::write_video(const uint8_t* data, size_t size, bool key)
{
    // A zero size with null data is allowed and writes an empty packet.
    if (!ctx_ || (!data && size))
        return false;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, static_cast<int>(size)) < 0) {
        av_packet_free(&pkt);
        return fail("out of memory", AVERROR(ENOMEM));
    }
    if (size)
        std::memcpy(pkt->data, data, size);
    pkt->stream_index = video_index_;
    // Example: at 25 fps the fourth frame gets 3 in units of 1/25 s.
    pkt->pts = pkt->dts = video_frames_++;
    pkt->duration = 1;
    if (key)
        pkt->flags |= AV_PKT_FLAG_KEY;
    // avformat_write_header may have changed the stream's time base, so the frame count is
    // converted from 1/fps to whatever it now is.
    av_packet_rescale_ts(pkt, AVRational{1, ctx_->streams[video_index_]->avg_frame_rate.num},
                         ctx_->streams[video_index_]->time_base);
    int r = av_interleaved_write_frame(ctx_, pkt);
    av_packet_free(&pkt);
    return r < 0 ? fail("cannot write a video frame", r) : true;
}

bool AviFile::write_audio(const uint8_t* data, size_t size)
{
    if (!ctx_ || audio_index_ < 0 || !data || size == 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, static_cast<int>(size)) < 0) {
        av_packet_free(&pkt);
        return fail("out of memory", AVERROR(ENOMEM));
    }
    std::memcpy(pkt->data, data, size);
    pkt->stream_index = audio_index_;
    // Example: 4096 bytes at 4 bytes per sample frame are 1024 samples, so the next packet starts
    // 1024 later.
    int64_t samples = static_cast<int64_t>(size) / audio_bytes_per_sample_;
    pkt->pts = pkt->dts = audio_samples_;
    pkt->duration = samples;
    audio_samples_ += samples;
    const AVStream* as = ctx_->streams[audio_index_];
    av_packet_rescale_ts(pkt, AVRational{1, as->codecpar->sample_rate}, as->time_base);
    int r = av_interleaved_write_frame(ctx_, pkt);
    av_packet_free(&pkt);
    return r < 0 ? fail("cannot write audio", r) : true;
}

bool AviFile::close()
{
    // Nothing open counts as success.
    if (!ctx_)
        return true;
    bool ok = true;
    if (header_written_) {
        int r = av_write_trailer(ctx_);
        if (r < 0)
            ok = fail("cannot finish the AVI file", r);
    }
    if (ctx_->pb && !(ctx_->oformat->flags & AVFMT_NOFILE)) {
        // A write error kept by the I/O context surfaces here as a failure of close.
        if (ctx_->pb->error < 0)
            ok = fail("write error", ctx_->pb->error);
        // The close flushes what is still buffered: a full disk may show
        // only here.
        const int closed = avio_closep(&ctx_->pb);
        // ok stays false after the first failure; error_ holds the text of the last one.
        if (ok && closed < 0)
            ok = fail("cannot close the file", closed);
    }
    // The context is freed even when finishing failed.
    avformat_free_context(ctx_);
    ctx_ = nullptr;
    header_written_ = false;
    return ok;
}
