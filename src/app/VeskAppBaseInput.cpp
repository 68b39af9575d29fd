// The window procedure and the deferred input it hands to the widgets between updates.
#include <cstring>

#include "app/VeskAppBase.h"
#include "graphics/DDInterface.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/VirtualKeys.h"
#include "util/Common.h"
#include "widgets/WidgetManager.h"

namespace Vesk {

namespace {

namespace msg = platform::msg;

// Treats every kind numbered from MouseMove to MiddleButtonDoubleClick as a mouse message, so it
// relies on the platform's mouse kinds forming one contiguous range.
bool IsMouseMessage(uint32_t kind) {
    return kind >= msg::MouseMove && kind <= msg::MiddleButtonDoubleClick;
}

// These kinds, plus the whole mouse range, are queued so that ProcessDeferredMessages can act on
// them between updates rather than inside the window procedure.
bool IsDeferredKind(uint32_t kind) {
    switch (kind) {
        case msg::Move:
        case msg::Size:
        case msg::Close:
        case msg::SysColorChange:
        case msg::DisplayChange:
        case msg::KeyDown:
        case msg::KeyUp:
        case msg::Char:
        case msg::SysKeyDown:
        case msg::SysKeyUp:
        case msg::Timer:
        case msg::MouseWheel:
        case msg::ActivateApp:
            return true;
        default:
            return IsMouseMessage(kind);
    }
}

}  // namespace

// Messages that need an answer inside the call are handled here. The kinds IsDeferredKind lists
// are queued through DeferMessage and acted on later by ProcessDeferredMessages. Everything else
// goes to defaultProcessing. In screen saver mode the filter sees every message first and can
// answer it on its own.
intptr_t VeskAppBase::WindowProc(const platform::Message& message) {
    platform::WindowSystem& ws = WindowSystem();

    // The filter only claims a message when it returns true, and then its result is returned
    // unchanged. Otherwise the message continues through the switch as usual.
    if (mIsScreenSaver) {
        intptr_t result = 0;
        if (ScreenSaverFilter(message, result)) {
            return result;
        }
    }

    // Default handling reroutes one case: the registered notify message addressed to the main
    // window goes to HandleNotifyGameMessage. A zero id means no such message is registered, so
    // nothing can match it.
    auto defaultProcessing = [&]() -> intptr_t {
        if (mNotifyGameMessage != 0 && message.kind == mNotifyGameMessage &&
            message.window == mHWnd) {
            HandleNotifyGameMessage(static_cast<int>(message.wparam),
                                    static_cast<int>(message.lparam));
            return 0;
        }
        return ws.DefaultProcessing(message);
    };

    switch (message.kind) {
        case msg::Destroy:
            platform::DebugOutput(
                StrFormat("DESTROYED HWND: %d\r\n", static_cast<int>(message.window)));
            return defaultProcessing();
        case msg::Enable:
            // A zero wparam means the window was disabled.
            mIsDisabled = message.wparam == 0;
            return defaultProcessing();
        case msg::Paint:
            // Once initialized and visible, paint requests are answered here and never reach
            // default handling. The screen is presented only while the main loop runs.
            if (mInitialized && !mIsWindowHidden) {
                if (mRunning) {
                    PresentScreen(nullptr);
                }
                return 0;
            }
            return defaultProcessing();
        case msg::QueryOpen:
            if (!IsAppEnabled()) {
                return 0;
            }
            return defaultProcessing();
        case msg::EraseBackground:
            // Returning 1 reports the background as erased, so default handling does not clear it.
            return 1;
        case msg::EndSession:
            // Shutdown runs before default handling so that the session ending stops the program
            // first.
            Shutdown();
            return defaultProcessing();
        case msg::SetCursor:
            if (!mIsWindowHidden) {
                // While visible, EnforceCursor chooses the cursor, and returning 1 keeps default
                // handling from replacing it.
                EnforceCursor();
                return 1;
            }
            return defaultProcessing();
        case msg::NcLeftButtonDown: {
            // The backlog is cleared only after default handling returns, so the time spent inside
            // it is dropped rather than counted as pending.
            const intptr_t result = defaultProcessing();
            // Dragging the caption stalls the loop; that time must not be caught up.
            ClearUpdateBacklog();
            return result;
        }
        case msg::SysChar:
            // An Alt combination the program uses for itself is swallowed, so it never reaches the
            // system menu.
            if (IsAltKeyUsed(static_cast<int>(message.wparam))) {
                return 0;
            }
            return defaultProcessing();
        case msg::SysCommand: {
            // The low four bits are masked off before the command is compared.
            const uintptr_t command = message.wparam & 0xFFF0;
            if (command == platform::sysCommand::MonitorPower) {
                // The tick is recorded even when the request is refused. ScreenSaverFilter uses it
                // to ignore input arriving within a second of it. Power saving goes through only
                // if allowed and loading has finished.
                mLastMonitorPowerTick = platform::NowMs();
                if (mAllowMonitorPowersave && mLoaded) {
                    return defaultProcessing();
                }
                return 0;
            }
            if (command == platform::sysCommand::ScreenSave) {
                // The system screen saver may start only once loaded and in a physical window.
                // Otherwise the request is swallowed.
                if (mLoaded && mIsPhysWindowed) {
                    return defaultProcessing();
                }
                return 0;
            }
            return defaultProcessing();
        }
        case msg::ActivateApp:
            // mActive changes at once so that code running before delivery sees it. It does not
            // change while a demo plays. The message is queued in either case so
            // ProcessDeferredMessages can update focus.
            if (!mPlayingDemoBuffer && message.window == mHWnd) {
                mActive = message.wparam != 0;
            }
            return DeferMessage(message);
        default:
            if (IsDeferredKind(message.kind)) {
                return DeferMessage(message);
            }
            return defaultProcessing();
    }
}

intptr_t VeskAppBase::DeferMessage(const platform::Message& message) {
    platform::WindowSystem& ws = WindowSystem();
    // While a popup is showing, nothing is queued and every message gets default handling only.
    if (mPopupShowing) {
        return ws.DefaultProcessing(message);
    }

    const uint32_t kind = message.kind;
    const bool keyDown = kind == msg::KeyDown || kind == msg::SysKeyDown;
    const bool keyUp = kind == msg::KeyUp || kind == msg::SysKeyUp;
    // Modifier state is tracked before any filtering below, so Ctrl and Alt stay accurate even for
    // messages that end up dropped.
    if (keyDown || keyUp) {
        if (message.wparam == platform::vk::Control) {
            mCtrlDown = keyDown;
        } else if (message.wparam == platform::vk::Alt) {
            mAltDown = keyDown;
        }
        // A developer key that DebugKeyDownAsync accepts is consumed and never queued.
        if (keyDown && DebugKeyDownAsync(static_cast<int>(message.wparam), mCtrlDown, mAltDown)) {
            return 0;
        }
    }

    // During playback, live keys control the replay. The message is still queued, but
    // ProcessDeferredMessages drops it apart from Alt+Enter. Alt+Enter and Alt+F4 are kept out of
    // DebugKeyDown here.
    if (mPlayingDemoBuffer) {
        if (kind == msg::Char) {
            HandleDemoKey(static_cast<char>(static_cast<uint8_t>(message.wparam)));
        } else if (kind == msg::KeyDown) {
            DebugKeyDown(static_cast<int>(message.wparam));
        } else if (kind == msg::SysKeyDown && message.wparam != platform::vk::Enter &&
                   message.wparam != platform::vk::F4) {
            // Alt combinations and F10 arrive as system keys; the developer keys use them too.
            DebugKeyDown(static_cast<int>(message.wparam));
        }
    }

    // Queue pruning works as follows. Once a Close is queued, everything after it is dropped with
    // 0. A Timer right behind another Timer is not queued. Only one colour or display change waits
    // at a time, because both are handled the same way.
    if (!mDeferredMessages.empty()) {
        const uint32_t newest = mDeferredMessages.back().kind;
        if (newest == msg::Close) {
            return 0;
        }
        if (kind == msg::Timer && newest == msg::Timer) {
            return ws.DefaultProcessing(message);
        }
        if (kind == msg::SysColorChange || kind == msg::DisplayChange) {
            for (const platform::Message& queued : mDeferredMessages) {
                if (queued.kind == msg::SysColorChange || queued.kind == msg::DisplayChange) {
                    return ws.DefaultProcessing(message);
                }
            }
        }
    }

    // Each message that reaches this point is queued, and the switch below only chooses the reply
    // the window system gets now.
    mDeferredMessages.push_back(message);

    switch (kind) {
        case msg::Size:
            // The physical minimized flag is set at once, while mMinimized changes only when the
            // Size message is delivered.
            mPhysMinimized = message.wparam == platform::size::Minimized;
            return ws.DefaultProcessing(message);
        case msg::SysKeyDown:
            // Alt+F4 still closes the window; other system keys stop here.
            if (message.wparam == platform::vk::F4) {
                return ws.DefaultProcessing(message);
            }
            return 0;
        case msg::Close:
            // The window is not destroyed here: the delivery shuts the program down.
            CloseRequest();
            return 0;
        default:
            return ws.DefaultProcessing(message);
    }
}

// Applies a demo-control key to the replay state that FastForwardDemo and Process read later.
void VeskAppBase::HandleDemoKey(char character) {
    static constexpr int kJumpBackMs[] = {120000, 90000, 60000, 30000, 10000, 5000};
    // A zero or negative frame time becomes 1, so the jump-back division below cannot divide by
    // zero.
    const int frameTime = mFrameTime > 0 ? mFrameTime : 1;

    switch (character) {
        case '+':
            // Speed changes by a factor of 1.5 each press: 1.0, 1.5, 2.25, and back down through
            // '-'. The '=' key restores 1.0.
            mSpeed *= 1.5;
            break;
        case '-':
            mSpeed /= 1.5;
            break;
        case '=':
            mSpeed = 1.0;
            break;
        case 'P':
        case 'p':
            mPaused = !mPaused;
            // The backlog is cleared so the time spent paused is not caught up afterwards.
            ClearUpdateBacklog();
            break;
        case 'N':
        case 'n':
            // Sets a single-step target one update ahead. mRedrawNow makes FastForwardDemo redraw
            // right after that update without muting.
            mFastForwardTarget = mUpdateCount + 1;
            mRedrawNow = true;
            break;
        case 'M':
        case 'm':
            mRunToEnd = true;
            break;
        case '0':
            mFastForwardTarget = mDemoLength;
            break;
        case 'S':
        case 's':
            ToggleDemoSound();
            break;
        case 'L':
        case 'l':
            ShowMarkerListDialog();
            break;
        case 'J':
        case 'j':
            ShowJumpToTimeDialog();
            break;
        default:
            // '4' to '9' jump to a fixed time before the demo's end, from 120 s down to 5 s. For
            // example, '7' with a 10 ms frame time gives 30000 / 10 = 3000, so the target is
            // mDemoLength - 3000 updates.
            if (character >= '4' && character <= '9') {
                mFastForwardTarget = mDemoLength - kJumpBackMs[character - '4'] / frameTime;
            }
            break;
    }
}

// Toggles music and effects separately. A nonzero volume is saved and set to zero, and a zero
// volume is restored from the saved value. For example, music at 0.7 is saved as 0.7 and muted,
// and the next press restores 0.7.
void VeskAppBase::ToggleDemoSound() {
    if (mMusicVolume != 0.0) {
        mDemoMusicVolume = mMusicVolume;
        SetMusicVolume(0.0);
    } else {
        SetMusicVolume(mDemoMusicVolume);
    }
    if (mSfxVolume != 0.0) {
        mDemoSfxVolume = mSfxVolume;
        SetSfxVolume(0.0);
    } else {
        SetSfxVolume(mDemoSfxVolume);
    }
}

// Delivers only the oldest queued message per call and returns whether more remain. UpdateAppStep
// calls it once per message step.
bool VeskAppBase::ProcessDeferredMessages() {
    if (mDeferredMessages.empty()) {
        return false;
    }
    const platform::Message message = mDeferredMessages.front();
    mDeferredMessages.pop_front();
    const uint32_t kind = message.kind;

    // Recording captures each message as it is delivered, including ones ignored below, along with
    // the last mouse position for mouse messages.
    if (mRecordingDemoBuffer && !mShutdown) {
        DemoRecordMessage(message);
        if (IsMouseMessage(kind)) {
            mLastDemoMouseX = platform::LowSigned(message.lparam);
            mLastDemoMouseY = platform::HighSigned(message.lparam);
        }
    }

    // Only a Close addressed to the main or invisible window ends the program. A Close for any
    // other window falls through to the switch, which ignores it.
    if (kind == msg::Close && (message.window == mHWnd || message.window == mInvisHWnd)) {
        mManualShutdown = true;
        Shutdown();
        return !mDeferredMessages.empty();
    }

    // While a demo plays only the recording drives the widgets; Alt+Enter still moves the
    // replay between its window and full screen.
    if (mPlayingDemoBuffer) {
        // Alt+Enter flips only how the replay is shown; it changes no replayed state.
        if (kind == msg::SysKeyDown && message.wparam == platform::vk::Enter &&
            !mFullScreenImpossible) {
            mDemoShownFullScreen = !mDemoShownFullScreen;
            SwitchScreenModeCurrent();
        }
        return !mDeferredMessages.empty();
    }

    switch (kind) {
        case msg::Move:
            // Only a windowed main window in its normal state updates the preferred position, so
            // maximized and minimized positions are never saved.
            if (message.window == mHWnd && mIsWindowed) {
                if (platform::Window* window = MainWindow()) {
                    const platform::Placement placement = window->GetPlacement();
                    if (placement.state == platform::ShowState::Normal) {
                        mPreferredX = placement.normalPosition.x;
                        mPreferredY = placement.normalPosition.y;
                    }
                }
            }
            break;
        case msg::Size:
            if (message.window == mHWnd && !mShutdown) {
                const bool minimized = message.wparam == platform::size::Minimized;
                // Muting and redrawing happen only on a real transition, so repeated Size messages
                // with the same state do nothing.
                if (minimized != mMinimized) {
                    mMinimized = minimized;
                    if (minimized) {
                        if (mMuteOnLostFocus) {
                            Mute(true);
                        }
                    } else {
                        if (mMuteOnLostFocus) {
                            Unmute(true);
                        }
                        mWidgetManager->MarkAllDirty();
                    }
                }
                // SetActive runs again because focus depends on mMinimized as well as mActive.
                SetActive();
                if (message.wparam == platform::size::Maximized) {
                    // Maximizing the window switches to full screen.
                    SwitchScreenModeWindowed(false);
                }
            }
            break;
        case msg::SysColorChange:
        case msg::DisplayChange:
            mWidgetManager->SysColorChangedAll();
            mWidgetManager->MarkAllDirty();
            break;
        case msg::ActivateApp:
            if (message.window == mHWnd && !mIsWindowHidden && !mShutdown) {
                SetActive();
                // On regaining activation in full screen, the whole screen is redrawn.
                if (mActive && !mIsPhysWindowed) {
                    mWidgetManager->MarkAllDirty();
                }
                // Losing activation while a URL is opening is taken as the URL having opened.
                if (mIsOpeningURL && !mActive) {
                    URLOpenSucceeded(mOpeningURL);
                }
            }
            break;
        case msg::KeyDown:
        case msg::SysKeyDown:
            // User input is stamped with the last timer time, not the clock, for each key,
            // character and mouse message.
            mLastUserInputTick = mLastTimerTime;
            // Alt+Enter toggles windowed mode unless full screen is forced or impossible. It is
            // not passed to the widgets, and key states are cleared so that keys held across the
            // switch do not stay marked down.
            if (kind == msg::SysKeyDown && message.wparam == platform::vk::Enter &&
                !mForceFullscreen && !mFullScreenImpossible) {
                SwitchScreenModeWindowed(!mIsWindowed);
                ClearKeyStates();
            } else {
                mWidgetManager->KeyDown(static_cast<int>(message.wparam));
            }
            break;
        case msg::KeyUp:
        case msg::SysKeyUp:
            mLastUserInputTick = mLastTimerTime;
            mWidgetManager->KeyUp(static_cast<int>(message.wparam));
            break;
        case msg::Char:
            mLastUserInputTick = mLastTimerTime;
            // The character goes through uint8_t, so codes above 127 keep their byte value.
            mWidgetManager->KeyChar(static_cast<char>(static_cast<uint8_t>(message.wparam)));
            break;
        case msg::Timer:
            if (!mIsWindowHidden && mRunning) {
                DeliverTimer(message);
            }
            break;
        case msg::MouseWheel:
            // Whole notches only: the delta is divided per notch and truncated toward zero. A
            // partial notch gives 0, and two notches' worth gives 2.
            mWidgetManager->MouseWheel(static_cast<int8_t>(platform::WheelDelta(message.wparam) /
                                                           platform::WheelDeltaPerNotch));
            break;
        default:
            if (IsMouseMessage(kind) && !mIsWindowHidden) {
                DeliverMouseMessage(message);
            }
            break;
    }

    return !mDeferredMessages.empty();
}

// Every mouse message is first delivered as a move to the remapped position, and only then as a
// button event.
void VeskAppBase::DeliverMouseMessage(const platform::Message& message) {
    int x = platform::LowSigned(message.lparam);
    int y = platform::HighSigned(message.lparam);
    mWidgetManager->RemapMouse(x, y);
    mLastUserInputTick = mLastTimerTime;
    mWidgetManager->MouseMove(x, y);
    // The first mouse message after the pointer left marks it inside. DeliverTimer detects
    // leaving.
    if (!mMouseIn) {
        mMouseIn = true;
        if (mRecordingDemoBuffer && !mShutdown) {
            DemoRecordMouseIn(true);
        }
        EnforceCursor();
    }

    platform::WindowSystem& ws = WindowSystem();
    // The bit is the button's bit in mDownButtons: 1 for left, 2 for right, 4 for middle. The
    // released button's own bit is masked out. For example, with left and right held (3),
    // releasing left leaves 2, so the capture stays.
    auto buttonUp = [&](int bit, int clickCount) {
        // The capture stays while another button is still held.
        if ((mWidgetManager->mDownButtons & ~bit) == 0) {
            ws.ReleaseCapture();
        }
        mWidgetManager->MouseUp(x, y, clickCount);
    };
    // Capture lets the release arrive even outside the window. The click count encodes the button:
    // positive for left, negative for right, and 3 for middle, with magnitude 2 meaning a double
    // click.
    auto buttonDown = [&](int clickCount) {
        ws.SetCapture(mHWnd);
        mWidgetManager->MouseDown(x, y, clickCount);
    };

    switch (message.kind) {
        case msg::LeftButtonDown:
            buttonDown(1);
            break;
        case msg::LeftButtonDoubleClick:
            buttonDown(2);
            break;
        case msg::RightButtonDown:
            buttonDown(-1);
            break;
        case msg::RightButtonDoubleClick:
            buttonDown(-2);
            break;
        case msg::MiddleButtonDown:
        case msg::MiddleButtonDoubleClick:
            // A second middle press is still a press; dropping it would leave its release
            // without one.
            buttonDown(3);
            break;
        case msg::LeftButtonUp:
            buttonUp(1, 1);
            break;
        case msg::RightButtonUp:
            buttonUp(2, -1);
            break;
        case msg::MiddleButtonUp:
            buttonUp(4, 3);
            break;
        default:
            break;
    }
}

// Runs on each delivered timer. It judges a pending URL open and notices the pointer leaving or
// entering the client area without a mouse message.
void VeskAppBase::DeliverTimer(const platform::Message& message) {
    (void)message;
    const uint32_t now = platform::NowMs();
    // Unsigned subtraction keeps this correct across clock wraparound. A gap over 500 ms counts as
    // a big delay.
    if (now - mLastTimerTime > 500) {
        mLastBigDelayTime = now;
    }
    mLastTimerTime = now;

    // The URL is judged only after 5 s without a big delay. Inactive after 8 s from opening means
    // it succeeded; still active after 12 s means it failed.
    if (mIsOpeningURL && now - mLastBigDelayTime > 5000) {
        if (!mActive && now - mOpeningURLTime > 8000) {
            URLOpenSucceeded(mOpeningURL);
        } else if (mActive && now - mOpeningURLTime > 12000) {
            URLOpenFailed(mOpeningURL);
        }
    }

    platform::Window* window = MainWindow();
    if (window == nullptr) {
        return;
    }
    platform::WindowSystem& ws = WindowSystem();
    // The area checked is the display size when a display interface exists, and the application
    // size otherwise.
    const int width = mDDInterface != nullptr ? mDDInterface->mDisplayWidth : mWidth;
    const int height = mDDInterface != nullptr ? mDDInterface->mDisplayHeight : mHeight;
    const platform::Point topLeft = window->ClientToScreen(platform::Point{0, 0});
    const platform::Point bottomRight = window->ClientToScreen(platform::Point{width, height});
    const platform::Point cursor = ws.CursorPosition();
    // Inside requires the main window to be under the cursor and the cursor within the client
    // rectangle, where right and bottom are exclusive.
    const bool inside = ws.WindowUnderCursor() == mHWnd && cursor.x >= topLeft.x &&
                        cursor.y >= topLeft.y && cursor.x < bottomRight.x &&
                        cursor.y < bottomRight.y;
    if (inside == mMouseIn) {
        return;
    }

    if (mRecordingDemoBuffer && !mShutdown) {
        DemoRecordMouseIn(inside);
    }
    if (!inside) {
        const platform::Point client = window->ScreenToClient(cursor);
        int x = client.x;
        int y = client.y;
        mWidgetManager->RemapMouse(x, y);
        mWidgetManager->MouseExit(x, y);
    }
    mMouseIn = inside;
    EnforceCursor();
}

// Focus is held when the application is active and not minimized. The method acts only when that
// changes: widgets are notified before the application, and losing focus also releases both system
// and widget mouse capture.
void VeskAppBase::SetActive() {
    const bool hasFocus = mActive && !mMinimized;
    if (hasFocus == mHasFocus) {
        return;
    }
    mHasFocus = hasFocus;
    if (hasFocus) {
        if (mMuteOnLostFocus) {
            Unmute(true);
        }
        mWidgetManager->GotFocus();
        GotFocus();
    } else {
        if (mMuteOnLostFocus) {
            Mute(true);
        }
        mWidgetManager->LostFocus();
        LostFocus();
        if (mWindowSystem != nullptr) {
            mWindowSystem->ReleaseCapture();
        }
        mWidgetManager->ReleaseMouseCapture();
    }
}

void VeskAppBase::ClearKeyStates() {
    // Clears the widget manager's whole key array along with the modifier flags.
    std::memset(mWidgetManager->mKeyDown, 0, sizeof(mWidgetManager->mKeyDown));
    mCtrlDown = false;
    mAltDown = false;
}

// Always returns false after its first check, so an ending message still goes on through
// WindowProc. A posted Close is then deferred and shuts the program down.
bool VeskAppBase::ScreenSaverFilter(const platform::Message& message, intptr_t& result) {
    // Without a password check, user input ends the screen saver by closing the program.
    platform::WindowSystem& ws = WindowSystem();
    // The cursor position at the first filtered message is the baseline for counting moves.
    if (!mScreenSaverFilterStarted) {
        mScreenSaverFilterStarted = true;
        mScreenSaverMousePos = ws.CursorPosition();
    }

    const uint32_t kind = message.kind;
    if (kind == msg::SysCommand) {
        const uintptr_t command = message.wparam & 0xFFF0;
        // These system commands are swallowed with 0. Any other system command is left unfiltered.
        if (command == platform::sysCommand::Close || command == platform::sysCommand::NextWindow ||
            command == platform::sysCommand::PrevWindow ||
            command == platform::sysCommand::ScreenSave) {
            result = 0;
            return true;
        }
        return false;
    }

    // Within a second of a monitor power request, mouse moves, closes and deactivations on the
    // main window are not treated as user input.
    const bool nearMonitorPower =
        message.window == mHWnd && platform::NowMs() - mLastMonitorPowerTick < 1000;

    bool ends = false;
    switch (kind) {
        case msg::MouseMove: {
            if (nearMonitorPower) {
                return false;
            }
            const platform::Point position = ws.CursorPosition();
            if (!(position == mScreenSaverMousePos)) {
                ++mScreenSaverMoveCount;
                mScreenSaverMousePos = position;
            }
            // A position change is counted only when the cursor really moved, and the first three
            // changes are swallowed. For example, a fourth distinct position ends the saver.
            if (mScreenSaverMoveCount < 4) {
                result = 0;
                return true;
            }
            ends = true;
            break;
        }
        case msg::KeyDown:
        case msg::SysKeyDown:
        case msg::LeftButtonDown:
        case msg::RightButtonDown:
        case msg::MiddleButtonDown:
            ends = true;
            break;
        case msg::Close:
            ends = !nearMonitorPower;
            break;
        case msg::ActivateApp:
        case msg::Activate:
        case msg::NcActivate:
            // Only a deactivation ends the saver, not an activation.
            ends = message.wparam == 0 && !nearMonitorPower;
            break;
        default:
            break;
    }

    // Posted once: a close that arrives itself needs no second one.
    if (ends && !mScreenSaverEnding) {
        mScreenSaverEnding = true;
        if (kind != msg::Close) {
            ws.PostMessage(mHWnd, msg::Close, 0, 0);
        }
    }
    return false;
}

}  // namespace Vesk
