// The main loop: pumping, fixed-period updates with catch-up, drawing and sleeping.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "app/VeskAppBase.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/MemoryImage.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/TextSystem.h"
#include "platform/Thread.h"
#include "resources/ParticleRegistry.h"
#include "resources/SysFont.h"
#include "sound/MusicInterface.h"
#include "sound/SoundManager.h"
#include "util/Common.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace Vesk {

namespace {

void Sleep(uint32_t ms) {
    platform::GetClock().SleepMs(ms);
}

// The overlay pictures and their font: made on first use and kept until the process ends, so
// they are never destroyed after the application.
struct Overlays {
    std::unique_ptr<SysFont> font;
    std::unique_ptr<MemoryImage> fps;
    std::unique_ptr<MemoryImage> demoTime;
};

Overlays& GetOverlays() {
    static Overlays* const overlays = new Overlays();
    // A font made before the text layer existed is made again once it does.
    if (overlays->font == nullptr ||
        (overlays->font->GetHeight() == 0 && platform::GetTextSystem() != nullptr)) {
        overlays->font = std::make_unique<SysFont>("Tahoma", 8);
    }
    return *overlays;
}

// Opaque black with the text in white at (2, ascent); the picture is made minWidth wide or as
// wide as the text needs.
void PaintOverlay(std::unique_ptr<MemoryImage>& image, int32_t minWidth, const std::string& text) {
    SysFont& font = *GetOverlays().font;
    const int32_t width = std::max(minWidth, font.StringWidth(text) + 4);
    const int32_t height = font.GetHeight() + 4;
    if (image == nullptr || image->GetWidth() < width) {
        image = std::make_unique<MemoryImage>(nullptr);
        image->Create(width, height);
    }
    Graphics g(image.get());
    g.SetColor(Color(0, 0, 0, 255));
    g.FillRect(0, 0, image->GetWidth(), image->GetHeight());
    g.SetFont(&font);
    g.SetColor(Color(255, 255, 255, 255));
    g.DrawString(text, 2, font.GetAscent());
}

// Beyond these many areas, a frame is shown as the box around them.
constexpr size_t kMaxPresentedAreas = 8;

// The box holding both; an empty one adds nothing.
Rect Bounds(const Rect& a, const Rect& b) {
    if (a.mWidth <= 0 || a.mHeight <= 0) {
        return b;
    }
    if (b.mWidth <= 0 || b.mHeight <= 0) {
        return a;
    }
    const int32_t left = std::min(a.mX, b.mX);
    const int32_t top = std::min(a.mY, b.mY);
    const int32_t right = std::max(a.mX + a.mWidth, b.mX + b.mWidth);
    const int32_t bottom = std::max(a.mY + a.mHeight, b.mY + b.mHeight);
    return Rect(left, top, right - left, bottom - top);
}

}  // namespace

// mStepAbort is reset each round, so an abort ends only the current UpdateApp and the loop runs
// until shutdown.
void VeskAppBase::MainLoop() {
    if (mShutdown) {
        return;
    }
    do {
        mStepAbort = false;
        UpdateApp();
    } while (!mShutdown);
}

// Repeats steps until one runs an update, a step fails, or shutdown begins. Message steps report
// no update, so the loop carries on through them.
bool VeskAppBase::UpdateApp() {
    for (;;) {
        bool updated = false;
        if (!UpdateAppStep(&updated)) {
            return false;
        }
        if (updated) {
            return true;
        }
        if (mShutdown) {
            return false;
        }
    }
}

// The step state machine advances as follows. PROCESS_DONE becomes MESSAGES. A MESSAGES step pumps
// everything and delivers one deferred message. Processing starts only after a step that found the
// queue empty. mUpdateDepth rises for the duration so ProcessSafeDeleteList knows the nesting.
bool VeskAppBase::UpdateAppStep(bool* updated) {
    if (updated != nullptr) {
        *updated = false;
    }
    if (mStepAbort) {
        return false;
    }

    if (mStepState == UPDATESTATE_PROCESS_DONE) {
        mStepState = UPDATESTATE_MESSAGES;
    }
    ++mUpdateDepth;

    if (mStepState == UPDATESTATE_MESSAGES) {
        platform::WindowSystem& ws = WindowSystem();
        while (!mShutdown) {
            const std::optional<platform::Message> message = ws.PeekMessage(true);
            if (!message) {
                break;
            }
            ws.Dispatch(*message);
        }
        DemoPlaybackStep();
        const bool hadDeferred = !mDeferredMessages.empty();
        ProcessDeferredMessages();
        // The state advances only when the queue was already empty at the start. So each queued
        // message costs one step, and processing waits until all are delivered.
        if (!hadDeferred) {
            mStepState = UPDATESTATE_PROCESS_1;
        }
        --mUpdateDepth;
        return true;
    }

    // Step mode 1 runs one update and one draw, then switches to mode 2. Each mode-2 step only
    // sleeps a frame.
    if (mStepMode == 1) {
        DoUpdateFrames();
        mStepMode = 2;
        DoUpdateFramesF(1.0f);
        Redraw();
        --mUpdateDepth;
        return true;
    }

    if (mStepMode == 2) {
        Sleep(static_cast<uint32_t>(std::max(mFrameTime, 0)));
        --mUpdateDepth;
        mStepState = UPDATESTATE_PROCESS_DONE;
        return true;
    }

    const int updateCountBefore = mUpdateCount;
    Process(true);
    // An update is reported only if the update count moved during Process.
    if (updated != nullptr && mUpdateCount != updateCountBefore) {
        *updated = true;
    }
    --mUpdateDepth;
    return true;
}

