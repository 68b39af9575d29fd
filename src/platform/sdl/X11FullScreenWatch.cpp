// Xlib's names (Window, Display...) stay inside this file.
#include "platform/sdl/X11FullScreenWatch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/sdl/X11ConnectionLoss.h"

namespace platform {

namespace {

// These are the EWMH values for adding a state and for a request sent by a normal application.
constexpr long kStateAdd = 1;
constexpr long kSourceApplication = 1;

}  // namespace

struct X11FullScreenWatch::State {
    Display* display = nullptr;
    Window window = 0;
    Window root = 0;
    Atom wmCheck = 0;
    Atom wmState = 0;
    Atom netState = 0;
    Atom fullScreen = 0;
    int wake[2] = {-1, -1};         // written to end the watch; no child of the game inherits it
    std::atomic<bool> lost{false};  // the server went away: the watch has nothing left to do

    // Pipe ends are closed only if they were opened. CloseConnection does nothing on a null
    // display, and it leaves a connection open once the desktop is lost.
    ~State() {
        for (const int fd : wake) {
            if (fd >= 0) {
                close(fd);
            }
        }
        x11::CloseConnection(display);
    }
};

std::unique_ptr<X11FullScreenWatch> X11FullScreenWatch::Start(unsigned long window) {
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(nullptr);
    // Kept before any check, so an early return hands a kept connection to the State destructor.
    // KeepAfterLoss ignores a null display.
    x11::KeepAfterLoss(state->display, &state->lost);
    if (window == 0 || state->display == nullptr || pipe2(state->wake, O_CLOEXEC) != 0) {
        return nullptr;
    }
    Display* display = state->display;
    state->window = window;
    state->root = DefaultRootWindow(display);
    state->wmCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    state->wmState = XInternAtom(display, "WM_STATE", False);
    state->netState = XInternAtom(display, "_NET_WM_STATE", False);
    state->fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XSelectInput(display, state->root, PropertyChangeMask);
    // Read after the selection: a window manager naming itself later is heard.
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* value = nullptr;
    // A failed read counts as no manager, just like a root without the property.
    const bool managed =
        XGetWindowProperty(display, state->root, state->wmCheck, 0, 1, False, XA_WINDOW, &type,
                           &format, &items, &left, &value) == Success &&
        items > 0;
    if (value != nullptr) {
        XFree(value);
    }
    if (managed) {
        // One that runs already frames the window when it is mapped, as it should.
        return nullptr;
    }
    // StructureNotifyMask brings the window's ReparentNotify and DestroyNotify. PropertyChangeMask
    // brings a manager's WM_STATE writes.
    XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
    // The server takes both selections before the thread starts reading, so no event after this
    // point is missed.
    XSync(display, False);
    return std::unique_ptr<X11FullScreenWatch>(new X11FullScreenWatch(std::move(state)));
}

X11FullScreenWatch::X11FullScreenWatch(std::unique_ptr<State> state) : mState(std::move(state)) {
    // The thread starts only once mState is set, because Run reads it from its first line.
    mThread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

// The byte wakes a poll that waits without limit. join() runs before mState is destroyed, so Run
// never reads a freed State. If Run has already returned, the byte stays unread.
X11FullScreenWatch::~X11FullScreenWatch() {
    mThread.request_stop();
    const char wake = 0;
    static_cast<void>(write(mState->wake[1], &wake, 1));
    mThread.join();
}

void X11FullScreenWatch::Run(std::stop_token stop) {
    State& s = *mState;
    // The loop also ends, in the body, when the window is destroyed.
    while (!stop.stop_requested() && !s.lost) {
        while (XPending(s.display) > 0) {
            XEvent event;
            XNextEvent(s.display, &event);
            // A manager has started and named itself on the root since the watch began.
            const bool managerAppeared =
                event.type == PropertyNotify && event.xproperty.window == s.root &&
                event.xproperty.atom == s.wmCheck && event.xproperty.state == PropertyNewValue;
            // A manager has taken the window: it either put the window in a frame or wrote
            // WM_STATE on it.
            const bool takenOver =
                (event.type == ReparentNotify && event.xreparent.window == s.window &&
                 event.xreparent.parent != s.root) ||
                (event.type == PropertyNotify && event.xproperty.window == s.window &&
                 event.xproperty.atom == s.wmState && event.xproperty.state == PropertyNewValue);
            if (event.type == DestroyNotify && event.xdestroywindow.window == s.window) {
                return;
            }
            if (!managerAppeared && !takenOver) {
                continue;
            }
            // Zero-initialised, so data.l[2], the second state, is none. EWMH asks for the message
            // to go to the root with both substructure masks.
            XEvent ask{};
            ask.xclient.type = ClientMessage;
            ask.xclient.window = s.window;
            ask.xclient.message_type = s.netState;
            ask.xclient.format = 32;
            ask.xclient.data.l[0] = kStateAdd;
            ask.xclient.data.l[1] = static_cast<long>(s.fullScreen);
            ask.xclient.data.l[3] = kSourceApplication;
            XSendEvent(s.display, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &ask);
            XFlush(s.display);
            mRequests.fetch_add(1);
        }
        pollfd fds[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.wake[0], POLLIN, 0}};
        // A broken connection still wakes this poll. The loop condition then sees `lost` and
        // stops.
        poll(fds, 2, -1);
    }
}

}  // namespace platform
