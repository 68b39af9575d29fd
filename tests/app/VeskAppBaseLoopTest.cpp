// Main-loop pacing, catch-up, drawing, safe deletion and shutdown, on a fake clock.
#include <algorithm>
#include <atomic>
#include <thread>

#include "AppTestSupport.h"
#include "graphics/DDImage.h"
#include "platform/TextSystem.h"
#include "platform/VirtualKeys.h"
#include "platform/headless/HeadlessTextSystem.h"

namespace apptest {
namespace {

// Fixture adding two helpers: one brings an inited app into the running state, the other advances
// the fake clock by stepping the loop.
class LoopTest : public AppTest {
protected:
    // The returned reference is the fixture's app, so it stays valid until the fixture drops mApp.
    TestApp& Running() {
        TestApp& app = MakeInitedApp();
        app.Main()->Show(platform::ShowCommand::Show);
        app.mRunning = true;
        // Stepping until both the app's deferred messages and the window system's queue are empty
        // means every measurement below starts from a quiet loop, not from the messages left over
        // from showing the window.
        StepUntil([&] { return app.mDeferredMessages.empty() && mWs->PendingMessageCount() == 0; });
        return app;
    }

    // Runs steps for ms of fake time.
    void RunFor(uint32_t ms) {
        // Unsigned addition may wrap past 2^32; the check below still works because it compares
        // the signed difference.
        const uint32_t end = mClock.TickMs() + ms;
        // Casting the difference to int32_t keeps the wait right across a wrap: with end = 5 and
        // TickMs = 0xFFFFFFFA the difference is -11, so stepping continues. A shutdown also ends
        // the wait, so a test that ends the app does not run out the whole period.
        ASSERT_TRUE(StepUntil(
            [&] { return static_cast<int32_t>(mClock.TickMs() - end) >= 0 || mApp->mShutdown; }));
    }
};

// The destructor sets the flag it was given, so a test can see exactly when the widget is deleted;
// the flag must outlive the widget.
class DeletionProbe : public Vesk::Widget {
public:
    explicit DeletionProbe(bool* deleted) : mDeleted(deleted) {}
    ~DeletionProbe() override { *mDeleted = true; }
    bool* mDeleted;
};

// With no pacing the period is 10 ms, so the fraction is 1. With pacing, the period is one refresh
// interval and the fraction is that period over 10 ms: at 60 Hz, 1000/60 = 16.667 ms gives 1.6667,
// and at 75 Hz, 13.333 ms gives 1.3333.
TEST_F(LoopTest, PeriodAndFractionFollowPacingAndSpeed) {
    TestApp& app = MakeApp();
    EXPECT_DOUBLE_EQ(app.GetUpdatePeriod(), 10.0);
    EXPECT_FLOAT_EQ(app.GetUpdateFraction(), 1.0f);
    // Speed divides the period: 10 / 2.0 = 5 ms.
    app.mSpeed = 2.0;
    EXPECT_DOUBLE_EQ(app.GetUpdatePeriod(), 5.0);

    app.mSpeed = 1.0;
    app.mRefreshPacingWanted = true;
    app.mRefreshRate = 60;
    EXPECT_NEAR(app.GetUpdatePeriod(), 16.667, 0.001);
    EXPECT_NEAR(app.GetUpdateFraction(), 1.6667f, 0.0001f);
    app.mRefreshRate = 75;
    EXPECT_NEAR(app.GetUpdatePeriod(), 13.333, 0.001);
    EXPECT_NEAR(app.GetUpdateFraction(), 1.3333f, 0.0001f);
    app.mRefreshRate = 0;  // a broken replayed rate must not divide by zero
    // A zero rate falls back to the 60 Hz period, 1000/60.
    EXPECT_NEAR(app.GetUpdatePeriod(), 1000.0 / 60, 0.001);
}

// 1000 ms of fake time at a 10 ms period is 100 updates, within 2. The first 100 ms are run but
// not counted.
TEST_F(LoopTest, UnpacedLoopRunsAHundredUpdatesASecondAndSleeps) {
    TestApp& app = Running();
    RunFor(100);  // settle
    const int updates = app.mUpdateCount;
    const int sleeps = app.mSleepCount;
    RunFor(1000);
    EXPECT_NEAR(app.mUpdateCount - updates, 100, 2);
    EXPECT_GT(app.mSleepCount, sleeps) << "the rest of each period is slept";
}

// Paced full screen at 60 Hz still runs about 100 updates a second, while presents follow the 60
// refreshes. mDirtyEveryUpdate makes every draw have something to present.
TEST_F(LoopTest, PacedFullScreenRunsAHundredUpdatesASecondAtSixtyHertz) {
    TestApp& app = MakeApp();
    app.mIsWindowed = false;
    app.mRefreshPacingWanted = true;
    app.mDisplay->mFakeRefreshRate = 60;
    app.mDisplay->mVSyncMicros = 16667;
    app.mManager->mDirtyEveryUpdate = true;
    app.Init();
    app.mRunning = true;
    // Init must have taken the fake display's 60 Hz rate for pacing to apply.
    ASSERT_EQ(app.mRefreshRate, 60);
    RunFor(200);
    const int updates = app.mUpdateCount;
    const size_t presents = app.mDisplay->mPresentTicks.size();
    RunFor(1000);
    EXPECT_NEAR(app.mUpdateCount - updates, 100, 3);
    EXPECT_NEAR(static_cast<double>(app.mDisplay->mPresentTicks.size() - presents), 60, 3);
    EXPECT_FALSE(app.mRefreshPacingDropped);
}

// A pacing window here is 99 counted updates plus the one this Process makes, ending after the
// given length. A window of 800 ms counts as fast, and 801 ms resets the count to 0. Three 700 ms
// windows in a row drop pacing.
TEST_F(LoopTest, FastWindowsDropPacingAndASlowOneResetsTheCount) {
    TestApp& app = MakeApp();
    app.mRefreshPacingWanted = true;
    app.mStepState = Vesk::VeskAppBase::UPDATESTATE_PROCESS_1;
    // Each call resets the step state, the window counters and mPendingTime, so every
    // Process(true) closes a window of exactly the given length.
    auto windowEnding = [&](uint32_t length) {
        app.mPacingWindowUpdates = 99;
        app.mPacingWindowStart = mClock.TickMs() - length;
        app.mPendingTime = 100.0;
        app.mStepState = Vesk::VeskAppBase::UPDATESTATE_PROCESS_1;
        app.Process(true);
    };
    windowEnding(800);
    windowEnding(800);
    EXPECT_EQ(app.mPacingFastWindows, 2);
    windowEnding(801);
    EXPECT_EQ(app.mPacingFastWindows, 0);
    EXPECT_FALSE(app.mRefreshPacingDropped);
    windowEnding(700);
    windowEnding(700);
    windowEnding(700);
    EXPECT_TRUE(app.mRefreshPacingDropped);
}

// A host reporting a clamped refresh rate drops pacing, and a later unclamped report leaves it
// dropped.
TEST_F(LoopTest, AClampedRefreshRateDropsPacing) {
    TestApp& app = MakeInitedApp();
    Vesk::DDInterface::Host* host = app.mDDInterface->GetHost();
    ASSERT_NE(host, nullptr);
    host->SetRefreshRateClamped(false);
    EXPECT_FALSE(app.mRefreshPacingDropped);
    host->SetRefreshRateClamped(true);
    EXPECT_TRUE(app.mRefreshPacingDropped);
    host->SetRefreshRateClamped(false);
    EXPECT_TRUE(app.mRefreshPacingDropped) << "a good rate later does not restore it";
}

// A 5000 ms stall is cut to 200 ms owed, so 200 / 10 = 20 updates run (19 to 21 allowed) before
// the next sleep, with a single redraw after them.
TEST_F(LoopTest, MissedTimeIsCappedAtTwoHundredMilliseconds) {
    TestApp& app = Running();
    RunFor(50);
    // Cleared so only the redraws after the stall are counted.
    app.mRedrawAtUpdate.clear();
    const int before = app.mUpdateCount;
    const int sleepsBefore = app.mSleepCount;
    mClock.Advance(5000);  // a stalled loop
    ASSERT_TRUE(StepUntil([&] { return app.mSleepCount > sleepsBefore; }));
    // Before loading completes there is no per-draw cap: all owed updates run first.
    EXPECT_LE(app.mUpdateCount - before, 21);
    EXPECT_GE(app.mUpdateCount - before, 19);
    EXPECT_EQ(app.mRedrawAtUpdate.size(), 1u);
}

// At speed 1.5 the period is 10 / 1.5 = 6.67 ms, so the 200 ms cap owes 30 updates. The largest
// gap between the update counts of consecutive redraws shows the per-draw cap.
TEST_F(LoopTest, AfterLoadingUpdatesPerDrawAreCapped) {
    TestApp& app = Running();
    app.mLoaded = true;
    app.mSpeed = 1.5;
    RunFor(50);
    app.mRedrawAtUpdate.clear();
    mClock.Advance(5000);
    ASSERT_TRUE(StepUntil([&] { return app.mRedrawAtUpdate.size() >= 3; }));
    int largest = 0;
    // Each entry is the update count at a redraw, so neighbouring differences are the updates run
    // between two draws.
    for (size_t i = 1; i < app.mRedrawAtUpdate.size(); ++i) {
        largest = std::max(largest, app.mRedrawAtUpdate[i] - app.mRedrawAtUpdate[i - 1]);
    }
    // ceiling(1.5 x 10) = 15 at most, although 30 updates are owed.
    EXPECT_LE(largest, 15);
    EXPECT_GE(largest, 14);
}

// With nothing dirty, 3000 ms gives about one present a second: 3, within 1.
TEST_F(LoopTest, UnchangedScreenIsPresentedOnceASecond) {
    TestApp& app = Running();
    RunFor(100);
    const size_t before = app.mDisplay->mPresentTicks.size();
    RunFor(3000);
    EXPECT_NEAR(static_cast<double>(app.mDisplay->mPresentTicks.size() - before), 3, 1);
}

// Each case fills mUnshownAreas directly and calls PresentDrawnAreas once. A std::nullopt entry is
// what is expected when the whole screen was drawn or the overlay is on. Touching rects
// (0,0,20,20) and (20,0,20,20) merge into (0,0,40,20), while far-apart corners are shown
// separately.
TEST_F(LoopTest, APresentShowsWhatTheFramesDrewSinceTheLast) {
    TestApp& app = MakeInitedApp();
    const Vesk::Rect whole(0, 0, app.mWidth, app.mHeight);
    const Vesk::Rect corner(0, 0, 20, 20);
    const Vesk::Rect farCorner(app.mWidth - 20, app.mHeight - 20, 20, 20);
    const Vesk::Rect nextToCorner(20, 0, 20, 20);
    using Shown = std::vector<std::optional<Vesk::Rect>>;
    struct Case {
        const char* name;
        std::vector<Vesk::Rect> drawn;
        bool overlay;
        Shown shown;
    };
    const std::vector<Case> cases = {
        {"nothing drawn shows nothing", {}, false, {Vesk::Rect()}},
        {"the whole screen", {corner, whole}, false, {std::nullopt}},
        {"far apart, one by one", {corner, farCorner}, false, {corner, farCorner}},
        {"side by side, together", {corner, nextToCorner}, false, {Vesk::Rect(0, 0, 40, 20)}},
        {"the frame-rate overlay shows all", {corner}, true, {std::nullopt}},
    };
    // Rects are cleared per case, but the present count is taken as a difference because
    // mPresentTicks keeps growing.
    for (const Case& c : cases) {
        app.mDisplay->mPresentRects.clear();
        app.mUnshownAreas = c.drawn;
        app.mShowFPS = c.overlay;
        const size_t presents = app.mDisplay->mPresentTicks.size();
        app.PresentDrawnAreas();
        EXPECT_EQ(app.mDisplay->mPresentRects, c.shown) << c.name;
        // Areas shown one by one are still one present.
        EXPECT_EQ(app.mDisplay->mPresentTicks.size() - presents, 1u) << c.name;
        EXPECT_TRUE(app.mUnshownAreas.empty()) << c.name;
    }
    app.mShowFPS = false;
}

// The loader blocks on release, so loading stays in progress for the full 1000 ms measured; every
// gap between presents must be at least 50 ms.
TEST_F(LoopTest, DrawsDuringLoadingAreFiftyMillisecondsApart) {
    TestApp& app = Running();
    app.mManager->mDirtyEveryUpdate = true;
    std::atomic<bool> release{false};
    // The loading thread waits here until the test sets release and notifies; without that,
    // WaitForLoadingThread below would never return.
    app.mLoadingProc = [&] { release.wait(false); };
    app.StartLoadingThread();
    RunFor(1000);
    // Copied before the loader is released, so presents after loading ends are not checked against
    // the 50 ms gap.
    const std::vector<uint32_t> ticks = app.mDisplay->mPresentTicks;
    release = true;
    release.notify_one();
    ASSERT_GE(ticks.size(), 5u);
    for (size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i] - ticks[i - 1], 50u);
    }

