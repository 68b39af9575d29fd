#pragma once

struct SDL_Window;

namespace platform::sdl {

// SDL_DestroyWindow, and the colour map SDL made for the window: SDL makes one for every X11
// window and never frees it, so each window made and gone (a screen-mode switch makes one) would
// leave one more on the server for the life of the process. Main thread; not after the desktop
// went away, when no call on the connection returns.
void DestroyWindow(SDL_Window* window);

}  // namespace platform::sdl
