/*
 * Builds the header bytes and index entries of the AVI files the direct writer makes, and reads a
 * summary back from any AVI file's header and idx1 index. append_avi_header writes RIFF, the hdrl
 * list with avih and one or two strl lists, and the opening of the movi list. It records in
 * AviHeaderFields the offsets of the size and count fields left at 0, for the writer to patch when
 * a file ends. Out appends little-endian values to a byte vector and fills list sizes when a list
 * closes. Audio rates and alignment come from two helpers, with fixed values for MPEG layer II.
 */
#include "player/export/avi_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "lumbra/unit_header.h"
#include "platform/byte_order.h"

namespace player {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagMpegLayer2 = 80;
constexpr uint32_t kAviFlags = 0x110;  // has index, interleaved

class Out {
public:
    explicit Out(std::vector<uint8_t>* v)
        : v_(v)
    {
    }
    size_t pos() const { return v_->size(); }
    void u32(uint32_t x)
    {
        uint8_t b[4];
        platform::store_le32(b, x);
        v_->insert(v_->end(), b, b + 4);
    }
    void u16(uint16_t x)
    {
        uint8_t b[2];
        platform::store_le16(b, x);
        v_->insert(v_->end(), b, b + 2);
    }
    void fourcc(const char* s) { v_->insert(v_->end(), s, s + 4); }
    void zeros(size_t n) { v_->insert(v_->end(), n, 0); }
    // Opens a list; close() fills its size.
    size_t list(const char* type)
    {
        fourcc("LIST");
        const size_t at = pos();
        u32(0);
        fourcc(type);
        return at;
    }
    // The size counts everything after the size field: the list type and its contents.
    void close(size_t size_at) { platform::store_le32(v_->data() + size_at, uint32_t(pos() - size_at - 4)); }

private:
    std::vector<uint8_t>* v_;
};

void video_strl(Out& o, const AviStreams& s, AviHeaderFields* f)
{
    const size_t strl = o.list("strl");
    o.fourcc("strh");
    o.u32(56);
    o.fourcc("vids");
    o.fourcc("DIVX");
    o.u32(0);  // flags
    o.u16(0);  // priority
    o.u16(0);  // language
    o.u32(0);  // initial frames
    o.u32(1);  // scale
    o.u32(s.fps);
    o.u32(0);  // start
    // The video length is patched later with the part's video chunk count.
    f->video_length = o.pos();
    o.u32(0);
    o.u32(0);  // suggested buffer
    o.u32(0);  // quality
    o.u32(0);  // sample size
    o.u16(0);
    o.u16(0);
    o.u16(s.width);
    o.u16(s.height);
    o.fourcc("strf");
    o.u32(40);
    o.u32(40);
    o.u32(s.width);
    o.u32(s.height);
    o.u16(1);   // planes
    o.u16(24);  // bit count
    o.fourcc("DIVX");
    // The image size assumes 24 bits per pixel.
    o.u32(uint32_t(s.width) * s.height * 3);
    o.zeros(16);
    o.close(strl);
}

void audio_strl(Out& o, const AviStreams& s, AviHeaderFields* f)
{
    const AviAudioFormat& a = s.audio;
    const uint16_t align = avi_audio_block_align(a);
    const size_t strl = o.list("strl");
    o.fourcc("strh");
    o.u32(56);
    o.fourcc("auds");
    // Only MPEG layer II audio gets a handler code; every other format has 0.
    o.u32(a.format_tag == kTagMpegLayer2 ? 0x4132504Du : 0);
    o.u32(0);  // flags
    o.u32(0);  // priority, language
    o.u32(0);  // initial frames
    o.u32(1);  // scale
    o.u32(a.sample_rate);
    o.u32(0);  // start
    f->audio_length = o.pos();
    o.u32(0);  // length in samples, patched
    o.u32(0);  // suggested buffer
    o.u32(0);  // quality
    // The sample size equals the block alignment.
    o.u32(align);
    o.zeros(8);
    const bool alaw = a.format_tag == kTagALaw;
    o.fourcc("strf");
    // A-law gets a 20-byte format with cbSize 2 and one extra word; all others get 18 bytes with
    // cbSize 0.
    o.u32(alaw ? 20 : 18);
    o.u16(a.format_tag);
    o.u16(a.channels);
    o.u32(a.sample_rate);
    o.u32(avi_audio_bytes_per_second(a));
    o.u16(align);
    o.u16(a.format_tag == kTagMpegLayer2 ? 4 : a.bits);
    o.u16(alaw ? 2 : 0);
    if (alaw)
        o.u16(505);
    o.close(strl);
}

}  // namespace

