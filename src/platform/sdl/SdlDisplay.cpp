#include "platform/sdl/SdlDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Debug.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/X11ShmPicture.h"

namespace platform {

namespace {

// The pictures are converted when shown, so only the size of the desktop's pixels matters:
// two bytes keep their own 16-bit layout, anything else counts as X8R8G8B8.
PixelFormat FormatOf(uint32_t sdlFormat) {
    if (SDL_BYTESPERPIXEL(sdlFormat) == 2) {
        int bits = 0;
        Uint32 red = 0;
        Uint32 green = 0;
        Uint32 blue = 0;
        Uint32 alpha = 0;
        if (SDL_PixelFormatEnumToMasks(sdlFormat, &bits, &red, &green, &blue, &alpha) == SDL_TRUE) {
            const PixelFormat format{16, red, green, blue};
            if (IsSurfaceFormat(format)) {
                return format;
            }
        }
        return PixelFormat::Rgb565();
    }
    return PixelFormat::Xrgb8888();
}

// The usual desktop takes our 32-bit pixels as they are.
bool SameLayout(const SDL_Surface& target) {
    return target.format->format == SDL_PIXELFORMAT_RGB888 ||
           target.format->format == SDL_PIXELFORMAT_ARGB8888;
}

// Rows of 0xFFRRGGBB pixels, `fromStride` pixels apart, into the target's layout at `to`: a 16-bit
// one here, eight pixels a step, any other through SDL. False where SDL cannot.
bool ConvertFromArgb(const uint32_t* from, size_t fromStride, int32_t width, int32_t height,
                     const SDL_Surface& target, uint8_t* to) {
    const SDL_PixelFormat& format = *target.format;
    if (format.BytesPerPixel == 2) {
        const PixelFormat narrow{16, format.Rmask, format.Gmask, format.Bmask};
        for (int32_t y = 0; y < height; ++y) {
            NarrowFromArgb(
                from + static_cast<size_t>(y) * fromStride, width, narrow,
                reinterpret_cast<uint16_t*>(to + static_cast<ptrdiff_t>(y) * target.pitch));
        }
        return true;
    }
    return SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, from,
                             static_cast<int>(fromStride * 4), format.format, to,
                             target.pitch) == 0;
}

SurfaceRect Clip(const SurfaceRect& a, const SurfaceRect& b) {
    SurfaceRect out{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
    if (out.right <= out.left || out.bottom <= out.top) {
        return {};
    }
    return out;
}

}  // namespace

DisplayResult SdlDisplay::Create(std::unique_ptr<DisplaySystem>& out) {
    out.reset();
    // The window surface is shown from the cursor thread too. SDL would otherwise back it
    // with an OpenGL renderer, whose context belongs to one thread; the plain framebuffer
    // (shared memory images on X11) has no such tie.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        DebugOutput(std::string("SDL video for the display: ") + SDL_GetError() + "\r\n");
        return DDERR_NODIRECTDRAWHW;
    }
    out.reset(new SdlDisplay());
    return DD_OK;
}

SdlDisplay::~SdlDisplay() {
    {
        // Surfaces may outlive the display; the memory shared with the server does not.
        std::lock_guard lock(Core().mutex);
        DropSharedPictureLocked();
        DropScaledPictureLocked();
        DropStandInLocked();
    }
    Shutdown();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlDisplay::ShowsOnlyChanges() const {
    const auto* window = dynamic_cast<const SdlWindow*>(Core().window);
    return window == nullptr || !window->Exposed();
}

bool SdlDisplay::ShowsFromThisThread() {
    if (OnOwnThread()) {
        return true;
    }
    std::lock_guard lock(Core().mutex);
    return mShared != nullptr && !FullScreenLocked();
}

SdlWindow* SdlDisplay::WindowLocked() {
    return dynamic_cast<SdlWindow*>(Core().window);
}

SDL_Window* SdlDisplay::HandleLocked() {
    const SdlWindow* window = WindowLocked();
    return window != nullptr ? window->Handle() : nullptr;
}

int SdlDisplay::DisplayIndexLocked() {
    SDL_Window* window = HandleLocked();
    const int index = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    return index >= 0 ? index : 0;
}

std::vector<DisplayMode> SdlDisplay::BackendModes() {
    const int index = DisplayIndexLocked();
    std::vector<DisplayMode> modes;
    const int count = SDL_GetNumDisplayModes(index);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(index, i, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            modes.push_back(
                {mode.w, mode.h, 0, static_cast<uint32_t>(std::max(mode.refresh_rate, 0))});
        }
    }
    if (modes.empty()) {
        modes.push_back(BackendDesktopMode());
    }
    return modes;
}

