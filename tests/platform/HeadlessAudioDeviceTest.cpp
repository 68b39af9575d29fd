/*
 * Tests the headless audio device's software mixer. The tests cover volume and pan in hundredths
 * of a decibel, pitch set by frequency whatever the buffer's rate, saturating sums and unsigned
 * 8-bit samples. They also cover one-shot and looping voices, duplicates that share bytes, refused
 * formats, the wave-out volume, volume glides, stream voices, and following a fake clock while
 * recording a WAV file. Each test fills buffers through Lock and starts voices with Play. It then
 * pulls interleaved stereo 16-bit frames with Render(frames) and checks single samples.
 */
#include "platform/headless/HeadlessAudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/SoundFormulas.h"
#include "platform/headless/FakeClock.h"

namespace platform {
namespace {

class HeadlessAudioDeviceTest : public ::testing::Test {
protected:
    // A 16-bit buffer whose every sample is value.
    std::unique_ptr<AudioBuffer> Constant(int16_t value, size_t frames, uint16_t channels = 1,
                                          uint32_t rate = 44100) {
        // frames × channels × 2 bytes, two per 16-bit sample.
        auto buffer = device.CreateBuffer(PcmFormat{channels, 16, rate}, frames * channels * 2);
        std::span<uint8_t> bytes = buffer->Lock(0, buffer->Size());
        for (size_t i = 0; i < bytes.size(); i += 2) {
            std::memcpy(&bytes[i], &value, 2);
        }
        return buffer;
    }

    std::unique_ptr<AudioBuffer> Sine(double hz, uint32_t rate, size_t frames) {
        auto buffer = device.CreateBuffer(PcmFormat{1, 16, rate}, frames * 2);
        std::span<uint8_t> bytes = buffer->Lock(0, buffer->Size());
        for (size_t i = 0; i < frames; ++i) {
            const auto v = static_cast<int16_t>(
                std::lround(16000 * std::sin(2 * std::numbers::pi * hz * i / rate)));
            std::memcpy(&bytes[2 * i], &v, 2);
        }
        return buffer;
    }

    // Rising zero crossings of the left channel per second.
    static double Frequency(const std::vector<int16_t>& out) {
        // Counts steps from negative to non-negative between consecutive left samples and scales
        // by the 44100 Hz output rate: 22050 frames of a 441 Hz tone give about 220 crossings,
        // that is 441 per second.
        int crossings = 0;
        for (size_t i = 2; i < out.size(); i += 2) {
            crossings += out[i - 2] < 0 && out[i] >= 0;
        }
        return crossings * 44100.0 / (out.size() / 2);
    }

    // SetWaveOutVolume is not a member of the device, so its setting is reset to full after each
    // test.
    void TearDown() override { SetWaveOutVolume(65535); }

    HeadlessAudioDevice device;
};

TEST_F(HeadlessAudioDeviceTest, VolumeAndPanScaleEachSide) {
    struct Case {
        int volume, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1.0, 1.0},      {-600, 0, 0.501, 0.501}, {-2000, 0, 0.1, 0.1},
        {-10000, 0, 0.0, 0.0}, {0, 600, 0.501, 1.0},    {0, -600, 1.0, 0.501},
        {0, 10000, 0.0, 1.0},  {0, -10000, 1.0, 0.0},   {-600, 600, 0.251, 0.501},
    };
    // Volume and pan attenuations multiply: -600 gives 0.501, and -600 with pan 600 gives 0.501 ×
    // 0.501 ≈ 0.251 on the left. Positive pan lowers the left channel and negative pan the right;
    // samples 200 and 201 are frame 100's left and right.
    for (const Case& c : cases) {
        auto voice = Constant(20000, 4096);
        voice->SetVolume(c.volume);
        voice->SetPan(c.pan);
        voice->Play(false);
        const std::vector<int16_t> out = device.Render(1000);
        EXPECT_NEAR(out[200] / 20000.0, c.left, 0.01) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[201] / 20000.0, c.right, 0.01) << c.volume << " " << c.pan;
    }
}