// When pacing by refresh, the period is one refresh clamped to 60–100 Hz. For example, 75 Hz at
// speed 1 gives 13.33 ms, and speed 2 halves it. Otherwise the period is the frame time divided by
// speed: 10 ms at speed 1.5 gives 6.67 ms.
double VeskAppBase::GetUpdatePeriod() const {
    if (mRefreshPacingWanted) {
        // A replayed or unreadable rate must not make the period infinite.
        const int rate = std::clamp(mRefreshRate, 60, 100);
        return 1000.0 / rate / mSpeed;
    }
    return mFrameTime / mSpeed;
}

// This is how many fixed updates one refresh is worth. A 10 ms frame at 100 Hz gives 1000 / (10 ×
// 100) = 1.0, and at 60 Hz gives 1.667. The max keeps a zero frame time from dividing by zero.
float VeskAppBase::GetUpdateFraction() const {
    if (mRefreshPacingWanted) {
        const int rate = std::clamp(mRefreshRate, 60, 100);
        return static_cast<float>(1000.0 / (std::max(mFrameTime, 1) * rate));
    }
    return 1.0f;
}

// Checks run in a fixed order: shutdown requests, loss of the desktop, a quit signal, and then an
// owed cursor move. After that a demo fast-forward, a pause, or the update-or-draw state machine
// takes the step. Sleeping, yielding to the loader and deferred deletes come last.
bool VeskAppBase::Process(bool allowSleep) {
    if (mShutdownRequested) {
        Shutdown();
    }
    // Before a quit signal: the desktop going away is a failure, whatever came with it.
    if (!mShutdown && DesktopLost()) {
        EndOnDesktopLost();
    }
    // A quit signal ends the program even when its Close went to a window since remade.
    if (!mShutdown && QuitSignalled()) {
        mManualShutdown = true;
        Shutdown();
    }
    // exchange clears the flag atomically, so an owed move is shown only once.
    if (mCursorMoveOwed.exchange(false)) {
        ShowOwedCursorMove();
    }

    const double period = GetUpdatePeriod();
    const float fraction = GetUpdateFraction();
    if (mPlayingDemoBuffer && FastForwardDemo(fraction)) {
        return true;
    }

    if (mPaused || mSpeed <= 0.0) {
        return IdleWhilePaused(allowSleep);
    }

    const bool pacing = PacingByRefresh();
    const uint32_t now = platform::NowMs();
    uint32_t slept = 0;
    // When pacing, elapsed time is not added here. Redraw adds it after each presented frame.
    if (!pacing) {
        AccumulateElapsedTime();
    }

    bool draw = false;
    if (mStepState == UPDATESTATE_PROCESS_1) {
        draw = UpdateOrDraw(pacing, period, now);
    } else if (mStepState == UPDATESTATE_PROCESS_2) {
        mStepState = UPDATESTATE_PROCESS_DONE;
        // The caller's single update has already run; this runs the extra ones the fraction owes
        // and the fractional update. Then one period is consumed.
        CatchUpUpdates(fraction, true);
        mPendingTime -= period;
        if (pacing) {
            mPendingTime = std::max(mPendingTime - kPacedPendingTrimMs, 0.0);
        }
    } else {
        draw = true;
    }

    if (draw && !DrawOrSleep(period, allowSleep, slept)) {
        return false;
    }
    if (!YieldToLoader(now, slept, allowSleep)) {
        return false;
    }
    ProcessSafeDeleteList();
    return true;
}

// Pacing by refresh is off for demo playback, in a physical window, after a skipped draw, or once
// CountPacingWindow has dropped it.
bool VeskAppBase::PacingByRefresh() const {
    return !mPlayingDemoBuffer && mRefreshPacingWanted && !mLastDrawSkipped &&
           !mRefreshPacingDropped && !mIsPhysWindowed;
}

