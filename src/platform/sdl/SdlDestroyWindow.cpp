// Xlib's names (Window, Display...) stay inside this file.
#include "platform/sdl/SdlDestroyWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::sdl {

void DestroyWindow(SDL_Window* window) {
    if (window == nullptr) {
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    Display* display = nullptr;
    Colormap own = 0;
    XWindowAttributes attributes{};
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
        XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0 &&
        attributes.screen != nullptr && attributes.colormap != 0 &&
        attributes.colormap != DefaultColormapOfScreen(attributes.screen)) {
        display = info.info.x11.display;
        own = attributes.colormap;
    }
    SDL_DestroyWindow(window);
    // SDL keeps the map only in the window's own data, gone now.
    if (own != 0) {
        XFreeColormap(display, own);
        XFlush(display);
    }
}

}  // namespace platform::sdl