    // However late the loader is scheduled, the steps below see it finished.
    app.WaitForLoadingThread();
    // At most 10 steps after the join must see mLoaded; the completion event must appear once and
    // progress must read 1.0.
    ASSERT_TRUE(StepUntil([&] { return app.mLoaded; }, 10));
    EXPECT_EQ(std::count(app.mEvents.begin(), app.mEvents.end(), "LoadingThreadCompleted"), 1);
    EXPECT_DOUBLE_EQ(app.GetLoadingThreadProgress(), 1.0);
}

// The widget is queued twice during an update. It must still exist when the update returns, and it
// must be gone, with the queue empty, once that step ends.
TEST_F(LoopTest, SafeDeletionWaitsForTheEndOfTheStep) {
    TestApp& app = Running();
    bool deleted = false;
    auto* widget = new DeletionProbe(&deleted);
    bool deletedDuringUpdate = true;
    bool queued = false;
    // The queued flag makes only the first update queue the widget, so later updates do not queue
    // a freed pointer.
    app.mManager->mOnUpdate = [&] {
        if (queued) {
            return;
        }
        queued = true;
        app.SafeDeleteWidget(widget);
        app.SafeDeleteWidget(widget);  // queued twice, deleted once
        deletedDuringUpdate = deleted;
    };
    const int before = app.mUpdateCount;
    ASSERT_TRUE(StepUntil([&] { return app.mUpdateCount > before; }));
    // The callback captures this test's locals by reference, so it is cleared before they go out
    // of scope.
    app.mManager->mOnUpdate = nullptr;
    EXPECT_FALSE(deletedDuringUpdate);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(app.mSafeDeleteList.empty());
}

