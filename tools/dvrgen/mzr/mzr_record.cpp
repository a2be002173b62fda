/*
 * Builds the bytes of one media record and the values it needs. pts_for and pts_seconds convert
 * between device time and PTS ticks. trailer_bytes and frame_tag_of map a trailer kind to its size
 * and to the tag a reader derives. append_record writes the record header, the PES header with the
 * PTS, the elementary stream and the trailer as one run at the end of a byte vector. The private
 * put_ helpers each fill one part at a fixed offset, so append_record must size the whole run
 * before calling them.
 */
#include "tools/dvrgen/mzr/mzr_record.h"

#include <cstring>

#include "tools/dvrgen/mzr/mzr_layout.h"

namespace dvrgen::mzr {

uint64_t pts_for(uint32_t time, uint32_t micros)
{
    // Time is reduced modulo the PTS period and turned into 100 ns units before dividing by the
    // tick.
    const uint64_t t100ns =
        static_cast<uint64_t>(time % kPtsPeriodSeconds) * 10'000'000ull + static_cast<uint64_t>(micros) * 10;
    const uint64_t up = (t100ns + kPtsTick100ns - 1) / kPtsTick100ns;
    // Example with the 10.8 us tick: micros 999,995 gives 9,999,950 units; rounding up gives
    // 92,593 ticks, which is 10,000,044 units and already in second 1, so the rounded-down 92,592
    // is returned.
    if (up * kPtsTick100ns / 10'000'000ull != t100ns / 10'000'000ull)
        return t100ns / kPtsTick100ns;  // rounding up would cross into the next second
    return up;
}

void pts_seconds(uint64_t pts, uint32_t* seconds, uint32_t* micros)
{
    // Only the low 32 bits of the PTS take part, as in the reader.
    const uint64_t product = (pts & 0xffff'ffffull) * kPtsTick100ns;
    *seconds = static_cast<uint32_t>(product / 10'000'000ull);
    *micros = static_cast<uint32_t>((product % 10'000'000ull) / 10);
}

size_t trailer_bytes(Trailer t)
{
    switch (t) {
    case Trailer::tag_short:
    case Trailer::atm_short:
        return kTrailerOffData + kShortTrailerData;
    case Trailer::tag_long:
    case Trailer::atm_long:
        return kTrailerOffData + kLongTrailerData;
    case Trailer::liar:
        return 4;
    case Trailer::none:
        break;
    }
    return 0;
}

uint8_t frame_tag_of(Trailer t)
{
    switch (t) {
    case Trailer::tag_short:
    case Trailer::atm_short:
        return 1;
    case Trailer::tag_long:
    case Trailer::atm_long:
        return 8;
    case Trailer::liar:
        return 32;
    case Trailer::none:
        break;
    }
    return 0;
}

uint8_t resolution_code(int width, int height)
{
    if (width < 704)
        return 2;
    return height < 480 ? 1 : 0;
}

namespace {

void put_pts(uint8_t* p, uint64_t pts)
{
    // The 33-bit PTS is spread over 5 bytes in the PES layout, with marker bits set in the low bit
    // of bytes 0, 2 and 4.
    p[0] = static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0e));
    p[1] = static_cast<uint8_t>(pts >> 22);
    p[2] = static_cast<uint8_t>(((pts >> 14) & 0xfe) | 1);
    p[3] = static_cast<uint8_t>(pts >> 7);
    p[4] = static_cast<uint8_t>(((pts << 1) & 0xfe) | 1);
}

void put_record_header(uint8_t* h, const MediaInfo& m, const Recording& rec)
{
    store_le32(h + kRecOffLength, static_cast<uint32_t>(kRecHeaderBytes + m.size));
    store_le32(h + kRecOffTime, m.time);
    h[kRecOffChannel] = m.channel;
    h[kRecOffType] = rec.archive_types ? static_cast<uint8_t>(m.type | kArchiveTypeBit) : m.type;
    if (m.type == kTypeAudio) {
        // ADPCM units are recognised by their record size; PCM type 68 units hold 896 samples and
        // the other PCM types 2048.
        const uint32_t samples = m.size == kAdpcmRecordSize ? 4096 : rec.pcm_type == 68 ? 896 : 2048;
        store_le32(h + kRecOffWord20, kAudioRate);
        store_le32(h + kRecOffWord24, m.frame);
        store_le32(h + kRecOffWord28, samples);
        return;
    }
    // Rounding up recovers the frame's index within its second from its truncated micros: at 30
    // fps frame 1 has 33,333 us, and 33,333 * 30 = 999,990 rounds up to 1.
    const uint32_t in_second =
        static_cast<uint32_t>((static_cast<uint64_t>(m.micros) * static_cast<uint64_t>(rec.fps) + 999'999) / 1'000'000);
    store_le32(h + kRecOffWord20, static_cast<uint32_t>(rec.width) | static_cast<uint32_t>(rec.height) << 16);
    store_le32(h + kRecOffWord24, m.frame);
    store_le32(h + kRecOffWord28,
               static_cast<uint32_t>(rec.fps) | static_cast<uint32_t>(rec.gop) << 8 | in_second << 16);
}

void put_pes_header(uint8_t* p, const MediaInfo& m, const Recording& rec)
{
    // Everything up to the header length is filled with 0xFF stuffing first; the fixed bytes, the
    // PTS and the audio type byte are written over it afterwards.
    std::memset(p, 0xff, kPesHeaderBytes);
    p[0] = 0x00;
    p[1] = 0x00;
    p[2] = 0x01;
    const bool audio = m.type == kTypeAudio;
    p[3] = audio ? kPesAudioStream : kPesVideoStream;
    // The packet length counts the bytes after the start code, stream id and length field;
    // payloads too long for 16 bits get 0.
    const uint32_t after_length = m.size - 6;
    store_be16(p + 4, after_length > 0xffff ? 0 : static_cast<uint16_t>(after_length));
    p[6] = 0x80;
    p[7] = 0x80;
    p[8] = static_cast<uint8_t>(kPesHeaderBytes - 9);
    put_pts(p + kPesOffPts, m.pts);
    if (audio)
        p[kPesOffAudioType] = m.size == kAdpcmRecordSize ? 2 : rec.pcm_type;
}

void put_trailer(uint8_t* t, const MediaInfo& m, Trailer kind)
{
    switch (kind) {
    case Trailer::tag_short:
    case Trailer::tag_long:
        store_le32(t, kTrailerTag88);
        break;
    case Trailer::atm_short:
    case Trailer::atm_long:
        std::memcpy(t, "0ATM", 4);
        break;
    case Trailer::liar:
        std::memcpy(t, "LIAR", 4);
        // A LIAR trailer is the tag alone, 4 bytes, as trailer_bytes counts it.
        return;
    case Trailer::none:
        return;
    }
    const bool is_long = kind == Trailer::tag_long || kind == Trailer::atm_long;
    const size_t data = is_long ? kLongTrailerData : kShortTrailerData;
    store_le32(t + kTrailerOffLength, static_cast<uint32_t>(data));
    t[kTrailerOffFlavour] = is_long ? kFlavourLong : kFlavourShort;
    uint8_t* d = t + kTrailerOffData;
    d[0] = m.channel;
    store_le32(d + 1, m.frame);
    store_le32(d + 5, m.time);
    // Data bytes after the 9 bytes of channel, frame and time hold their own index.
    for (size_t i = 9; i < data; ++i)
        d[i] = static_cast<uint8_t>(i);
}

}  // namespace

void append_record(const MediaInfo& m, const Recording& rec, const std::vector<uint8_t>& es, std::vector<uint8_t>* out)
{
    const size_t at = out->size();
    // r is taken only after the zero-filled resize, because growing the vector may move its
    // storage. m.size must equal kPesHeaderBytes plus es.size(), and m.trailer must match
    // trailer_bytes(rec.trailer); otherwise the copies below overrun or leave gaps.
    out->resize(at + kRecHeaderBytes + m.size + m.trailer, 0);
    uint8_t* r = out->data() + at;
    put_record_header(r, m, rec);
    put_pes_header(r + kRecHeaderBytes, m, rec);
    std::memcpy(r + kRecHeaderBytes + kPesHeaderBytes, es.data(), es.size());
    if (m.trailer != 0)
        put_trailer(r + kRecHeaderBytes + m.size, m, rec.trailer);
}

}  // namespace dvrgen::mzr
