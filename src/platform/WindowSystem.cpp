/*
 * Keeps the windows of a display in a map guarded by mWindowsMutex, keyed by ids from a counter
 * that only grows, and routes messages to them. Create and Destroy go straight to the window's
 * procedure through Dispatch; other messages go into mQueue, which PeekMessage reads after
 * PumpEvents. Procedures are called with no lock held, so they may create, find or destroy
 * windows, including their own. The cursor position is kept in atomics, and a watcher callback is
 * run when it moves or a window event is posted. Registered message names, default handling of
 * close and minimise commands, and message boxes that give up once a quit signal arrives are
 * handled here too.
 */
#include "platform/WindowSystem.h"

#include <cctype>

#include "platform/Clock.h"
#include "platform/TextEncoding.h"
#include "platform/VirtualKeys.h"

namespace platform {

WindowSystem::~WindowSystem() = default;

Window* WindowSystem::CreateWindow(const WindowParams& params) {
    // The id is taken before MakeWindow but the counter only advances on success, so a failed
    // creation does not use up an id.
    const WindowId id = mNextId;
    std::unique_ptr<Window> window = MakeWindow(id, params);
    if (!window) {
        return nullptr;
    }
    ++mNextId;
    Window* raw = window.get();
    {
        std::lock_guard lock(mWindowsMutex);
        // The window is in the map before Create is dispatched, because Dispatch finds the
        // procedure through FindWindow.
        mWindows.emplace(id, std::move(window));
    }
    Dispatch(Message{id, msg::Create, 0, 0, GetClock().TickMs(), CursorPosition()});
    if (FindWindow(id) != raw) {
        return nullptr;  // the procedure destroyed it
    }
    OnWindowCreated(*raw);
    return raw;
}

void WindowSystem::DestroyWindow(WindowId window) {
    // A procedure that destroys its window again while handling Destroy
    // must not start over.
    if (FindWindow(window) == nullptr || !mDestroying.insert(window).second) {
        // mDestroying records the ids whose Destroy is being handled; a nested call for the same
        // id returns here.
        return;
    }
    Dispatch(Message{window, msg::Destroy, 0, 0, GetClock().TickMs(), CursorPosition()});
    mDestroying.erase(window);
    std::unique_ptr<Window> gone;
    {
        std::lock_guard lock(mWindowsMutex);
        const auto found = mWindows.find(window);
        if (found == mWindows.end()) {
            return;  // the procedure destroyed it already
        }
        // The unique_ptr is moved out so that the window object is destroyed when this function
        // returns, after the lock is released and the hooks below have run.
        gone = std::move(found->second);
        mWindows.erase(found);
    }
    // The window is gone from the map first, so a PostMessage or SetTimer for it fails from here
    // on.
    mQueue.RemoveWindow(window);
    OnWindowDestroyed(window);
}

Window* WindowSystem::FindWindow(WindowId window) const {
    std::lock_guard lock(mWindowsMutex);
    const auto found = mWindows.find(window);
    return found != mWindows.end() ? found->second.get() : nullptr;
}

std::vector<WindowId> WindowSystem::WindowIds() const {
    // The ids are a snapshot, so callers can post to each window without holding mWindowsMutex,
    // which PostMessage takes again through FindWindow.
    std::vector<WindowId> ids;
    std::lock_guard lock(mWindowsMutex);
    for (const auto& entry : mWindows) {
        ids.push_back(entry.first);
    }
    return ids;
}

Window* WindowSystem::FindNewestWindow(const std::function<bool(const Window&)>& match) const {
    std::lock_guard lock(mWindowsMutex);
    // The map is walked from the highest id down, and since ids only grow that is newest first.
    // match runs while mWindowsMutex is held.
    for (auto it = mWindows.rbegin(); it != mWindows.rend(); ++it) {
        if (match(*it->second)) {
            return it->second.get();
        }
    }
    return nullptr;
}

void WindowSystem::DropAllWindows() {
    std::lock_guard lock(mWindowsMutex);
    // The windows are freed with no Destroy message, no removal from the queue and no
    // OnWindowDestroyed call.
    mWindows.clear();
}

std::optional<Message> WindowSystem::PeekMessage(bool remove) {
    PumpEvents();
    // Pending platform events are pumped first, so the message seen is the oldest queued after the
    // events now waiting have been added.
    return mQueue.Peek(remove, GetClock().TickMs(), CursorPosition());
}

bool WindowSystem::PostMessage(WindowId window, uint32_t kind, uintptr_t wparam, intptr_t lparam) {
    if (FindWindow(window) == nullptr) {
        return false;
    }
    return mQueue.Post(
        Message{window, kind, wparam, lparam, GetClock().TickMs(), CursorPosition()});
}

void WindowSystem::PostToAllWindows(uint32_t kind, uintptr_t wparam, intptr_t lparam) {
    for (const WindowId id : WindowIds()) {
        PostMessage(id, kind, wparam, lparam);
    }
}

void WindowSystem::PostWindowEvent(const Window& window, input::WindowEvent event) {
    input::WindowEventInput in;
    in.event = event;
    // The position is the client origin in screen coordinates.
    in.position = window.ClientToScreen(Point{});
    in.size = window.ClientSize();
    const Message m = input::WindowEventMessage(
        input::Context{window.Id(), GetClock().TickMs(), CursorPosition()}, in);
    if (event == input::WindowEvent::Exposed) {
        // Exposed events are coalesced through mQueue.PostCoalesced; every other event is queued
        // on its own.
        mQueue.PostCoalesced(m);
    } else {
        mQueue.Post(m);
    }
    NotifyCursorWatcher();
}

void WindowSystem::PostDisplayChanged(Size screen, int32_t bitsPerPixel) {
    input::WindowEventInput in;
    in.event = input::WindowEvent::DisplayChanged;
    in.size = screen;
    in.bitsPerPixel = bitsPerPixel;
    const uint32_t now = GetClock().TickMs();
    const Point cursor = CursorPosition();
    // Every window gets its own copy, all with the same time and cursor.
    for (const WindowId id : WindowIds()) {
        mQueue.Post(input::WindowEventMessage(input::Context{id, now, cursor}, in));
    }
}

void WindowSystem::SetTimer(WindowId window, uint32_t id, uint32_t periodMs) {
    if (FindWindow(window) != nullptr) {
        mQueue.SetTimer(window, id, periodMs, GetClock().TickMs());
    }
}

void WindowSystem::KillTimer(WindowId window, uint32_t id) {
    // Unlike SetTimer, there is no check that the window exists, so a timer can be killed for a
    // window already gone.
    mQueue.KillTimer(window, id);
}

void WindowSystem::SetMouseButton(input::MouseButton button, bool down) {
    uintptr_t bit = 0;
    switch (button) {
        case input::MouseButton::Left:
            bit = mouseKey::Left;
            break;
        case input::MouseButton::Right:
            bit = mouseKey::Right;
            break;
        case input::MouseButton::Middle:
            bit = mouseKey::Middle;
            break;
    }
    // A button not in the switch leaves bit at 0 and changes nothing.
    mMouseButtons = down ? (mMouseButtons | bit) : (mMouseButtons & ~bit);
}

void WindowSystem::StoreCursorPosition(Point screen) const {
    // Both coordinates are always stored; they are separate atomics, so a reader may see a new x
    // with an old y.
    const bool movedX = mCursorX.exchange(screen.x) != screen.x;
    const bool movedY = mCursorY.exchange(screen.y) != screen.y;
    if (movedX || movedY) {
        NotifyCursorWatcher();
    }
}

void WindowSystem::SetCursorWatcher(std::function<void()> watcher) {
    std::lock_guard lock(mWatcherMutex);
    mCursorWatcher = std::move(watcher);
}

void WindowSystem::NotifyCursorWatcher() const {
    // The watcher runs with mWatcherMutex held, so it is serialised against SetCursorWatcher and
    // against other notifications.
    std::lock_guard lock(mWatcherMutex);
    if (mCursorWatcher) {
        mCursorWatcher();
    }
}

intptr_t WindowSystem::Dispatch(const Message& message) {
    Window* window = FindWindow(message.window);
    if (window == nullptr || !window->Procedure()) {
        return 0;
    }
    // A copy, so the procedure may destroy its own window.
    const WindowProcedure procedure = window->Procedure();
    return procedure(message);
}

intptr_t WindowSystem::DefaultProcessing(const Message& message) {
    switch (message.kind) {
        case msg::SysKeyDown:
            // Alt+F4 is turned into a posted SysCommand Close, which the next case turns into a
            // posted Close, which destroys the window; a procedure can stop the chain at any step
            // by not passing the message on.
            if (message.wparam == vk::F4 && (message.lparam & keyFlag::AltHeld) != 0) {
                PostMessage(message.window, msg::SysCommand, sysCommand::Close, 0);
            }
            return 0;
        case msg::SysCommand:
            // The low four bits of the command are masked off before matching.
            switch (message.wparam & 0xFFF0) {
                case sysCommand::Close:
                    PostMessage(message.window, msg::Close, 0, 0);
                    break;
                case sysCommand::Minimize:
                    if (Window* w = FindWindow(message.window)) {
                        w->Show(ShowCommand::Minimize);
                    }
                    break;
                case sysCommand::Restore:
                    if (Window* w = FindWindow(message.window)) {
                        w->Show(ShowCommand::Restore);
                    }
                    break;
                default:
                    break;
            }
            return 0;
        case msg::Close:
            DestroyWindow(message.window);
            return 0;
        default:
            return 0;
    }
}

uint32_t WindowSystem::RegisterMessage(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (const char c : name) {
        // Names are lowercased, so "MyMsg" and "mymsg" share an id.
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (const auto found = mRegistered.find(key); found != mRegistered.end()) {
        return found->second;
    }
    // Ids are given out in order from FirstRegistered: the third distinct name gets
    // FirstRegistered + 2. An empty name or a full range returns 0 and stores nothing.
    const auto next = msg::FirstRegistered + static_cast<uint32_t>(mRegistered.size());
    if (key.empty() || next > msg::LastRegistered) {
        return 0;
    }
    mRegistered.emplace(key, next);
    OnMessageRegistered(next, key);
    return next;
}

const std::string* WindowSystem::RegisteredName(uint32_t kind) const {
    // The names are searched one by one; the pointer refers to the stored key.
    for (const auto& [name, id] : mRegistered) {
        if (id == kind) {
            return &name;
        }
    }
    return nullptr;
}

uint32_t WindowSystem::RegisteredId(const std::string& name) const {
    // Unlike RegisterMessage, the lookup does not lowercase, so only the lowercase form of a name
    // is found.
    const auto found = mRegistered.find(name);
    return found != mRegistered.end() ? found->second : 0;
}

int WindowSystem::MessageBox(WindowId owner, std::string_view text, std::string_view title,
                             uint32_t flags) {
    return BoxUnlessQuitting(owner, text::Utf8FromCp1252(text), text::Utf8FromCp1252(title), flags);
}

int WindowSystem::MessageBoxWide(WindowId owner, std::wstring_view text, std::wstring_view title,
                                 uint32_t flags) {
    return BoxUnlessQuitting(owner, text::Utf8FromWide(text), text::Utf8FromWide(title), flags);
}

int WindowSystem::BoxUnlessQuitting(WindowId owner, const std::string& textUtf8,
                                    const std::string& titleUtf8, uint32_t flags) {
    // Once a quit signal is noted or the desktop is lost, later boxes return IdEndedBySignal at
    // once without being shown.
    if (QuitSignalled() || DesktopLost()) {
        return mb::IdEndedBySignal;
    }
    const int result = ShowMessageBox(owner, textUtf8, titleUtf8, flags);
    // A box whose desktop went away was answered by nobody.
    if (DesktopLost()) {
        return mb::IdEndedBySignal;
    }
    // A box ended by a signal records the signal, so the boxes that follow skip showing.
    if (result == mb::IdEndedBySignal) {
        NoteQuitSignal();
    }
    return result;
}

std::vector<MessageBoxButton> WindowSystem::MessageBoxButtons(uint32_t flags) {
    switch (flags & mb::ButtonsMask) {
        case mb::OkCancel:
            return {{"OK", mb::IdOk}, {"Cancel", mb::IdCancel}};
        case mb::AbortRetryIgnore:
            return {{"Abort", mb::IdAbort}, {"Retry", mb::IdRetry}, {"Ignore", mb::IdIgnore}};
        case mb::YesNoCancel:
            return {{"Yes", mb::IdYes}, {"No", mb::IdNo}, {"Cancel", mb::IdCancel}};
        case mb::YesNo:
            return {{"Yes", mb::IdYes}, {"No", mb::IdNo}};
        case mb::RetryCancel:
            return {{"Retry", mb::IdRetry}, {"Cancel", mb::IdCancel}};
        // Ok and any unknown button code give a lone OK button.
        default:
            return {{"OK", mb::IdOk}};
    }
}

int WindowSystem::DefaultMessageBoxResult(uint32_t flags) {
    const auto buttons = MessageBoxButtons(flags);
    size_t index = 0;
    if ((flags & mb::DefaultButtonMask) == mb::DefaultButton2) {
        index = 1;
    } else if ((flags & mb::DefaultButtonMask) == mb::DefaultButton3) {
        index = 2;
    }
    // A default button beyond the buttons falls back to the first: YesNo with DefaultButton3 asks
    // for index 2 of 2 and yields IdYes.
    return buttons[index < buttons.size() ? index : 0].result;
}

}  // namespace platform
