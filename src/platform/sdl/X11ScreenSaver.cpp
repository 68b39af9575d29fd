// Xlib's names (Window, Status, None...) stay inside this file.
#include "platform/sdl/X11ScreenSaver.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/sdl/X11ConnectionLoss.h"

namespace platform {

// One info buffer serves every query, and each query overwrites it.
struct X11ScreenSaver::State {
    Display* display = nullptr;
    XScreenSaverInfo* info = nullptr;
};

std::unique_ptr<X11ScreenSaver> X11ScreenSaver::Open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    // The connection is kept before the extension query, so a break there does not end the
    // process.
    x11::KeepAfterLoss(display);
    int eventBase = 0;
    int errorBase = 0;
    XScreenSaverInfo* info = nullptr;
    if (XScreenSaverQueryExtension(display, &eventBase, &errorBase) != 0) {
        info = XScreenSaverAllocInfo();
    }
    // Without the extension, or when allocation fails, there is no watcher at all.
    if (info == nullptr) {
        x11::CloseConnection(display);
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->display = display;
    state->info = info;
    return std::unique_ptr<X11ScreenSaver>(new X11ScreenSaver(std::move(state)));
}

X11ScreenSaver::X11ScreenSaver(std::unique_ptr<State> state) : mState(std::move(state)) {}

X11ScreenSaver::~X11ScreenSaver() {
    XFree(mState->info);
    x11::CloseConnection(mState->display);
}

X11ScreenSaver::Settings X11ScreenSaver::ReadSettings() {
    int timeout = 0;
    int interval = 0;
    int preferBlanking = 0;
    int allowExposures = 0;
    XGetScreenSaver(mState->display, &timeout, &interval, &preferBlanking, &allowExposures);
    Settings settings;
    // A timeout of 0 turns the saver off; so does a client that suspended it (a video player).
    const bool queried = XScreenSaverQueryInfo(mState->display, DefaultRootWindow(mState->display),
                                               mState->info) != 0;
    // Take a timeout of 600 with state ScreenSaverOff: active is true and timeoutSeconds is 600.
    // With a timeout of 600 and state ScreenSaverDisabled, active is false but timeoutSeconds
    // stays 600. A failed query is not taken as disabled.
    settings.active = timeout > 0 && !(queried && mState->info->state == ScreenSaverDisabled);
    // A negative timeout also reads as 0.
    settings.timeoutSeconds = timeout > 0 ? static_cast<uint32_t>(timeout) : 0;
    return settings;
}

// The idle time comes from the extension, and nullopt means the query failed.
std::optional<uint32_t> X11ScreenSaver::IdleMilliseconds() {
    if (XScreenSaverQueryInfo(mState->display, DefaultRootWindow(mState->display), mState->info) ==
        0) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(mState->info->idle);
}

// This is true only when the query succeeds and the saver is on. A failed query reads as not
// running.
bool X11ScreenSaver::IsRunning() {
    return XScreenSaverQueryInfo(mState->display, DefaultRootWindow(mState->display),
                                 mState->info) != 0 &&
           mState->info->state == ScreenSaverOn;
}

}  // namespace platform