// With nothing owed and nothing updated since the last draw, Process(false) returns false, and the
// fake clock shows it did not sleep itself.
TEST_F(LoopTest, ProcessThatMaySleepNotReturnsFalse) {
    TestApp& app = Running();
    RunFor(50);
    app.mUpdatedSinceDraw = false;
    app.mPendingTime = 0.0;
    app.mLastTime = mClock.TickMs();
    app.mStepState = Vesk::VeskAppBase::UPDATESTATE_PROCESS_1;
    const uint32_t now = mClock.TickMs();
    EXPECT_FALSE(app.Process(false));
    EXPECT_EQ(mClock.TickMs(), now);
}

// The Close a quit signal sends may go to a window remade before it is read (Alt+Enter behind
// a box); the signal alone still ends the loop.
TEST_F(LoopTest, AQuitSignalEndsTheLoopWithoutItsClose) {
    TestApp& app = Running();
    // One Process call after the signal must set mShutdown, with no Close message needed.
    mWs->PushQuitSignal();
    app.Process(false);
    EXPECT_TRUE(app.mShutdown);
}

// The desktop gone (an X server ended under the game) ends the run as a failure, with the
// settings saved and one line said, whatever signal came with it; a later step adds nothing.
TEST_F(LoopTest, ALostDesktopEndsTheRunWithStatusOneAfterSaving) {
    // The quit signal comes after the loss. The two Process calls check that only one line is
    // written, only one ShutdownHook runs, and status 1 is kept.
    TestApp& app = Running();
    app.mEvents.clear();
    mWs->LoseDesktop();
    mWs->PushQuitSignal();
    // stderr is captured so the exact single line can be compared.
    testing::internal::CaptureStderr();
    app.Process(false);
    app.Process(false);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, std::string(platform::kDesktopLostText) + "\n");
    EXPECT_TRUE(app.mShutdown);
    EXPECT_EQ(app.mExitStatus, 1);
    EXPECT_EQ(std::count(app.mEvents.begin(), app.mEvents.end(), "ShutdownHook"), 1);
    int inProgress = -1;
    EXPECT_TRUE(app.RegistryReadInteger("InProgress", &inProgress));
    EXPECT_EQ(inProgress, 0);
    EXPECT_TRUE(mWs->MessageBoxes().empty());
}

