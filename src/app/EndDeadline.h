#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Vesk {

// The last guard of the program's end: once the players' files and settings are saved, the
// process ends with its status within the limit, whatever the way out is still waiting for (a
// desktop library on a connection that broke, a thread that does not come back). Any thread.
class EndDeadline {
public:
    explicit EndDeadline(std::chrono::milliseconds limit) : mLimit(limit) {}
    // Stops the count: the end came in time.
    ~EndDeadline();
    EndDeadline(const EndDeadline&) = delete;
    EndDeadline& operator=(const EndDeadline&) = delete;

    // Starts the count the first time; later calls only change the status.
    void Arm(int status);
    void SetStatus(int status) { mStatus.store(status); }
    bool Armed() const;

private:
    void Run();

    const std::chrono::milliseconds mLimit;
    std::atomic<int> mStatus{0};
    mutable std::mutex mMutex;
    std::condition_variable mStop;
    bool mStopped = false;  // under mMutex
    std::thread mThread;    // under mMutex until joined
};

}  // namespace Vesk
