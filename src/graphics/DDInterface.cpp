/*
 * Creates a display system through a device factory, builds the surfaces for windowed or
 * full-screen output, and copies the draw surface to the screen with the cursor laid over it. Init
 * runs the whole chain in order: Cleanup, the factory, the one-time acceleration test, the
 * windowed or full-screen surfaces, the refresh rate, the cursor areas, the screen format, the
 * screen image and, when enabled, the 3-D device. mInitialized is set only when every step
 * succeeds, and Redraw and RedrawAreas refuse to present until then. Nested calls take mCritSect
 * again (Init calls Cleanup, RedrawAreas calls Redraw), so the lock must let the same thread in
 * more than once. Presents go through PresentAreas, which may split a windowed present around the
 * scan line.
 */
#include "graphics/DDInterface.h"

#include <algorithm>
#include <bit>
#include <mutex>

#include "graphics/D3DErrorText.h"
#include "graphics/D3DInterface.h"
#include "graphics/D3DTester.h"
#include "graphics/DDImage.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "platform/WindowSystem.h"
#include "platform/headless/HeadlessDisplay.h"
#include "util/CommonText.h"
#include "util/DirectXErrors.h"
#include "util/MemoryLeakTracker.h"

namespace Vesk {

using platform::DisplayResult;
using platform::SurfaceDesc;
using platform::SurfaceRect;

// Rewritten by each successful CreateSurface: true when the blue mask lies below green and green
// below red, that is blue in the lowest bits and red in the highest.
std::atomic<bool> DDInterface::sStandardChannelOrder{false};

namespace {

// Rect holds x, y, width and height, while SurfaceRect holds exclusive right and bottom edges:
// {10, 20, 30, 40} becomes {10, 20, 40, 60}.
SurfaceRect ToSurfaceRect(const Rect& rect) {
    return {rect.mX, rect.mY, rect.mX + rect.mWidth, rect.mY + rect.mHeight};
}

// Moves both corners, so the width and height stay the same.
SurfaceRect Shifted(const SurfaceRect& rect, int32_t dx, int32_t dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// An empty inner rectangle lies within any.
bool Within(const SurfaceRect& inner, const SurfaceRect& outer) {
    // Outside the empty case, all four edges must lie inside, and touching an edge still counts as
    // within.
    return inner.Width() <= 0 || inner.Height() <= 0 ||
           (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
            inner.bottom <= outer.bottom);
}

// Channel widths and positions of a mask: the lowest set bit and the bits up to the highest.
void ReadMask(uint32_t mask, int32_t& shift, int32_t& bits) {
    // A zero mask means the channel is absent; without this, countr_zero would return 32.
    if (mask == 0) {
        shift = 0;
        bits = 0;
        return;
    }
    // For mask 0x07E0, countr_zero gives 5 and countl_zero gives 21, so bits = 32 - 21 - 5 = 6.
    // Holes inside a mask are counted as bits.
    shift = std::countr_zero(mask);
    bits = 32 - std::countl_zero(mask) - shift;
}

// Indexed by the sum of two channel values (0 to 2*max), each entry saturates at max: with 5 bits,
// max is 31, the table has 63 entries and table[40] is 31. With 0 bits the table has one entry, 0.
std::vector<int32_t> MakeAddTable(int32_t bits) {
    const int32_t max = (1 << bits) - 1;
    std::vector<int32_t> table(static_cast<size_t>(2 * max + 1));
    for (int32_t i = 0; i < static_cast<int32_t>(table.size()); ++i) {
        table[static_cast<size_t>(i)] = std::min(i, max);
    }
    return table;
}

// The widths for the debugger lines, which print sizes unsigned.
unsigned long Unsigned(int32_t value) {
    // Goes through uint32_t so that a negative width prints as its 32-bit pattern, for example -1
    // as 4294967295, rather than being sign-extended.
    return static_cast<unsigned long>(static_cast<uint32_t>(value));
}

}  // namespace

// The 4:3 correction aspect is only a default; ReadSettings can replace it from the host.
DDInterface::DDInterface(VeskAppBase* app)
    : mApp(app), mD3DInterface(std::make_unique<D3DInterface>(this)) {
    mSettings.correctionAspect.Set(4, 3);
}

// An empty factory here makes Init fall back to DefaultDeviceFactory each time.
DDInterface::DDInterface(platform::WindowSystem* windowSystem, DeviceFactory factory)
    : mD3DInterface(std::make_unique<D3DInterface>(this)),
      mWindowSystem(windowSystem),
      mDeviceFactory(std::move(factory)) {
    mSettings.correctionAspect.Set(4, 3);
}

DDInterface::~DDInterface() {
    // Releases the surfaces and the display first, and restores the normal cooperative level.
    Cleanup();
    // Before the lock goes: the device's clean-up takes it.
    mD3DTester.reset();
    mD3DInterface.reset();
}

void DDInterface::SetHost(std::unique_ptr<Host> host) {
    // Taken under the lock because the error log set in Init and the acceleration test read mHost.
    std::lock_guard<CriticalLock> lock(mCritSect);
    mHost = std::move(host);
}

void DDInterface::ReadSettings() {
    // Without a host the settings keep their current values, including the 4:3 default.
    if (mHost != nullptr) {
        mHost->ReadSettings(mSettings);
    }
}

platform::WindowSystem* DDInterface::GetWindowSystem() const {
    // A host's window system overrides the one given to the constructor.
    return mHost != nullptr ? mHost->GetWindowSystem() : mWindowSystem;
}

DDInterface::DeviceFactory DDInterface::DefaultDeviceFactory() const {
    platform::WindowSystem* windowSystem = GetWindowSystem();
    // Only a window system named "sdl" gets a real display; any other window system, or none, gets
    // the in-memory display.
    if (windowSystem != nullptr && windowSystem->Name() == "sdl") {
        return [](std::unique_ptr<platform::DisplaySystem>& out) {
            return platform::CreateSdlDisplaySystem(out);
        };
    }
    // Without a screen the display keeps its picture in memory, on a desktop like the one the
    // window system shows.
    platform::HeadlessDisplayConfig config;
    if (windowSystem != nullptr) {
        const platform::Size screen = windowSystem->ScreenSize();
        if (screen.width > 0 && screen.height > 0) {
            config.desktopWidth = screen.width;
            config.desktopHeight = screen.height;
        }
        // The desktop depth chooses the format: 16 gives RGB565 and 24 gives RGB888, while every
        // other value, including 32 and 0, gives XRGB8888.
        switch (windowSystem->DesktopBitsPerPixel()) {
            case 16:
                config.desktopFormat = platform::PixelFormat::Rgb565();
                break;
            case 24:
                config.desktopFormat = platform::PixelFormat::Rgb888();
                break;
            default:
                config.desktopFormat = platform::PixelFormat::Xrgb8888();
                break;
        }
    }
    // The config is captured by value, so each call makes a fresh display with the same desktop.
    return [config](std::unique_ptr<platform::DisplaySystem>& out) {
        out = std::make_unique<platform::HeadlessDisplay>(config);
        return platform::DD_OK;
    };
}

platform::Point DDInterface::ClientOrigin() const {
    // In full screen, or without a window, screen and client coordinates coincide, so no offset is
    // applied.
    if (mWindowHandle == nullptr || !mIsWindowed) {
        return {};
    }
    return mWindowHandle->ClientToScreen(platform::Point{0, 0});
}

bool DDInterface::GotDXError(DisplayResult result, const std::string& context) {
    // On success mErrorString is left as it was, so it keeps the text of the last failure.
    if (platform::Succeeded(result)) {
        return false;
    }
    mErrorString = StrFormat("%s: %s", context.c_str(),
                             GetDirectXErrorString(static_cast<uint32_t>(result)).c_str());
    return true;
}

// Codes not listed here, such as RESULT_3D_FAIL from Init, map to "RESULT_UNKNOWN".
std::string DDInterface::ResultToString(int result) {
    switch (result) {
        case RESULT_OK:
            return "RESULT_OK";
        case RESULT_FAIL:
            return "RESULT_FAIL";
        case RESULT_DD_CREATE_FAIL:
            return "RESULT_DD_CREATE_FAIL";
        case RESULT_SURFACE_FAIL:
            return "RESULT_SURFACE_FAIL";
        case RESULT_EXCLUSIVE_FAIL:
            return "RESULT_EXCLUSIVE_FAIL";
        case RESULT_DISPCHANGE_FAIL:
            return "RESULT_DISPCHANGE_FAIL";
        case RESULT_INVALID_COLORDEPTH:
            return "RESULT_INVALID_COLORDEPTH";
        default:
            return "RESULT_UNKNOWN";
    }
}

int DDInterface::Init(platform::WindowId window, bool isWindowed) {
    std::lock_guard<CriticalLock> lock(mCritSect);
    // Cleared first so that any early return below leaves Redraw refusing to present.
    mInitialized = false;
    Cleanup();
    ReadSettings();

    const DeviceFactory factory = mDeviceFactory ? mDeviceFactory : DefaultDeviceFactory();
    DisplayResult createResult = factory(mDisplay);
    // A factory that reports success without producing a display is treated as a generic failure.
    if (platform::Succeeded(createResult) && mDisplay == nullptr) {
        createResult = platform::DDERR_GENERIC;
    }
    if (GotDXError(createResult, "DirectDrawCreateEx")) {
        // Dropping the display makes CreateSurface answer DDERR_NOTINITIALIZED until the next
        // Init.
        mDisplay.reset();
        return RESULT_DD_CREATE_FAIL;
    }
    if (mHost != nullptr) {
        // The display is made anew at each switch of mode; its failure is told once all the same.
        mDisplay->SetErrorLog([this](const std::string& text) {
            if (mHost != nullptr && text != mLastDisplayError) {
                mLastDisplayError = text;
                mHost->LogError(text);
            }
        });
    }

    // The test runs at most once per object, since mD3DTester stays set afterwards; the hook fires
    // only when that run was the tester's first.
    if (RunAccelerationTest(window) && mD3DTester->mFirstTest && mHost != nullptr) {
        mHost->FirstAccelerationTestHook();
    }

    mWindow = window;
    platform::WindowSystem* windowSystem = GetWindowSystem();
    mWindowHandle = windowSystem != nullptr ? windowSystem->FindWindow(window) : nullptr;
    // The draw size comes from the settings and the desktop size from the window system, which is
    // 0 by 0 without one.
    mWidth = mSettings.clientWidth;
    mHeight = mSettings.clientHeight;
    mAspect.Set(mWidth, mHeight);
    const platform::Size desktop =
        windowSystem != nullptr ? windowSystem->ScreenSize() : platform::Size{};
    mDesktopWidth = desktop.width;
    mDesktopHeight = desktop.height;
    mDesktopAspect.Set(mDesktopWidth, mDesktopHeight);
    // Describes this initialisation only: a window corrected before may not be now.
    mIsAspectCorrected = false;
    // The display size starts equal to the draw size; only CorrectWindowAspect widens it.
    mDisplayWidth = mWidth;
    mDisplayHeight = mHeight;
    mDisplayAspect = mAspect;
    mPresentationRect = Rect(0, 0, mWidth, mHeight);
    if (mHost != nullptr) {
        mHost->SetScreenBounds(Rect(0, 0, mWidth, mHeight));
    }
    mColorDepth = mSettings.colorDepth;
    mIsWindowed = isWindowed;

    OutputDebugPrintf("Application requests %4lu x %4lu [%2d:%2d]\n", Unsigned(mWidth),
                      Unsigned(mHeight), mAspect.mNumerator, mAspect.mDenominator);

    // A failure returns with the surfaces made so far still held; they are released by the next
    // Init or by Cleanup.
    const int screenResult =
        mIsWindowed ? InitWindowed(mWindowHandle) : InitFullScreen(mWindowHandle);
    if (screenResult != RESULT_OK) {
        return screenResult;
    }

    OutputDebugPrintf("Draw buffer is       %4lu x %4lu [%2d:%2d]\n", Unsigned(mWidth),
                      Unsigned(mHeight), mAspect.mNumerator, mAspect.mDenominator);

    ReadRefreshRate();

    if (const int cursorResult = InitCursorAreas(); cursorResult != RESULT_OK) {
        return cursorResult;
    }
    if (const int formatResult = ReadScreenFormat(); formatResult != RESULT_OK) {
        return formatResult;
    }

    // Needs the draw and back surfaces to exist, because it rebuilds mScreenImage on one of them.
    SetVideoOnlyDraw(mVideoOnlyDraw);

    if (mIs3D) {
        std::string errorText;
        if (!Start3DDevice(errorText)) {
            mErrorString = "3D init error: " + errorText;
            return RESULT_3D_FAIL;
        }
    }

    mInitialized = true;
    return RESULT_OK;
}

int DDInterface::InitWindowed(platform::Window* window) {
    const Ratio& correction = mSettings.correctionAspect;
    OutputDebugPrintf("Hack aspect is                   [%2d:%2d]\n", correction.mNumerator,
                      correction.mDenominator);
    // Correction applies only when the settings ask for it and the requested aspect compares below
    // the correction aspect.
    if (mSettings.correctAspect && mAspect < correction) {
        CorrectWindowAspect(window);
    }
    OutputDebugPrintf("Window is            %4lu x %4lu [%2d:%2d]\n", Unsigned(mDisplayWidth),
                      Unsigned(mDisplayHeight), mDisplayAspect.mNumerator,
                      mDisplayAspect.mDenominator);

    // Normal sharing of the desktop; a refusal shows up in the steps below.
    mDisplay->SetCooperativeLevel(window, platform::CooperativeLevel::Normal);

    SurfaceDesc primary;
    primary.kind = platform::SurfaceKind::Primary;
    primary.for3D = mIs3D;
    const DisplayResult primaryResult = CreateSurface(primary, mPrimarySurface);
    if (GotDXError(primaryResult, "CreateSurface Windowed Primary")) {
        // DDERR_INVALIDPIXELFORMAT comes from CreateSurface rejecting a screen that is not 16 or
        // 32 bits per pixel, and it is reported as a colour-depth problem.
        return primaryResult == platform::DDERR_INVALIDPIXELFORMAT ? RESULT_INVALID_COLORDEPTH
                                                                   : RESULT_SURFACE_FAIL;
    }

    SurfaceDesc draw;
    draw.width = mWidth;
    draw.height = mHeight;
    // The 3-D device draws into video memory; 2-D drawing uses system memory.
    draw.memory = mIs3D ? platform::MemoryPlace::Video : platform::MemoryPlace::System;
    draw.for3D = mIs3D;
    if (GotDXError(CreateSurface(draw, mDrawSurface), "CreateSurface Windowed DrawSurface")) {
        return RESULT_SURFACE_FAIL;
    }

    // The clipper keeps blits to the windowed primary from painting over other windows.
    if (GotDXError(mDisplay->AttachClipper(*mPrimarySurface), "CreateClipper Windowed")) {
        return RESULT_FAIL;
    }
    return RESULT_OK;
}

void DDInterface::CorrectWindowAspect(platform::Window* window) {
    const Ratio& correction = mSettings.correctionAspect;
    // A zero or negative ratio would divide by zero or give a negative width, so the window is
    // left as it is.
    if (correction.mDenominator <= 0 || correction.mNumerator <= 0) {
        return;
    }
    mIsAspectCorrected = true;
    // Computed in 64 bits and truncated: at 4:3 with a height of 1024, 4 * 1024 / 3 gives 1365.
    mDisplayWidth = static_cast<int32_t>(static_cast<int64_t>(correction.mNumerator) * mHeight /
                                         correction.mDenominator);
    mDisplayHeight = mHeight;
    mDisplayAspect = correction;

    if (window != nullptr) {
        // Centre the wider client area on the one the window has now, so that a second
        // initialisation of the same window leaves it where it is.
        const platform::Size client = window->ClientSize();
        // With a client width of 1280 and a corrected width of 1365, the window moves left by
        // (1365 - 1280) / 2 = 42, but never past the screen's top-left corner.
        const int32_t moveLeft = (mDisplayWidth - client.width) / 2;
        const int32_t moveUp = (mDisplayHeight - client.height) / 2;
        const platform::Point outer = window->GetPlacement().normalPosition;
        window->SetClientSize(platform::Size{mDisplayWidth, mDisplayHeight});
        window->SetPosition(
            platform::Point{std::max(outer.x - moveLeft, 0), std::max(outer.y - moveUp, 0)});
    }

    // Either the draw buffer grows to the corrected size, or it keeps its size and is centred:
    // Rect(42, 0, 1280, 1024) in the example above.
    if (mSettings.drawIntoCorrectedWidth) {
        mWidth = mDisplayWidth;
        mHeight = mDisplayHeight;
        mAspect = mDisplayAspect;
        mPresentationRect = Rect(0, 0, mDisplayWidth, mDisplayHeight);
    } else {
        mPresentationRect = Rect((mDisplayWidth - mWidth) / 2, 0, mWidth, mHeight);
    }
}

int DDInterface::InitFullScreen(platform::Window* window) {
    OutputDebugPrintf("Desktop is           %4lu x %4lu [%2d:%2d]\n", Unsigned(mDesktopWidth),
                      Unsigned(mDesktopHeight), mDesktopAspect.mNumerator,
                      mDesktopAspect.mDenominator);
    OutputDebugPrintf("Display is           %4lu x %4lu [%2d:%2d]\n", Unsigned(mDisplayWidth),
                      Unsigned(mDisplayHeight), mDisplayAspect.mNumerator,
                      mDisplayAspect.mDenominator);

    // Exclusive access must be granted before the display mode can be changed.
    if (GotDXError(
            mDisplay->SetCooperativeLevel(window, platform::CooperativeLevel::ExclusiveFullScreen),
            "SetCooperativeLevel FullScreen")) {
        return RESULT_EXCLUSIVE_FAIL;
    }
    // The mode uses the requested client size and the colour depth from the settings.
    if (GotDXError(mDisplay->SetDisplayMode(mDisplayWidth, mDisplayHeight, mColorDepth),
                   "SetDisplayMode FullScreen")) {
        return RESULT_DISPCHANGE_FAIL;
    }

    SurfaceDesc primary;
    primary.kind = platform::SurfaceKind::Primary;
    // A primary with a back-buffer chain; the back buffer is fetched from it next and later reused
    // by SetVideoOnlyDraw.
    primary.chain = platform::PrimaryChain::BackBuffer;
    primary.for3D = mIs3D;
    if (GotDXError(CreateSurface(primary, mPrimarySurface), "CreateSurface FullScreen Primary")) {
        return RESULT_SURFACE_FAIL;
    }
    if (GotDXError(mPrimarySurface->GetBackBuffer(mBackSurface), "GetAttachedSurface")) {
        return RESULT_SURFACE_FAIL;
    }
    if (mIsAspectCorrected) {
        ClearSurface(mPrimarySurface.get());
        ClearSurface(mBackSurface.get());
    }

    SurfaceDesc draw;
    draw.width = mWidth;
    draw.height = mHeight;
    draw.memory = mIs3D ? platform::MemoryPlace::Video : platform::MemoryPlace::System;
    draw.for3D = mIs3D;
    if (GotDXError(CreateSurface(draw, mDrawSurface), "CreateSurface FullScreen DrawSurface")) {
        return RESULT_SURFACE_FAIL;
    }

    if (GotDXError(mDisplay->AttachClipper(*mPrimarySurface), "CreateClipper FullScreen")) {
        return RESULT_FAIL;
    }
    // Without page flipping, the desktop page is shown, and Redraw blits straight to the primary.
    if (!mSettings.allowPageFlip) {
        mDisplay->FlipToDesktop();
    }
    return RESULT_OK;
}

void DDInterface::ReadRefreshRate() {
    uint32_t hertz = 0;
    const DisplayResult result = mDisplay->GetMonitorFrequency(hertz);
    mRefreshRateClamped = true;
    // Rates are clamped to 60 to 100 Hz, and a failed query counts as 60. For example, 144 Hz
    // gives 100 and 10 ms per frame, while 75 Hz gives 1000 / 75 = 13 ms.
    if (platform::Failed(result) || hertz < 60) {
        hertz = 60;
    } else if (hertz > 100) {
        hertz = 100;
    } else {
        mRefreshRateClamped = false;
    }
    mRefreshRate = hertz;
    mMillisecondsPerFrame = 1000 / mRefreshRate;
    if (mHost != nullptr) {
        mHost->SetRefreshRateClamped(mRefreshRateClamped);
    }
}

int DDInterface::InitCursorAreas() {
    // Two system-memory surfaces of the cursor's size, each wrapped in a DDImage that PresentAreas
    // and the cursor code draw through.
    SurfaceDesc area;
    area.width = mCursorWidth;
    area.height = mCursorHeight;
    area.memory = platform::MemoryPlace::System;
    if (GotDXError(CreateSurface(area, mOldCursorArea), "CreateSurface OldCursorArea")) {
        return RESULT_SURFACE_FAIL;
    }
    if (GotDXError(CreateSurface(area, mNewCursorArea), "CreateSurface NewCursorArea")) {
        return RESULT_SURFACE_FAIL;
    }
    mOldCursorAreaImage = std::make_unique<DDImage>(this);
    mOldCursorAreaImage->SetSurface(mOldCursorArea);
    mOldCursorAreaImage->SetImageMode(false, false);
    mNewCursorAreaImage = std::make_unique<DDImage>(this);
    mNewCursorAreaImage->SetSurface(mNewCursorArea);
    mNewCursorAreaImage->SetImageMode(false, false);
    return RESULT_OK;
}

int DDInterface::ReadScreenFormat() {
    // Without a primary, the masks, shifts and tables keep their previous values.
    if (mPrimarySurface == nullptr) {
        return RESULT_OK;
    }
    const platform::PixelFormat format = mPrimarySurface->Format();
    // Only 16- and 32-bit screens are accepted, matching the check in CreateSurface.
    if (format.bitsPerPixel != 16 && format.bitsPerPixel != 32) {
        GotDXError(platform::DDERR_INVALIDPIXELFORMAT, "GetPixelFormat");
        return RESULT_INVALID_COLORDEPTH;
    }
    mRGBBits = format.bitsPerPixel;
    mRedMask = format.redMask;
    mGreenMask = format.greenMask;
    mBlueMask = format.blueMask;
    // For RGB565, red gets shift 11 and 5 bits, green shift 5 and 6 bits, and blue shift 0 and 5
    // bits, giving add tables of 63, 127 and 63 entries.
    ReadMask(mRedMask, mRedShift, mRedBits);
    ReadMask(mGreenMask, mGreenShift, mGreenBits);
    ReadMask(mBlueMask, mBlueShift, mBlueBits);
    mRedAddTable = MakeAddTable(mRedBits);
    mGreenAddTable = MakeAddTable(mGreenBits);
    mBlueAddTable = MakeAddTable(mBlueBits);
    return RESULT_OK;
}

bool DDInterface::Start3DDevice(std::string& errorText) {
    if (!mD3DInterface->InitFromDisplay(*this, mWindowHandle)) {
        // The 3-D layer reports its failure through gD3DErrorText, which is copied for Init's
        // message.
        errorText = gD3DErrorText;
        return false;
    }
    return true;
}

bool DDInterface::Is3DRecommended() const {
    // Both this and Is3DSupported are false until an acceleration test has run.
    return Is3DSupported() && mD3DTester->mWarning.empty();
}

bool DDInterface::Is3DSupported() const {
    return mD3DTester != nullptr && mD3DTester->mFailureReason.empty();
}

bool DDInterface::AccelerationTestFailed() const {
    // False before any test, so it is not simply the negation of Is3DSupported.
    return mD3DTester != nullptr && !mD3DTester->mFailureReason.empty();
}

bool DDInterface::RunAccelerationTest(platform::WindowId window) {
    // Returns true only when a test runs during this call; once a tester exists, or when neither
    // 3-D nor a test is wanted, nothing runs.
    if (mD3DTester != nullptr || (!mSettings.wants3D && !mSettings.wantsAccelerationTest)) {
        return false;
    }
    mD3DTester = std::make_unique<D3DTester>();
    mD3DTester->SetVidMemoryConstraints(mSettings.minVidMemory3D, mSettings.recommendedVidMemory3D);
    mD3DTester->SetHost(mHost.get());
    mD3DTester->SetDeviceFactory(mD3DInterface->GetDeviceFactory());
    platform::WindowSystem* windowSystem = GetWindowSystem();
    platform::Window* handle = windowSystem != nullptr ? windowSystem->FindWindow(window) : nullptr;
    mD3DTester->TestD3D(handle, mDisplay.get());
    // Only the tester's own run uses the host; it is the application's to replace.
    mD3DTester->SetHost(nullptr);

    const bool failed = !mD3DTester->mFailureReason.empty();
    const bool warned = !mD3DTester->mWarning.empty();
    // A clean result turns 3-D on when it is wanted, and a failure turns it off. A warning turns
    // it off only on the tester's first test; in every other case mIs3D keeps its value.
    if (mSettings.wants3D && !failed && !warned) {
        mIs3D = true;
    } else if (failed || (mD3DTester->mFirstTest && warned)) {
        mIs3D = false;
    }
    return true;
}

void DDInterface::Cleanup() {
    // Safe to call repeatedly: every release checks for or tolerates an empty pointer.
    std::lock_guard<CriticalLock> lock(mCritSect);
    mInitialized = false;
    if (mD3DInterface != nullptr) {
        mD3DInterface->Cleanup();
    }
    mCursorDrawn = false;
    // The images go before the surfaces they wrap, and the other surfaces before the primary they
    // were made alongside.
    mOldCursorAreaImage.reset();
    mNewCursorAreaImage.reset();
    mOldCursorArea.reset();
    mNewCursorArea.reset();
    mScreenImage.reset();
    mDrawSurface.reset();
    mBackSurface.reset();
    mPrimarySurface.reset();
    if (mDisplay != nullptr) {
        // The normal cooperative level is restored before the display is released, which undoes an
        // exclusive full-screen mode.
        mDisplay->SetCooperativeLevel(mWindowHandle, platform::CooperativeLevel::Normal);
        mDisplay.reset();
    }
    mWindowHandle = nullptr;
}

DisplayResult DDInterface::CreateSurface(const SurfaceDesc& desc,
                                         std::shared_ptr<platform::Surface>& out) {
    std::lock_guard<CriticalLock> lock(mCritSect);
    if (mDisplay == nullptr) {
        out.reset();
        return platform::DDERR_NOTINITIALIZED;
    }
    const DisplayResult result = mDisplay->CreateSurface(desc, out);
    if (platform::Failed(result)) {
        return result;
    }
    // The screen's format decides; while the primary itself is being made, it is the new one.
    const platform::PixelFormat format =
        mPrimarySurface != nullptr ? mPrimarySurface->Format() : out->Format();
    // Updated before the depth check, so a surface that is then rejected still sets the channel
    // order.
    sStandardChannelOrder.store(format.blueMask < format.greenMask &&
                                format.greenMask < format.redMask);
    if (format.bitsPerPixel != 16 && format.bitsPerPixel != 32) {
        // A surface of the wrong depth is dropped, and the caller gets DDERR_INVALIDPIXELFORMAT.
        out.reset();
        return platform::DDERR_INVALIDPIXELFORMAT;
    }
    return result;
}

void DDInterface::ClearSurface(platform::Surface* surface) {
    // A null surface is ignored; otherwise the surface is filled with 0.
    if (surface != nullptr) {
        surface->Fill(nullptr, 0);
    }
}

DDImage* DDInterface::GetScreenImage() {
    // Null before Init, or when SetVideoOnlyDraw found no target surface.
    return mScreenImage.get();
}

void DDInterface::SetVideoOnlyDraw(bool videoOnly) {
    std::lock_guard<CriticalLock> lock(mCritSect);
    mVideoOnlyDraw = videoOnly;
    // In full screen the flip chain's back buffer is reused. Windowed, a video-memory surface of
    // the draw size is made, and if that fails drawing falls back to the system-memory draw
    // surface.
    if (mVideoOnlyDraw && mBackSurface == nullptr) {
        SurfaceDesc back;
        back.width = mWidth;
        back.height = mHeight;
        back.memory = platform::MemoryPlace::Video;
        if (platform::Failed(CreateSurface(back, mBackSurface))) {
            mVideoOnlyDraw = false;
        }
    }
    // The screen image is always rebuilt, so it never wraps a surface from an earlier mode.
    mScreenImage.reset();
    const std::shared_ptr<platform::Surface>& target = mVideoOnlyDraw ? mBackSurface : mDrawSurface;
    if (target == nullptr) {
        return;
    }
    mScreenImage = std::make_unique<DDImage>(this);
    mScreenImage->SetSurface(target);
    mScreenImage->mVideoOnly = mVideoOnlyDraw;
    mScreenImage->mWantVideoMemory = mVideoOnlyDraw;
    mScreenImage->SetImageMode(false, false);
}

void DDInterface::AddDDImage(DDImage* image) {
    std::lock_guard<CriticalLock> lock(mCritSect);
    // Only the pointer is kept; the image is not owned here and must remove itself before it is
    // destroyed.
    mDDImageSet.insert(image);
}

void DDInterface::RemoveDDImage(DDImage* image) {
    std::lock_guard<CriticalLock> lock(mCritSect);
    mDDImageSet.erase(image);
}

void DDInterface::RemoveImageTextureData(MemoryImage* image) {
    if (mD3DInterface != nullptr) {
        mD3DInterface->RemoveImageTextureData(image);
    }
}

namespace {

// Clears the presenting mark however the present ends.
struct PresentingScope {
    // Holds a reference, so the flag must outlive the scope; this holds for a member flag.
    std::atomic<bool>& flag;
    ~PresentingScope() { flag.store(false); }
};

}  // namespace

bool DDInterface::Redraw(const Rect* rect) {
    std::lock_guard<CriticalLock> lock(mCritSect);
    // Refreshes the settings on each present, so changes to popups, page flipping and vsync take
    // effect at once.
    if (!mInitialized) {
        return false;
    }
    ReadSettings();
    mPresenting.store(true);
    const PresentingScope presentingScope{mPresenting};

    if (!Finish3DFrame()) {
        return false;
    }

    SurfaceRect source;
    SurfaceRect dest;
    // A partial rect is presented as given only without aspect correction. Otherwise the whole
    // draw area goes to the presentation rect, for example {0, 0, 1280, 1024} to {42, 0, 1322,
    // 1024}.
    if (rect != nullptr && !mIsAspectCorrected) {
        source = ToSurfaceRect(*rect);
        dest = source;
    } else {
        source = SurfaceRect{0, 0, mWidth, mHeight};
        dest = ToSurfaceRect(mPresentationRect);
    }
    const platform::Point origin = ClientOrigin();
    dest = Shifted(dest, origin.x, origin.y);
    // Drawing into the draw surface has finished here: the display's operations complete
    // before they return.

    DisplayResult result = platform::DD_OK;
    const char* context = "Redraw Windowed";
    // Windowed output, or full screen with page flipping and no popup, goes through PresentAreas.
    // Full screen otherwise blits the draw surface directly.
    if (mIsWindowed || (!mSettings.popupShowing && mSettings.allowPageFlip)) {
        if (!mIsWindowed) {
            context = "Redraw FullScreen";
        }
        platform::Surface* frame = mVideoOnlyDraw ? mBackSurface.get() : mDrawSurface.get();
        result = PresentAreas(*frame, rect != nullptr && !mIsAspectCorrected,
                              {PresentedArea{source, dest}});
    } else {
        context = "Redraw FullScreen Blt";
        result = mPrimarySurface->Blt(&dest, *mDrawSurface, &source, platform::BltKey::None);
        // The frame covers any cursor drawn on the screen before.
        mCursorDrawn = false;
    }
    return !GotDXError(result, context);
}

bool DDInterface::RedrawAreas(const std::vector<Rect>& areas) {
    std::lock_guard<CriticalLock> lock(mCritSect);
    if (!mInitialized) {
        return false;
    }
    ReadSettings();
    // Areas are batched only when windowed or page-flipping, without aspect correction or split
    // vsync, and with at least two areas. Every other case presents each area separately through
    // Redraw, and an empty list returns true with nothing presented.
    const bool pages = !mIsWindowed && !mSettings.popupShowing && mSettings.allowPageFlip;
    const bool splitPresent = mIsWindowed && mSettings.waitForVSync && !mSettings.softVSyncWait;
    if ((!mIsWindowed && !pages) || mIsAspectCorrected || splitPresent || areas.size() < 2) {
        for (const Rect& area : areas) {
            if (!Redraw(&area)) {
                return false;
            }
        }
        return true;
    }
    mPresenting.store(true);
    const PresentingScope presentingScope{mPresenting};
    if (!Finish3DFrame()) {
        return false;
    }

    const platform::Point origin = ClientOrigin();
    std::vector<PresentedArea> presented;
    presented.reserve(areas.size());
    for (const Rect& area : areas) {
        const SurfaceRect source = ToSurfaceRect(area);
        // Source and destination differ only by the client origin, so each area lands at its own
        // place in the window.
        presented.push_back({source, Shifted(source, origin.x, origin.y)});
    }
    platform::Surface* frame = mVideoOnlyDraw ? mBackSurface.get() : mDrawSurface.get();
    return !GotDXError(PresentAreas(*frame, true, presented),
                       mIsWindowed ? "Redraw Windowed" : "Redraw FullScreen");
}

bool DDInterface::Finish3DFrame() {
    // A 3-D error makes this return false once. From then on mIs3D is false and later frames pass.
    if (mIs3D) {
        // A 3-D call failed during the frame: drawing goes back to 2-D for the rest of the
        // run, and the application makes the display again.
        if (!gD3DErrorText.empty()) {
            mIs3D = false;
            return false;
        }
        // Submits the queued 3-D work before the frame is copied to the screen.
        mD3DInterface->Flush();
    }
    return true;
}

DisplayResult DDInterface::PresentAreas(platform::Surface& frame, bool partial,
                                        const std::vector<PresentedArea>& areas) {
    const platform::Point screenOrigin = ClientOrigin();
    const platform::Point frameOrigin = SurfaceOrigin(&frame, false);
    // A partial present must also refresh the boxes of the old and the new cursor, or the
    // old one would stay on the screen when it lies outside the areas.
    std::optional<SurfaceRect> oldBox;
    // The old box is taken before the cursor position is refreshed, while it still describes what
    // is on the screen.
    if (partial && mCursorDrawn) {
        oldBox = ClipToPresentation(CursorBox(mCursorDrawnX, mCursorDrawnY));
    }

    // The cursor position is read once, so the drawing and the boxes shown below agree even if the
    // cursor moves meanwhile.
    mCursorDrawnX = mCursorX.load();
    mCursorDrawnY = mCursorY.load();
    DrawCursor(&frame, false);
    const bool cursorDrawn = mCursorDrawn;

    DisplayResult result = platform::DD_OK;
    bool presented = false;
    if (!mIsWindowed) {
        // Shown as a flip shows a page, at the monitor's next vertical blank.
        mDisplay->WaitForVerticalBlank();
    } else if (mSettings.waitForVSync && !mSettings.softVSyncWait) {
        // A split present is tried only for one area, from the system-memory draw surface, while
        // failures stay below kMaxVSyncFailures; if it does not happen, the code simply waits for
        // the vertical blank.
        if (!mVideoOnlyDraw && mVSyncFailCount < kMaxVSyncFailures && areas.size() == 1) {
            presented = PresentSplit(frame, areas[0].source, areas[0].dest, result);
        }
        if (!presented) {
            mDisplay->WaitForVerticalBlank();
        }
    }
    // The areas and the cursor boxes reach the desktop together.
    struct BatchScope {
        platform::DisplaySystem* display;
        ~BatchScope() {
            if (display != nullptr) {
                display->EndPresentBatch();
            }
        }
    } batchScope{presented ? nullptr : mDisplay.get()};
    if (!presented) {
        mDisplay->BeginPresentBatch();
        for (const PresentedArea& area : areas) {
            result = mPrimarySurface->Blt(&area.dest, frame, &area.source, platform::BltKey::None);
            // Stops at the first failing area, and result keeps that failure, which also skips the
            // cursor boxes.
            if (platform::Failed(result)) {
                break;
            }
        }
    }
    if (partial && platform::Succeeded(result)) {
        std::vector<SurfaceRect> boxes;
        if (oldBox) {
            boxes.push_back(*oldBox);
        }
        if (cursorDrawn) {
            boxes.push_back(ClipToPresentation(CursorBox(mCursorDrawnX, mCursorDrawnY)));
        }
        // A box the area already showed, or the box before it, is not shown again.
        const bool frameAtOrigin = frameOrigin.x == 0 && frameOrigin.y == 0;
        std::optional<SurfaceRect> shownBox;
        for (const SurfaceRect& box : boxes) {
            const SurfaceRect from = Shifted(box, frameOrigin.x, frameOrigin.y);
            const SurfaceRect to = Shifted(box, screenOrigin.x, screenOrigin.y);
            const bool inArea =
                frameAtOrigin && std::any_of(areas.begin(), areas.end(), [&](const auto& area) {
                    return Within(from, area.source) && Within(to, area.dest);
                });
            // With the cursor unmoved, the old and new boxes are equal and are blitted once.
            if (inArea || shownBox == to) {
                continue;
            }
            mPrimarySurface->Blt(&to, frame, &from, platform::BltKey::None);
            shownBox = to;
        }
    }
    if (cursorDrawn) {
        // The frame keeps no cursor; the screen now shows it over the background saved.
        RestoreCursorArea(&frame);
        // After a failed present the cursor is not taken to be on the screen, so the next partial
        // present refreshes no stale box.
        mCursorDrawn = platform::Succeeded(result);
    }
    return result;
}

// The test returns a positive value for success, a negative one to give up, and 0 to keep polling.
// Unsigned subtraction keeps the timeout correct across a wrap of the tick counter.
bool DDInterface::WaitForScanLine(const std::function<int(DisplayResult, uint32_t)>& test) {
    platform::Clock& clock = platform::GetClock();
    const uint32_t start = clock.TickMs();
    for (;;) {
        uint32_t line = 0;
        const DisplayResult result = mDisplay->GetScanLine(line);
        const int verdict = test(result, line);
        if (verdict != 0) {
            return verdict > 0;
        }
        if (clock.TickMs() - start >= kScanLineWaitMs) {
            return false;
        }
        // A short sleep keeps the poll from spinning and lets any clock move on.
        clock.SleepMs(1);
    }
}

bool DDInterface::PresentSplit(platform::Surface& frame, const SurfaceRect& source,
                               const SurfaceRect& dest, DisplayResult& result) {
    const int64_t screenHeight = mPrimarySurface->Height();
    // Half of the client height, not of the destination: with a client height of 600 and dest.top
    // 100, the middle line is 400.
    const int32_t half = mSettings.clientHeight / 2;
    const int64_t middle = static_cast<int64_t>(dest.top) + half;

    // Wait until the beam has passed the middle line after being seen above it.
    bool seenAbove = false;
    const bool passedMiddle = WaitForScanLine([&](DisplayResult polled, uint32_t line) {
        // A vertical blank counts as passing the middle only after the beam has been seen above
        // it, and any other failed poll abandons the split.
        if (polled == platform::DDERR_VERTICALBLANKINPROGRESS) {
            return seenAbove ? 1 : 0;
        }
        if (platform::Failed(polled)) {
            return -1;
        }
        // Lines at or past the middle, or past the screen, before the beam is seen above, mean
        // this frame is too far along, so the code waits for the next one.
        if (line < screenHeight && line < middle) {
            seenAbove = true;
            return 0;
        }
        return seenAbove ? 1 : 0;
    });
    if (!passedMiddle) {
        ++mVSyncFailCount;
        return false;
    }

    // Both halves keep their sizes even for a destination shorter than the client area.
    const int32_t split = std::clamp(half, 0, dest.Height());
    const SurfaceRect upperSource{source.left, source.top, source.right, source.top + split};
    const SurfaceRect upperDest{dest.left, dest.top, dest.right, dest.top + split};
    result = mPrimarySurface->Blt(&upperDest, frame, &upperSource, platform::BltKey::None);
    // One successful upper half resets the failure count; only consecutive failures disable
    // splitting.
    mVSyncFailCount = 0;

    // Then until the beam wraps to the top or reaches the bottom of the destination; failed
    // polls are simply repeated, but never for longer than one wait.
    bool havePrevious = false;
    uint32_t previous = 0;
    const bool wrapped = WaitForScanLine([&](DisplayResult polled, uint32_t line) {
        if (platform::Failed(polled)) {
            return 0;
        }
        if ((havePrevious && line < previous) || static_cast<int64_t>(line) >= dest.bottom) {
            return 1;
        }
        havePrevious = true;
        previous = line;
        return 0;
    });
    // A timeout still counts as a failure, but the lower half is drawn anyway so that the frame is
    // complete.
    if (!wrapped) {
        ++mVSyncFailCount;
    }

    const SurfaceRect lowerSource{source.left, source.top + split, source.right, source.bottom};
    const SurfaceRect lowerDest{dest.left, dest.top + split, dest.right, dest.bottom};
    const DisplayResult lower =
        mPrimarySurface->Blt(&lowerDest, frame, &lowerSource, platform::BltKey::None);
    // The upper half's failure takes precedence; true only means both halves were attempted.
    if (platform::Succeeded(result)) {
        result = lower;
    }
    return true;
}

}  // namespace Vesk