// Returns true when it ended the step, either by redrawing or because the recording ran out.
// Returns false once the target is reached, so Process continues normally. Sound is muted for the
// run, except for a single step.
bool VeskAppBase::FastForwardDemo(float fraction) {
    bool entered = false;
    bool ended = false;
    while (mUpdateCount < mFastForwardTarget || mRunToEnd) {
        if (!entered) {
            entered = true;
            if (!mMutedForFastForward && !mRedrawNow) {
                mMutedForFastForward = true;
                Mute(true);
            }
            if (!mFastForwardRedrawNoted) {
                mFastForwardRedrawNoted = true;
                mLastFastForwardRedrawTick = platform::NowMs();
            }
        }

        // Each pass clears the backlog so that real time spent fast-forwarding is not caught up
        // later.
        ClearUpdateBacklog();
        const int updateCountBefore = mUpdateCount;
        // Once per update: the events recorded before it are replayed first.
        DemoPlaybackStep();
        if (DoUpdateFrames()) {
            CatchUpUpdates(fraction, false);
        }

        if (mUpdateCount == updateCountBefore) {
            // The recording has ended: stop fast-forwarding and go back to pumping
            // messages, or the program could neither draw nor be closed.
            mFastForwardTarget = 0;
            mRunToEnd = false;
            mRedrawNow = false;
            ended = true;
            break;
        }

        const uint32_t now = platform::NowMs();
        if (now - mLastFastForwardRedrawTick >= kFastForwardRedrawMs || mRedrawNow) {
            mRedrawNow = false;
            mLastFastForwardRedrawTick = now;
            Redraw();
            // Pump at every redraw so a long fast-forward can still be closed.
            mStepState = UPDATESTATE_PROCESS_DONE;
            return true;
        }
    }
    // Sounds started during the run are stopped before unmuting, so they do not all play at once.
    if (mMutedForFastForward) {
        if (mSoundManager != nullptr) {
            mSoundManager->StopAllSounds();
        }
        mMutedForFastForward = false;
        Unmute(true);
    }
    if (ended) {
        mStepState = UPDATESTATE_PROCESS_DONE;
    }
    return ended;
}

// Returns false without sleeping when sleep is not allowed. It sleeps at least 1 ms, since a zero
// frame time would otherwise spin.
bool VeskAppBase::IdleWhilePaused(bool allowSleep) {
    ProcessSafeDeleteList();
    // End the step and wait a frame, so messages (among them the one that resumes) are
    // still pumped and the loop does not spin.
    mStepState = UPDATESTATE_PROCESS_DONE;
    if (!allowSleep) {
        return false;
    }
    Sleep(static_cast<uint32_t>(std::max(mFrameTime, 1)));
    return true;
}

// Returns true when the step should draw or sleep instead of updating. A successful update moves
// on to PROCESS_2 for catch-up.
bool VeskAppBase::UpdateOrDraw(bool pacing, double period, uint32_t now) {
    ++mUpdatesSinceDraw;
    // Once loaded, a draw is forced after ceil(mSpeed × kUpdatesPerDraw) steps, so high speeds
    // still draw.
    if (mLoaded && mUpdatesSinceDraw >= static_cast<int>(std::ceil(mSpeed * kUpdatesPerDraw))) {
        return true;
    }
    // When paced and nothing has updated since the last draw, an update runs whatever the pending
    // time is.
    if (!pacing || mUpdatedSinceDraw) {
        // Paced, an update waits for most of the refresh period, cut to whole milliseconds.
        const double threshold =
            pacing ? static_cast<double>(static_cast<int>(period * kPacedUpdateShare)) : period;
        if (mPendingTime < threshold) {
            return true;
        }
    }

    if (!mPlayingDemoBuffer && mSpeed == 1.0) {
        CountPacingWindow(now);
    }

    if (DoUpdateFrames()) {
        mStepState = UPDATESTATE_PROCESS_2;
        mUpdatedSinceDraw = true;
    } else {
        // A refused update still uses up its slot and ends the step; otherwise the
        // same refusal would repeat at once without pumping or sleeping.
        mPendingTime = std::max(mPendingTime - period, 0.0);
        mStepState = UPDATESTATE_PROCESS_DONE;
    }
    return false;
}

