/*
 * Tests the application's loading and cursor threads, its screen-mode switches, its cursor
 * selection and the order of its shutdown steps, against a headless window system and a clock the
 * tests advance by hand. WaitFor polls for conditions set by other threads. SilentSoundManager
 * records which window the sound was bound to. ThreadsApp logs, at each shutdown step, whether the
 * cursor thread was still running and whether the end deadline was armed. Several tests call
 * CursorThreadStep directly on the test thread, or on a thread they join, so their results do not
 * depend on timing.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "AppTestSupport.h"
#include "app/EndDeadline.h"
#include "graphics/DDImage.h"
#include "platform/Thread.h"
#include "platform/headless/HeadlessDisplay.h"
#include "sound/SoundManager.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

// Waits in real time for a condition another thread makes true; the limit is one a busy
// machine does not reach, since a wait that passes ends as soon as the condition holds.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 60000ms) {
    // The steady clock is used so that changes to the wall clock cannot shorten or stretch the
    // wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        // Sleeping 1 ms between checks keeps the poll from spinning a core while the other thread
        // works.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Every call does nothing or reports failure, except SetCooperativeWindow, which records each
// (window, windowed) pair so a test can check that a mode switch rebinds the sound exactly once.
class SilentSoundManager : public Vesk::SoundManager {
public:
    bool Initialized() override { return true; }
    int LoadSoundByName(const std::string&) override { return -1; }
    bool LoadSound(int, const std::string&) override { return false; }
    void ReleaseSound(int) override {}
    void SetVolume(double) override {}
    bool SetBaseVolume(int, double) override { return false; }
    bool SetBasePan(int, int) override { return false; }
    Vesk::SoundInstance* GetSoundInstance(int) override { return nullptr; }
    void ReleaseSounds() override {}
    void ReleaseChannels() override {}
    double GetMasterVolume() override { return 1.0; }
    void SetMasterVolume(double) override {}
    void SetCooperativeWindow(platform::WindowId window, bool isWindowed) override {
        mBindings.emplace_back(window, isWindowed);
    }
    void StopAllSounds() override {}
    int GetFreeSoundId() override { return 0; }
    int GetNumSounds() override { return 0; }

    std::vector<std::pair<platform::WindowId, bool>> mBindings;
};

// Notes the cursor thread's state at the steps of the shutdown.
class ThreadsApp : public TestApp {
public:
    using TestApp::TestApp;

    // Logs whether the cursor thread was still running when the music was stopped, then the
    // deadline's state at that moment.
    class Music : public RecordingMusic {
    public:
        Music(std::vector<std::string>* events, ThreadsApp& app)
            : RecordingMusic(events), mApp(app) {}
        void StopAllMusic() override {
            mEvents->push_back(mApp.mCursorThreadRunning ? "StopAllMusic cursor running"
                                                         : "StopAllMusic cursor stopped");
            mApp.NoteDeadline();
        }
        ThreadsApp& mApp;
    };

    // Keeps a raw pointer in mMusic while ownership passes to the caller.
    std::unique_ptr<Vesk::MusicInterface> CreateMusicInterface(platform::WindowId) override {
        auto music = std::make_unique<Music>(&mEvents, *this);
        mMusic = music.get();
        return music;
    }
    // When asked, shuts down from the completion call, so that Start returns once loading ends.
    void LoadingThreadCompleted() override {
        TestApp::LoadingThreadCompleted();
        if (mShutdownWhenLoaded) {
            Shutdown();
        }
    }
    // The volumes are logged to two decimals, so tests can see which volumes were in force when
    // the hook ran.
    void ShutdownHook() override {
        mEvents.push_back("ShutdownHook");
        mEvents.push_back(Vesk::StrFormat("volumes %.2f %.2f", mMusicVolume, mSfxVolume));
    }
    // The deadline's state is logged right after the settings are written.
    void WriteToRegistry() override {
        TestApp::WriteToRegistry();
        NoteDeadline();
    }
    // With a deadline given: whether it counts yet.
    void NoteDeadline() {
        // With no deadline set nothing is logged, so tests without one get shorter event lists.
        if (mEndDeadline != nullptr) {
            mEvents.push_back(mEndDeadline->Armed() ? "deadline armed" : "deadline not armed");
        }
    }

    bool mShutdownWhenLoaded = false;
};

class ThreadsTest : public AppTest {
protected:
    // Puts a ThreadsApp in mApp in place of the fixture's default app and runs Init before handing
    // it back.
    ThreadsApp& MakeThreadsApp() {
        mApp = std::make_unique<ThreadsApp>(mWs.get());
        mApp->SetCommandLine("vesk");
        mApp->Init();
        return static_cast<ThreadsApp&>(*mApp);
    }

    // A small opaque picture for the software cursor.
    static std::unique_ptr<Vesk::MemoryImage> CursorPicture() {
        auto image = std::make_unique<Vesk::MemoryImage>();
        std::vector<uint32_t> bits(8 * 8, 0xFFFF0000u);
        image->SetBits(bits.data(), 8, 8);
        return image;
    }

    // The screen position of a point in the main window's client area.
    void PutMouseAt(int x, int y) {
        // Positions are given in client coordinates and turned into screen coordinates through the
        // main window.
        mWs->SetCursorPosition(mApp->Main()->ClientToScreen(platform::Point{x, y}));
    }
};

// ---- Loading thread ----

TEST_F(ThreadsTest, LoadingThreadRunsOnceAndReportsItsProgress) {
    // Loading progress is completed tasks over total tasks, capped at 1.0. It is 0 while the total
    // is 0, so no division by zero happens.
    TestApp& app = MakeInitedApp();
    EXPECT_EQ(app.GetLoadingThreadProgress(), 0.0);

    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    app.mLoadingProc = [&] {
        ++runs;
        while (!release) {
            std::this_thread::yield();
        }
    };
    // The second start is ignored while the thread runs, so runs stays at 1.
    app.StartLoadingThread();
    app.StartLoadingThread();
    EXPECT_TRUE(app.mLoadingRunning);

    EXPECT_EQ(app.GetLoadingThreadProgress(), 0.0);  // no total yet
    app.mNumLoadingThreadTasks = 40;
    app.mCompletedLoadingThreadTasks = 10;
    // 10 of 40 tasks gives 0.25.
    EXPECT_DOUBLE_EQ(app.GetLoadingThreadProgress(), 0.25);
    app.mCompletedLoadingThreadTasks = 50;
    // 50 of 40 is capped at 1.0.
    EXPECT_DOUBLE_EQ(app.GetLoadingThreadProgress(), 1.0);

    // The clock moves on 1234 ms while the thread is held, so the logged loading time is exactly
    // 1234.
    mClock.Advance(1234);
    release = true;
    // The thread only sets the completed flag; the completion call itself waits for the main
    // thread.
    ASSERT_TRUE(WaitFor([&] { return app.mLoadingThreadCompleted.load(); }));
    EXPECT_EQ(runs, 1);
    EXPECT_NE(std::find(mDebug.begin(), mDebug.end(), "Resource Loading Time: 1234\r\n"),
              mDebug.end());

    // The main thread takes the completion once, in an update.
    app.mCompletedLoadingThreadTasks = 0;
    // Two updates still give one completion call.
    ASSERT_TRUE(app.DoUpdateFrames());
    ASSERT_TRUE(app.DoUpdateFrames());
    EXPECT_EQ(std::count(app.mEvents.begin(), app.mEvents.end(), "LoadingThreadCompleted"), 1);
    EXPECT_FALSE(app.mLoadingRunning);
    // Progress stays at 1.0 after completion, even though the completed count was set back to 0.
    EXPECT_EQ(app.GetLoadingThreadProgress(), 1.0);
}

// Shutdown called on the loading thread only records the request; the hook runs later, when
// Process runs on the main thread.
TEST_F(ThreadsTest, ShutdownOnTheLoadingThreadIsDoneByTheMainThread) {
    TestApp& app = MakeInitedApp();
    app.mLoadingProc = [&] { app.Shutdown(); };
    app.StartLoadingThread();
    app.WaitForLoadingThread();
    EXPECT_TRUE(app.mShutdownRequested);
    EXPECT_FALSE(app.mShutdown);
    EXPECT_EQ(std::count(app.mEvents.begin(), app.mEvents.end(), "ShutdownHook"), 0);

    app.Process(true);
    EXPECT_TRUE(app.mShutdown);
    EXPECT_EQ(std::count(app.mEvents.begin(), app.mEvents.end(), "ShutdownHook"), 1);
}

// ---- Cursor thread ----

TEST_F(ThreadsTest, StartRunsTheCursorThreadFirstAndShutdownStopsItBeforeTheMusic) {
    // The cursor thread is running before the loading procedure runs, and shutting down from the
    // loading completion stops it before the music.
    ThreadsApp& app = MakeThreadsApp();
    std::atomic<bool> cursorRanWhenLoading{false};
    app.mLoadingProc = [&] { cursorRanWhenLoading = app.mCursorThreadRunning.load(); };
    app.mShutdownWhenLoaded = true;
    app.mEvents.clear();
    app.Start();

    EXPECT_TRUE(cursorRanWhenLoading);
    EXPECT_FALSE(app.mCursorThreadRunning);
    // Focus events and the completion event are dropped so that only the shutdown order is
    // compared.
    std::erase_if(app.mEvents, [](const std::string& e) {
        return e.find("Focus") != e.npos || e == "LoadingThreadCompleted";
    });
    ASSERT_GE(app.mEvents.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(app.mEvents.begin(), app.mEvents.begin() + 5),
              (std::vector<std::string>{"ShutdownHook", "volumes 0.85 0.85", "SavePlayersFiles",
                                        "WriteToRegistry", "StopAllMusic cursor stopped"}));
}

// Starting while the thread runs and stopping when none runs both leave the state as it was.
TEST_F(ThreadsTest, ASecondStartWhileTheThreadRunsChangesNothing) {
    TestApp& app = MakeInitedApp();
    app.StartCursorThread();
    ASSERT_TRUE(app.mCursorThreadRunning);
    app.StartCursorThread();
    EXPECT_TRUE(app.mCursorThreadRunning);
    app.StopCursorThread();
    EXPECT_FALSE(app.mCursorThreadRunning);
    app.StopCursorThread();  // nothing left to stop

    // It can run again, and the destructor stops it without a Shutdown.
    app.StartCursorThread();
    EXPECT_TRUE(app.mCursorThreadRunning);
    // Destroying the app with the thread running stops the thread.
    mApp.reset();
}

TEST_F(ThreadsTest, CursorThreadFollowsTheMouse) {
    TestApp& app = MakeInitedApp();
    Vesk::DDInterface& display = *app.mDDInterface;
    app.StartCursorThread();
    PutMouseAt(123, 45);
    EXPECT_TRUE(WaitFor([&] { return display.mCursorX == 123 && display.mCursorY == 45; }));
    PutMouseAt(7, 300);
    EXPECT_TRUE(WaitFor([&] { return display.mCursorX == 7 && display.mCursorY == 300; }));
    app.Shutdown();
    EXPECT_FALSE(app.mCursorThreadRunning);
}

// mCursorThreadPasses counts the thread's passes: one at start, then one for each change of the
// real mouse, or of the recorded mouse during playback.
TEST_F(ThreadsTest, CursorThreadPassesOnlyWhenTheMouseOrTheRecordedMouseMoves) {
    TestApp& app = MakeInitedApp();
    Vesk::DDInterface& display = *app.mDDInterface;
    app.StartCursorThread();
    ASSERT_TRUE(WaitFor([&] { return app.mCursorThreadPasses == 1; }));
    // The same place stored again, and time going by, wake nothing.
    mWs->SetCursorPosition(mWs->CursorPosition());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(app.mCursorThreadPasses, 1u);

    PutMouseAt(123, 45);
    ASSERT_TRUE(WaitFor([&] { return display.mCursorX == 123 && display.mCursorY == 45; }));
    EXPECT_EQ(app.mCursorThreadPasses, 2u);

    // A move replayed from a recording.
    app.mRecordingDemoBuffer = true;
    app.mUpdateCount = 0;
    platform::Message move;
    move.window = app.mHWnd;
    move.kind = platform::msg::MouseMove;
    move.lparam = platform::MakeLParam(60, 70);
    app.DemoRecordMessage(move);
    app.mRecordingDemoBuffer = false;
    app.mDemoBuffer.SeekFront();
    app.mDemoNextEventUpdate = 0;
    app.mDemoHeaderNeeded = true;
    // The recorded mouse starts at 0, 0, so the replayed 60, 70 is a change.
    app.mLastDemoMouseX = 0;
    app.mLastDemoMouseY = 0;
    app.mPlayingDemoBuffer = true;
    app.DemoPlaybackStep();
    ASSERT_TRUE(WaitFor([&] { return display.mCursorX == 60 && display.mCursorY == 70; }));
    EXPECT_EQ(app.mCursorThreadPasses, 3u);
    app.Shutdown();
    app.mPlayingDemoBuffer = false;
}

// The frame period here is 16 ms, and 5 ms is added to it. With the next draw tick 21 ms behind
// the clock, 16 + 5 = 21 still counts as a frame due, so only the position is stored. At 22 ms
// behind it no longer counts, and the cursor is drawn at once.
TEST_F(ThreadsTest, CursorMovesOnTheScreenOnlyWhenNoFrameIsDue) {
    TestApp& app = MakeInitedApp();
    Vesk::DDInterface& display = *app.mDDInterface;
    auto picture = CursorPicture();
    display.SetCursorImage(picture.get());
    ASSERT_EQ(display.mMillisecondsPerFrame, 16u);

    // A frame is due within the refresh period and 5 ms: the position waits for it.
    app.mNextDrawTick = mClock.TickMs() - 21;
    PutMouseAt(100, 50);
    app.CursorThreadStep();
    EXPECT_EQ(display.mCursorX, 100);
    EXPECT_EQ(display.mCursorY, 50);
    EXPECT_FALSE(display.mCursorDrawn);

    // One millisecond more and the cursor is moved on the screen at once.
    app.mNextDrawTick = mClock.TickMs() - 22;
    PutMouseAt(101, 52);
    app.CursorThreadStep();
    EXPECT_TRUE(display.mCursorDrawn);
    EXPECT_EQ(display.mCursorDrawnX, 101);
    EXPECT_EQ(display.mCursorDrawnY, 52);

    // A position the display has already is left alone.
    display.mCursorDrawnX = -1;
    // The display already holds 101, 52, so nothing is drawn and the marker -1 stays.
    app.CursorThreadStep();
    EXPECT_EQ(display.mCursorDrawnX, -1);

    display.SetCursorImage(nullptr);
}

// A desktop that takes calls from one thread only: the cursor thread leaves the move to the
// main loop, whose next step shows it.
TEST_F(ThreadsTest, ACursorMoveTheCursorThreadMayNotShowIsShownByTheMainLoop) {
    TestApp& app = MakeInitedApp();
    Vesk::DDInterface& display = *app.mDDInterface;
    auto* desktop = dynamic_cast<platform::HeadlessDisplay*>(display.mDisplay.get());
    ASSERT_NE(desktop, nullptr);
    desktop->SetShownFromOneThreadOnly(true);
    auto picture = CursorPicture();
    display.SetCursorImage(picture.get());

    app.mNextDrawTick = mClock.TickMs() - 100;
    PutMouseAt(101, 52);
    // The step runs on a thread other than the main one, which is the case a one-thread desktop
    // refuses.
    std::thread([&] { app.CursorThreadStep(); }).join();
    EXPECT_FALSE(display.mCursorDrawn);
    EXPECT_EQ(display.mCursorX, 101);
    EXPECT_EQ(display.mCursorY, 52);
    // The move is stored and marked as owed, so the main loop can show it.
    EXPECT_TRUE(app.mCursorMoveOwed);

    // The next main-loop step pays the owed move and clears the mark.
    app.Process(false);
    EXPECT_FALSE(app.mCursorMoveOwed);
    EXPECT_TRUE(display.mCursorDrawn);
    EXPECT_EQ(display.mCursorDrawnX, 101);
    EXPECT_EQ(display.mCursorDrawnY, 52);

    // Where the desktop takes it from any thread, the cursor thread moves it itself.
    desktop->SetShownFromOneThreadOnly(false);
    app.mNextDrawTick = mClock.TickMs() - 100;
    PutMouseAt(120, 60);
    std::thread([&] { app.CursorThreadStep(); }).join();
    EXPECT_FALSE(app.mCursorMoveOwed);
    EXPECT_EQ(display.mCursorDrawnX, 120);
    display.SetCursorImage(nullptr);
}

// During playback the cursor follows the recorded mouse, 17, 19, and ignores the real one.
TEST_F(ThreadsTest, CursorFollowsTheRecordedMouseDuringPlayback) {
    TestApp& app = MakeInitedApp();
    app.mPlayingDemoBuffer = true;
    app.mLastDemoMouseX = 17;
    app.mLastDemoMouseY = 19;
    PutMouseAt(300, 300);
    app.CursorThreadStep();
    EXPECT_EQ(app.mDDInterface->mCursorX, 17);
    EXPECT_EQ(app.mDDInterface->mCursorY, 19);
    app.mPlayingDemoBuffer = false;
}

// After the display is cleaned up, a step leaves the cursor position at 0.
TEST_F(ThreadsTest, CursorIsLeftAloneWhileTheDisplayIsNotMade) {
    TestApp& app = MakeInitedApp();
    app.mDDInterface->Cleanup();
    PutMouseAt(40, 40);
    app.CursorThreadStep();
    EXPECT_EQ(app.mDDInterface->mCursorX, 0);
}

TEST_F(ThreadsTest, StoppingACursorThreadHeldUpByALockEndsInBoundedTime) {
    TestApp& app = MakeInitedApp();
    bool heldUp = false;
    {
        // The thread's first pass waits for the display, which this thread holds while it stops
        // the thread: a plain join would never return.
        std::lock_guard<Vesk::CriticalLock> lock(app.mDDInterface->mCritSect);
        app.StartCursorThread();
        // Its first pass has begun: a stop requested before it would find nothing held up.
        ASSERT_TRUE(WaitFor([&] { return app.mCursorThreadPasses == 1; }));
        const auto before = std::chrono::steady_clock::now();
        app.StopCursorThread();
        // The stop returns within 5 s even though the thread cannot finish its pass.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
        // The thread still running after the stop returned shows it really was held up by the
        // lock.
        heldUp = app.mCursorThreadRunning.load();
    }
    ASSERT_TRUE(heldUp);
    // Freed, the thread finishes its pass and ends. One started after it stops cleanly; its
    // stop waits for the lock the old thread lets go of last, so the application may go.
    EXPECT_TRUE(WaitFor([&] { return !app.mCursorThreadRunning.load(); }));
    app.StartCursorThread();
    app.StopCursorThread();
    EXPECT_FALSE(app.mCursorThreadRunning.load());
    // Exactly one "did not stop" message is logged, from the held-up stop; the second stop logs
    // none.
    EXPECT_EQ(std::count(mDebug.begin(), mDebug.end(), "Cursor thread did not stop\r\n"), 1);
}

// ---- Screen modes ----

TEST_F(ThreadsTest, SwitchingScreenModesRemakesTheWindowAndKeepsImages) {
    // A switch to full screen makes a new window and a new display mode, binds the sound to the
    // new window, and keeps the image's pixels. The way back gives a captioned window again.
    TestApp& app = MakeInitedApp();
    auto sound = std::make_unique<SilentSoundManager>();
    SilentSoundManager* soundManager = sound.get();
    app.mSoundManager = std::move(sound);

    auto image = std::make_unique<Vesk::DDImage>(app.mDDInterface.get());
    std::vector<uint32_t> bits(16 * 16);
    for (size_t i = 0; i < bits.size(); ++i) {
        // Each pixel gets its own value, so a copy that loses or moves pixels shows up in the
        // compare.
        bits[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203u);
    }
    image->SetBits(bits.data(), 16, 16);
    ASSERT_NE(image->GetSurface(), nullptr);

    const platform::WindowId windowed = app.mHWnd;
    const size_t inits = app.mDisplay->mInitWindowed.size();
    // The clock moves on 500 ms so the reinit tick checked below can only come from the switch.
    mClock.Advance(500);
    ASSERT_TRUE(mWs->PushFocus(true));
    ASSERT_EQ(mWs->ActiveWindow(), windowed);
    // The message queue is drained first, so only messages the switch caused are counted.
    while (mWs->PeekMessage(true)) {
    }
    app.SwitchScreenModeWindowed(false);
    // The old window kept the keyboard until the new one had it, and went only then: no key
    // typed meanwhile went to no window, and the game was never without the keyboard.
    EXPECT_EQ(mWs->FindWindow(windowed), nullptr);
    EXPECT_EQ(mWs->ActiveWindow(), app.mHWnd);
    int activations = 0;
    while (const auto m = mWs->PeekMessage(true)) {
        activations += m->kind == platform::msg::ActivateApp ? 1 : 0;
    }
    EXPECT_EQ(activations, 0);

    EXPECT_FALSE(app.mIsWindowed);
    EXPECT_FALSE(app.mIsPhysWindowed);
    EXPECT_NE(app.mHWnd, windowed);
    ASSERT_EQ(app.mDisplay->mInitWindowed.size(), inits + 1);
    EXPECT_FALSE(app.mDisplay->mInitWindowed.back());
    EXPECT_EQ(mWs->FindWindow(app.mHWnd)->Style(), platform::WindowStyle::FullScreenPopup);
    EXPECT_TRUE(mWs->FindWindow(app.mHWnd)->IsVisible());
    EXPECT_EQ(app.mLastDisplayReinitTick, mClock.TickMs());
    ASSERT_EQ(soundManager->mBindings.size(), 1u);
    // The sound is bound once, to the new window, as full screen.
    EXPECT_EQ(soundManager->mBindings[0], std::make_pair(app.mHWnd, false));
    // The widget manager now draws to the new display's screen image.
    EXPECT_EQ(app.mWidgetManager->mImage, app.mDDInterface->GetScreenImage());

    // The image has its pixels and a surface on the new display.
    EXPECT_NE(image->mSurface, nullptr);
    const uint32_t* after = image->GetBits();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), after));

    app.SwitchScreenModeWindowed(true);
    EXPECT_TRUE(app.mIsPhysWindowed);
    EXPECT_TRUE(app.mDisplay->mInitWindowed.back());
    EXPECT_EQ(mWs->FindWindow(app.mHWnd)->Style(), platform::WindowStyle::Captioned);
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), image->GetBits()));
    image.reset();
}

// A switch to the mode already in use does nothing; SwitchScreenModeCurrent remakes the window
// anyway.
TEST_F(ThreadsTest, SameModeIsOnlyRemadeWhenForced) {
    TestApp& app = MakeInitedApp();
    const platform::WindowId window = app.mHWnd;
    const size_t inits = app.mDisplay->mInitWindowed.size();
    app.SwitchScreenModeWindowed(true);
    EXPECT_EQ(app.mHWnd, window);
    EXPECT_EQ(app.mDisplay->mInitWindowed.size(), inits);

    // A pending browser start keeps the focus where it is.
    app.mIsOpeningURL = true;
    app.SwitchScreenModeCurrent();
    EXPECT_NE(app.mHWnd, window);
    EXPECT_EQ(app.mDisplay->mInitWindowed.size(), inits + 1);
    const auto& shows = mWs->FindHeadlessWindow(app.mHWnd)->ShowHistory();
    ASSERT_FALSE(shows.empty());
    // The new window is shown without activation and is never brought to the foreground.
    EXPECT_EQ(shows.back(), platform::ShowCommand::ShowNoActivate);
    EXPECT_EQ(mWs->FindHeadlessWindow(app.mHWnd)->ForegroundCount(), 0);
}

// Each change of video-only drawing rebuilds the screen image, and the widget manager is pointed
// at the new one.
TEST_F(ThreadsTest, VideoOnlyDrawRebuildsTheScreenImage) {
    TestApp& app = MakeInitedApp();
    app.SetVideoOnlyDraw(true);
    EXPECT_TRUE(app.mDDInterface->mVideoOnlyDraw);
    EXPECT_EQ(app.mWidgetManager->mImage, app.mDDInterface->GetScreenImage());
    EXPECT_TRUE(app.mDDInterface->GetScreenImage()->mVideoOnly);

    app.SetVideoOnlyDraw(false);
    EXPECT_FALSE(app.mDDInterface->mVideoOnlyDraw);
    EXPECT_EQ(app.mWidgetManager->mImage, app.mDDInterface->GetScreenImage());
}

// ---- Cursors ----

class CursorTest : public ThreadsTest {
protected:
    // Gives the shape of the current cursor, or nullopt when the current cursor is not a system
    // one.
    std::optional<platform::SystemCursor> Shape() {
        const auto* record = mWs->FindCursor(mWs->CurrentCursor());
        return record != nullptr ? record->shape : std::nullopt;
    }
};

// Numbers 0 and 3 to 10 map to system shapes, and out-of-range numbers such as 13 and -1 give the
// arrow. Hand and dragging use the app's own loaded cursors, while none and custom show no system
// cursor.
TEST_F(CursorTest, TableGivesTheSystemCursorOfEachNumber) {
    TestApp& app = MakeInitedApp();
    app.mMouseIn = true;
    using platform::SystemCursor;
    const std::pair<int, SystemCursor> table[] = {
        {0, SystemCursor::Arrow},    {3, SystemCursor::IBeam},    {4, SystemCursor::No},
        {5, SystemCursor::SizeAll},  {6, SystemCursor::SizeNeSw}, {7, SystemCursor::SizeNs},
        {8, SystemCursor::SizeNwSe}, {9, SystemCursor::SizeWe},   {10, SystemCursor::Wait},
        {13, SystemCursor::Arrow},   {-1, SystemCursor::Arrow}};
    for (const auto& [number, shape] : table) {
        app.SetCursor(number);
        EXPECT_EQ(Shape(), shape) << number;
        EXPECT_TRUE(app.mSysCursor);
    }
    app.SetCursor(Vesk::CURSOR_HAND);
    EXPECT_EQ(mWs->CurrentCursor(), app.mHandCursor);
    EXPECT_NE(app.mHandCursor, platform::kNoCursor);
    app.SetCursor(Vesk::CURSOR_DRAGGING);
    EXPECT_EQ(mWs->CurrentCursor(), app.mDraggingCursor);
    app.SetCursor(Vesk::CURSOR_NONE);
    EXPECT_EQ(mWs->CurrentCursor(), platform::kNoCursor);
    app.SetCursor(Vesk::CURSOR_CUSTOM);
    EXPECT_EQ(mWs->CurrentCursor(), platform::kNoCursor);

    // An override cursor stands in for every number.
    app.mOverrideCursor = mWs->LoadSystemCursor(SystemCursor::Wait);
    app.SetCursor(Vesk::CURSOR_TEXT);
    EXPECT_EQ(Shape(), SystemCursor::Wait);
}

TEST_F(CursorTest, CustomImagesShowWhenEnabledAndNumberTwelveAlways) {
    TestApp& app = MakeInitedApp();
    app.mMouseIn = true;
    auto picture = CursorPicture();
    auto special = CursorPicture();

    app.SetCursorImage(Vesk::CURSOR_HAND, picture.get());
    app.SetCursor(Vesk::CURSOR_HAND);
    EXPECT_EQ(app.mDDInterface->mCursorImage, nullptr);
    EXPECT_EQ(mWs->CurrentCursor(), app.mHandCursor);

    // mForceRedraw is cleared so the check below can show that enabling set it.
    app.mForceRedraw = false;
    app.EnableCustomCursors(true);
    EXPECT_EQ(app.mDDInterface->mCursorImage, picture.get());
    EXPECT_EQ(mWs->CurrentCursor(), platform::kNoCursor);
    EXPECT_FALSE(app.mSysCursor);
    EXPECT_TRUE(app.mForceRedraw);

    app.EnableCustomCursors(false);
    EXPECT_EQ(app.mDDInterface->mCursorImage, nullptr);
    EXPECT_TRUE(app.mSysCursor);

    // The custom number's image is shown even with custom cursors turned off.
    app.SetCursorImage(Vesk::CURSOR_CUSTOM, special.get());
    app.SetCursor(Vesk::CURSOR_CUSTOM);
    EXPECT_EQ(app.mDDInterface->mCursorImage, special.get());
    EXPECT_FALSE(app.mSysCursor);

    // A played demo always shows the image, with the forbidden sign as the real cursor.
    app.mPlayingDemoBuffer = true;
    app.SetCursor(Vesk::CURSOR_HAND);
    EXPECT_EQ(app.mDDInterface->mCursorImage, picture.get());
    EXPECT_EQ(Shape(), platform::SystemCursor::No);
    app.mPlayingDemoBuffer = false;

    // Out of the window: the arrow and no software cursor.
    app.mMouseIn = false;
    app.EnforceCursor();
    EXPECT_EQ(app.mDDInterface->mCursorImage, nullptr);
    EXPECT_EQ(Shape(), platform::SystemCursor::Arrow);
    EXPECT_TRUE(app.mSysCursor);

    app.SetCursorImage(Vesk::NUM_CURSORS, picture.get());  // no such number: ignored
    // The out-of-range call leaves the stored images as they were.
    EXPECT_EQ(app.mCursorImages[Vesk::CURSOR_HAND], picture.get());
}

// Hiding the main window sets the music volume to 0 and gives the arrow in place of the wait
// cursor.
TEST_F(CursorTest, HidingTheWindowSilencesMusicAndGivesTheArrow) {
    TestApp& app = MakeInitedApp();
    app.Main()->Show(platform::ShowCommand::Show);
    app.mMouseIn = true;
    app.SetCursor(Vesk::CURSOR_WAIT);
    app.HideAppWindow();
    EXPECT_TRUE(app.mIsWindowHidden);
    EXPECT_FALSE(app.Main()->IsVisible());
    EXPECT_EQ(app.mMusic->mVolume, 0.0);
    EXPECT_EQ(Shape(), platform::SystemCursor::Arrow);
}

// ---- Shutdown ----

TEST_F(ThreadsTest, ShutdownAfterPlaybackRestoresTheSavedVolumesFirst) {
    // The hook still sees volumes of 0.85. After shutdown, the volumes are the demo's saved 0.25
    // and 0.5, and the step loop is told to abort.
    ThreadsApp& app = MakeThreadsApp();
    app.mReadFromRegistry = true;
    app.mDemoMusicVolume = 0.25;
    app.mDemoSfxVolume = 0.5;
    app.mPlayingDemoBuffer = true;
    app.mEvents.clear();
    app.Shutdown();
    // The second call adds no events.
    app.Shutdown();
    EXPECT_TRUE(app.mStepAbort);
    EXPECT_EQ(app.mEvents,
              (std::vector<std::string>{"ShutdownHook", "volumes 0.85 0.85", "SavePlayersFiles",
                                        "WriteToRegistry hidden", "StopAllMusic cursor stopped"}));
    EXPECT_EQ(app.mMusicVolume, 0.25);
    EXPECT_EQ(app.mSfxVolume, 0.5);
    app.mPlayingDemoBuffer = false;
}

// The end's deadline counts once the players' files and settings are written, and before the
// first call that can reach a desktop going away (the cursor thread's stop, the music, the screen).
TEST_F(ThreadsTest, ShutdownArmsTheEndDeadlineOnceSavedBeforeAnyDesktopCall) {
    // A one-hour limit means the deadline cannot expire during the test; only whether it is armed
    // is seen.
    ThreadsApp& app = MakeThreadsApp();
    Vesk::EndDeadline deadline(std::chrono::hours(1));
    app.mEndDeadline = &deadline;
    app.mEvents.clear();
    app.Shutdown();
    app.mEndDeadline = nullptr;
    EXPECT_EQ(app.mEvents,
              (std::vector<std::string>{"ShutdownHook", "volumes 0.85 0.85", "SavePlayersFiles",
                                        "WriteToRegistry hidden", "deadline not armed",
                                        "StopAllMusic cursor stopped", "deadline armed"}));
}

TEST_F(ThreadsTest, DoExitStopsTheCursorThreadAndHidesTheWindow) {
    TestApp& app = MakeInitedApp();
    app.Main()->Show(platform::ShowCommand::Show);
    app.StartCursorThread();
    // The test app's DoExit throws ExitCalled in place of ending the process, so a return from it
    // is a failure.
    try {
        app.DoExit(3);
        ADD_FAILURE() << "DoExit returned";
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.code, 3);
    }
    EXPECT_TRUE(app.mShutdown);
    EXPECT_FALSE(app.mCursorThreadRunning);
    EXPECT_FALSE(app.Main()->IsVisible());
}

TEST_F(ThreadsTest, CrashReportTextNamesTheState) {
    TestApp& app = MakeInitedApp();
    app.mProdName = "Vorns";
    app.mProductVersion = "1.0";
    // The start is 3723999 ms ago, which is 3723 whole seconds and shows as 01:02:03 with the 999
    // ms dropped.
    app.mStartTick = mClock.TickMs() - (3600 + 2 * 60 + 3) * 1000 - 999;
    app.mIsPhysWindowed = false;
    // The thread id appears in uppercase hexadecimal with no prefix.
    app.mPrimaryThreadId = 0x1A2B;
    EXPECT_EQ(app.GetCrashReportText(),
              "Product: Vorns\r\nVersion: 1.0\r\nTime Loaded: 01:02:03\r\nFullscreen: Yes\r\n"
              "Primary ThreadId: 1A2B\r\n");
    app.mIsPhysWindowed = true;
    EXPECT_NE(app.GetCrashReportText().find("Fullscreen: No\r\n"), std::string::npos);
    app.mPrimaryThreadId = platform::CurrentThreadId();
}

}  // namespace
}  // namespace apptest
