#include "platform/sdl/SdlWindowSystem.h"

#include "platform/RuntimeFiles.h"
#include "platform/headless/FakeClock.h"
#include "platform/sdl/SdlMessageBoxes.h"
#include "platform/sdl/X11Focus.h"

#include <SDL.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PrivateXServer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Last: its macros (None, Bool, Status) would rename gtest's own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>

namespace platform {
namespace {

// Opens real windows: needs a display (the CI runs it under Xvfb).
class SdlWindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') {
            GTEST_SKIP() << "no display";
        }
        // Without a session bus libdbus tries to start one through X and
        // leaks doing so, which the leak checker would report against us.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
        system = std::make_unique<SdlWindowSystem>();
        if (!system->VideoAvailable()) {
            GTEST_SKIP() << "SDL video unavailable: " << system->VideoError();
        }
    }

    void TearDown() override {
        system.reset();
        std::filesystem::remove(RuntimeFilePath(mutexName, ".lock"));
        std::filesystem::remove_all(RuntimeFilePath(notifyName, ".notify"));
    }

    // Pumps for at most a second until a message of the kind arrives.
    std::optional<Message> WaitFor(uint32_t kind) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end) {
            while (auto m = system->PeekMessage(true)) {
                if (m->kind == kind) {
                    return m;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    // A 320x240 window, shown, whose procedure takes every message.
    Window* ShowWindow(const char* title) {
        WindowParams params;
        params.title = title;
        params.clientSize = Size{320, 240};
        params.procedure = [](const Message&) { return intptr_t{0}; };
        Window* w = system->CreateWindow(params);
        if (w != nullptr) {
            w->Show(ShowCommand::ShowNormal);
        }
        return w;
    }

    std::unique_ptr<SdlWindowSystem> system;
    // Per process: test cases may run side by side.
    const std::string mutexName = "vesksmokemutex" + std::to_string(getpid());
    const std::string notifyName = "vesksmokenotify" + std::to_string(getpid());
};

TEST_F(SdlWindowSystemTest, OpensAWindowAndPumpsItsMessages) {
    int creates = 0;
    WindowParams params;
    params.title = "Vesk smoke \xE9";
    params.position = Point{64, 64};
    params.clientSize = Size{320, 240};
    params.procedure = [&](const Message& m) {
        creates += m.kind == msg::Create ? 1 : 0;
        return intptr_t{0};
    };
    Window* w = system->CreateWindow(params);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(creates, 1);
    ASSERT_NE(system->FindSdlWindow(w->Id())->Handle(), nullptr);
    EXPECT_EQ(w->ClientSize(), (Size{320, 240}));
    EXPECT_EQ(w->Title(), "Vesk smoke \xE9");
    w->Show(ShowCommand::ShowNormal);
    EXPECT_TRUE(w->IsVisible());

    system->SetTimer(w->Id(), 100, 10);
    const auto timer = WaitFor(msg::Timer);
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->window, w->Id());
    EXPECT_EQ(timer->wparam, 100u);

    WindowParams hidden;
    hidden.kind = WindowKind::Invisible;
    Window* invisible = system->CreateWindow(hidden);
    ASSERT_NE(invisible, nullptr);
    EXPECT_FALSE(invisible->IsVisible());
    ASSERT_TRUE(system->PostMessage(invisible->Id(), msg::User, 3, 4));
    const auto user = WaitFor(msg::User);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->window, invisible->Id());

    // A notify broadcast also reaches this process's own windows.
    const uint32_t notify = system->RegisterMessage(notifyName);
    ASSERT_TRUE(system->BroadcastMessage(notify, 0, 9));
    EXPECT_TRUE(WaitFor(notify));

    const WindowId id = w->Id();
    system->DestroyWindow(id);
    EXPECT_EQ(system->FindWindow(id), nullptr);
}

// The loop pumps before each of its steps: pumps within one gap read the desktop's socket once,
// while what is in SDL's own queue still arrives at every pump.
TEST_F(SdlWindowSystemTest, PumpsWithinAGapReadTheDesktopOnce) {
    if (std::string_view(SDL_GetCurrentVideoDriver()) != "x11") {
        GTEST_SKIP() << "not drawn through X11";
    }
    Window* w = ShowWindow("Vesk pumps");
    ASSERT_NE(w, nullptr);
    SdlWindow* sdlWindow = system->FindSdlWindow(w->Id());
    system->SetDesktopReadGap(std::chrono::hours(1));
    while (system->PeekMessage(true)) {
    }

    // A close request from another client lies in SDL's socket once the server answered.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = sdlWindow->X11().window;
    close.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
    XSendEvent(other, sdlWindow->X11().window, False, NoEventMask, &close);
    XSync(other, False);
    XCloseDisplay(other);

    for (int pump = 0; pump < 3; ++pump) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = sdlWindow->SdlId();
        key.key.keysym.sym = SDLK_a;
        key.key.keysym.scancode = SDL_SCANCODE_A;
        ASSERT_EQ(SDL_PushEvent(&key), 1);
        int keys = 0;
        int closes = 0;
        while (const auto m = system->PeekMessage(true)) {
            keys += m->kind == msg::KeyDown ? 1 : 0;
            closes += m->kind == msg::Close ? 1 : 0;
        }
        EXPECT_EQ(keys, 1) << "pump " << pump;
        EXPECT_EQ(closes, 0) << "pump " << pump;
    }
    system->SetDesktopReadGap(SdlWindowSystem::kDesktopReadGap);
    EXPECT_TRUE(WaitFor(msg::Close));
}