// The desktop found gone by the main thread inside a desktop call, which must not return: the
// end saves what the orderly end saves and says it once, with status 1; an end that had saved
// before the desktop went (a quit) keeps its status and says nothing.
TEST_F(LoopTest, ADesktopFoundGoneInsideACallEndsAsTheRunWouldHaveEnded) {
    // Before tells what happened before the desktop is lost inside a call: nothing, a quit whose
    // end already saved, or a loss already handled by Process. status and lines are the expected
    // end status and the number of desktop-lost lines.
    enum class Before { Nothing, QuitSaved, LossKnown };
    struct Case {
        const char* name;
        Before before;
        int status;
        int lines;
    };
    const Case cases[] = {
        {"in the middle of the run", Before::Nothing, 1, 1},
        {"after a quit's end saved", Before::QuitSaved, 0, 0},
        {"after the loss was known and the end saved", Before::LossKnown, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp& app = Running();
        app.mReadFromRegistry = true;
        // The fake window system runs this when the desktop goes inside a call, and
        // LoseDesktopInCall returns its status. It is cleared at the end of each case because it
        // captures this case's app.
        mWs->SetDesktopLostEnd([&app] { return app.EndInDesktopCall(); });
        app.mEvents.clear();
        testing::internal::CaptureStderr();
        if (c.before == Before::QuitSaved) {
            mWs->PushQuitSignal();
            app.Process(false);
        } else if (c.before == Before::LossKnown) {
            mWs->LoseDesktop();
            app.Process(false);
        }
        // In every case the players' files are saved exactly once and InProgress is 0, so an end
        // that already saved does not save again.
        EXPECT_EQ(mWs->LoseDesktopInCall(), c.status);
        const std::string said = testing::internal::GetCapturedStderr();
        std::string lines;
        for (int i = 0; i < c.lines; ++i) {
            lines += std::string(platform::kDesktopLostText) + "\n";
        }
        EXPECT_EQ(said, lines);
        EXPECT_EQ(std::count(app.mEvents.begin(), app.mEvents.end(), "SavePlayersFiles"), 1);
        int inProgress = -1;
        EXPECT_TRUE(app.RegistryReadInteger("InProgress", &inProgress));
        EXPECT_EQ(inProgress, 0);
        EXPECT_TRUE(mWs->MessageBoxes().empty());
        mWs->SetDesktopLostEnd({});
    }
}

TEST_F(LoopTest, PausedOrStoppedLoopStillPumpsAndDeletes) {
    TestApp& app = Running();
    RunFor(50);
    // Speed 0 pauses updates. The deletion queue must still be emptied and window messages still
    // handled.
    app.mSpeed = 0.0;
    bool deleted = false;
    app.SafeDeleteWidget(new DeletionProbe(&deleted));
    app.mSafeDeleteList.back().first = 1;
    const int before = app.mUpdateCount;
    RunFor(500);
    EXPECT_EQ(app.mUpdateCount, before);
    EXPECT_TRUE(deleted);

    // The close still gets through.
    mWs->PushClose();
    ASSERT_TRUE(StepUntil([&] { return app.mShutdown.load(); }, 1000));
}

TEST_F(LoopTest, EndedDemoNeitherSpinsNorHangs) {
    TestApp& app = Running();
    // The demo ends 5 updates from now. mRunToEnd must clear itself, the update count must stop
    // exactly at mDemoLength, and the fast-forward mute must be lifted.
    app.mPlayingDemoBuffer = true;
    app.mDemoLength = app.mUpdateCount + 5;
    app.mDemoLoadingComplete = app.mLoaded;
    app.mRunToEnd = true;  // "run to the end"

    ASSERT_TRUE(StepUntil([&] { return !app.mRunToEnd; }, 1000));
    EXPECT_EQ(app.mUpdateCount, app.mDemoLength);
    EXPECT_FALSE(app.mMutedForFastForward);
    EXPECT_FALSE(app.IsMuted());

    // Past the end every step pumps and sleeps; a close ends the run.
    const uint32_t start = mClock.TickMs();
    // Each step past the end must return true, meaning the run goes on, and the clock must advance
    // more than 100 ms over 100 steps, so the steps sleep instead of spinning.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(app.UpdateAppStep(nullptr));
    }
    EXPECT_GT(mClock.TickMs() - start, 100u);
    mWs->PushClose();
    ASSERT_TRUE(StepUntil([&] { return app.mShutdown.load(); }, 100));
}

