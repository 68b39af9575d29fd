// Xlib's names (Window, Display...) stay inside this file.
#include "platform/sdl/X11Focus.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>

namespace platform::x11 {

namespace {

// The handler found when ours was installed; errors of any connection reach it.
std::atomic<XErrorHandler> gNextHandler{nullptr};

// A refused focus request returns 0, which drops the error. Any other error goes to the handler
// saved by FilterFocusErrors, and is dropped too when none was saved.
int PassAllButFocusErrors(Display* display, XErrorEvent* error) {
    if (error->request_code == X_SetInputFocus) {
        return 0;
    }
    const XErrorHandler next = gNextHandler.load();
    return next != nullptr ? next(display, error) : 0;
}

}  // namespace

void FilterFocusErrors() {
    const XErrorHandler previous = XSetErrorHandler(PassAllButFocusErrors);
    // Without this check, a second call would save our own handler as the next one, and every
    // other error would then pass to itself without end.
    if (previous != PassAllButFocusErrors) {
        gNextHandler.store(previous);
    }
}

bool IsWindowViewable(_XDisplay* display, unsigned long window) {
    XWindowAttributes attributes{};
    return display != nullptr && window != 0 &&
           XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

unsigned long KeyboardFocus(_XDisplay* display) {
    if (display == nullptr) {
        return 0;
    }
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // A focus that follows the pointer has no one window, so it reads as 0, like no focus.
    return focus == PointerRoot ? 0 : focus;
}

bool PointerPosition(_XDisplay* display, int& x, int& y) {
    if (display == nullptr) {
        return false;
    }
    ::Window root = 0;
    ::Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX,
                         &windowY, &mask) == True;
}

}  // namespace platform::x11