TEST_F(HeadlessAudioDeviceTest, FrequencySetsThePitchWhateverTheBufferRate) {
    auto own = Sine(441, 44100, 88200);
    own->Play(false);
    EXPECT_NEAR(Frequency(device.Render(22050)), 441, 3);
    // Raising the pitch by 12 steps is expected to double the tone, 441 to 882 Hz.
    own->SetFrequency(sound::PitchedFrequency(44100, 12));
    EXPECT_NEAR(Frequency(device.Render(22050)), 882, 4);
    own->Stop();

    // An 11025 Hz buffer plays at its own rate, so the tone in the 44100 Hz output stays 441 Hz.
    auto low = Sine(441, 11025, 11025);
    low->Play(false);
    EXPECT_NEAR(Frequency(device.Render(22050)), 441, 3);
    // Rates below 100 or above 100000 are refused and leave the rate as it was.
    EXPECT_FALSE(low->SetFrequency(99));
    EXPECT_FALSE(low->SetFrequency(100001));
    EXPECT_EQ(low->Frequency(), 11025u);
}

// 30000 + 30000 clamps to 32767, and the two stereo voices at -30000 clamp to -32768; sample 4 is
// frame 2's left.
TEST_F(HeadlessAudioDeviceTest, SumsSaturateInsteadOfWrapping) {
    auto a = Constant(30000, 1000);
    auto b = Constant(30000, 1000);
    auto c = Constant(-30000, 1000, 2);
    auto d = Constant(-30000, 1000, 2);
    a->Play(false);
    b->Play(false);
    std::vector<int16_t> out = device.Render(10);
    EXPECT_EQ(out[4], 32767);
    c->Play(false);
    d->Play(false);
    a->Stop();
    b->Stop();
    out = device.Render(10);
    EXPECT_EQ(out[4], -32768);
}

// 8-bit samples are unsigned around 128 and widened by 256: 200 gives 72 × 256 = 18432 on the
// left, and 28 gives -25600 on the right.
TEST_F(HeadlessAudioDeviceTest, EightBitSamplesAreUnsignedAroundTheMiddle) {
    auto buffer = device.CreateBuffer(PcmFormat{2, 8, 44100}, 200);
    std::span<uint8_t> bytes = buffer->Lock(0, 200);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = 200;
        bytes[i + 1] = 28;
    }
    buffer->Play(false);
    const std::vector<int16_t> out = device.Render(10);
    EXPECT_EQ(out[4], (200 - 128) * 256);
    EXPECT_EQ(out[5], (28 - 128) * 256);
}

TEST_F(HeadlessAudioDeviceTest, OneShotEndsInSilenceAndALoopWrapsAround) {
    auto once = Constant(1000, 100);
    once->Play(false);
    std::vector<int16_t> out = device.Render(300);
    EXPECT_EQ(out[2 * 99], 1000);
    EXPECT_EQ(out[2 * 150], 0);
    EXPECT_FALSE(once->IsPlaying());
    // Position counts bytes: 100 frames × 2 bytes = 200, the buffer's end.
    EXPECT_EQ(once->Position(), 200u);

    auto loop = Constant(1000, 100);
    loop->Play(true);
    out = device.Render(1000);
    // Frame 999 falls in the tenth pass through the 100-frame buffer, so the loop is still
    // sounding.
    EXPECT_EQ(out[2 * 999], 1000);
    EXPECT_TRUE(loop->IsPlaying());
}

TEST_F(HeadlessAudioDeviceTest, DuplicatesShareBytesButNotPositionOrVolume) {
    auto original = Constant(1000, 1000);
    auto copy = original->Duplicate();
    ASSERT_NE(copy, nullptr);
    const int16_t changed = 3000;
    // Writing through the original changes what the copy reads, so the bytes are shared.
    std::memcpy(original->Lock(0, 2).data(), &changed, 2);
    copy->SetVolume(-10000);
    original->SetPosition(500);
    original->Play(false);
    copy->Play(false);
    const std::vector<int16_t> out = device.Render(1);
    EXPECT_EQ(out[0], 1000);  // the original from 500, the silent copy from 0
    copy->SetVolume(0);
    copy->Stop();
    copy->SetPosition(0);
    original->Stop();
    copy->Play(false);
    // The copy, restarted at 0, reads the 3000 written through the original.
    EXPECT_EQ(device.Render(1)[0], 3000);
}

// Refused: 0 or 3 channels, 12-bit samples, rates outside 100..100000, zero bytes, and 6 bytes,
// which is not a whole number of 16-bit stereo frames.
TEST_F(HeadlessAudioDeviceTest, RefusesFormatsABufferCannotHold) {
    const struct {
        PcmFormat format;
        size_t bytes;
    } refused[] = {
        {{0, 16, 22050}, 4},  {{3, 16, 22050}, 6}, {{1, 12, 22050}, 4}, {{1, 16, 99}, 4},
        {{1, 16, 100001}, 4}, {{1, 16, 22050}, 0}, {{2, 16, 22050}, 6},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(device.CreateBuffer(r.format, r.bytes), nullptr)
            << r.format.channels << " " << r.format.bitsPerSample << " " << r.bytes;
    }
    // The smallest accepted case: one 8-bit stereo frame at the lowest rate.
    EXPECT_NE(device.CreateBuffer(PcmFormat{2, 8, 100}, 2), nullptr);
}

