#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/MemoryDisplay.h"
#include "platform/PictureChanges.h"
#include "platform/PictureScaler.h"

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

namespace platform {

class SdlWindow;
class X11ShmPicture;

// The display on the real desktop. Surfaces live in memory; the picture is shown through
// the SDL window surface of the bound SdlWindow, a rectangle at a time, so that the cursor
// thread can move the cursor between frames. On an X server that shares memory, a windowed
// picture at the window's size lives in memory shared with the server instead, and is shown
// without waiting for the server's answer (SDL waits for one at every showing). Full screen keeps
// the desktop's own mode: the window covers the screen and the picture, of any size, is scaled to
// the largest size that keeps its shape, with black bars beside or above it. A resized window shows
// it the same way. The server scales it where it can and the window takes the picture's own
// pixels (RENDER: on most desktops the graphics card does), from a picture in shared memory that
// gets only the parts that differ; elsewhere it is scaled here into the window's own pixels: the
// window surface, or, where SDL has none for them (10-bit channels), memory shared with the server
// (over TCP, a picture converted as it is put). Pixels neither SDL nor we can write (8 bits) the
// server converts ours into as it scales them, at any size.
class SdlDisplay : public MemoryDisplay {
public:
    // Holds SDL's video subsystem for its lifetime; DDERR_NODIRECTDRAWHW when it cannot.
    static DisplayResult Create(std::unique_ptr<DisplaySystem>& out);
    ~SdlDisplay() override;

    // Not while the window is exposed: the desktop lost even the rows that did not change.
    bool ShowsOnlyChanges() const override;
    // Elsewhere than on its own thread, only a picture in memory shared with the server (which
    // has a connection of its own) is shown: SDL's connection is its thread's alone, for a
    // call from another thread inside Xlib when the server ends would hang both.
    bool ShowsFromThisThread() override;

    // Reported as the card's video memory: SDL cannot ask the card, so a fixed amount.
    static constexpr uint64_t kVideoMemory = uint64_t{256} << 20;

protected:
    std::vector<DisplayMode> BackendModes() override;
    std::optional<DisplayMode> BackendFullScreenMode(int32_t width, int32_t height) override;
    DisplayMode BackendDesktopMode() override;
    PixelFormat BackendDesktopFormat() override;
    DisplayResult BackendEnterFullScreen(Window& window, const DisplayMode& mode) override;
    void BackendLeaveFullScreen(Window* window) override;
    void BackendPresent(const PixelStore* screen, const SurfaceRect& rect) override;
    void BackendSendPresents() override;
    DisplayResult BackendMonitorFrequency(uint32_t& hertz) override;
    DisplayResult BackendScanLine(uint32_t& line) override;
    uint32_t BackendMsToVerticalBlank() override;
    DeviceIdentifier BackendDeviceIdentifier() override;
    uint64_t BackendVideoMemory() override;
    void BackendShowDesktop() override;
    uint32_t* BackendLendWindowPixels(int32_t width, int32_t height, const PixelFormat& format,
                                      int32_t& pitch) override;

private:
    SdlDisplay() = default;
    bool OnOwnThread() const { return std::this_thread::get_id() == mOwnThread; }

    const std::thread::id mOwnThread = std::this_thread::get_id();

    SdlWindow* WindowLocked();
    SDL_Window* HandleLocked();
    int DisplayIndexLocked();
    // The window's surface. SDL frees the one it made before when it makes one for a new size,
    // so a picture lent to it moves out first.
    SDL_Surface* WindowSurfaceLocked(SDL_Window* window);

    // The shared picture for the window at this size, made when there is none; null where the
    // window is not that size or the server shares no memory.
    X11ShmPicture* SharedPictureLocked(SDL_Window* window, int32_t width, int32_t height);
    // Lets go of the shared picture; a picture lent from it moves into memory of our own.
    void DropSharedPictureLocked();

    // The full-screen picture scaled by the server, made for the window at this fit when there
    // is none; null where the picture is not scaled or the server cannot scale it.
    X11ShmPicture* ScaledPictureLocked(SDL_Window* window, const PictureFit& fit);
    void DropScaledPictureLocked();
    // Shows `rect` of the picture through the scaled picture; false where there is none.
    bool PresentScaledLocked(SDL_Window* window, const PixelStore& screen, const SurfaceRect& rect);

    std::unique_ptr<X11ShmPicture> mScaled;
    uint32_t mScaledWindow = 0;     // its window's id
    uint32_t mScaledRefusedBy = 0;  // the window for which the server could not make one
    // The window whose pixels neither SDL nor we can write: the server converts into them.
    uint32_t mServerDrawsWindow = 0;
    bool mScaledShownWhole = false;
    bool mScaledUnsent = false;
    ArgbConverter mConverter;  // the picture's rows into the scaled picture's memory
    PictureChanges mScaledChanges;
    std::vector<SurfaceRect> mScaledAreas;

    std::unique_ptr<X11ShmPicture> mShared;
    uint32_t mSharedWindow = 0;   // its window's id
    bool mSharedRefused = false;  // the server or the window took none
    bool mSharedShownWhole = false;
    bool mSharedUnsent = false;  // puts queued inside a present batch

    // The window surface whose memory holds the windowed picture, or null, and that memory.
    SDL_Surface* mLent = nullptr;
    void* mLentPixels = nullptr;
    uint32_t mLentWindow = 0;  // its window's id; ids are never used twice

    // Where SDL has no surface for the window's pixels: a picture of the window's size,
    // converted into them here, and an SDL surface over its memory.
    SDL_Surface* StandInLocked(SDL_Window* window, int32_t width, int32_t height);
    void DropStandInLocked();
    struct FreeSurface {
        void operator()(SDL_Surface* surface) const;
    };
    std::unique_ptr<X11ShmPicture> mStandIn;
    std::unique_ptr<SDL_Surface, FreeSurface> mStandInSurface;
    uint32_t mStandInWindow = 0;
    bool mStandInDirect = false;  // the last picture went straight into its window's pixels
    // The window, and its size, for which neither SDL nor a stand-in had a surface.
    uint32_t mRefusedWindow = 0;
    int32_t mRefusedWidth = 0;
    int32_t mRefusedHeight = 0;
    // Tells the error log, the first time only, why the picture cannot be shown.
    void ReportOnceLocked(const std::string& text);
    bool mReported = false;

    // Converted pixels on their way to a window of another layout.
    std::vector<uint32_t> mRows;
    std::vector<SurfaceRect> mShownBands;  // the window's areas a present shows
    // The window surface's areas written and not yet sent to the server, or all of it.
    std::vector<SDL_Rect> mUpdateRects;
    bool mUpdateWhole = false;
    // Sends what was written of the window surface.
    void UpdateWindowLocked(SDL_Window* window);
    // Copies or converts the picture's part that `shown` (window pixels) shows into the locked
    // target.
    void ShowUnscaled(const PixelStore& screen, const PictureFit& fit, SDL_Surface& target,
                      const SurfaceRect& shown);
    // Scales what changed of `changed` (picture pixels) into the locked target, or all of
    // `changed` with `everything`; mShownBands gets the areas written.
    void ShowScaled(const PixelStore& screen, const PictureFit& fit, SDL_Surface& target,
                    const SurfaceRect& changed, bool everything);

    // Keeps the last picture shown scaled: scaling is the costly part of showing it.
    PictureScaler mScaler;
    // Where the last picture was shown; another place shows the next one whole.
    PictureFit mShownFit;
};

}  // namespace platform
