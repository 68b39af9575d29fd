// The window procedure, the deferred list and the delivery to the widgets.
#include <algorithm>

#include "AppTestSupport.h"
#include "platform/VirtualKeys.h"

namespace apptest {
namespace {

namespace msg = platform::msg;

// Helpers that feed messages straight into the app's window procedure and run its deferred list,
// so a test controls each step of delivery.
class InputTest : public AppTest {
protected:
    // Returns an initialised, shown, running app with its start-up messages handled and the widget
    // manager's call log emptied, so each test sees only its own input.
    TestApp& Ready() {
        TestApp& app = MakeInitedApp();
        app.Main()->Show(platform::ShowCommand::Show);
        app.mRunning = true;
        // Deliver the start-up messages (activation and the like) and forget them.
        StepUntil([&] { return app.mDeferredMessages.empty() && mWs->PendingMessageCount() == 0; });
        app.mManager->mCalls.clear();
        return app;
    }

    // Builds a message addressed to the main window and stamped with the test clock's current
    // time.
    platform::Message Make(uint32_t kind, uintptr_t wparam = 0, intptr_t lparam = 0) {
        platform::Message message;
        message.window = mApp->mHWnd;
        message.kind = kind;
        message.wparam = wparam;
        message.lparam = lparam;
        message.time = mClock.TickMs();
        return message;
    }

