/*
 * Tests G723Decoder, which turns packed 3-bit codes into little-endian 16-bit samples. The tests
 * cover the sample count per byte count, refusal of too small an output with -1, and agreement
 * with libavcodec's g726le decoder at 3 bits across units of mixed sizes. They also check how the
 * code buffer grows, which the decoder reports through a log callback.
 */
#include "codec/g723_decoder.h"

#include "codec/pcm_bytes.h"
#include "tests/codec/av_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace codec;

namespace {

// Collects each line the decoder logs through CodecLog, with this object passed as the context
// pointer; the int argument is ignored.
struct Lines {
    std::vector<std::string> lines;
    static void write(void* ctx, int, const char* line) { static_cast<Lines*>(ctx)->lines.push_back(line); }
    CodecLog log() { return CodecLog{&Lines::write, this}; }
};

}  // namespace

TEST(G723Decoder, SampleCounts)
{
    struct Row {
        size_t bytes;
        int32_t samples;
    };
    // Counts are 8 codes per 3 bytes, rounded down: 61 bytes give 488/3 = 162 and 62 give 496/3 =
    // 165. 1 byte gives 2, and 3 bytes give 8.
    const Row rows[] = {{60, 160}, {61, 162}, {62, 165}, {0, 0}, {1, 2}, {3, 8}};
    for (const Row& r : rows) {
        G723Decoder dec;
        std::vector<uint8_t> in(r.bytes, 0x3C), out(2 * 200);
        // A null output of size zero still returns the count, so a caller can size its buffer
        // first.
        EXPECT_EQ(dec.decode(in.data(), in.size(), nullptr, 0), r.samples) << r.bytes;
        EXPECT_EQ(dec.decode(in.data(), in.size(), out.data(), out.size()), r.samples) << r.bytes;
        if (r.samples > 0) {
            // An output one byte short of 2*samples is refused.
            EXPECT_EQ(dec.decode(in.data(), in.size(), out.data(), 2 * r.samples - 1), -1) << r.bytes;
        }
    }
}

// Units of assorted sizes, including ones that end inside a three-byte
// group, against libavcodec's little-endian G.726 decoder at 3 bits.
TEST(G723Decoder, UnitsDecodeAsReferenceWithStateCarriedOver)
{
    codec_test::AvDecoder ref("g726le", 3);
    ASSERT_TRUE(ref.ok());
    G723Decoder dec;
    std::mt19937 rng(20);
    size_t total = 0;
    // Sizes that aren't a multiple of three end inside a three-byte group. One decoder runs
    // through all units, so its state carries from one unit to the next, as the reference
    // decoder's does.
    for (size_t size : {60, 61, 62, 300, 1, 2, 999, 480, 1500}) {
        std::vector<uint8_t> unit(size);
        for (auto& b : unit)
            b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> out(2 * G723Decoder::code_count(size));
        const int32_t n = dec.decode(unit.data(), unit.size(), out.data(), out.size());
        const auto theirs = ref.decode(unit);
        ASSERT_EQ(n, static_cast<int32_t>(theirs.size())) << size;
        for (int32_t i = 0; i < n; ++i) {
            const int16_t ours = get_s16le(out.data() + 2 * i);
            // The reference wraps where the signal leaves the 14-bit range; we saturate.
            if (ours != theirs[i]) {
                ASSERT_TRUE(ours == 32767 || ours == -32768) << "unit " << size << " sample " << i;
            }
        }
        total += n;
    }
    EXPECT_GT(total, 4000u);
}

TEST(G723Decoder, CodeBufferGrowsForALargeUnit)
{
    Lines log;
    G723Decoder dec(log.log());
    EXPECT_EQ(dec.code_buffer_size(), 8192u);
    // 3075 bytes hold 3075*8/3 = 8200 codes, just over the starting 8192.
    std::vector<uint8_t> unit(3075, 0x11);  // 8200 codes
    std::vector<uint8_t> out(2 * 8200);
    EXPECT_EQ(dec.decode(unit.data(), unit.size(), out.data(), out.size()), 8200);
    EXPECT_EQ(dec.code_buffer_size(), 8200u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "G723 decoder ---- need bigger buffer old 8192 vs new 8200, reallocating...");
    // Too small an output is refused before the buffer grows.
    std::vector<uint8_t> big(6000, 0);
    // 6000 bytes would need 16000 codes, more than the 8200-sample output holds. The call fails
    // and the buffer keeps its size.
    EXPECT_EQ(dec.decode(big.data(), big.size(), out.data(), out.size()), -1);
    EXPECT_EQ(dec.code_buffer_size(), 8200u);
}
