/*
 * Plays a 16-bit mono square wave through an SdlAudioDevice whose SDL disk driver writes to a
 * temporary file, then reads that file back and counts samples at the wave's two levels. The
 * fixture clears both driver variables and removes the file after each test, so later tests see
 * neither.
 */
#include "platform/sdl/SdlAudioDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "platform/FileSystem.h"

namespace platform {
namespace {

class SdlAudioDeviceTest : public ::testing::Test {
protected:
    // Also after a failed check: the driver's file and settings go.
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::error_code ignored;
        std::filesystem::remove(mPath, ignored);
    }
    // The process id in the name keeps test processes that run at once apart.
    const std::string mPath = (std::filesystem::temp_directory_path() /
                               ("vesk-sdl-audio-" + std::to_string(getpid()) + ".raw"))
                                  .string();
};

// SDL's "disk" driver writes what the callback mixed into a file at the pace of a real card.
TEST_F(SdlAudioDeviceTest, PlaysThroughTheDiskDriver) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", mPath.c_str(), 1);
    std::vector<uint8_t> written;
    {
        SdlAudioDevice device;
        ASSERT_TRUE(device.Opened()) << device.OpenError();
        auto voice = device.CreateBuffer(PcmFormat{1, 16, 22050}, 22050 * 2);
        ASSERT_NE(voice, nullptr);
        std::span<uint8_t> bytes = voice->Lock(0, voice->Size());
        for (size_t i = 0; i < bytes.size(); i += 2) {
            // Two bytes a sample, so i / 2 is the sample's index: 25 samples at +12000, then 25 at
            // -12000, a period of 50 samples (441 Hz at 22050 Hz).
            const int16_t value = (i / 2) % 50 < 25 ? 12000 : -12000;
            std::memcpy(&bytes[i], &value, 2);
        }
        voice->Play(true);
        // Bounded: the driver needs about 23 ms per block.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fs::FileSize(mPath).value_or(0) < 64 * 1024 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The voice goes before the device, and the device goes at the block's end, before the
        // file is read.
        voice.reset();
    }
    const auto file = fs::ReadWholeFile(mPath);
    ASSERT_TRUE(file.has_value());
    ASSERT_GE(file->size(), 64u * 1024);
    int loud = 0;
    // i + 1 < size keeps an odd trailing byte from being read as half a sample.
    for (size_t i = 0; i + 1 < file->size(); i += 2) {
        int16_t sample;
        std::memcpy(&sample, file->data() + i, 2);
        loud += sample == 12000 || sample == -12000;
    }
    // 64 KiB holds at least 32768 two-byte samples; more than 1000 must match a level exactly.
    EXPECT_GT(loud, 1000);
}

}  // namespace
}  // namespace platform