std::optional<DisplayMode> SdlDisplay::BackendFullScreenMode(int32_t width, int32_t height) {
    // Any picture can be scaled to the desktop's own mode.
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return std::nullopt;
    }
    const DisplayMode desktop = BackendDesktopMode();
    return DisplayMode{width, height, 0, desktop.refreshRate};
}

DisplayMode SdlDisplay::BackendDesktopMode() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(DisplayIndexLocked(), &mode) != 0) {
        return {};
    }
    return {mode.w, mode.h, FormatOf(mode.format).bitsPerPixel,
            static_cast<uint32_t>(std::max(mode.refresh_rate, 0))};
}

PixelFormat SdlDisplay::BackendDesktopFormat() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(DisplayIndexLocked(), &mode) != 0) {
        return PixelFormat::Xrgb8888();
    }
    return FormatOf(mode.format);
}

DisplayResult SdlDisplay::BackendEnterFullScreen(Window&, const DisplayMode&) {
    SdlWindow* window = WindowLocked();
    if (window == nullptr || window->Handle() == nullptr) {
        return DDERR_NOHWND;
    }
    // Changing the monitor's mode would disturb the desktop for nothing: the picture is
    // scaled instead.
    if (SDL_SetWindowFullscreen(window->Handle(), SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        DebugOutput(std::string("SDL full screen: ") + SDL_GetError() + "\r\n");
        return DDERR_UNSUPPORTEDMODE;
    }
    window->RefreshView();
    return DD_OK;
}

void SdlDisplay::BackendShowDesktop() {
    // A box over a grabbing, always-on-top window could be neither seen nor clicked.
    if (SDL_Window* window = HandleLocked()) {
        SDL_SetWindowGrab(window, SDL_FALSE);
        SDL_SetWindowAlwaysOnTop(window, SDL_FALSE);
    }
}

void SdlDisplay::BackendLeaveFullScreen(Window*) {
    SdlWindow* window = WindowLocked();
    if (window == nullptr || window->Handle() == nullptr) {
        return;
    }
    SDL_SetWindowFullscreen(window->Handle(), 0);
    // Back at the size of the picture itself.
    const Size client = window->ClientSize();
    SDL_SetWindowSize(window->Handle(), client.width, client.height);
    window->RefreshView();
}

SDL_Surface* SdlDisplay::WindowSurfaceLocked(SDL_Window* window) {
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    if (mStandIn != nullptr) {
        // SDL has no surface for this window's pixels (a 10-bit desktop): ours stands in.
        if (mStandInWindow == SDL_GetWindowID(window) && mStandIn->Width() == windowWidth &&
            mStandIn->Height() == windowHeight) {
            return mStandInSurface.get();
        }
        DropStandInLocked();
    }
    if (mLent != nullptr && SDL_GetWindowID(window) != mLentWindow) {
        // Another window: the one lent from may be gone, and its memory with it.
        DropWindowScreenLocked();
        mLent = nullptr;
    }
    if (mLent != nullptr) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window, &width, &height);
        if (width != mLent->w || height != mLent->h) {
            KeepWindowScreenLocked();
            mLent = nullptr;
        }
    }
    if (mRefusedWindow == SDL_GetWindowID(window) && mRefusedWidth == windowWidth &&
        mRefusedHeight == windowHeight) {
        return nullptr;  // asked at this size already: neither SDL nor we can show it
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        return StandInLocked(window, windowWidth, windowHeight);
    }
    if (mLent != nullptr && (surface != mLent || surface->pixels != mLentPixels)) {
        // Made anew at the same size (resized and back, or another window): the old memory
        // is gone, and the window's next paint shows the picture again.
        DropWindowScreenLocked();
        mLent = nullptr;
    }
    return surface;
}

