/*
 * Tests info_text, which builds four CRLF-separated lines from the frame rate, audio type,
 * resolution code, picture size and channel. It adds a Source line when a damaged source gives a
 * note. The rows map audio types to names, and map resolution codes with picture heights to D1,
 * HALF D1 or CIF in NTSC or PAL.
 */
#include "player/core/info_text.h"

#include <gtest/gtest.h>

TEST(InfoText, FourLinesOfRateAudioResolutionAndChannel)
{
    // The channel is shown plus one: 2 gives 3, and -1 gives 0.
    EXPECT_EQ(player::info_text(25, 20, 2, 352, 288, 2),
              "Video: MPEG4 FPS: 25\r\nAudio: G723_ADPCM Single \r\nResolution: CIF PAL\r\nActive Channel: 3");
    const struct {
        uint8_t audio;
        uint32_t res, width, height;
        const char* audio_line;
        const char* resolution_line;
    } rows[] = {
        {2, 0, 704, 480, "Audio: ADPCM Stereo ", "Resolution: D1 NTSC"},
        {6, 0, 704, 576, "Audio: ALAW Single ", "Resolution: D1 PAL"},
        {7, 1, 720, 240, "Audio: MULAW Single ", "Resolution: HALF D1 NTSC"},
        {17, 1, 704, 288, "Audio: None", "Resolution: HALF D1 PAL"},
        {0, 2, 360, 240, "Audio: None", "Resolution: CIF NTSC"},
        {68, 9, 352, 288, "Audio: None", "Resolution: \r"},
    };
    for (const auto& r : rows) {
        const std::string text = player::info_text(0, r.audio, r.res, r.width, r.height, -1);
        // CRLF on both sides makes the audio text the whole second line.
        EXPECT_NE(text.find(std::string("\r\n") + r.audio_line + "\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find(r.resolution_line), std::string::npos) << text;
        EXPECT_NE(text.find("Active Channel: 0"), std::string::npos) << text;
    }
}

// A damaged source that still plays keeps saying what it lacks.
TEST(InfoText, ADamagedSourceAddsWhatItLacks)
{
    const std::string whole = player::info_text(25, 20, 2, 352, 288, 0);
    const std::string cut = player::info_text(25, 20, 2, 352, 288, 0, "the file is truncated: 1 byte missing");
    EXPECT_EQ(cut, whole + "\r\nSource: the file is truncated: 1 byte missing");
}