// A compositing manager may miss a new window's first pictures: once the desktop last changed
// the window, it is exposed again after each of the settle gaps, and then no more. The pointer
// coming or going changes nothing, nor does an offer of the focus (openbox's at every click).
TEST_F(SdlWindowSystemTest, AWindowTheDesktopChangedIsExposedAgainAfterEachSettleGap) {
    Window* w = ShowWindow("Vesk settles");
    ASSERT_NE(w, nullptr);
    SdlWindow* sdlWindow = system->FindSdlWindow(w->Id());
    using Gaps = std::array<std::chrono::steady_clock::duration, 4>;
    const Gaps never{std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1),
                     std::chrono::hours(1)};
    system->SetSettleGaps(never);
    while (system->PeekMessage(true)) {
    }
    // The paints that come within a few pumps (the queue merges paints waiting together).
    const auto paints = [&] {
        int count = 0;
        for (int pump = 0; pump < 10; ++pump) {
            while (const auto m = system->PeekMessage(true)) {
                count += m->kind == msg::Paint ? 1 : 0;
            }
        }
        return count;
    };
    const auto push = [&](uint8_t event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = sdlWindow->SdlId();
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    const Gaps firstOnly{std::chrono::hours(0), std::chrono::hours(1), std::chrono::hours(1),
                         std::chrono::hours(1)};
    for (const uint8_t event :
         {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_SIZE_CHANGED}) {
        system->SetSettleGaps(firstOnly);
        sdlWindow->TakeExposed();
        push(event);
        EXPECT_GE(paints(), 1) << "event " << int{event};
        EXPECT_TRUE(sdlWindow->TakeExposed()) << "event " << int{event};
        // The next gaps have not passed.
        EXPECT_EQ(paints(), 0) << "event " << int{event};
        system->SetSettleGaps(Gaps{});
        EXPECT_GE(paints(), 1) << "event " << int{event};
        EXPECT_TRUE(sdlWindow->TakeExposed()) << "event " << int{event};
        // Every gap passed.
        EXPECT_EQ(paints(), 0) << "event " << int{event};
    }
    for (const uint8_t event :
         {SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_LEAVE, SDL_WINDOWEVENT_TAKE_FOCUS}) {
        push(event);
        EXPECT_EQ(paints(), 0) << "event " << int{event};
    }
    system->DestroyWindow(w->Id());
}

// Remote desktops and scripts move the pointer by events alone; SDL's global position
// stays behind then, and the events must place the cursor.
TEST_F(SdlWindowSystemTest, TheCursorIsWhereTheMouseEventsPutIt) {
    WindowParams params;
    params.title = "Vesk pointer";
    params.position = Point{64, 64};
    params.clientSize = Size{320, 240};
    params.procedure = [](const Message&) { return intptr_t{0}; };
    Window* w = system->CreateWindow(params);
    ASSERT_NE(w, nullptr);
    w->Show(ShowCommand::ShowNormal);
    system->PeekMessage(false);  // takes SDL's global position once

    for (const Point client : {Point{50, 40}, Point{51, 40}, Point{300, 7}}) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = system->FindSdlWindow(w->Id())->SdlId();
        event.motion.x = client.x;
        event.motion.y = client.y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        const auto move = WaitFor(msg::MouseMove);
        ASSERT_TRUE(move);
        EXPECT_EQ(LowSigned(move->lparam), client.x);
        EXPECT_EQ(HighSigned(move->lparam), client.y);
        EXPECT_EQ(move->point, w->ClientToScreen(client));
        EXPECT_EQ(system->CursorPosition(), w->ClientToScreen(client));
    }
}

TEST_F(SdlWindowSystemTest, ScreenSaverIsReadFromTheXServer) {
    if (std::string_view(SDL_GetCurrentVideoDriver()) != "x11") {
        GTEST_SKIP() << "not drawn through X11";
    }
    // Xvfb keeps the X server's default: a saver after 600 s, not running.
    const WindowSystem::ScreenSaverSettings settings = system->GetScreenSaverSettings();
    EXPECT_TRUE(settings.active);
    EXPECT_GT(settings.timeoutSeconds, 0U);
    const std::optional<uint32_t> idle = system->IdleMilliseconds();
    ASSERT_TRUE(idle.has_value());
    EXPECT_LT(*idle, 24U * 3600 * 1000);
    EXPECT_FALSE(system->IsScreenSaverRunning());
}

