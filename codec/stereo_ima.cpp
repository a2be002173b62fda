/*
 * Converts interleaved two-channel PCM to and from IMA ADPCM blocks. Each block is a header of
 * kStereoImaHeaderSize bytes, holding each channel's predictor and index at fixed offsets,
 * followed by code groups. In each group, the first four bytes hold eight codes of the first
 * channel and the next four bytes hold eight of the second, low nibble first. The decoder takes
 * its starting channels from the block header. The encoder keeps its two channels across calls and
 * writes them into each header before coding.
 */
#include "codec/stereo_ima.h"

#include "codec/pcm_bytes.h"

#include <cstring>

namespace codec {
namespace {

// These are the byte offsets of each channel's four-byte record in the header: the predictor as
// little-endian, then the index, then a zero byte.
constexpr size_t kChannelA = 24;
constexpr size_t kChannelB = 28;

// Header values are clamped, so a bad index byte cannot reach past the step table.
ImaChannel channel_header(const uint8_t* p) { return ima_channel(get_s16le(p), p[2]); }

void put_channel_header(uint8_t* p, const ImaChannel& ch)
{
    put_s16le(p, static_cast<int16_t>(ch.predictor));
    p[2] = static_cast<uint8_t>(ch.index);
    p[3] = 0;
}

}  // namespace

int32_t decode_stereo_ima_block(const uint8_t* block, size_t length, uint8_t* out, size_t out_size)
{
    if (!block || !out)
        return -1;
    if (length < kStereoImaHeaderSize)
        return 0;
    const size_t codes = length - kStereoImaHeaderSize;
    // Each code byte holds two 4-bit codes, which decode to two 16-bit samples, or four output
    // bytes. A 40-byte body therefore gives 160 output bytes.
    const size_t out_len = codes * 4;
    if (out_size < out_len || out_len > INT32_MAX)
        return -1;
    ImaChannel a = channel_header(block + kChannelA);
    ImaChannel b = channel_header(block + kChannelB);
    const uint8_t* group = block + kStereoImaHeaderSize;
    // Only whole groups are decoded. The output share of a trailing partial group is zero-filled
    // by the memset below.
    const size_t groups = codes / kStereoImaGroupSize;
    uint8_t* o = out;
    for (size_t g = 0; g < groups; ++g, group += kStereoImaGroupSize) {
        for (size_t k = 0; k < 8; ++k) {
            const int shift = (k & 1) ? 4 : 0;
            put_s16le(o, ima_decode_nibble(a, (group[k / 2] >> shift) & 15));
            put_s16le(o + 2, ima_decode_nibble(b, (group[4 + k / 2] >> shift) & 15));
            o += 4;
        }
    }
    std::memset(o, 0, out_len - static_cast<size_t>(o - out));
    return static_cast<int32_t>(out_len);
}

size_t StereoImaEncoder::encode_block(const int16_t* pcm, size_t pairs, uint8_t* block, size_t block_size)
{
    // Each sample pair takes two nibbles, which is one code byte. Requiring pairs to be a multiple
    // of 8 means every group is full.
    const size_t size = kStereoImaHeaderSize + pairs;
    if (!pcm || !block || pairs % 8 != 0 || block_size < size)
        return 0;
    std::memset(block, 0, kStereoImaHeaderSize);
    put_channel_header(block + kChannelA, a_);
    put_channel_header(block + kChannelB, b_);
    uint8_t* group = block + kStereoImaHeaderSize;
    // pcm advances 16 values per group, which is eight interleaved pairs.
    for (size_t g = 0; g < pairs / 8; ++g, group += kStereoImaGroupSize, pcm += 16) {
        // Each group is cleared before codes are ORed in, because the caller's block may still
        // hold old bytes.
        std::memset(group, 0, kStereoImaGroupSize);
        for (size_t k = 0; k < 8; ++k) {
            const int shift = (k & 1) ? 4 : 0;
            group[k / 2] |= static_cast<uint8_t>(ima_encode_sample(a_, pcm[2 * k]) << shift);
            group[4 + k / 2] |= static_cast<uint8_t>(ima_encode_sample(b_, pcm[2 * k + 1]) << shift);
        }
    }
    return size;
}

}  // namespace codec