// A window the desktop does not show after Alt+Enter ends the run the way any end does, the
// settings written and no sign of a crash left, with status 1; at start it ends at once.
TEST_F(LoopTest, AWindowTheDesktopDoesNotShowEndsTheRunWithStatusOne) {
    // Runs once from a window and once from full screen. On the 10th update the fake window system
    // stops showing windows and Alt+Enter is pushed. Start must return normally, not through
    // ExitCalled, with status 1 and the mode switched.
    for (const bool windowed : {true, false}) {
        SCOPED_TRACE(windowed ? "from a window" : "from full screen");
        TestApp& app = MakeApp();
        app.mIsWindowed = windowed;
        app.mAutoStartLoadingThread = false;
        app.Init();
        int updates = 0;
        app.mManager->mOnUpdate = [&] {
            if (++updates == 10) {
                // From here windows the fake window system makes are not shown, so the one
                // Alt+Enter remakes stays hidden.
                mWs->SetMapsDropped(true);
                ASSERT_TRUE(mWs->PushKeyDown(platform::vk::Alt));
                ASSERT_TRUE(mWs->PushKeyDown(platform::vk::Enter));
            }
        };
        app.mEvents.clear();
        testing::internal::CaptureStderr();
        try {
            app.Start();
        } catch (const ExitCalled& exit) {
            ADD_FAILURE() << "ended at once with " << exit.code;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("The window could not be shown"), std::string::npos) << said;
        EXPECT_EQ(app.mExitStatus, 1);
        EXPECT_EQ(app.mIsWindowed, !windowed);
        // Focus events are dropped so only the fixed order of the end is compared. Unlike the
        // normal end tested below, here the window is already hidden when settings are written.
        std::erase_if(app.mEvents, [](const std::string& e) { return e.find("Focus") != e.npos; });
        EXPECT_EQ(app.mEvents,
                  (std::vector<std::string>{"ShutdownHook", "window hidden", "SavePlayersFiles",
                                            "WriteToRegistry hidden", "StopAllMusic",
                                            "PreTerminate", "WriteToRegistry hidden"}));
        int inProgress = -1;
        EXPECT_TRUE(app.RegistryReadInteger("InProgress", &inProgress));
        EXPECT_EQ(inProgress, 0);
    }

    // Full screen with unshown windows from the start: Init exits at once with status 1, and no
    // ShutdownHook runs because the run never started.
    TestApp& app = MakeApp();
    app.mIsWindowed = false;
    mWs->SetMapsDropped(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitExpectingExit(app), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("The window could not be shown"),
              std::string::npos);
    EXPECT_EQ(std::count(app.mEvents.begin(), app.mEvents.end(), "ShutdownHook"), 0);
}