TEST_F(SdlWindowSystemTest, DesktopServicesAnswer) {
    EXPECT_GT(system->ScreenSize().width, 0);
    const ScreenRect work = system->WorkArea();
    EXPECT_GT(work.right, work.left);
    EXPECT_GE(system->DesktopBitsPerPixel(), 16);

    const CursorHandle arrow = system->LoadSystemCursor(SystemCursor::Arrow);
    EXPECT_NE(arrow, kNoCursor);
    CursorMasks masks;
    masks.andMask.fill(0xFF);
    const CursorHandle hand = system->CreateMaskCursor(masks, Point{11, 4});
    EXPECT_NE(hand, kNoCursor);
    system->SetCursor(hand);
    EXPECT_EQ(system->SetCursor(kNoCursor), hand);
    system->DestroyCursor(hand);

    EXPECT_EQ(system->AcquireInstanceLock(mutexName), InstanceLockResult::Acquired);
    EXPECT_EQ(system->AcquireInstanceLock(mutexName), InstanceLockResult::HeldElsewhere);

    EXPECT_FALSE(system->OpenUrl("--help"));
    EXPECT_FALSE(system->OpenUrl(""));
}

// The child of ours that runs the box helper; 0 for none.
pid_t HelperPid() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        long long parent = 0;
        if (stat >> pid >> name >> state >> parent && parent == getpid() &&
            name.find("vesk-message") != std::string::npos) {
            return std::stoi(pid);
        }
    }
    return 0;
}

// SIGTERM with a box up ends it with an answer of its own, not its default Yes; before any box
// it keeps every later box shut. Either way SDL still hears it as a quit. Each case in a process
// of its own, since the signal stays seen for the rest of the process.
// A hangup (the terminal closed) is a quit signal as SIGTERM is.
TEST_F(SdlWindowSystemTest, AQuitSignalEndsBoxesWithoutAChoice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGHUP}) {
        for (const bool boxUp : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (boxUp ? ", box up" : ", no box yet"));
            EXPECT_EXIT(
                {
                    sdl::SetMessageBoxHelperPath(boxUp ? VESK_MESSAGE_BOX_HELPER : "/nonexistent");
                    std::thread signaller;
                    if (boxUp) {
                        signaller = std::thread([signal] {
                            while (HelperPid() == 0) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                            }
                            kill(getpid(), signal);
                        });
                    } else {
                        raise(signal);
                    }
                    const int first = system->MessageBox(kNoWindow, "Keep it?", "t", mb::YesNo);
                    if (signaller.joinable()) {
                        signaller.join();
                    }
                    sdl::SetMessageBoxHelperPath("/nonexistent");
                    const int later = system->MessageBox(kNoWindow, "Later", "t", mb::YesNo);
                    SDL_PumpEvents();
                    std::fprintf(stderr, "answers %d %d quit %d\n", first, later,
                                 SDL_HasEvent(SDL_QUIT) ? 1 : 0);
                    std::_Exit(0);
                },
                ::testing::ExitedWithCode(0), "answers -1 -1 quit 1");
        }
    }
}

