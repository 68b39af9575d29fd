/*
 * Arm starts one waiting thread; unless the destructor sets mStopped within mLimit, that thread
 * ends the process with the latest status.
 */
#include "app/EndDeadline.h"

#include "platform/Process.h"

namespace Vesk {

EndDeadline::~EndDeadline() {
    std::thread thread;
    {
        std::lock_guard lock(mMutex);
        mStopped = true;
        thread = std::move(mThread);
    }
    mStop.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void EndDeadline::Arm(int status) {
    mStatus.store(status);
    std::lock_guard lock(mMutex);
    if (!mThread.joinable() && !mStopped) {
        mThread = std::thread([this] { Run(); });
    }
}

bool EndDeadline::Armed() const {
    std::lock_guard lock(mMutex);
    return mThread.joinable();
}

void EndDeadline::Run() {
    std::unique_lock lock(mMutex);
    // wait_for returns false only when mLimit passes with mStopped still false; a wake from the
    // destructor returns true and the thread just exits.
    if (!mStop.wait_for(lock, mLimit, [this] { return mStopped; })) {
        platform::EndProcessNow(mStatus.load());
    }
}

}  // namespace Vesk
