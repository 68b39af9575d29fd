#include "sound/MusicPumpThread.h"

#include "sound/MusicStream.h"

namespace Vesk {

MusicPumpThread::~MusicPumpThread() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mQuit = true;
    }
    mWake.notify_all();
    if (mThread.joinable()) {
        mThread.join();
    }
}

void MusicPumpThread::Add(std::shared_ptr<MusicStream> stream) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStreams.push_back(std::move(stream));
        mAdded = true;
        if (!mThread.joinable()) {
            mThread = std::thread([this] { Run(); });
        }
    }
    mWake.notify_all();
}

void MusicPumpThread::Remove(const MusicStream* stream) {
    std::unique_lock<std::mutex> lock(mLock);
    std::erase_if(mStreams, [&](const auto& held) { return held.get() == stream; });
    // A pass pumps outside the lock; the stream's bytes must outlive a pump in progress.
    mPumped.wait(lock, [&] { return mPumping != stream; });
}

void MusicPumpThread::Run() {
    std::unique_lock<std::mutex> lock(mLock);
    while (!mQuit) {
        mAdded = false;
        ++mPasses;
        // One stream at a time, taken from the list under the lock, so a stream removed
        // meanwhile is never pumped again. A removal may make the pass skip one stream.
        for (size_t i = 0; i < mStreams.size() && !mQuit; ++i) {
            std::shared_ptr<MusicStream> stream = mStreams[i];
            mPumping = stream.get();
            lock.unlock();
            stream->Pump();
            // Let go before Remove may return: the stream then ends on the remover's side.
            stream.reset();
            lock.lock();
            mPumping = nullptr;
            mPumped.notify_all();
        }
        // A ring lasts far longer than the rest, so waking more often would only cost time.
        mWake.wait_for(lock, kRest, [this] { return mQuit || mAdded; });
    }
}

}  // namespace Vesk