// The window length is the ceiling of kMsPerSecond / mFrameTime. A window finishing within
// kFastPacingWindowMs counts as fast. Enough consecutive fast windows set mRefreshPacingDropped,
// and a slow window resets the streak.
void VeskAppBase::CountPacingWindow(uint32_t now) {
    // One second's worth of updates makes a window.
    const uint32_t windowLength =
        static_cast<uint32_t>((mFrameTime + kMsPerSecond - 1) / std::max(mFrameTime, 1));
    ++mPacingWindowUpdates;
    if (mPacingWindowUpdates < windowLength) {
        return;
    }
    if (now - mPacingWindowStart <= kFastPacingWindowMs) {
        if (++mPacingFastWindows >= kFastPacingWindowsToDrop) {
            mRefreshPacingDropped = true;
        }
    } else {
        mPacingFastWindows = 0;
    }
    mPacingWindowStart = now;
    mPacingWindowUpdates = 0;
}

// Draws if anything updated since the last draw. Otherwise it sleeps the time left in the period.
// For example, with a 10 ms period, 3.4 ms pending sleeps 6 ms, 9.7 ms pending sleeps 1 ms, and
// 10.5 ms pending does not sleep. Returns false only when it should sleep but may not.
bool VeskAppBase::DrawOrSleep(double period, bool allowSleep, uint32_t& slept) {
    mStepState = UPDATESTATE_PROCESS_DONE;
    mUpdatesSinceDraw = 0;
    if (mUpdatedSinceDraw) {
        Redraw();
        return true;
    }
    // Idle for the screen saver, nothing updates and so nothing redraws: the check
    // that ends the idle runs from here.
    if (mScreenSaverIdle) {
        PollScreenSaverIdle();
    }
    // Less than a millisecond left still sleeps one, or the loop would spin
    // until the clock ticks.
    const double remaining = period - mPendingTime;
    const int sleepMs = remaining > 0.0 ? std::max(static_cast<int>(remaining), 1) : 0;
    if (sleepMs <= 0) {
        return true;
    }
    if (!allowSleep) {
        return false;
    }
    ++mSleepCount;
    Sleep(static_cast<uint32_t>(sleepMs));
    slept = static_cast<uint32_t>(sleepMs);
    return true;
}

// Only runs while a loading thread is working. Time already slept is subtracted both from the work
// measured and from the extra sleep. A negative extra means the sleep already covered it, while
// zero still sleeps. The result is capped at kMaxLoaderYieldMs.
bool VeskAppBase::YieldToLoader(uint32_t stepStart, uint32_t slept, bool allowSleep) {
    if (!mLoadingThreadStarted || mLoadingThreadCompleted) {
        return true;
    }
    // The main thread sleeps about twice as long as it worked, so the loader gets time.
    const int64_t worked = static_cast<int64_t>(platform::NowMs() - stepStart) - slept;
    const int64_t extra =
        std::min<int64_t>(kLoaderSleepPerWork * worked - slept, kMaxLoaderYieldMs);
    if (extra < 0) {
        return true;
    }
    if (!allowSleep) {
        return false;
    }
    Sleep(static_cast<uint32_t>(extra));
    return true;
}

// One update already ran, so only the surplus fraction − 1 accumulates. For example, at 1.667 each
// call adds 0.667; the second call reaches 1.333, runs one extra update and keeps 0.333. A refused
// update stops the catch-up without consuming its share.
void VeskAppBase::CatchUpUpdates(float fraction, bool countForDraw) {
    mUpdateAccumulator += fraction - 1.0;
    ProcessSafeDeleteList();
    while (mUpdateAccumulator >= 1.0) {
        DemoPlaybackStep();
        if (countForDraw) {
            ++mUpdatesSinceDraw;
        }
        if (!DoUpdateFrames()) {
            break;
        }
        ProcessSafeDeleteList();
        mUpdateAccumulator -= 1.0;
    }
    DoUpdateFramesF(fraction);
    ProcessSafeDeleteList();
}

void VeskAppBase::AccumulateElapsedTime() {
    const uint32_t t = platform::NowMs();
    // The first call only sets the baseline. After that, pending time is capped at MAX_PENDING_MS,
    // so a long stall does not trigger a burst of updates.
    if (mLastTime == 0) {
        mLastTime = t;
        return;
    }
    mPendingTime = std::min(mPendingTime + (t - mLastTime), MAX_PENDING_MS);
    mLastTime = t;
}

void VeskAppBase::ClearUpdateBacklog() {
    mPendingTime = 0.0;
    mLastTime = platform::NowMs();
}

