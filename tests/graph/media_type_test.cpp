/*
 * Checks the media type layer. Format structures must keep fixed sizes and field offsets. Copies
 * of a CMediaType must own separate format blocks and compare by content. MatchesPartial must
 * treat null GUIDs in a partial type as wildcards, which a table of cases checks against one full
 * type with a VIDEOINFOHEADER block.
 */
#include "graph/media_type.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

TEST(MediaType, FormatBlocksHaveTheirWireSizes)
{
    // Any change in packing would move these numbers. WAVEFORMATEX being 18 bytes, with cbSize at
    // 16, means nothing is padded after cbSize.
    EXPECT_EQ(sizeof(VIDEOINFOHEADER), 88u);
    EXPECT_EQ(offsetof(VIDEOINFOHEADER, dwBitRate), 32u);
    EXPECT_EQ(offsetof(VIDEOINFOHEADER, dwBitErrorRate), 36u);
    EXPECT_EQ(offsetof(VIDEOINFOHEADER, bmiHeader), 48u);
    EXPECT_EQ(sizeof(WAVEFORMATEX), 18u);
    EXPECT_EQ(offsetof(WAVEFORMATEX, nAvgBytesPerSec), 8u);
    EXPECT_EQ(offsetof(WAVEFORMATEX, cbSize), 16u);
    EXPECT_TRUE(MEDIATYPE_Video == make_guid("{73646976-0000-0010-8000-00AA00389B71}"));
    EXPECT_TRUE(MEDIATYPE_Audio == make_guid("{73647561-0000-0010-8000-00AA00389B71}"));
}

TEST(MediaType, CopiesOwnTheirFormat)
{
    CMediaType a(MEDIATYPE_Audio);
    a.SetSubtype(MEDIASUBTYPE_PCM);
    a.SetFormatType(FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(a.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    ASSERT_NE(wave, nullptr);
    wave->nChannels = 2;
    // The copy gets its own block with equal bytes, so the two compare equal until one channel
    // count changes.
    CMediaType b = a;
    ASSERT_NE(b.Format(), a.Format());
    EXPECT_TRUE(b == a);
    reinterpret_cast<WAVEFORMATEX*>(b.Format())->nChannels = 1;
    EXPECT_FALSE(b == a);

    // create_media_type returns a heap copy, which delete_media_type frees.
    AM_MEDIA_TYPE* plain = create_media_type(a);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(a == *plain);
    delete_media_type(plain);

    // Shortened in place: the bytes kept come from the block being replaced.
    ASSERT_TRUE(b.SetFormat(b.Format(), 4));
    EXPECT_EQ(b.FormatLength(), 4u);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(b.Format())[1], 1);  // nChannels
}

TEST(MediaType, PartialMatching)
{
    CMediaType full(MEDIATYPE_Stream);
    full.SetSubtype(MEDIASUBTYPE_RGB32);
    full.SetFormatType(FORMAT_VideoInfo);
    full.AllocFormatBuffer(sizeof(VIDEOINFOHEADER));

    CMediaType other_format = full;
    // Differs from full only in the width inside its format block.
    reinterpret_cast<VIDEOINFOHEADER*>(other_format.Format())->bmiHeader.biWidth = 704;

    struct Case {
        const char* what;
        GUID major, sub, format;
        const CMediaType* format_of;
        bool matches;
    };
    // A GUID_NULL field matches anything. A set field must equal full's, and when a format block
    // is given, its bytes must match too.
    const Case cases[] = {
        {"all wildcards", GUID_NULL, GUID_NULL, GUID_NULL, nullptr, true},
        {"major only", MEDIATYPE_Stream, GUID_NULL, GUID_NULL, nullptr, true},
        {"other major", MEDIATYPE_Video, GUID_NULL, GUID_NULL, nullptr, false},
        {"other subtype", MEDIATYPE_Stream, MEDIASUBTYPE_RGB24, GUID_NULL, nullptr, false},
        {"same format block", MEDIATYPE_Stream, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, &full, true},
        {"other format block", MEDIATYPE_Stream, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, &other_format, false},
    };
    for (const Case& c : cases) {
        CMediaType partial;
        partial.SetType(c.major);
        partial.SetSubtype(c.sub);
        partial.SetFormatType(c.format);
        if (c.format_of != nullptr)
            partial.SetFormat(c.format_of->Format(), c.format_of->FormatLength());
        EXPECT_EQ(full.MatchesPartial(partial), c.matches) << c.what;
    }
    // A type with only a major type is partial; full sets every field and has a format.
    EXPECT_TRUE(CMediaType(MEDIATYPE_Stream).IsPartiallySpecified());
    EXPECT_FALSE(full.IsPartiallySpecified());
}

}  // namespace
