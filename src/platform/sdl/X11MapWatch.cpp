// Xlib's names (Window, Display...) stay inside this file.
#include "platform/sdl/X11MapWatch.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <cstdio>

#include "platform/sdl/X11ConnectionLoss.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// True when the server said the window was mapped before `end`. A word sent by another client
// does not count; a server gone says nothing more.
bool AwaitMapNotify(Display* display, Window window, Clock::time_point end,
                    const std::atomic<bool>& lost) {
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.window == window &&
                event.xmap.send_event == 0) {
                return true;
            }
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || lost) {
            return false;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

bool X11MapWatch::Map(unsigned long window, std::chrono::milliseconds patience) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        // A server that takes no client any more has gone: no window is shown, and none was
        // refused.
        static_cast<void>(x11::DesktopAnswers());
        return false;
    }
    std::atomic<bool> lost{false};
    x11::KeepAfterLoss(display, &lost);
    // Selected before the state is read: a map after the reading is heard.
    XSelectInput(display, window, StructureNotifyMask);
    XWindowAttributes attributes{};
    bool mapped = XGetWindowAttributes(display, window, &attributes) != 0 &&
                  attributes.map_state != IsUnmapped;
    for (int request = 1; request <= 2 && !mapped && !lost; ++request) {
        if (request == 2) {
            std::fputs("The window was not shown in time; asking the window manager again.\n",
                       stderr);
        }
        XMapRaised(display, window);
        XFlush(display);
        mapped = AwaitMapNotify(display, window, Clock::now() + patience, lost);
    }
    x11::CloseConnection(display);
    return mapped;
}

}  // namespace platform