// A window manager of the test's own that drops the first map request of each window and, when
// it maps at all, maps the next one into a frame of its own that it has not mapped yet: the
// window is mapped but not viewable, and a focus request for it is refused with an X error.
// With the check window, SDL knows a window manager runs; without it (one still starting) SDL
// gives the window the keyboard itself once it is shown. A window whose dropped request stays
// unanswered for kRescueAfter is mapped after all, so that a client waiting for it without
// bound (SDL's show) fails the test instead of hanging it.
class FakeWindowManager {
public:
    FakeWindowManager(bool maps, bool checkWindow) : mMaps(maps), mDisplay(XOpenDisplay(nullptr)) {
        const ::Window root = DefaultRootWindow(mDisplay);
        XSelectInput(mDisplay, root, SubstructureRedirectMask);
        if (checkWindow) {
            const ::Window check = XCreateSimpleWindow(mDisplay, root, 0, 0, 1, 1, 0, 0, 0);
            const Atom atom = XInternAtom(mDisplay, "_NET_SUPPORTING_WM_CHECK", False);
            for (const ::Window on : {root, check}) {
                XChangeProperty(mDisplay, on, atom, XA_WINDOW, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&check), 1);
            }
        }
        XSync(mDisplay, False);
        mThread = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
    ~FakeWindowManager() {
        mThread.request_stop();
        mThread.join();
        XCloseDisplay(mDisplay);
    }
    int Requests() const { return mRequests.load(); }
    int Rescues() const { return mRescues.load(); }
    // Before the windows go: none is mapped late once it may be gone.
    void EndRescues() {
        const std::lock_guard lock(mRescueMutex);
        mRescuesEnded = true;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kRescueAfter{10};

    void Run(std::stop_token stop) {
        std::vector<std::pair<::Window, Clock::time_point>> dropped;
        while (!stop.stop_requested()) {
            while (XPending(mDisplay) > 0) {
                XEvent event;
                XNextEvent(mDisplay, &event);
                if (event.type != MapRequest) {
                    continue;
                }
                const ::Window window = event.xmaprequest.window;
                if (++mRequests == 2 && mMaps) {
                    const ::Window frame = XCreateSimpleWindow(
                        mDisplay, DefaultRootWindow(mDisplay), 0, 0, 400, 300, 0, 0, 0);
                    XReparentWindow(mDisplay, window, frame, 0, 0);
                    XMapWindow(mDisplay, window);
                    XFlush(mDisplay);
                } else {
                    dropped.emplace_back(window, Clock::now());
                }
            }
            if (!dropped.empty() && Clock::now() - dropped.front().second > kRescueAfter) {
                const std::lock_guard lock(mRescueMutex);
                if (!mRescuesEnded) {
                    XMapWindow(mDisplay, dropped.front().first);
                    XSync(mDisplay, False);
                    ++mRescues;
                }
                dropped.erase(dropped.begin());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const bool mMaps;
    Display* mDisplay;
    std::atomic<int> mRequests{0};
    std::atomic<int> mRescues{0};
    std::mutex mRescueMutex;
    bool mRescuesEnded = false;  // Guarded by mRescueMutex.
    std::jthread mThread;
};

// A window manager that drops a map request neither hangs the game nor ends it with an X
// error: the window is shown once it is mapped, or reported not shown, never shown unmapped.
TEST(SdlWindowShow, AWindowIsShownOnlyOnceTheWindowManagerMappedIt) {
    for (const bool checkWindow : {false, true}) {
        for (const bool maps : {true, false}) {
            SCOPED_TRACE(std::string(maps ? "maps the second request" : "maps none") +
                         (checkWindow ? ", check window" : ", no check window"));
            PrivateXServer server;
            if (!server.Start()) {
                GTEST_SKIP() << "no Xvfb";
            }
            setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
            FakeWindowManager manager(maps, checkWindow);
            {
                SdlWindowSystem system;
                ASSERT_TRUE(system.VideoAvailable()) << system.VideoError();
                WindowParams params;
                params.title = "Vesk show";
                params.clientSize = Size{320, 240};
                params.procedure = [](const Message&) { return intptr_t{0}; };
                SdlWindow* w = system.FindSdlWindow(system.CreateWindow(params)->Id());
                ASSERT_NE(w, nullptr);
                // The first request is always dropped and waited out; the manager that maps
                // the second may be slow to run on a busy machine.
                const auto patience = std::chrono::milliseconds(maps ? 3000 : 200);
                EXPECT_EQ(w->ShowWatched(patience), maps);
                if (maps) {
                    // Given the keyboard, as a start does.
                    w->Show(ShowCommand::ShowNormal);
                    w->SetFocus();
                }
                EXPECT_EQ(w->IsVisible(), maps);
                // Errors come back to SDL's connection; one would end the process here.
                XSync(w->X11().display, False);
                SDL_PumpEvents();
                XWindowAttributes attributes{};
                XGetWindowAttributes(w->X11().display, w->X11().window, &attributes);
                EXPECT_EQ(attributes.map_state != IsUnmapped, maps);
                manager.EndRescues();
            }
            EXPECT_GE(manager.Requests(), 2);
            EXPECT_EQ(manager.Rescues(), 0) << "shown only once the test's manager gave in";
        }
    }
}

// SDL names no window for a key while it holds no keyboard focus: while the desktop's focus
// follows the pointer, or a new window has the focus before SDL takes it. And it places a click
// where the pointer last moved in the window: after the window moved under a still pointer, or a
// motion came through its old place, that is not where the pointer is. Either way the input
// reaches the window, at the pointer.
TEST(SdlWindowInput, ReachesTheWindowAtThePointerWhereverSdlPlacesIt) {
    PrivateXServer server;
    if (!server.Start("640x480x24")) {
        GTEST_SKIP() << "no Xvfb";
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    SdlWindowSystem system;
    ASSERT_TRUE(system.VideoAvailable()) << system.VideoError();
    WindowParams params;
    params.title = "Vesk input";
    params.position = Point{40, 30};
    params.clientSize = Size{320, 240};
    params.procedure = [](const Message&) { return intptr_t{0}; };
    Window* w = system.CreateWindow(params);
    ASSERT_NE(w, nullptr);
    w->Show(ShowCommand::ShowNormal);
    SdlWindow* sdlWindow = system.FindSdlWindow(w->Id());
    const ::Window xWindow = sdlWindow->X11().window;
    // Pumps for at most a second until a message of the kind comes, or the condition holds.
    const auto await = [&](uint32_t kind, const std::function<bool()>& done = {}) {
        std::optional<Message> found;
        for (int i = 0; i < 200 && !found && !(done && done()); ++i) {
            while (const auto m = system.PeekMessage(true)) {
                if (m->kind == kind && !found) {
                    found = m;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return found;
    };
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const ::Window root = DefaultRootWindow(other);

    XSetInputFocus(other, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(other, False);
    await(0, [] { return SDL_GetKeyboardFocus() == nullptr; });
    ASSERT_EQ(SDL_GetKeyboardFocus(), nullptr);
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = xWindow;
    key.xkey.root = root;
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(other, XK_a);
    XSendEvent(other, xWindow, False, KeyPressMask, &key);
    XSync(other, False);
    const auto down = await(msg::KeyDown);
    ASSERT_TRUE(down) << "a key SDL named no window for";
    EXPECT_EQ(down->window, w->Id());
    EXPECT_EQ(down->wparam, uintptr_t{'A'});

    const Point pointer = w->ClientToScreen(Point{120, 80});
    XWarpPointer(other, 0, root, 0, 0, 0, 0, pointer.x, pointer.y);
    XSync(other, False);
    ASSERT_TRUE(await(msg::MouseMove, [&] { return system.CursorPosition() == pointer; }) ||
                system.CursorPosition() == pointer);
    const Point corner = w->ClientToScreen(Point{});
    XMoveWindow(other, xWindow, 70, 50);
    XSync(other, False);
    await(0, [&] { return !(w->ClientToScreen(Point{}) == corner); });
    ASSERT_EQ(w->ClientToScreen(Point{}), (Point{70, 50}));
    const Point client = w->ScreenToClient(pointer);
    EXPECT_EQ(system.CursorPosition(), pointer);
    XEvent click{};
    click.xbutton.type = ButtonPress;
    click.xbutton.window = xWindow;
    click.xbutton.root = root;
    click.xbutton.same_screen = True;
    click.xbutton.button = Button1;
    click.xbutton.x = client.x;
    click.xbutton.y = client.y;
    XSendEvent(other, xWindow, False, ButtonPressMask, &click);
    XSync(other, False);
    const auto pressed = await(msg::LeftButtonDown);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->window, w->Id());
    EXPECT_EQ((Point{LowSigned(pressed->lparam), HighSigned(pressed->lparam)}), client);

    // A motion read through the window's old place, then the window's move: the cursor is
    // where the pointer is, not where that motion put it.
    system.CursorPosition();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = sdlWindow->SdlId();
    motion.motion.x = 120;
    motion.motion.y = 80;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    await(msg::MouseMove);
    EXPECT_FALSE(system.CursorPosition() == pointer);
    SDL_Event moved{};
    moved.type = SDL_WINDOWEVENT;
    moved.window.windowID = sdlWindow->SdlId();
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    ASSERT_EQ(SDL_PushEvent(&moved), 1);
    await(0, [&] { return system.CursorPosition() == pointer; });
    EXPECT_EQ(system.CursorPosition(), pointer);
    XCloseDisplay(other);
}

// A window system on an X server of the test's own, and another client of that server.
class SdlOnPrivateX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mServer.Start()) {
            GTEST_SKIP() << "no Xvfb";
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
        mSystem = std::make_unique<SdlWindowSystem>();
        ASSERT_TRUE(mSystem->VideoAvailable()) << mSystem->VideoError();
        mOther = XOpenDisplay(nullptr);
        ASSERT_NE(mOther, nullptr);
    }
    void TearDown() override {
        if (mOther != nullptr) {
            XCloseDisplay(mOther);
        }
        mSystem.reset();
    }
    SdlWindow* Open(const char* title, Size size, bool visible) {
        WindowParams params;
        params.title = title;
        params.clientSize = size;
        params.procedure = [](const Message&) { return intptr_t{0}; };
        params.visible = visible;
        Window* w = mSystem->CreateWindow(params);
        return w != nullptr ? mSystem->FindSdlWindow(w->Id()) : nullptr;
    }

    PrivateXServer mServer;  // first, so that it goes last
    std::unique_ptr<SdlWindowSystem> mSystem;
    Display* mOther = nullptr;
};

// Keys the desktop sent a window that goes before the game read them (a screen-mode switch
// ends the old window right after the new one took the keyboard) reach the window left.
TEST_F(SdlOnPrivateX, AKeySentToAWindowThatGoesReachesTheOneLeft) {
    SdlWindow* old = Open("Vesk old", Size{160, 120}, true);
    SdlWindow* fresh = Open("Vesk new", Size{160, 120}, true);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(fresh, nullptr);
    SdlWindowSystem& system = *mSystem;
    while (system.PeekMessage(true)) {
    }
    Display* other = mOther;
    const ::Window xOld = old->X11().window;
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = xOld;
    key.xkey.root = DefaultRootWindow(other);
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(other, XK_Return);
    XSendEvent(other, xOld, False, KeyPressMask, &key);
    XSync(other, False);
    // The key now waits in SDL's connection, read but not yet turned into SDL's events.
    XSync(old->X11().display, False);
    system.DestroyWindow(old->Id());
    std::optional<Message> down;
    while (const auto m = system.PeekMessage(true)) {
        if (m->kind == msg::KeyDown && !down) {
            down = m;
        }
    }
    ASSERT_TRUE(down) << "the key was lost with its window";
    EXPECT_EQ(down->window, fresh->Id());
    EXPECT_EQ(down->wparam, uintptr_t{0x0D});
}

// SDL makes a colour map for each window and never frees it: a window gone takes its own map
// with it, and one still there keeps its map.
TEST_F(SdlOnPrivateX, AWindowGoneLeavesNoColourMapBehind) {
    Display* other = mOther;
    static std::atomic<int> lastError{0};
    const auto exists = [&](Colormap map) {
        const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent* error) {
            lastError = error->error_code;
            return 0;
        });
        lastError = 0;
        XColor color{};
        XQueryColor(other, map, &color);
        XSync(other, False);
        XSetErrorHandler(before);
        return lastError != BadColor;
    };
    const auto mapOf = [&](const SdlWindow& w) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(other, w.X11().window, &attributes);
        return attributes.colormap;
    };
    SdlWindow* kept = Open("Vesk kept", Size{64, 48}, true);
    ASSERT_NE(kept, nullptr);
    const Colormap keptMap = mapOf(*kept);
    Display* sdlDisplay = kept->X11().display;
    for (int i = 0; i < 5; ++i) {
        SdlWindow* gone = Open("Vesk gone", Size{64, 48}, true);
        ASSERT_NE(gone, nullptr);
        const Colormap map = mapOf(*gone);
        ASSERT_TRUE(exists(map));
        mSystem->DestroyWindow(gone->Id());
        XSync(sdlDisplay, False);
        EXPECT_FALSE(exists(map)) << "window " << i;
    }
    EXPECT_TRUE(exists(keptMap));
    EXPECT_TRUE(exists(DefaultColormap(other, DefaultScreen(other))));
}

// The server refuses the keyboard to a window whose window manager has not yet mapped its
// frame: the focus waits for the frame, so that a window made by a screen-mode switch has the
// keyboard before the old one goes.
TEST_F(SdlOnPrivateX, TheFocusWaitsForTheWindowManagersFrame) {
    SdlWindow* w = Open("Vesk frame", Size{160, 120}, false);
    ASSERT_NE(w, nullptr);
    Display* other = mOther;
    const ::Window frame =
        XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 200, 160, 0, 0, 0);
    XReparentWindow(other, w->X11().window, frame, 0, 20);
    XMapWindow(other, w->X11().window);
    XSync(other, False);
    ASSERT_FALSE(x11::IsWindowViewable(other, w->X11().window));
    // The manager maps the frame while the focus waits.
    struct FrameClock : FakeClock {
        std::function<void()> sleeping;
        void SleepMs(uint32_t ms) override {
            FakeClock::SleepMs(ms);
            if (sleeping) {
                std::exchange(sleeping, nullptr)();
            }
        }
    } clock;
    clock.sleeping = [&] {
        XMapWindow(other, frame);
        XSync(other, False);
    };
    SetClock(&clock);
    w->SetFocus();
    SetClock(nullptr);
    XSync(w->X11().display, False);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(other, &focus, &revert);
    EXPECT_EQ(focus, w->X11().window);
    // The frame's end would take the window with it.
    XReparentWindow(other, w->X11().window, DefaultRootWindow(other), 0, 0);
    XDestroyWindow(other, frame);
}

// Only a refused focus is kept from the handler that was there before the filter; any other
// error still reaches it.
TEST(X11ErrorFilter, OnlyFocusErrorsAreKeptFromTheHandlerBefore) {
    PrivateXServer server;
    if (!server.Start()) {
        GTEST_SKIP() << "no Xvfb";
    }
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    static std::vector<int> reached;
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent* error) {
        reached.push_back(error->request_code);
        return 0;
    });
    x11::FilterFocusErrors();
    const ::Window gone =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    struct Case {
        const char* request;
        void (*send)(Display*, ::Window);
        int code;
        bool reaches;
    };
    for (const Case& c :
         {Case{"focus",
               [](Display* d, ::Window w) { XSetInputFocus(d, w, RevertToParent, CurrentTime); },
               X_SetInputFocus, false},
          Case{"map", [](Display* d, ::Window w) { XMapWindow(d, w); }, X_MapWindow, true}}) {
        SCOPED_TRACE(c.request);
        reached.clear();
        c.send(display, gone);
        XSync(display, False);
        EXPECT_EQ(reached, c.reaches ? std::vector<int>{c.code} : std::vector<int>{});
    }
    XSetErrorHandler(before);
    XCloseDisplay(display);
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name) {
        if (const char* old = std::getenv(name)) {
            mOld = old;
        }
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { mOld ? setenv(mName, mOld->c_str(), 1) : unsetenv(mName); }

private:
    const char* mName;
    std::optional<std::string> mOld;
};