// A lost display that can come back neither in a window (the desktop's depth) nor full screen
// (the screen too small for the window) ends the run after its box, with status 1.
TEST_F(LoopTest, ADisplayThatCannotComeBackEndsTheRunWithStatusOne) {
    // The first InitDisplay fails on colour depth. With presents failing and a 32-bit screen
    // exactly the window's size, PresentScreen can bring the display back neither way, so it shows
    // the 16-bit box and ends with status 1.
    TestApp& app = Running();
    app.mDisplay->mResults = {Vesk::DDInterface::RESULT_INVALID_COLORDEPTH};
    ASSERT_EQ(app.InitDisplay(), Vesk::DDInterface::RESULT_INVALID_COLORDEPTH);
    app.mDisplay->mFailPresents = true;
    mWs->SetScreen(platform::Size{app.mWidth, app.mHeight},
                   platform::ScreenRect{0, 0, app.mWidth, app.mHeight}, 32);
    app.PresentScreen(nullptr);
    ASSERT_FALSE(mWs->MessageBoxes().empty());
    EXPECT_EQ(mWs->MessageBoxes().back().text, "Please set your desktop color depth to 16 bit.");
    EXPECT_TRUE(app.mShutdown);
    EXPECT_EQ(app.mExitStatus, 1);
}