SDL_Surface* SdlDisplay::StandInLocked(SDL_Window* window, int32_t width, int32_t height) {
    const std::string why = SDL_GetError();
    const SdlWindow* sdlWindow = WindowLocked();
    std::unique_ptr<X11ShmPicture> picture = X11ShmPicture::MakeConverted(
        sdlWindow != nullptr ? sdlWindow->X11().window : 0, width, height);
    if (picture == nullptr) {
        SDL_SetError("%s", why.c_str());
        mRefusedWindow = SDL_GetWindowID(window);
        mRefusedWidth = width;
        mRefusedHeight = height;
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        picture->Pixels(), width, height, 32, picture->Pitch(), SDL_PIXELFORMAT_RGB888);
    if (surface == nullptr) {
        return nullptr;
    }
    mStandIn = std::move(picture);
    mStandInSurface.reset(surface);
    mStandInWindow = SDL_GetWindowID(window);
    return surface;
}

void SdlDisplay::DropStandInLocked() {
    if (mLent != nullptr && mLent == mStandInSurface.get()) {
        KeepWindowScreenLocked();
        mLent = nullptr;
    }
    mStandInSurface.reset();
    mStandIn.reset();
    mStandInWindow = 0;
    mStandInDirect = false;
}

void SdlDisplay::FreeSurface::operator()(SDL_Surface* surface) const {
    SDL_FreeSurface(surface);
}

void SdlDisplay::ReportOnceLocked(const std::string& text) {
    if (mReported) {
        return;
    }
    mReported = true;
    DebugOutput(text + "\r\n");
    LogError(text);
}

X11ShmPicture* SdlDisplay::SharedPictureLocked(SDL_Window* window, int32_t width, int32_t height) {
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    const uint32_t id = SDL_GetWindowID(window);
    const bool sized = windowWidth == width && windowHeight == height;
    if (mShared != nullptr && (id != mSharedWindow || !sized || mShared->Width() != width ||
                               mShared->Height() != height)) {
        DropSharedPictureLocked();
    }
    if (mShared == nullptr && !mSharedRefused && sized) {
        const SdlWindow* sdlWindow = WindowLocked();
        const unsigned long xid = sdlWindow != nullptr ? sdlWindow->X11().window : 0;
        mShared = X11ShmPicture::Make(xid, width, height);
        mSharedRefused = mShared == nullptr;
        mSharedWindow = id;
        mSharedShownWhole = false;
    }
    return mShared.get();
}

void SdlDisplay::DropSharedPictureLocked() {
    if (mShared == nullptr) {
        return;
    }
    if (Core().windowScreen.lent == mShared->Pixels()) {
        KeepWindowScreenLocked();
    }
    mShared.reset();
}

uint32_t* SdlDisplay::BackendLendWindowPixels(int32_t width, int32_t height,
                                              const PixelFormat& format, int32_t& pitch) {
    SDL_Window* window = HandleLocked();
    X11ShmPicture* shared =
        window != nullptr && !FullScreenLocked() && format == PixelFormat::Xrgb8888()
            ? SharedPictureLocked(window, width, height)
            : nullptr;
    if (shared != nullptr) {
        // The window surface's memory is left to SDL.
        mLent = nullptr;
        pitch = shared->Pitch();
        return shared->Pixels();
    }
    if (!OnOwnThread()) {
        return nullptr;  // the picture lent before stays
    }
    DropSharedPictureLocked();
    SDL_Surface* surface =
        window != nullptr && !FullScreenLocked() ? WindowSurfaceLocked(window) : nullptr;
    const bool fits = surface != nullptr && surface->w == width && surface->h == height &&
                      !SDL_MUSTLOCK(surface) && surface->pitch % 4 == 0 &&
                      format == PixelFormat::Xrgb8888() &&
                      (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                       surface->format->format == SDL_PIXELFORMAT_ARGB8888);
    if (!fits) {
        if (mLent != nullptr) {
            KeepWindowScreenLocked();
            mLent = nullptr;
        }
        return nullptr;
    }
    mLent = surface;
    mLentPixels = surface->pixels;
    mLentWindow = SDL_GetWindowID(window);
    pitch = surface->pitch;
    return static_cast<uint32_t*>(surface->pixels);
}