// SDL draws into its offscreen driver when it cannot reach a desktop: that is a failed start,
// unless that driver was asked for. Without a desktop nothing is tried, no box either.
TEST(SdlVideoStart, FallingBackToNoScreenIsNoStartUnlessThatDriverWasAsked) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    int number = 4000;
    while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
           std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
        ++number;
    }
    const std::string unreachable = ":" + std::to_string(number);
    struct Case {
        const char* display;
        const char* driver;
        bool started;
    };
    for (const Case& c :
         {Case{unreachable.c_str(), nullptr, false}, Case{unreachable.c_str(), "", false},
          Case{unreachable.c_str(), "offscreen", true}, Case{nullptr, nullptr, false},
          Case{nullptr, "offscreen", true}}) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(unset)") +
                     " SDL_VIDEODRIVER=" + (c.driver ? c.driver : "(unset)"));
        const ScopedEnv display("DISPLAY", c.display);
        const ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        const ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
        SdlWindowSystem system;
        EXPECT_EQ(system.VideoAvailable(), c.started);
        if (!c.started) {
            EXPECT_NE(system.VideoError().find(c.display != nullptr ? "could not be reached"
                                                                    : "no desktop is named"),
                      std::string::npos)
                << system.VideoError();
            static std::atomic<int> lookups{0};
            lookups = 0;
            sdl::SetHelperLookupHook([] { ++lookups; });
            testing::internal::CaptureStderr();
            EXPECT_EQ(system.MessageBox(kNoWindow, "No desktop.", "Vesk", mb::Ok), mb::Failed);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vesk: No desktop.\n");
            if (c.display == nullptr) {
                // The crash windows' boxes too.
                EXPECT_FALSE(sdl::ShowMessageBox(SDL_MESSAGEBOX_ERROR, "Vesk", "No desktop.",
                                                 {{"OK", mb::IdOk}}, mb::IdOk, mb::IdOk));
            }
            sdl::SetHelperLookupHook(nullptr);
            EXPECT_EQ(lookups, 0);
        }
    }
}