TEST_F(LoopTest, StartShutdownAndDestructionKeepTheirOrder) {
    TestApp& app = MakeInitedApp();
    app.mAutoStartLoadingThread = false;
    // Ends the loop after 20 updates, so mUpdateCount and the logged "Update Count" are both
    // exactly 20.
    app.mShutdownAtUpdate = 20;
    app.mEvents.clear();
    app.Start();

    std::erase_if(app.mEvents, [](const std::string& e) { return e.find("Focus") != e.npos; });
    // The end saves before it hides the window or stops anything.
    EXPECT_EQ(app.mEvents,
              (std::vector<std::string>{"ShutdownHook", "window visible", "SavePlayersFiles",
                                        "WriteToRegistry", "StopAllMusic", "PreTerminate",
                                        "WriteToRegistry hidden"}));
    EXPECT_EQ(app.mUpdateCount, 20);

    std::vector<std::string> labels;
    // Statistics lines are the debug lines with " = ". The label keeps its padding: "Update Count
    // = 20\r\n" gives "Update Count  ". Each line must end in "\r\n".
    for (const std::string& line : mDebug) {
        if (line.find(" = ") != std::string::npos) {
            labels.push_back(line.substr(0, line.find('=')));
            EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        }
    }
    const std::vector<std::string> expected = {"Seconds       ", "Sleep Count   ",
                                               "Update Count  ", "Draw Count    ",
                                               "Draw Time     ", "Screen Blt    "};
    ASSERT_GE(labels.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 6), expected);
    EXPECT_NE(std::find(mDebug.begin(), mDebug.end(), "Update Count  = 20\r\n"), mDebug.end());

    // Shutdown runs once; the destructor tears down the windows.
    app.Shutdown();
    // The second Shutdown does not run ShutdownHook again. Destroying the app destroys the
    // invisible window first, then the main window.
    EXPECT_EQ(std::count(app.mEvents.begin(), app.mEvents.end(), "ShutdownHook"), 1);
    const platform::WindowId main = app.mHWnd;
    const platform::WindowId invisible = app.mInvisHWnd;
    mApp.reset();
    EXPECT_EQ(mWs->DestroyedWindows(), (std::vector<platform::WindowId>{invisible, main}));
}

TEST_F(LoopTest, ShutdownFromAnotherThreadIsOnlyARequest) {
    TestApp& app = Running();
    // From another thread, Shutdown only sets mShutdownRequested. The loop thread does the
    // shutdown itself within 100 steps.
    std::thread([&] { app.Shutdown(); }).join();
    EXPECT_FALSE(app.mShutdown);
    EXPECT_TRUE(app.mShutdownRequested);
    ASSERT_TRUE(StepUntil([&] { return app.mShutdown.load(); }, 100));
}