void SdlDisplay::BackendPresent(const PixelStore* screen, const SurfaceRect& rect) {
    SDL_Window* window = HandleLocked();
    if (window == nullptr) {
        return;
    }
    // A picture lent from the shared memory goes there while the window keeps its size.
    if (mShared != nullptr && screen != nullptr && screen->Bits() == mShared->Pixels() &&
        SharedPictureLocked(window, screen->width, screen->height) != nullptr) {
        const SurfaceRect whole{0, 0, screen->width, screen->height};
        const bool everything = !mSharedShownWhole || WindowLocked()->TakeExposed();
        mSharedShownWhole = true;
        // The window surface, when it shows the next picture, shows it whole.
        mShownFit = {};
        const SurfaceRect shown = everything ? whole : Clip(rect, whole);
        if (shown.Width() > 0 && shown.Height() > 0) {
            // A batch's areas and cursor boxes reach the server in one write.
            if (PresentsHeldLocked()) {
                mShared->Queue(shown.left, shown.top, shown.Width(), shown.Height());
                mSharedUnsent = true;
            } else {
                mShared->Show(shown.left, shown.top, shown.Width(), shown.Height());
            }
        }
        return;
    }
    if (!OnOwnThread()) {
        // Left to the own thread, whose next showing shows everything.
        mShownFit = {};
        mScaledShownWhole = false;
        return;
    }
    if (screen != nullptr && screen->Bits() != nullptr &&
        PresentScaledLocked(window, *screen, rect)) {
        return;
    }
    // The window surface shows this one: a scaled picture shown again shows whole.
    mScaledShownWhole = false;
    SDL_Surface* target = WindowSurfaceLocked(window);
    if (target == nullptr) {
        if (screen == nullptr || screen->Bits() == nullptr) {
            return;  // nothing to show yet
        }
        if (const uint32_t id = SDL_GetWindowID(window); id != mServerDrawsWindow) {
            // Neither SDL nor we write this window's pixels (8 bits): the server converts ours
            // as it scales them, at any size.
            mServerDrawsWindow = id;
            mScaledRefusedBy = 0;
            if (PresentScaledLocked(window, *screen, rect)) {
                return;
            }
        }
        ReportOnceLocked(std::string("The picture cannot be shown on this desktop: ") +
                         SDL_GetError());
        return;
    }
    if (screen != nullptr && screen->Bits() == nullptr) {
        screen = nullptr;  // dropped just now
    }
    const PictureFit fit =
        screen != nullptr ? PictureFit::Make(screen->width, screen->height, target->w, target->h)
                          : PictureFit{};
    if (fit.Empty()) {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window);
        mShownFit = {};
        return;
    }
    const SurfaceRect whole{0, 0, screen->width, screen->height};
    // A new size or place leaves nothing of the old picture where it was, and an exposed
    // window has lost what it showed.
    const bool everything = !(fit == mShownFit) || WindowLocked()->TakeExposed();
    mShownFit = fit;
    if (everything && (fit.width < target->w || fit.height < target->h)) {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    }
    const SurfaceRect changed = everything ? whole : Clip(rect, whole);
    // The window's areas to show: the change moved, or the scaled places of what changed.
    mShownBands.clear();
    mStandInDirect = false;
    const bool mustLock = SDL_MUSTLOCK(target);
    if (changed.Width() > 0 && changed.Height() > 0 &&
        (!mustLock || SDL_LockSurface(target) == 0)) {
        if (fit.Unscaled()) {
            const SurfaceRect shown = Clip({changed.left + fit.x, changed.top + fit.y,
                                            changed.right + fit.x, changed.bottom + fit.y},
                                           {0, 0, target->w, target->h});
            if (shown.Width() > 0 && shown.Height() > 0) {
                mShownBands.push_back(shown);
                ShowUnscaled(*screen, fit, *target, shown);
            }
        } else {
            ShowScaled(*screen, fit, *target, changed, everything);
        }
        if (mustLock) {
            SDL_UnlockSurface(target);
        }
    }
    if (mShownBands.empty() && !everything) {
        return;
    }
    if (everything || (mShownBands.size() == 1 &&
                       mShownBands.front() == SurfaceRect{0, 0, target->w, target->h})) {
        mUpdateWhole = true;
    } else {
        for (const SurfaceRect& shown : mShownBands) {
            mUpdateRects.push_back({shown.left, shown.top, shown.Width(), shown.Height()});
        }
    }
    // SDL waits for the server's answer at every update: a batch's areas share one.
    if (!PresentsHeldLocked()) {
        UpdateWindowLocked(window);
    }
}