PrivateXServer* gServerToEnd = nullptr;

// Stands between the clients and an X server as the network would, and ends the server at the
// first request that follows a connection's setup: the client is then still inside its
// XOpenDisplay, after the server took it. DISPLAY names the stand-in (over TCP) from Start on.
class ServerEndingAfterSetup {
public:
    ServerEndingAfterSetup() = default;
    ServerEndingAfterSetup(const ServerEndingAfterSetup&) = delete;
    ServerEndingAfterSetup& operator=(const ServerEndingAfterSetup&) = delete;

    // `server` must have started; false when it takes no connection or no display number is
    // free to listen as.
    bool Start(PrivateXServer& server) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] != ':') {
            return false;
        }
        mUpstream = ConnectTo(std::string("/tmp/.X11-unix/X") + (display + 1));
        if (mUpstream < 0) {
            return false;
        }
        mListener = socket(AF_INET, SOCK_STREAM, 0);
        // A number this test listened as a moment ago is free again.
        const int reuse = 1;
        setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int number = 100;
        for (; number < 1000; ++number) {
            address.sin_port = htons(static_cast<uint16_t>(6000 + number));
            if (bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                break;
            }
        }
        if (number == 1000 || listen(mListener, 4) != 0) {
            return false;
        }
        setenv("DISPLAY", ("127.0.0.1:" + std::to_string(number)).c_str(), 1);
        mThread = std::thread([this, &server] { Relay(server); });
        return true;
    }

    ~ServerEndingAfterSetup() {
        if (mListener >= 0) {
            shutdown(mListener, SHUT_RDWR);
        }
        if (mThread.joinable()) {
            mThread.join();
        }
        if (mListener >= 0) {
            close(mListener);
        }
        if (mUpstream >= 0) {
            close(mUpstream);
        }
    }