// Returns whether an update ran. Live, loading completion is taken as soon as the loader finishes.
// In a replay it is taken only where the recording took it, and updates are refused until both
// agree, at the demo's end, or while an event is due.
bool VeskAppBase::DoUpdateFrames() {
    if (mScreenSaverIdle) {
        return false;
    }

    auto takeCompletion = [this] {
        platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
        mLoaded = true;
        mLoadingRunning = false;
        LoadingThreadCompleted();
    };

    if (!mPlayingDemoBuffer) {
        if (mLoadingThreadCompleted && !mLoaded) {
            // The event goes first: what the hook reads from the outside world follows it
            // in the recording, as the replay takes it after the event.
            if (mRecordingDemoBuffer) {
                DemoRecordLoadingCompleted();
            }
            takeCompletion();
        }
    } else {
        if (mLoadingThreadCompleted && !mLoaded && mDemoLoadingComplete) {
            takeCompletion();
        }
        if (mLoaded != mDemoLoadingComplete) {
            return false;
        }
        if (mUpdateCount == mDemoLength) {
            return false;
        }
        // An update must not pass an event recorded before it.
        if (DemoEventDue()) {
            return false;
        }
    }

    UpdateFrames();
    return true;
}

void VeskAppBase::UpdateFrames() {
    // The update count rises even when minimized, and only the widget update is skipped.
    ++mUpdateCount;
    if (!mMinimized) {
        mWidgetManager->UpdateFrame();
    }
    if (mMusicInterface != nullptr) {
        mMusicInterface->Update();
    }
    CleanSharedImages();
}

// Only when refresh pacing is wanted. Particle systems get the fraction scaled by 0.01.
void VeskAppBase::DoUpdateFramesF(float fraction) {
    if (!mRefreshPacingWanted || mMinimized) {
        return;
    }
    mWidgetManager->UpdateFrameF(fraction);
    if (mParticleRegistry != nullptr) {
        mParticleRegistry->UpdateParticleSystems(fraction * 0.01f);
    }
}

void VeskAppBase::CleanSharedImages() {
    // The display interface's lock is used when it exists. The flag is read under the lock, and
    // only entries with no references are deleted.
    CriticalLock& lock = mDDInterface != nullptr ? mDDInterface->mCritSect : mCritSect;
    std::lock_guard<CriticalLock> guard(lock);
    if (!mCleanupSharedImages) {
        return;
    }
    for (auto it = mSharedImageMap.begin(); it != mSharedImageMap.end();) {
        if (it->second.mRefCount == 0) {
            delete it->second.mImage;
            it = mSharedImageMap.erase(it);
        } else {
            ++it;
        }
    }
    mCleanupSharedImages = false;
}

// Returns true only when a frame was presented. Drawn areas from skipped frames add up in
// mUnshownAreas until the next present, and any skip sets mLastDrawSkipped, which turns pacing
// off.
bool VeskAppBase::Redraw() {
    if (mDisplayLost) {
        // With the display lost, presenting still runs so that AfterPresent can attempt recovery.
        PresentScreen(nullptr);
        mUpdatedSinceDraw = false;
        mLastDrawSkipped = true;
        return false;
    }

    if (mShowFPS) {
        if (mShowFPSMode == 0) {
            UpdateFPSImage();
        } else if (mShowFPSMode == 1) {
            UpdateCoordsImage(mWidgetManager->mLastMouseX, mWidgetManager->mLastMouseY);
        }
        if (mPlayingDemoBuffer) {
            UpdateDemoTimeImage();
        }
    }

    const uint32_t now = platform::NowMs();
    PollScreenSaverIdle();

    if (mScreenSaverIdle) {
        mUpdatedSinceDraw = false;
        mLastDrawSkipped = true;
        return false;
    }

    mIsDrawing = true;
    const bool drew = mWidgetManager->DrawScreen();
    mIsDrawing = false;
    if (drew) {
        const std::vector<Rect>& areas = mWidgetManager->DrawnAreas();
        mUnshownAreas.insert(mUnshownAreas.end(), areas.begin(), areas.end());
        // Frames drawn but not yet shown keep only the box around their areas.
        if (mUnshownAreas.size() > kMaxPresentedAreas) {
            Rect bounds;
            for (const Rect& area : mUnshownAreas) {
                bounds = Bounds(bounds, area);
            }
            mUnshownAreas.assign(1, bounds);
        }
    }

    // A frame is skipped if nothing was drawn, unless a second has passed since the last present
    // or a redraw is forced. The signed difference keeps the early check right across clock
    // wraparound.
    const bool unchanged = !drew && now - mLastDrawTick < 1000 && !mForceRedraw;
    const bool tooEarly = static_cast<int32_t>(now - mNextDrawTick) < 0;
    if (unchanged || tooEarly) {
        mUpdatedSinceDraw = false;
        mLastDrawSkipped = true;
        return false;
    }

    ++mDrawCount;
    mLastDrawSkipped = false;
    mDrawTime += static_cast<int>(platform::NowMs() - now);

    if (mShowFPS && mDDInterface != nullptr && mDDInterface->GetScreenImage() != nullptr) {
        Image* screen = mDDInterface->GetScreenImage();
        Graphics g(screen);
        const Overlays& overlays = GetOverlays();
        if (overlays.fps != nullptr) {
            // The overlays sit 10 px in from the bottom-right corner, with the demo time 15 px
            // above the FPS picture.
            g.DrawImage(overlays.fps.get(), screen->GetWidth() - overlays.fps->GetWidth() - 10,
                        screen->GetHeight() - overlays.fps->GetHeight() - 10);
        }
        if (mPlayingDemoBuffer && overlays.demoTime != nullptr) {
            const int32_t fpsHeight = overlays.fps != nullptr ? overlays.fps->GetHeight() : 0;
            g.DrawImage(overlays.demoTime.get(),
                        screen->GetWidth() - overlays.demoTime->GetWidth() - 10,
                        screen->GetHeight() - fpsHeight - overlays.demoTime->GetHeight() - 15);
        }
    }

    // In a physical window with vertical sync wanted, the present waits until one display frame
    // has passed since the last one.
    if (mWaitForVSync && mIsPhysWindowed && mDDInterface != nullptr) {
        const uint32_t since = platform::NowMs() - mLastDrawTick;
        if (since < mDDInterface->mMillisecondsPerFrame) {
            Sleep(mDDInterface->mMillisecondsPerFrame - since);
        }
    }

    const uint32_t presentStart = platform::NowMs();
    mLastDrawTick = presentStart;
    PresentDrawnAreas();
    // When pacing, this is where elapsed time is added: once per presented frame.
    AccumulateElapsedTime();
    mScreenBltTime = static_cast<int>(platform::NowMs() - presentStart);

    const uint32_t current = platform::NowMs();
    if (mLoadingThreadStarted && !mLoadingThreadCompleted) {
        const uint32_t duration = current - now;
        // While the loader runs, the next draw is pushed back by the draw's duration (at least 15
        // ms) plus 35 ms. For example, 10 ms of drawing waits 50 ms. A time already past snaps to
        // now.
        mNextDrawTick += std::max<uint32_t>(duration, 15) + 35;
        if (static_cast<int32_t>(mNextDrawTick - current) <= 0) {
            mNextDrawTick = current;
        }
    } else {
        mNextDrawTick = current;
    }

    mUpdatedSinceDraw = false;
    mForceRedraw = false;
    return true;
}