X11ShmPicture* SdlDisplay::ScaledPictureLocked(SDL_Window* window, const PictureFit& fit) {
    const uint32_t id = SDL_GetWindowID(window);
    if (mScaled != nullptr && (id != mScaledWindow || !(mScaled->Fit() == fit))) {
        DropScaledPictureLocked();
    }
    if (mScaled == nullptr && id != mScaledRefusedBy) {
        const SdlWindow* sdlWindow = WindowLocked();
        const unsigned long xid = sdlWindow != nullptr ? sdlWindow->X11().window : 0;
        mScaled = X11ShmPicture::MakeScaled(xid, fit, id == mServerDrawsWindow);
        mScaledRefusedBy = mScaled == nullptr ? id : 0;
        mScaledWindow = id;
        mScaledShownWhole = false;
    }
    return mScaled.get();
}

void SdlDisplay::DropScaledPictureLocked() {
    mScaled.reset();
    mScaledUnsent = false;
}

bool SdlDisplay::PresentScaledLocked(SDL_Window* window, const PixelStore& screen,
                                     const SurfaceRect& rect) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    const PictureFit fit = PictureFit::Make(screen.width, screen.height, width, height);
    const bool serverDraws = SDL_GetWindowID(window) == mServerDrawsWindow;
    X11ShmPicture* scaled = fit.Empty() || (fit.Unscaled() && !serverDraws)
                                ? nullptr
                                : ScaledPictureLocked(window, fit);
    if (scaled == nullptr) {
        DropScaledPictureLocked();
        return false;
    }
    const bool everything = !mScaledShownWhole || WindowLocked()->TakeExposed();
    mScaledShownWhole = true;
    // The window surface, when it shows a picture again, shows it whole.
    mShownFit = {};
    // The server scales per pixel: only what differs from the picture it holds goes.
    const PixelView view = screen.View();
    mScaledAreas.clear();
    mScaledChanges.Take(view, screen.format, rect, everything, mScaledAreas);
    mConverter.SetFormat(screen.format);
    for (const SurfaceRect& area : mScaledAreas) {
        for (int32_t y = area.top; y < area.bottom; ++y) {
            mConverter.ConvertRow(
                view.bits + static_cast<ptrdiff_t>(y) * view.pitch +
                    static_cast<ptrdiff_t>(area.left) * view.bytesPerPixel,
                area.Width(),
                scaled->Pixels() + static_cast<size_t>(y) * scaled->Width() + area.left);
        }
    }
    if (everything) {
        scaled->QueueBars();
    }
    for (const SurfaceRect& area : mScaledAreas) {
        scaled->Queue(area.left, area.top, area.Width(), area.Height());
    }
    // A batch's areas reach the server in one write.
    mScaledUnsent = true;
    if (!PresentsHeldLocked()) {
        scaled->Send();
        mScaledUnsent = false;
    }
    return true;
}