AviAudioFormat archive_audio_format(uint8_t audio_type)
{
    // Type 2 is stereo 16-bit PCM, types 17, 20 and 68 are mono 16-bit PCM, and any other type
    // gives all zeros.
    switch (audio_type) {
    case 6:
        return {kTagALaw, 1, 8000, 8};
    case 7:
        return {kTagMuLaw, 1, 8000, 8};
    case 2:
        return {kTagPcm, 2, 8000, 16};
    case 17:
    case 20:
    case 68:
        return {kTagPcm, 1, 8000, 16};
    default:
        return {};
    }
}

uint32_t avi_audio_bytes_per_second(const AviAudioFormat& a)
{
    if (a.format_tag == kTagMpegLayer2)
        return 128'000 / 8;
    // For example, mono 16-bit at 8 kHz gives 8000*1*2 = 16000.
    return a.sample_rate * a.channels * (a.bits / 8u);
}

uint16_t avi_audio_block_align(const AviAudioFormat& a)
{
    if (a.format_tag == kTagMpegLayer2)
        return 418;
    const unsigned align = a.channels * (a.bits / 8u);
    // A zero product becomes 1, so the division in patch_part never divides by zero.
    return uint16_t(align ? align : 1);
}

void append_avi_header(const AviStreams& s, std::vector<uint8_t>* out, AviHeaderFields* f)
{
    Out o(out);
    o.fourcc("RIFF");
    o.u32(0);
    o.fourcc("AVI ");
    const size_t hdrl = o.list("hdrl");
    o.fourcc("avih");
    o.u32(56);
    // This is microseconds per frame, nearly always rounded up: fps 6 gives 166667 and fps 25
    // gives 40000.
    o.u32(uint32_t(1'000'000.0 / s.fps + 0.99));
    o.u32(0);  // max bytes per second
    o.u32(0);  // padding granularity
    o.u32(kAviFlags);
    f->total_frames = o.pos();
    o.u32(0);
    o.u32(0);  // initial frames
    o.u32(s.has_audio ? 2 : 1);
    o.u32(0);  // suggested buffer
    o.u32(s.width);
    o.u32(s.height);
    o.zeros(16);
    video_strl(o, s, f);
    if (s.has_audio)
        audio_strl(o, s, f);
    o.close(hdrl);
    o.fourcc("LIST");
    // movi_size points at the list's size field and movi_type 4 bytes later at "movi".
    f->movi_size = o.pos();
    o.u32(0);
    f->movi_type = o.pos();
    o.fourcc("movi");
}

uint32_t avi_chunk_id(bool video, bool has_video)
{
    if (video)
        return lumbra::make_tag('0', '0', 'd', 'c');
    return has_video ? lumbra::make_tag('0', '1', 'w', 'b') : lumbra::make_tag('0', '0', 'w', 'b');
}

void put_avi_index_entry(uint8_t* out, uint32_t id, uint32_t flags, uint32_t offset, uint32_t size)
{
    platform::store_le32(out, id);
    platform::store_le32(out + 4, flags);
    platform::store_le32(out + 8, offset);
    platform::store_le32(out + 12, size);
}

bool summarize_avi(const std::string& path, AviSummary* out)
{
    if (!out)
        return false;
    *out = AviSummary{};
    std::ifstream in(path, std::ios::binary);
    uint8_t head[64] = {};
    // avih must sit at offset 24, right after RIFF's 12 bytes and the hdrl list's 12, so the
    // microseconds per frame are at 32.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 24, "avih", 4) != 0)
        return false;
    const uint32_t us = platform::load_le32(head + 32);
    // The rate is rounded back: 166667 µs gives 6.
    out->fps = us ? uint32_t(std::lround(1e6 / us)) : 0;
    in.seekg(0, std::ios::end);
    const uint64_t size = uint64_t(in.tellg());
    // Walk the top-level chunks to the index.
    for (uint64_t at = 12; at + 8 <= size;) {
        uint8_t c[8];
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(c), 8))
            return false;
        const uint32_t n = platform::load_le32(c + 4);
        if (std::memcmp(c, "idx1", 4) == 0) {
            // The read is clamped to the bytes left, so a truncated index yields only its whole
            // entries.
            std::vector<uint8_t> idx(std::min<uint64_t>(n, size - at - 8));
            in.read(reinterpret_cast<char*>(idx.data()), std::streamsize(idx.size()));
            for (size_t e = 0; e + kAviIndexEntry <= idx.size(); e += kAviIndexEntry) {
                // Ids starting with "00d" count as video frames, and "..wb" ids add their size
                // field to the audio bytes.
                if (idx[e] == '0' && idx[e + 1] == '0' && idx[e + 2] == 'd')
                    ++out->video_frames;
                else if (idx[e + 2] == 'w' && idx[e + 3] == 'b')
                    out->audio_bytes += platform::load_le32(&idx[e + 12]);
            }
            return true;
        }
        at += 8 + uint64_t(n) + (n & 1);
    }
    // Without an idx1 chunk there is no summary.
    return false;
}

}  // namespace player