// The loader sleeps 20 ms, so finished can only be true after the reset if destruction joined the
// thread.
TEST_F(LoopTest, DestructionWaitsForTheLoader) {
    TestApp& app = MakeInitedApp();
    std::atomic<bool> finished{false};
    app.mLoadingProc = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = true;
    };
    app.StartLoadingThread();
    app.StartLoadingThread();  // a second start does nothing
    mApp.reset();
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Light pixels in the bottom-right corner of the screen, where the overlay sits.
int CountLightPixels(Vesk::Image* screen) {
    // Returns -1 when the screen is not a MemoryImage. The image must be at least 80 by 40, or the
    // scan indexes outside the bits.
    auto* image = dynamic_cast<Vesk::MemoryImage*>(screen);
    if (image == nullptr) {
        return -1;
    }
    const uint32_t* bits = image->GetBits();
    int light = 0;
    // Scans the bottom-right 80 by 40 pixels, row by row, in a buffer whose row length is the
    // image width.
    for (int y = image->GetHeight() - 40; y < image->GetHeight(); ++y) {
        for (int x = image->GetWidth() - 80; x < image->GetWidth(); ++x) {
            const uint32_t p = bits[y * image->GetWidth() + x];
            // A pixel counts as light when its second-lowest byte is above 200.
            light += ((p >> 8) & 0xFF) > 200 ? 1 : 0;
        }
    }
    return light;
}

// A saver set for 60 s: idle past 58 s the program neither updates nor draws; input wakes it,
// but not while the saver runs. Full screen, or with no saver set, it never idles.
TEST_F(LoopTest, IdleBeforeTheScreenSaverStopsUpdatesUntilInput) {
    using Settings = platform::WindowSystem::ScreenSaverSettings;
    // The third argument is the idle time in ms and the fourth tells whether the saver is running.
    // Idle at 57000 ms stays awake, and 58500 ms is past the 58 s mark, so the app idles.
    TestApp& app = Running();
    mWs->SetScreenSaver(Settings{true, 60}, 57000, false);
    RunFor(1500);
    EXPECT_FALSE(app.mScreenSaverIdle);
    mWs->SetScreenSaver(Settings{true, 60}, 58500, false);
    RunFor(1500);
    ASSERT_TRUE(app.mScreenSaverIdle);
    const int updates = app.mUpdateCount;
    const size_t presents = app.mDisplay->mPresentTicks.size();
    // A running saver keeps the app idle with no updates or presents, even with only 10 ms of idle
    // time.
    mWs->SetScreenSaver(Settings{true, 60}, 10, true);
    RunFor(1500);
    EXPECT_TRUE(app.mScreenSaverIdle) << "the running saver is left alone";
    EXPECT_EQ(app.mUpdateCount, updates);
    EXPECT_EQ(app.mDisplay->mPresentTicks.size(), presents);
    // 10 ms idle with no saver running counts as input, so updates resume.
    mWs->SetScreenSaver(Settings{true, 60}, 10, false);
    RunFor(1500);
    EXPECT_FALSE(app.mScreenSaverIdle);
    EXPECT_GT(app.mUpdateCount, updates);

    // Not physically windowed, even 90 s of idle does not idle the app.
    app.mIsPhysWindowed = false;
    mWs->SetScreenSaver(Settings{true, 60}, 90000, false);
    RunFor(1500);
    EXPECT_FALSE(app.mScreenSaverIdle);
    app.mIsPhysWindowed = true;
    // With the saver off the app stays awake. 11000 ms covers one 10 s reread of the settings.
    mWs->SetScreenSaver(Settings{false, 60}, 90000, false);
    RunFor(11000);  // the settings are read again every 10 s
    EXPECT_FALSE(app.mScreenSaverIdle);
}

TEST_F(LoopTest, FrameRateOverlayIsDrawnWithTheOverlayFont) {
    // The headless text system is installed globally for the overlay font and removed at the end,
    // so later tests do not use it.
    platform::HeadlessTextSystem text("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    platform::SetTextSystem(&text);
    TestApp& app = Running();
    app.mShowFPS = true;
    app.mShowFPSMode = 0;
    RunFor(1500);
    EXPECT_GT(CountLightPixels(app.mDDInterface->GetScreenImage()), 10);
    platform::SetTextSystem(nullptr);
}

}  // namespace
}  // namespace apptest
