/*
 * Exercises the sound devices directly. The WAV device must write a 44-byte header followed by the
 * written bytes unchanged, and it must report open failures as errno values. A paced null device
 * must let stop() end a write still in progress. volume_gain must map volumes in hundredths of a
 * decibel to linear gain.
 */
#include "graph/stock/sound_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

TEST(SoundDevice, WavVariantStoresTheStreamUnchangedWithAValidHeader)
{
    fs::path path = fs::temp_directory_path() / ("lumbra_wav_" + std::to_string(::getpid()) + ".wav");
    std::vector<uint8_t> stream(3000);
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = uint8_t(i * 7);
    {
        // The device is scoped so its destruction completes the file before it is read.
        auto dev = open_wav_sound_device(AudioFormat{AudioFormat::kPcm16, 2, 8000}, path.string());
        ASSERT_NE(dev, nullptr);
        ASSERT_TRUE(dev->write(stream.data(), 1000));
        ASSERT_TRUE(dev->write(stream.data() + 1000, 2000));
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    fs::remove(path);
    ASSERT_EQ(file.size(), 44u + stream.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(file[22], 2);                      // channels
    // Stereo 16-bit at 8000 Hz gives 8000 * 2 * 2 = 32000 bytes a second; only the low 16 bits of
    // this and of the data size are compared.
    EXPECT_EQ(file[28] | file[29] << 8, 32000);  // bytes per second
    EXPECT_EQ(file[40] | file[41] << 8, 3000);   // data size
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), file.begin() + 44));

    int error = 0;
    EXPECT_EQ(open_wav_sound_device(AudioFormat{AudioFormat::kPcm16, 1, 8000}, "/nonexistent-dir/x.wav", false, &error),
              nullptr);
    EXPECT_EQ(error, ENOENT);
    // Format tag 9 is not a supported encoding, so the open fails with EINVAL.
    EXPECT_EQ(open_wav_sound_device(AudioFormat{9, 1, 8000}, path.string(), false, &error), nullptr);
    EXPECT_EQ(error, EINVAL);
    // The file was removed above, and the refused opens must not have created it again.
    EXPECT_FALSE(fs::exists(path));
}

TEST(SoundDevice, StopReleasesAWriteThatIsBeingPaced)
{
    auto dev = open_null_sound_device(AudioFormat{AudioFormat::kMuLaw, 1, 8000});
    ASSERT_NE(dev, nullptr);
    // Mu-law mono at 8000 Hz is 8000 bytes a second, so 80000 bytes take ten seconds.
    std::vector<uint8_t> ten_seconds(80000, 0xFF);
    std::thread writer([&] { dev->write(ten_seconds.data(), ten_seconds.size()); });
    // stop() may run before or after the writer starts; either way the write must return promptly.
    dev->stop();
    writer.join();                                                    // would take ten seconds without stop()
    EXPECT_TRUE(dev->write(ten_seconds.data(), ten_seconds.size()));  // returns at once while stopped
}

TEST(SoundDevice, VolumeIsHundredthsOfADecibel)
{
    struct Case {
        long volume;
        double gain;
    } cases[] = {{0, 1.0}, {-2000, 0.1}, {-600, 0.501}, {-10000, 0.0}, {-20000, 0.0}, {500, 1.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(volume_gain(c.volume), c.gain, 0.001) << c.volume;
}