// "Whole" is the widget image's size, or an empty rectangle if there is none. The chosen present
// is one of three: the full screen, 2–8 areas separately when together they cover less than half
// their box, or just the box. For example, two 10×10 areas at opposite corners of 100×100 cover
// 200 of 10000, so they are shown separately.
void VeskAppBase::PresentDrawnAreas() {
    const Rect whole =
        mWidgetManager->mImage != nullptr
            ? Rect(0, 0, mWidgetManager->mImage->GetWidth(), mWidgetManager->mImage->GetHeight())
            : Rect();
    std::vector<Rect> areas;
    areas.swap(mUnshownAreas);
    // The overlays draw over the whole screen.
    if (mShowFPS || mForceRedraw) {
        areas.assign(1, whole);
    }
    Rect bounds;
    int64_t covered = 0;
    bool everything = false;
    for (const Rect& area : areas) {
        bounds = Bounds(bounds, area);
        covered += int64_t{area.mWidth} * area.mHeight;
        everything = everything || area == whole;
    }
    // An unchanged screen shown for the time that passed shows nothing again. Areas scattered
    // over the screen are shown one by one rather than with everything between them.
    if (everything) {
        PresentScreen(nullptr);
    } else if (areas.size() > 1 && areas.size() <= kMaxPresentedAreas &&
               covered * 2 < int64_t{bounds.mWidth} * bounds.mHeight) {
        PresentScreenAreas(areas);
    } else {
        PresentScreen(bounds == whole ? nullptr : &bounds);
    }
}

void VeskAppBase::PresentScreen(const Rect* rect) {
    // Presenting is skipped while drawing, after shutdown, while idle for the screen saver, or
    // without a display interface. A null rectangle means the whole screen.
    if (mIsDrawing || mShutdown || mScreenSaverIdle || mDDInterface == nullptr) {
        return;
    }
    AfterPresent(mDDInterface->Redraw(rect));
}

void VeskAppBase::PresentScreenAreas(const std::vector<Rect>& areas) {
    if (mIsDrawing || mShutdown || mScreenSaverIdle || mDDInterface == nullptr) {
        return;
    }
    AfterPresent(mDDInterface->RedrawAreas(areas));
}