private:
    // The server's socket, as Xlib finds it: the abstract one, else the file.
    static int ConnectTo(const std::string& path) {
        for (const bool abstract : {true, false}) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
                return fd;
            }
            close(fd);
        }
        return -1;
    }

    static bool WriteAll(int fd, const char* bytes, ssize_t size) {
        while (size > 0) {
            const ssize_t written = send(fd, bytes, static_cast<size_t>(size), MSG_NOSIGNAL);
            if (written <= 0) {
                return false;
            }
            bytes += written;
            size -= written;
        }
        return true;
    }

    void Relay(PrivateXServer& server) {
        const int client = accept(mListener, nullptr, nullptr);
        // One connection only: another would wait for good for an answer.
        shutdown(mListener, SHUT_RDWR);
        if (client < 0) {
            return;
        }
        const int upstream = mUpstream;
        bool answered = false;  // the server has begun its answer to the setup
        char buffer[4096];
        for (;;) {
            pollfd fds[] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (poll(fds, 2, -1) <= 0) {
                break;
            }
            if (fds[1].revents != 0) {
                const ssize_t got = read(upstream, buffer, sizeof buffer);
                if (got <= 0 || !WriteAll(client, buffer, got)) {
                    break;
                }
                answered = true;
            }
            if (fds[0].revents != 0) {
                const ssize_t got = read(client, buffer, sizeof buffer);
                if (got > 0 && answered) {
                    // The client waits for the whole answer before it asks anything more.
                    server.End();
                    break;
                }
                if (got <= 0 || !WriteAll(upstream, buffer, got)) {
                    break;
                }
            }
        }
        close(client);
    }

    int mListener = -1;
    int mUpstream = -1;  // the server's end
    std::thread mThread;
};