    // Calls WindowProc directly, then drains the deferred list until it reports nothing left,
    // since the widgets are reached from there.
    void Deliver(uint32_t kind, uintptr_t wparam = 0, intptr_t lparam = 0) {
        mApp->WindowProc(Make(kind, wparam, lparam));
        while (mApp->ProcessDeferredMessages()) {
        }
    }
};

TEST_F(InputTest, QueuedInputReachesTheWidgetsOneMessagePerStep) {
    TestApp& app = Ready();
    ASSERT_TRUE(mWs->PushMouseMove(platform::Point{10, 20}));
    ASSERT_TRUE(mWs->PushMouseButton(platform::input::MouseButton::Left, true));
    ASSERT_TRUE(mWs->PushMouseButton(platform::input::MouseButton::Left, false));
    ASSERT_TRUE(mWs->PushKeyDown(platform::vk::A));
    ASSERT_TRUE(mWs->PushText("a"));
    // Remembered so the steps below can show that no update ran while deferred messages waited.
    const int updatesBefore = app.mUpdateCount;

    // The first step pumps everything and delivers only the oldest message.
    ASSERT_TRUE(app.UpdateAppStep(nullptr));
    EXPECT_EQ(app.mManager->mCalls, (std::vector<std::string>{"MouseMove 10 20"}));
    // The rest, at least four, wait in the deferred list for the later steps.
    const size_t waiting = app.mDeferredMessages.size();
    EXPECT_GE(waiting, 4u);

    // Each later step delivers one more; no update runs while any waits.
    for (size_t i = 0; i < waiting; ++i) {
        ASSERT_TRUE(app.UpdateAppStep(nullptr));
        EXPECT_EQ(app.mUpdateCount, updatesBefore);
    }
    EXPECT_TRUE(app.mDeferredMessages.empty());
    // Besides the pushed move, a move comes before each button event; the key A arrives as 65 and
    // the text "a" as char 97.
    const std::vector<std::string> expected = {
        "MouseMove 10 20", "MouseMove 10 20", "MouseDown 10 20 1", "MouseMove 10 20",
        "MouseUp 10 20 1", "KeyDown 65",      "KeyChar 97"};
    EXPECT_EQ(app.mManager->mCalls, expected);
    // mKeyDown counts A as held once.
    EXPECT_EQ(app.mManager->mKeyDown[platform::vk::A], 1);
}

TEST_F(InputTest, ButtonsCaptureAndWheel) {
    TestApp& app = Ready();
    // A right double click gives click count -2: right-button counts are negative. It also takes
    // the mouse capture.
    Deliver(msg::RightButtonDoubleClick, 0, platform::MakeLParam(5, 6));
    EXPECT_EQ(app.mManager->mCalls.back(), "MouseDown 5 6 -2");
    EXPECT_EQ(mWs->CaptureWindow(), app.mHWnd);

    Deliver(msg::LeftButtonDown, 0, platform::MakeLParam(5, 6));
    Deliver(msg::LeftButtonUp, 0, platform::MakeLParam(5, 6));
    EXPECT_EQ(app.mManager->mCalls.back(), "MouseUp 5 6 1");
    EXPECT_EQ(mWs->CaptureWindow(), app.mHWnd) << "the right button is still held";
    Deliver(msg::RightButtonUp, 0, platform::MakeLParam(5, 6));
    EXPECT_EQ(app.mManager->mCalls.back(), "MouseUp 5 6 -1");
    // Capture is released only once no button is held.
    EXPECT_EQ(mWs->CaptureWindow(), platform::kNoWindow);

    // A negative x survives MakeLParam and its unpacking.
    Deliver(msg::MiddleButtonDown, 0, platform::MakeLParam(-3, 4));
    EXPECT_EQ(app.mManager->mCalls.back(), "MouseDown -3 4 3");
    Deliver(msg::MiddleButtonUp, 0, platform::MakeLParam(-3, 4));

    // The wheel delta sits in the high 16 bits of wparam; 240 / 120 = 2 notches.
    Deliver(msg::MouseWheel, static_cast<uintptr_t>(240) << 16);
    EXPECT_EQ(app.mManager->mCalls.back(), "MouseWheel 2");
    // -120 stored as an unsigned 16-bit value is read back signed, giving one notch down.
    Deliver(msg::MouseWheel, static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16);
    EXPECT_EQ(app.mManager->mCalls.back(), "MouseWheel -1");
}

TEST_F(InputTest, DeferredListDropsRepeats) {
    TestApp& app = Ready();
    // Five identical timer messages leave one entry.
    for (int i = 0; i < 5; ++i) {
        app.WindowProc(Make(msg::Timer, 100));
    }
    EXPECT_EQ(app.mDeferredMessages.size(), 1u);

    app.WindowProc(Make(msg::SysColorChange));
    app.WindowProc(Make(msg::KeyDown, 'B'));
    app.WindowProc(Make(msg::DisplayChange));
    app.WindowProc(Make(msg::Timer, 100));
    ASSERT_EQ(app.mDeferredMessages.size(), 4u);
    EXPECT_EQ(app.mDeferredMessages.back().kind, msg::Timer);

    app.WindowProc(Make(msg::Close));
    app.WindowProc(Make(msg::KeyDown, 'C'));
    app.WindowProc(Make(msg::Timer, 100));
    // Once a close is queued, the later key and timer add nothing: the count rises by one only and
    // the close stays last.
    EXPECT_EQ(app.mDeferredMessages.back().kind, msg::Close);
    EXPECT_EQ(app.mDeferredMessages.size(), 5u);
    EXPECT_NE(mWs->FindWindow(app.mHWnd), nullptr) << "a close request does not destroy";

    // The close is acted on only when the list is drained here.
    while (app.ProcessDeferredMessages()) {
    }
    EXPECT_TRUE(app.mShutdown);
    EXPECT_TRUE(app.mManualShutdown);
}

TEST_F(InputTest, AltEnterTogglesTheScreenModeUnlessForced) {
    TestApp& app = Ready();
    ASSERT_TRUE(app.mIsPhysWindowed);
    // Alt+Enter arrives as a system key-down of Enter; each one flips the physical mode.
    Deliver(msg::SysKeyDown, platform::vk::Enter);
    EXPECT_FALSE(app.mIsPhysWindowed);
    Deliver(msg::SysKeyDown, platform::vk::Enter);
    EXPECT_TRUE(app.mIsPhysWindowed);
    // The toggling Enter never reaches the widgets as a key.
    EXPECT_EQ(std::count(app.mManager->mCalls.begin(), app.mManager->mCalls.end(), "KeyDown 13"),
              0);

    // With full screen forced the toggle is refused and Enter falls through to the widgets as key
    // 13.
    app.mForceFullscreen = true;
    Deliver(msg::SysKeyDown, platform::vk::Enter);
    EXPECT_TRUE(app.mIsPhysWindowed);
    EXPECT_EQ(app.mManager->mCalls.back(), "KeyDown 13");
}

// A replay's widgets hear only the recording, and it keeps the recorded windowed flag; the
// watcher still switches its screen.
TEST_F(InputTest, AltEnterSwitchesTheScreenOfAReplayToo) {
    TestApp& app = Ready();
    // While a demo plays, the toggle changes mIsPhysWindowed but leaves mIsWindowed, the value the
    // recording holds.
    app.mPlayingDemoBuffer = true;
    const bool recorded = app.mIsWindowed;
    Deliver(msg::SysKeyDown, platform::vk::Enter);
    EXPECT_FALSE(app.mIsPhysWindowed);
    EXPECT_EQ(app.mIsWindowed, recorded);
    Deliver(msg::SysKeyDown, platform::vk::Enter);
    EXPECT_TRUE(app.mIsPhysWindowed);
    EXPECT_EQ(app.mIsWindowed, recorded);
    // The new window, made hidden, is not the desktop's active one: the recording says the
    // replay is.
    EXPECT_TRUE(app.mHasFocus);
    EXPECT_EQ(std::count(app.mManager->mCalls.begin(), app.mManager->mCalls.end(), "KeyDown 13"),
              0);
    app.mPlayingDemoBuffer = false;
}

TEST_F(InputTest, FocusLossMutesAndTellsTheWidgets) {
    TestApp& app = Ready();
    ASSERT_TRUE(app.mHasFocus);
    app.mEvents.clear();
    // ActivateApp with wparam 0 is a deactivation.
    Deliver(msg::ActivateApp, 0);
    EXPECT_FALSE(app.mHasFocus);
    EXPECT_TRUE(app.IsMuted());
    // Muting sets the music's volume to 0.
    EXPECT_EQ(app.mMusic->mVolume, 0.0);
    EXPECT_EQ(app.mEvents.back(), "LostFocus");
    EXPECT_EQ(app.mManager->mCalls.back(), "LostFocus");

    // Minimised while inactive: still one automatic mute per reason.
    Deliver(msg::Size, platform::size::Minimized);
    EXPECT_TRUE(app.mMinimized);
    // Activation while minimised does not give focus back.
    Deliver(msg::ActivateApp, 1);
    EXPECT_FALSE(app.mHasFocus) << "minimised windows have no focus";
    // Restoring the window gives focus back, undoes the automatic mute and returns the music to
    // mMusicVolume.
    Deliver(msg::Size, platform::size::Restored);
    EXPECT_TRUE(app.mHasFocus);
    EXPECT_FALSE(app.IsMuted());
    EXPECT_DOUBLE_EQ(app.mMusic->mVolume, app.mMusicVolume);
    EXPECT_EQ(app.mEvents.back(), "GotFocus");
}

TEST_F(InputTest, DemoKeysWhilePlaying) {
    TestApp& app = Ready();
    app.mPlayingDemoBuffer = true;
    app.mDemoLength = 30000;
    // For a 30 000 ms demo the digit keys set fast-forward targets: 4 gives 18 000, 7 gives 27
    // 000, 9 gives 29 500 and 0 the full length.
    const std::pair<char, int> jumps[] = {{'4', 18000}, {'7', 27000}, {'9', 29500}, {'0', 30000}};
    for (auto [key, target] : jumps) {
        app.WindowProc(Make(msg::Char, static_cast<uint8_t>(key)));
        EXPECT_EQ(app.mFastForwardTarget, target) << key;
    }
    // '+' multiplies the speed by 1.5, '-' divides it by 1.5 and '=' sets it back to 1.
    app.WindowProc(Make(msg::Char, '+'));
    EXPECT_DOUBLE_EQ(app.mSpeed, 1.5);
    app.WindowProc(Make(msg::Char, '-'));
    app.WindowProc(Make(msg::Char, '-'));
    EXPECT_DOUBLE_EQ(app.mSpeed, 1.0 / 1.5);
    app.WindowProc(Make(msg::Char, '='));
    EXPECT_DOUBLE_EQ(app.mSpeed, 1.0);
    app.WindowProc(Make(msg::Char, 'p'));
    EXPECT_TRUE(app.mPaused);

    // Live input is not delivered while a demo plays.
    app.mManager->mCalls.clear();
    // Draining the Char messages above now sends nothing to the widgets.
    while (app.ProcessDeferredMessages()) {
    }
    EXPECT_TRUE(app.mManager->mCalls.empty());

    const double music = app.mMusicVolume;
    // ToggleDemoSound switches the music volume between 0 and its earlier value.
    app.ToggleDemoSound();
    EXPECT_EQ(app.mMusicVolume, 0.0);
    app.ToggleDemoSound();
    EXPECT_EQ(app.mMusicVolume, music);
}

TEST_F(InputTest, UrlWatchJudgesAPendingOpen) {
    TestApp& app = Ready();
    // A second open of the same URL while one is pending reports success without opening it again.
    EXPECT_TRUE(app.OpenURL("https://example.org/", false));
    EXPECT_TRUE(app.OpenURL("https://example.org/", false));
    EXPECT_EQ(mWs->OpenedUrls().size(), 1u);

    // Each tick advances the clock and then delivers the window timer, which judges the pending
    // open.
    auto timer = [&](uint32_t advance) {
        mClock.Advance(advance);
        Deliver(msg::Timer, 100);
    };
    timer(10);
    timer(600);  // a stall: the watch starts over from here
    for (int i = 0; i < 25; ++i) {
        // 25 × 400 ms = 10 000 ms after the stall.
        timer(400);  // 10 s later, still active
    }
    EXPECT_TRUE(app.mIsOpeningURL) << "active but not yet 12 s since the open";
    for (int i = 0; i < 6; ++i) {
        // Six more ticks make 12 400 ms, past the 12 s limit.
        timer(400);
    }
    EXPECT_FALSE(app.mIsOpeningURL) << "still active after 12 s: failed";

    // Opened with the flag true, losing the focus ends the watch and shuts the app down as well.
    EXPECT_TRUE(app.OpenURL("https://example.org/b", true));
    Deliver(msg::ActivateApp, 0);
    EXPECT_FALSE(app.mIsOpeningURL) << "losing the focus means the browser came up";
    EXPECT_TRUE(app.mShutdown);
}

TEST_F(InputTest, TimerNoticesTheMouseLeaving) {
    TestApp& app = Ready();
    platform::Window* window = app.Main();
    mWs->SetCursorPosition(window->ClientToScreen(platform::Point{5, 5}));
    Deliver(msg::Timer, 100);
    EXPECT_TRUE(app.mMouseIn);

    // x equal to mWidth is one past the last client column, so the cursor is outside.
    mWs->SetCursorPosition(window->ClientToScreen(platform::Point{app.mWidth, 5}));
    app.mManager->mCalls.clear();
    Deliver(msg::Timer, 100);
    EXPECT_FALSE(app.mMouseIn);
    // The exit is reported with the position where the cursor left.
    EXPECT_EQ(app.mManager->mCalls,
              (std::vector<std::string>{Vesk::StrFormat("MouseExit %d 5", app.mWidth)}));
}

TEST_F(InputTest, ScreenSaverEndsOnInputOnce) {
    TestApp& app = MakeApp();
    app.SetCommandLine("vesk -screensaver");
    app.Init();
    app.mRunning = true;
    intptr_t result = -1;
    // The first input is consumed, with result 0.
    EXPECT_TRUE(app.ScreenSaverFilter(Make(msg::MouseMove), result));
    EXPECT_EQ(result, 0);
    // Later input is not consumed again.
    EXPECT_FALSE(app.ScreenSaverFilter(Make(msg::KeyDown, 'A'), result));
    EXPECT_FALSE(app.ScreenSaverFilter(Make(msg::KeyDown, 'B'), result));
    // Only one close is posted for all the input.
    int closes = 0;
    while (auto message = mWs->PeekMessage(true)) {
        closes += message->kind == msg::Close ? 1 : 0;
    }
    EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Records what reaches it through the real widget manager.
class InputProbe : public Vesk::Widget {
public:
    void MouseDown(int x, int y, int clickCount) override {
        mCalls.push_back(Vesk::StrFormat("Down %d %d %d", x, y, clickCount));
    }
    void MouseUp(int x, int y, int clickCount) override {
        mCalls.push_back(Vesk::StrFormat("Up %d %d %d", x, y, clickCount));
    }
    void MouseWheel(int delta) override { mCalls.push_back(Vesk::StrFormat("Wheel %d", delta)); }
    // Printed as unsigned, so control codes show as small numbers.
    void KeyChar(char c) override {
        mCalls.push_back(Vesk::StrFormat("Char %d", static_cast<unsigned char>(c)));
    }
    // Every call in order, compared as a whole at the end.
    std::vector<std::string> mCalls;
};

TEST_F(InputTest, DeferredInputReachesAWidgetAsTheToolkitExpectsIt) {
    TestApp& app = Ready();
    InputProbe probe;
    // Placed at (100, 100), so the screen point (110, 120) arrives as local (10, 20).
    probe.Resize(100, 100, 200, 200);
    app.mWidgetManager->AddWidget(&probe);
    app.mWidgetManager->SetFocus(&probe);

    using platform::input::MouseButton;
    ASSERT_TRUE(mWs->PushMouseMove(platform::Point{110, 120}));
    const struct {
        MouseButton button;
        int clicks;
    } presses[] = {{MouseButton::Left, 1},
                   {MouseButton::Left, 2},
                   {MouseButton::Right, 1},
                   {MouseButton::Right, 2},
                   {MouseButton::Middle, 1}};
    // Each press is followed by its release with the same click count.
    for (const auto& press : presses) {
        ASSERT_TRUE(mWs->PushMouseButton(press.button, true, press.clicks));
        ASSERT_TRUE(mWs->PushMouseButton(press.button, false, press.clicks));
    }
    ASSERT_TRUE(mWs->PushWheel(-2));
    // With Ctrl held, C, V, X and Z reach the widget as the control codes 3, 22, 24 and 26.
    ASSERT_TRUE(mWs->PushKeyDown(platform::vk::Control));
    for (const uint8_t key : {platform::vk::C, platform::vk::V, platform::vk::X, platform::vk::Z}) {
        ASSERT_TRUE(mWs->PushKeyDown(key));
    }
    ASSERT_TRUE(mWs->PushKeyUp(platform::vk::Control));
    ASSERT_TRUE(mWs->PushKeyDown(platform::vk::Backspace));
    ASSERT_TRUE(mWs->PushKeyDown(platform::vk::Enter));
    ASSERT_TRUE(StepUntil(
        [&] { return app.mDeferredMessages.empty() && mWs->PendingMessageCount() == 0; }));

    // A release after a double click reports 1 for the left button and -1 for the right; the
    // middle button uses 3.
    EXPECT_EQ(probe.mCalls,
              (std::vector<std::string>{
                  "Down 10 20 1", "Up 10 20 1", "Down 10 20 2", "Up 10 20 1", "Down 10 20 -1",
                  "Up 10 20 -1", "Down 10 20 -2", "Up 10 20 -1", "Down 10 20 3", "Up 10 20 3",
                  "Wheel -2", "Char 3", "Char 22", "Char 24", "Char 26", "Char 8", "Char 13"}));
    // Removed before the probe on the stack goes out of scope, so the manager keeps no pointer to
    // it.
    app.mWidgetManager->RemoveWidget(&probe);
}

}  // namespace
}  // namespace apptest