// A successful present clears the lost state. A failure marks the display lost and tries to
// rebuild it, but not while minimized. When inactive, it retries only in a physical window and at
// most once a second.
void VeskAppBase::AfterPresent(bool presented) {
    if (presented) {
        if (mDisplayLost) {
            mDisplayLost = false;
            mLastRecoveryAttemptTick = 0;
        }
        return;
    }

    mDisplayLost = true;
    platform::Window* window = MainWindow();
    if (window == nullptr) {
        return;
    }
    if (mMinimized || window->GetPlacement().state == platform::ShowState::Minimized) {
        return;
    }
    const uint32_t now = platform::NowMs();
    if (!mActive && (!mIsPhysWindowed || now - mLastRecoveryAttemptTick < 1000)) {
        return;
    }

    mLastRecoveryAttemptTick = now;
    // The widget image is dropped before reinitializing, and set again only if InitDisplay
    // succeeds.
    mWidgetManager->mImage = nullptr;

    const platform::Size screen = WindowSystem().ScreenSize();
    // A window as large as the screen cannot stay windowed. It switches to forced full screen, or
    // the program ends if the colour depth was the cause.
    if (mIsWindowed && (mWidth >= screen.width || mHeight >= screen.height)) {
        if (mLastInitDisplayResult == DDInterface::RESULT_INVALID_COLORDEPTH) {
            Popup(GetStringOrDefault("PLEASE_SET_COLOR_DEPTH",
                                     "Please set your desktop color depth to 16 bit."));
            ShutdownOnError();
        } else {
            mForceFullscreen = true;
            SwitchScreenModeWindowed(false);
        }
        return;
    }

    const int result = InitDisplay();
    if (result == DDInterface::RESULT_INVALID_COLORDEPTH && mIsWindowed) {
        if (mActive) {
            mForceFullscreen = true;
            SwitchScreenModeWindowed(false);
        }
    } else if (result == DDInterface::RESULT_3D_FAIL) {
        Set3DAcceleration(false, true);
    } else if (result == DDInterface::RESULT_OK) {
        ReInitImages();
        mWidgetManager->mImage = mDDInterface->GetScreenImage();
        mWidgetManager->MarkAllDirty();
        mLastDisplayReinitTick = platform::NowMs();
    }
}

void VeskAppBase::PollScreenSaverIdle() {
    const uint32_t now = platform::NowMs();
    // The check runs at most once a second, from Redraw and from idle steps.
    if (now - mLastScreenSaverCheckTick > 1000) {
        mLastScreenSaverCheckTick = now;
        CheckScreenSaverIdle(now);
    }
}

// Settings are reread every 10 s. The idle limit is the timeout minus 2 s, at least 1 s, in
// milliseconds, capped at UINT32_MAX: a 60 s timeout gives 58000. Idleness starts above the limit
// and ends below it, but not while the saver itself is running.
void VeskAppBase::CheckScreenSaverIdle(uint32_t now) {
    if (mIsScreenSaver || !mIsPhysWindowed || mWindowSystem == nullptr) {
        return;
    }
    if (!mScreenSaverSettingsRead || now - mLastScreenSaverSettingsTick >= 10000) {
        mScreenSaverSettingsRead = true;
        mLastScreenSaverSettingsTick = now;
        const platform::WindowSystem::ScreenSaverSettings settings =
            mWindowSystem->GetScreenSaverSettings();
        mScreenSaverActive = settings.active;
        // Two seconds early, so that the program is quiet when the saver starts.
        mScreenSaverIdleLimit = static_cast<uint32_t>(std::min<int64_t>(
            std::max<int64_t>(int64_t{settings.timeoutSeconds} - 2, 1) * 1000, UINT32_MAX));
        if (!mScreenSaverActive) {
            mScreenSaverIdle = false;
        }
    }
    if (!mScreenSaverActive) {
        return;
    }
    // The last input lies no later than now: the idle time is never negative.
    const std::optional<uint32_t> idle = mWindowSystem->IdleMilliseconds();
    if (!idle.has_value()) {
        return;
    }
    if (mScreenSaverIdle) {
        if (mWindowSystem->IsScreenSaverRunning()) {
            return;
        }
        if (*idle < mScreenSaverIdleLimit) {
            mScreenSaverIdle = false;
            if (mWidgetManager != nullptr) {
                mWidgetManager->MarkAllDirty();
            }
        }
    } else if (*idle > mScreenSaverIdleLimit) {
        mScreenSaverIdle = true;
    }
}