// From the first call on, the desktop's loss is the program's: an X server that ends while SDL
// is still opening its connection, or has just opened it, before any window, gives the program's
// one line and status 1, never Xlib's words nor death by SIGPIPE. A start that goes on leaves
// SIGPIPE ignored. Each in a process of its own: the handlers are the process's.
TEST(SdlVideoStart, TheDesktopGoneAsSdlConnectsEndsWithTheProgramsLine) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no Xvfb";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    // The program's line once, and no word of Xlib's.
    class ProgramsLineOnly : public testing::MatcherInterface<const std::string&> {
    public:
        bool MatchAndExplain(const std::string& err,
                             testing::MatchResultListener* /*listener*/) const override {
            const std::string line = std::string(kDesktopLostText) + "\n";
            const size_t at = err.find(line);
            return at != std::string::npos && err.find(line, at + 1) == std::string::npos &&
                   err.find("XIO") == std::string::npos &&
                   err.find("X connection to") == std::string::npos;
        }
        void DescribeTo(std::ostream* os) const override {
            *os << "the desktop's loss told once, in the program's words only";
        }
    };
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            PrivateXServer server;
            ServerEndingAfterSetup standIn;
            if (!server.Start() || !standIn.Start(server)) {
                std::_Exit(20);
            }
            SdlWindowSystem system;
            std::_Exit(21);  // came back
        },
        testing::ExitedWithCode(1), testing::Matcher<const std::string&>(new ProgramsLineOnly));
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            PrivateXServer server;
            if (!server.Start()) {
                std::_Exit(20);
            }
            gServerToEnd = &server;
            SdlWindowSystem::SetVideoStartedHook([] { gServerToEnd->End(); });
            SdlWindowSystem system;
            std::_Exit(21);  // came back
        },
        testing::ExitedWithCode(1), testing::Matcher<const std::string&>(new ProgramsLineOnly));
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            PrivateXServer server;
            if (!server.Start()) {
                std::_Exit(20);
            }
            SdlWindowSystem system;
            struct sigaction pipe {};
            sigaction(SIGPIPE, nullptr, &pipe);
            const int status = !system.VideoAvailable() ? 22 : pipe.sa_handler == SIG_IGN ? 0 : 23;
            // Not left behind: it would hold the test's pipe open.
            server.End();
            std::_Exit(status);
        },
        testing::ExitedWithCode(0), "");
}

// While its box is up, shown from another thread as the loading thread shows one, the game's
// own keys go nowhere, nor do those typed meanwhile once the box is gone.
TEST_F(SdlWindowSystemTest, KeysTypedWhileABoxIsUpAreForNobody) {
    Window* w = ShowWindow("Vesk keys");
    ASSERT_NE(w, nullptr);
    const uint32_t sdlId = system->FindSdlWindow(w->Id())->SdlId();
    auto press = [sdlId](SDL_Keycode key, SDL_Scancode code) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = sdlId;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    };
    auto keysRead = [this] {
        int keys = 0;
        while (const auto m = system->PeekMessage(true)) {
            keys += m->kind == msg::KeyDown ? 1 : 0;
        }
        return keys;
    };
    keysRead();

    sdl::SetMessageBoxHelperPath(VESK_MESSAGE_BOX_HELPER);
    std::thread box([&] { system->MessageBox(w->Id(), "Keep it?", "t", mb::Ok); });
    pid_t helper = 0;
    while ((helper = HelperPid()) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    press(SDLK_a, SDL_SCANCODE_A);
    EXPECT_EQ(keysRead(), 0);
    press(SDLK_b, SDL_SCANCODE_B);
    kill(-helper, SIGKILL);  // the box ends unanswered
    box.join();
    EXPECT_EQ(keysRead(), 0);
    press(SDLK_c, SDL_SCANCODE_C);
    const auto after = WaitFor(msg::KeyDown);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->wparam, uintptr_t{'C'});
}

// A failed group is told from the loading thread, whose SDL data (the error text a message
// box clears) must go with it: the leak check at the end of a run finds it otherwise.
TEST(SdlThreadData, GoesWithAThreadSdlDidNotStart) {
    std::thread([] {
        SDL_ClearError();
        FreeSdlThreadDataAtThreadEnd();
    }).join();
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace platform