TEST_F(HeadlessAudioDeviceTest, WaveOutVolumeScalesTheWholeOutput) {
    auto voice = Constant(20000, 1000);
    voice->Play(false);
    // 32767 of 65535 is about half, so 20000 comes out near 10000.
    SetWaveOutVolume(32767);
    EXPECT_NEAR(device.Render(10)[4], 10000, 1);
}

TEST_F(HeadlessAudioDeviceTest, AVolumeChangeGlidesInsteadOfClicking) {
    auto voice = Constant(16000, 44100);
    voice->Play(false);
    device.Render(512);
    // Muting glides instead of jumping: the first frame is still near full, no step between frames
    // is larger than 64, and silence is reached by frame 1000.
    voice->SetVolume(-10000);
    const std::vector<int16_t> out = device.Render(1024);
    EXPECT_GT(out[0], 15900);
    for (size_t i = 2; i < 1024; i += 2) {
        EXPECT_LE(std::abs(out[i] - out[i - 2]), 64) << i;
    }
    EXPECT_EQ(out[2 * 1000], 0);
}

// Hands out a fixed number of frames of one value, then ends.
class CountedStream : public AudioStream {
public:
    explicit CountedStream(size_t frames) : mLeft(frames) {}
    PcmFormat Format() const override { return PcmFormat{1, 16, 22050}; }
    // Writes min(bytes / 2, frames left) frames, so the last call may be short, and reports the
    // source ended once none remain.
    Filled Fill(uint8_t* dest, size_t bytes, FillMode) override {
        const size_t frames = std::min(bytes / 2, mLeft);
        const int16_t value = 8000;
        for (size_t i = 0; i < frames; ++i) {
            std::memcpy(dest + 2 * i, &value, 2);
        }
        mLeft -= frames;
        return Filled{frames * 2, mLeft == 0};
    }

private:
    size_t mLeft;
};

TEST_F(HeadlessAudioDeviceTest, StreamVoicesPlayUntilTheirSourceEnds) {
    // 22050 frames at 22050 Hz last one second, that is 44100 output frames.
    auto voice = device.CreateStreamVoice(std::make_shared<CountedStream>(22050));
    ASSERT_NE(voice, nullptr);
    // Full right pan leaves the left channel silent and the right channel carrying 8000.
    voice->SetPan(10000);
    voice->Play(false);
    // Stops 600 frames before the end, so the voice is still playing.
    std::vector<int16_t> out = device.Render(44100 - 600);
    EXPECT_EQ(out[2 * 1000], 0);
    EXPECT_EQ(out[2 * 1000 + 1], 8000);
    EXPECT_TRUE(voice->IsPlaying());
    // The last 600 frames run out within these 2000, after which the voice stops and outputs zero.
    out = device.Render(2000);
    EXPECT_FALSE(voice->IsPlaying());
    EXPECT_EQ(out.back(), 0);
}

TEST_F(HeadlessAudioDeviceTest, FollowsTheClockAndRecordsAWavFile) {
    ScopedFakeClock clock(5000);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vesk-audio-" + std::to_string(getpid()) + ".wav"))
                                 .string();
    device.RecordTo(path);
    // With the clock followed, advancing the fake clock is what moves playback forward.
    device.FollowClock(true);
    // 22050 frames at 44100 Hz last 500 ms, so the voice still plays at 400 ms and has ended by
    // 600 ms.
    auto voice = Constant(1000, 22050);
    voice->Play(false);
    clock->Advance(400);
    EXPECT_TRUE(voice->IsPlaying());
    clock->Advance(200);
    EXPECT_FALSE(voice->IsPlaying());
    ASSERT_TRUE(device.WriteRecording());
    const auto file = fs::ReadWholeFile(path);
    // The device writes its recording once more as it goes.
    device.RecordTo({});
    fs::RemoveFile(path);
    ASSERT_TRUE(file.has_value());
    // A 44-byte WAV header plus 600 ms of output: 600 × 441 / 10 = 26460 frames of 4 bytes each.
    EXPECT_EQ(file->size(), 44u + 600 * 441 / 10 * 4);
    EXPECT_EQ(std::memcmp(file->data(), "RIFF", 4), 0);
}

}  // namespace
}  // namespace platform