void SdlDisplay::UpdateWindowLocked(SDL_Window* window) {
    if (mStandIn != nullptr) {
        const auto queue = [&](int32_t x, int32_t y, int32_t width, int32_t height) {
            if (mStandInDirect) {
                mStandIn->QueueWritten(x, y, width, height);
            } else {
                mStandIn->Queue(x, y, width, height);
            }
        };
        if (mUpdateWhole) {
            queue(0, 0, mStandIn->Width(), mStandIn->Height());
        }
        for (const SDL_Rect& rect : mUpdateRects) {
            queue(rect.x, rect.y, rect.w, rect.h);
        }
        if (mUpdateWhole || !mUpdateRects.empty()) {
            mStandIn->Send();
        }
    } else if (mUpdateWhole) {
        SDL_UpdateWindowSurface(window);
    } else if (!mUpdateRects.empty()) {
        SDL_UpdateWindowSurfaceRects(window, mUpdateRects.data(),
                                     static_cast<int>(mUpdateRects.size()));
    }
    mUpdateWhole = false;
    mUpdateRects.clear();
}

void SdlDisplay::ShowUnscaled(const PixelStore& screen, const PictureFit& fit, SDL_Surface& target,
                              const SurfaceRect& shown) {
    if (screen.Bits() == target.pixels) {
        // The picture lives in the window's own memory: nothing to copy.
        return;
    }
    const int32_t width = shown.Width();
    const int32_t height = shown.Height();
    auto* pixels = static_cast<uint8_t*>(target.pixels) +
                   static_cast<ptrdiff_t>(shown.top) * target.pitch +
                   static_cast<ptrdiff_t>(shown.left) * target.format->BytesPerPixel;
    const SurfaceRect from{shown.left - fit.x, shown.top - fit.y, shown.right - fit.x,
                           shown.bottom - fit.y};
    if (SameLayout(target) && screen.format == PixelFormat::Xrgb8888()) {
        const PixelView view = screen.View();
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(pixels + static_cast<ptrdiff_t>(y) * target.pitch,
                        view.bits + static_cast<ptrdiff_t>(from.top + y) * view.pitch +
                            static_cast<ptrdiff_t>(from.left) * 4,
                        static_cast<size_t>(width) * 4);
        }
        return;
    }
    if (SameLayout(target)) {
        ConvertToArgb(screen.View(), screen.format, from, reinterpret_cast<uint32_t*>(pixels),
                      static_cast<size_t>(target.pitch / 4));
        return;
    }
    mRows.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    ConvertToArgb(screen.View(), screen.format, from, mRows.data(), static_cast<size_t>(width));
    if (!ConvertFromArgb(mRows.data(), static_cast<size_t>(width), width, height, target, pixels)) {
        ReportOnceLocked(std::string("The picture cannot be converted for this desktop: ") +
                         SDL_GetError());
    }
}

