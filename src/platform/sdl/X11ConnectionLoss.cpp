// Xlib's names (Display...) stay inside this file.
#include "platform/sdl/X11ConnectionLoss.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/WindowSystem.h"

namespace platform::x11 {

namespace {

// Xlib's handler is one for the process, so what it reads is too. A connection may be kept
// twice for a moment (one closed, the next opened at its address), hence slots, not a set.
constexpr size_t kSlots = 16;
std::array<std::atomic<Display*>, kSlots> gKept{};
std::atomic<bool> gLost{false};
std::atomic<bool> gQuiet{false};
std::once_flag gInstalled;
// The thread that ends the program and how; `gEnd` is touched by that thread alone.
std::atomic<std::thread::id> gEndThread{};
std::function<int()> gEnd;

// On the ending thread: never returns. Elsewhere, or when the end itself made a call on a
// broken connection, returns at once.
void EndHereIfEndingThread() {
    if (gEndThread.load() != std::this_thread::get_id()) {
        return;
    }
    gEndThread.store(std::thread::id{});
    const std::function<int()> end = std::move(gEnd);
    _exit(end ? end() : 1);
}

bool IsKept(Display* display) {
    for (const auto& slot : gKept) {
        if (slot.load() == display) {
            return true;
        }
    }
    return false;
}

// Runs on the thread that found the connection broken, before the connection's own handler.
int OnBrokenConnection(Display* display) {
    gLost.store(true);
    EndHereIfEndingThread();
    if (!IsKept(display)) {
        if (!gQuiet.load()) {
            const std::string_view line = kDesktopLostText;
            static_cast<void>(write(STDERR_FILENO, line.data(), line.size()));
            static_cast<void>(write(STDERR_FILENO, "\n", 1));
        }
        _exit(1);
    }
    return 0;
}

// Returning lets Xlib's call return as on any failure.
void OnKeptConnectionBroken(Display* /*display*/, void* lost) {
    if (lost != nullptr) {
        static_cast<std::atomic<bool>*>(lost)->store(true);
    }
}

void Install() {
    std::call_once(gInstalled, [] { XSetIOErrorHandler(OnBrokenConnection); });
}

}  // namespace

void KeepAfterLoss(_XDisplay* display, std::atomic<bool>* lost) {
    if (display == nullptr) {
        return;
    }
    Install();
    // Set before the slot is taken: until then a break ends the process, never through exit.
    XSetIOErrorExitHandler(display, OnKeptConnectionBroken, lost);
    for (auto& slot : gKept) {
        Display* expected = nullptr;
        if (slot.compare_exchange_strong(expected, display)) {
            return;
        }
    }
    // Out of slots: the connection ends the process when it breaks, as a library's would.
}

void ForgetConnection(_XDisplay* display) {
    for (auto& slot : gKept) {
        Display* expected = display;
        if (display != nullptr && slot.compare_exchange_strong(expected, nullptr)) {
            return;
        }
    }
}

void CloseConnection(_XDisplay* display) {
    // Left open, it is never called again: no Xlib call on it (even to drop its owner's flag)
    // may wait on a server gone.
    if (display == nullptr || gLost.load()) {
        return;
    }
    XCloseDisplay(display);
    ForgetConnection(display);
}

bool DesktopLost() {
    return gLost.load();
}

bool DesktopAnswers() {
    // Only an X server is asked.
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        return !gLost.load();
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        gLost.store(true);
        return false;
    }
    KeepAfterLoss(display);
    XSync(display, False);
    CloseConnection(display);
    return !gLost.load();
}

void EndOnThisThreadWhenLost(std::function<int()> end) {
    Install();
    if (!end) {
        if (gEndThread.load() == std::this_thread::get_id()) {
            gEndThread.store(std::thread::id{});
            gEnd = nullptr;
        }
        return;
    }
    gEnd = std::move(end);
    gEndThread.store(std::this_thread::get_id());
}

void EndQuietlyWhenLost() {
    gQuiet.store(true);
    IgnoreBrokenPipes();
    Install();
}

void TakeLossFromFirstCall() {
    IgnoreBrokenPipes();
    Install();
}

void IgnoreBrokenPipes() {
    // A write to the server's closed socket raises SIGPIPE, which would end the process before
    // Xlib could report the break.
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform::x11
