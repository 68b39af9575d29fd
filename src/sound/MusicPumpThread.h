#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SoundFormulas.h"
#include "sound/MusicStream.h"

namespace Vesk {

// The thread that keeps every music stream's ring topped up, so decoding never runs on the
// audio thread. It starts with the first stream and ends with the object.
// Threads: Add and Remove come from the main and loading threads; the pump runs on its own.
class MusicPumpThread {
public:
    MusicPumpThread() = default;
    ~MusicPumpThread();
    MusicPumpThread(const MusicPumpThread&) = delete;
    MusicPumpThread& operator=(const MusicPumpThread&) = delete;

    // The stream is topped up at once, then after every rest.
    void Add(std::shared_ptr<MusicStream> stream);
    // Returns once the thread neither pumps the stream nor holds it, so the caller may then
    // free what the stream's decoder reads. Not from the pump thread.
    void Remove(const MusicStream* stream);

    // Passes made over the streams so far; safe from any thread.
    uint64_t Passes() const { return mPasses.load(); }

    // How long the thread rests between passes: half of what a ring started over
    // (MusicStream::kStartFrames) holds at the fastest a voice may play, so that none runs dry.
    static constexpr std::chrono::milliseconds kRest{MusicStream::kStartFrames * 1000 /
                                                     (2 * platform::sound::kMaxFrequency)};

private:
    void Run();

    std::mutex mLock;
    std::condition_variable mWake;
    std::condition_variable mPumped;                     // a pump has ended
    std::vector<std::shared_ptr<MusicStream>> mStreams;  // guarded by mLock
    const MusicStream* mPumping = nullptr;               // guarded by mLock; read by Remove
    bool mQuit = false;                                  // guarded by mLock
    bool mAdded = false;                                 // guarded by mLock; a stream came
    std::atomic<uint64_t> mPasses{0};
    std::thread mThread;
};

}  // namespace Vesk