void SdlDisplay::ShowScaled(const PixelStore& screen, const PictureFit& fit, SDL_Surface& target,
                            const SurfaceRect& changed, bool everything) {
    // A 10-bit window's own pixels in memory shared with the server: scaled straight there, no
    // picture of ours in between to be converted row by row again.
    uint32_t* direct = mStandIn != nullptr && &target == mStandInSurface.get()
                           ? mStandIn->WindowPixels()
                           : nullptr;
    mStandInDirect = direct != nullptr;
    if (direct != nullptr) {
        if (everything) {
            // Black in any layout, the bars too.
            std::memset(direct, 0,
                        static_cast<size_t>(target.w) * static_cast<size_t>(target.h) * 4);
        }
        mScaler.SetWideOutput(mStandIn->Wide());
        mScaler.ScaleChanges(fit, screen.View(), screen.format, changed, everything, direct,
                             static_cast<size_t>(target.w), mShownBands);
        mScaler.SetWideOutput(std::nullopt);
        return;
    }
    if (SameLayout(target)) {
        mScaler.ScaleChanges(fit, screen.View(), screen.format, changed, everything,
                             static_cast<uint32_t*>(target.pixels),
                             static_cast<size_t>(target.pitch / 4), mShownBands);
        return;
    }
    if (target.format->BytesPerPixel == 2 && target.pitch % 2 == 0) {
        // A 16-bit window's own pixels, each row narrowed as it is scaled.
        mScaler.ScaleChanges(
            fit, screen.View(), screen.format, changed, everything,
            static_cast<uint16_t*>(target.pixels), static_cast<size_t>(target.pitch / 2),
            PixelFormat{16, target.format->Rmask, target.format->Gmask, target.format->Bmask},
            mShownBands);
        return;
    }
    // Another layout: the scaled window kept in ours, and what was written converted.
    const auto width = static_cast<size_t>(target.w);
    mRows.resize(width * static_cast<size_t>(target.h));
    mScaler.ScaleChanges(fit, screen.View(), screen.format, changed, everything, mRows.data(),
                         width, mShownBands);
    for (const SurfaceRect& shown : mShownBands) {
        if (!ConvertFromArgb(
                mRows.data() + static_cast<size_t>(shown.top) * width + shown.left, width,
                shown.Width(), shown.Height(), target,
                static_cast<uint8_t*>(target.pixels) +
                    static_cast<ptrdiff_t>(shown.top) * target.pitch +
                    static_cast<ptrdiff_t>(shown.left) * target.format->BytesPerPixel)) {
            ReportOnceLocked(std::string("The picture cannot be converted for this desktop: ") +
                             SDL_GetError());
            return;
        }
    }
}

void SdlDisplay::BackendSendPresents() {
    if (mShared != nullptr && mSharedUnsent) {
        mShared->Send();
    }
    mSharedUnsent = false;
    if (mScaled != nullptr && mScaledUnsent && OnOwnThread()) {
        mScaled->Send();
    }
    mScaledUnsent = mScaledUnsent && !OnOwnThread();
    SDL_Window* window = OnOwnThread() ? HandleLocked() : nullptr;
    if (window != nullptr) {
        UpdateWindowLocked(window);
    }
}

DisplayResult SdlDisplay::BackendMonitorFrequency(uint32_t& hertz) {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(DisplayIndexLocked(), &mode) != 0 || mode.refresh_rate <= 0) {
        return DDERR_UNSUPPORTED;
    }
    hertz = static_cast<uint32_t>(mode.refresh_rate);
    return DD_OK;
}

DisplayResult SdlDisplay::BackendScanLine(uint32_t&) {
    // No desktop of today says where the beam is.
    return DDERR_UNSUPPORTED;
}

uint32_t SdlDisplay::BackendMsToVerticalBlank() {
    uint32_t hertz = 0;
    if (Failed(BackendMonitorFrequency(hertz))) {
        hertz = 60;
    }
    // The blank cannot be seen: wait for the next refresh period to begin instead.
    return SimulatedMsToLine(hertz, 1, 0);
}

DeviceIdentifier SdlDisplay::BackendDeviceIdentifier() {
    DeviceIdentifier identifier;
    const char* driver = SDL_GetCurrentVideoDriver();
    identifier.description =
        std::string("SDL ") + (driver != nullptr ? driver : "video") + " display";
    if (const char* name = SDL_GetDisplayName(DisplayIndexLocked())) {
        identifier.description += std::string(" (") + name + ")";
    }
    identifier.guid = GuidFromText(identifier.description);
    return identifier;
}

uint64_t SdlDisplay::BackendVideoMemory() {
    return kVideoMemory;
}

DisplayResult CreateSdlDisplaySystem(std::unique_ptr<DisplaySystem>& out) {
    return SdlDisplay::Create(out);
}

}  // namespace platform