// Frames are counted per Redraw call, not per present. For example, 45 calls over 1500 ms give
// round(30.0) = 30. Right after enabling, the display shows 0 and counting restarts.
void VeskAppBase::UpdateFPSImage() {
    const uint32_t now = platform::NowMs();
    ++mFPSFrameCount;
    const uint32_t elapsed = now - mFPSStartTick;
    if (elapsed >= 1000 || mFPSJustEnabled) {
        mFPS = mFPSJustEnabled || elapsed == 0
                   ? 0
                   : static_cast<int>(mFPSFrameCount * 1000.0 / elapsed + 0.5);
        mFPSJustEnabled = false;
        mFPSStartTick = now;
        mFPSFrameCount = 0;
    }
    PaintOverlay(GetOverlays().fps, 50, StrFormat("FPS: %d", mFPS));
}

void VeskAppBase::UpdateCoordsImage(int x, int y) {
    // The coordinates replace the FPS picture, so the two never show together.
    PaintOverlay(GetOverlays().fps, 50, StrFormat("%d,%d", x, y));
}

// Remaining time is (mDemoLength − mUpdateCount) × mFrameTime, never negative. For example, 4500
// updates left at 10 ms gives 45000 ms, shown as 00:00:45.
void VeskAppBase::UpdateDemoTimeImage() {
    const int64_t left = std::max<int64_t>(0, int64_t{mDemoLength} - mUpdateCount) * mFrameTime;
    const int64_t seconds = left / 1000;
    PaintOverlay(GetOverlays().demoTime, 50,
                 StrFormat("%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                           static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)));
}

void VeskAppBase::SafeDeleteWidget(Widget* widget) {
    if (widget == nullptr) {
        return;
    }
    // Queued twice, a widget would be deleted twice.
    for (const auto& entry : mSafeDeleteList) {
        if (entry.second == widget) {
            return;
        }
    }
    // The current update depth is stored with the widget, so it is deleted only once the loop has
    // unwound back to that depth.
    mSafeDeleteList.emplace_back(mUpdateDepth, widget);
}

void VeskAppBase::ProcessSafeDeleteList() {
    for (auto it = mSafeDeleteList.begin(); it != mSafeDeleteList.end();) {
        // Entries queued at this depth or deeper are deleted. Ones queued by an outer step wait
        // until that step processes the list.
        if (it->first >= mUpdateDepth) {
            Widget* widget = it->second;
            it = mSafeDeleteList.erase(it);
            delete widget;
        } else {
            ++it;
        }
    }
}

// Polls every 20 ms until the loader finishes, then joins it, unless this call runs on the
// loader's own thread.
void VeskAppBase::WaitForLoadingThread() {
    while (mLoadingThreadStarted && !mLoadingThreadCompleted) {
        Sleep(20);
    }
    if (mLoadingThread.joinable() && mLoadingThread.get_id() != std::this_thread::get_id()) {
        mLoadingThread.join();
    }
}

// Order matters: the threads start, then the window shows and timing baselines are set before the
// loop. After the loop, remaining deletes run and the loader is waited for before statistics,
// PreTerminate and WriteToRegistry.
void VeskAppBase::Start() {
    if (mShutdown) {
        return;
    }

    StartCursorThread();
    if (mAutoStartLoadingThread) {
        StartLoadingThread();
    }

    ShowMainWindow(platform::ShowCommand::Show);
    if (platform::Window* window = MainWindow()) {
        window->SetFocus();
    }

    const uint32_t startTime = platform::NowMs();
    mRunning = true;
    mLastUserInputTick = startTime;
    mLastTimerTime = startTime;
    mLastDisplayReinitTick = startTime;

    MainLoop();
    ProcessSafeDeleteList();
    mRunning = false;

    WaitForLoadingThread();
    // The desktop may have gone while the run was ending, a box up.
    if (DesktopLost()) {
        EndOnDesktopLost();
    }

    const uint32_t elapsed = platform::NowMs() - startTime;
    platform::DebugOutput(StrFormat("Seconds       = %g\r\n", elapsed / 1000.0));
    platform::DebugOutput(StrFormat("Sleep Count   = %d\r\n", mSleepCount));
    platform::DebugOutput(StrFormat("Update Count  = %d\r\n", mUpdateCount));
    platform::DebugOutput(StrFormat("Draw Count    = %d\r\n", mDrawCount));
    platform::DebugOutput(StrFormat("Draw Time     = %d\r\n", mDrawTime));
    platform::DebugOutput(StrFormat("Screen Blt    = %d\r\n", mScreenBltTime));
    // The average is printed only when some draw or present time was recorded, which keeps the
    // division from being by zero.
    if (mDrawTime + mScreenBltTime > 0) {
        platform::DebugOutput(
            StrFormat("Avg FPS       = %d\r\n", mDrawCount * 1000 / (mDrawTime + mScreenBltTime)));
    }

    PreTerminate();
    WriteToRegistry();
}

}  // namespace Vesk
