/*
 * Tests DDInterface against a headless window system, a headless display device and a fake clock.
 * The fixture builds a DDInterface whose device factory creates a HeadlessDisplay from mConfig,
 * applies the failures queued in mInjected, and records the device in mDevice. Tests write
 * pictures straight into surfaces in each surface's own pixel format, call Init, Redraw,
 * RedrawAreas or the cursor methods, and then compare the device's last presented frame with an
 * expected colour function, pixel by pixel. mConfig, mInjected and mCreateResult must be set
 * before Init, because the factory reads them only when it builds a device. The cursor and vsync
 * subclasses run that setup in their SetUp.
 */
#include "graphics/DDInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "graphics/D3DInterface.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "platform/Debug.h"
#include "platform/headless/FakeClock.h"
#include "platform/headless/HeadlessDisplay.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "util/Ratio.h"

using namespace Vesk;
using platform::DisplayOp;
using platform::PixelFormat;

namespace {

// Colour the tests expect wherever no present has reached the frame; before the first Redraw the
// whole frame reads as this value.
constexpr uint32_t kBlack = 0xFF000000u;
// Opaque magenta; its channels are 0 or 255, so it survives packing into 16-bit formats unchanged.
constexpr uint32_t kCursorColor = 0xFFFF00FFu;
// Every colour here has channels of 0 or 255, which 16-bit screens show exactly.
constexpr uint32_t kPalette[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                 0xFF00FFFFu, 0xFFFFFF00u, 0xFF000000u};

// Diagonal colour bands: the palette index steps every 7 columns and every 5 rows. For example,
// (14, 10) gives 14/7 + 10/5 = 4, which is 0xFF00FFFF. Coordinates must be non-negative, because a
// negative sum would give a negative remainder as the index.
uint32_t Background(int32_t x, int32_t y) {
    return kPalette[static_cast<size_t>((x / 7 + y / 5) % 7)];
}

// Converts 0xAARRGGBB into one pixel of the format. Each channel keeps its top bits and is shifted
// to its mask's lowest bit; alpha is dropped. For red in 565 (mask 0xF800: low 11, 5 bits), 0xFF
// >> 3 = 0x1F, and 0x1F << 11 = 0xF800.
uint32_t Pack(const PixelFormat& format, uint32_t argb) {
    uint32_t value = 0;
    // Positions of red, green and blue inside the 0xAARRGGBB input, in the same order as masks.
    const int shifts[3] = {16, 8, 0};
    const uint32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
    for (int c = 0; c < 3; ++c) {
        const uint32_t channel = (argb >> shifts[c]) & 0xFF;
        const int low = std::countr_zero(masks[c]);
        const int bits = std::popcount(masks[c]);
        // Dropping the low bits loses nothing for the palette colours, since 0 and 255 map to an
        // all-zero or all-one field.
        value |= ((channel >> (8 - bits)) << low) & masks[c];
    }
    return value;
}

// Writes a picture straight into a surface, in the surface's own format.
void Paint(platform::Surface& surface, const std::function<uint32_t(int32_t, int32_t)>& argb) {
    // The ASSERTs return from this void helper on failure, so a lock failure stops painting. Rows
    // are addressed through pitch because it can exceed width times bytes per pixel.
    platform::LockedSurface locked;
    ASSERT_EQ(surface.Lock(locked), platform::DD_OK);
    for (int32_t y = 0; y < locked.height; ++y) {
        auto* row = static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch;
        for (int32_t x = 0; x < locked.width; ++x) {
            const uint32_t value = Pack(locked.format, argb(x, y));
            // A 16-bit format is stored as uint16_t and any other depth as uint32_t.
            if (locked.format.bitsPerPixel == 16) {
                reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value);
            } else {
                reinterpret_cast<uint32_t*>(row)[x] = value;
            }
        }
    }
    ASSERT_EQ(surface.Unlock(), platform::DD_OK);
}

// Pulls the masked field down to bit 0 and passes it, with its width, to WidenChannel to get an
// 8-bit channel.
uint32_t Widen(uint32_t value, uint32_t mask) {
    const int low = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    return platform::WidenChannel((value & mask) >> low, bits);
}

// A surface's picture as 0xFFRRGGBB.
std::vector<uint32_t> ReadBack(platform::Surface& surface) {
    // Gives width times height entries in row-major order (index y * width + x); on a failed lock
    // it records a non-fatal failure and returns an empty vector.
    platform::LockedSurface locked;
    std::vector<uint32_t> out;
    if (surface.Lock(locked) != platform::DD_OK) {
        ADD_FAILURE() << "surface cannot be locked";
        return out;
    }
    for (int32_t y = 0; y < locked.height; ++y) {
        auto* row = static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch;
        for (int32_t x = 0; x < locked.width; ++x) {
            const uint32_t v = locked.format.bitsPerPixel == 16
                                   ? reinterpret_cast<uint16_t*>(row)[x]
                                   : reinterpret_cast<uint32_t*>(row)[x];
            // Alpha is forced to 0xFF so entries compare directly with kPalette values.
            out.push_back(0xFF000000u | (Widen(v, locked.format.redMask) << 16) |
                          (Widen(v, locked.format.greenMask) << 8) |
                          Widen(v, locked.format.blueMask));
        }
    }
    surface.Unlock();
    return out;
}

// A 16 by 16 cursor: a magenta square with a transparent border of two pixels.
std::unique_ptr<MemoryImage> MakeCursor() {
    // Pixels left at 0u have zero alpha, so the two-pixel border stays transparent; the opaque
    // part covers image columns and rows 2 to 13.
    auto image = std::make_unique<MemoryImage>(nullptr);
    std::vector<uint32_t> bits(16 * 16, 0u);
    for (int32_t y = 2; y < 14; ++y) {
        for (int32_t x = 2; x < 14; ++x) {
            bits[static_cast<size_t>(y * 16 + x)] = kCursorColor;
        }
    }
    image->SetBits(bits.data(), 16, 16);
    return image;
}

// Where the cursor of MakeCursor shows its colour when its position is (cx, cy).
bool InCursor(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    // The 12 opaque pixels span cx-6 to cx+5. Image pixel 2 therefore sits at cx-6, which places
    // the image's (8, 8) at the cursor position. For cx = 100 the colour covers columns 94 to 105.
    return x >= cx - 6 && x < cx + 6 && y >= cy - 6 && y < cy + 6;
}

// Each test gets its own window system, device config and display, so injected failures and
// settings never leak between tests.
class DDInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A 1024 by 768 screen at 32 bits. Tests read the 1024 back as mDesktopWidth, and windowed
        // Init takes the desktop's pixel format from the device config.
        mWs.SetScreen(platform::Size{1024, 768}, platform::ScreenRect{0, 0, 1024, 728}, 32);
        // A fixed window frame keeps window positions and client areas predictable; the vsync
        // fixture replaces it with an empty frame.
        mWs.SetFrame(platform::HeadlessWindow::Frame{3, 20, 3, 3});
        // Debug text is collected so tests can look for announced lines; the lambda captures this,
        // so TearDown must clear the sink.
        platform::SetDebugSink([this](std::string_view text) { mDebug.emplace_back(text); });
    }

    void TearDown() override {
        // The display is destroyed while the sink still points at mDebug; the sink is cleared only
        // after that.
        mDD.reset();
        platform::SetDebugSink({});
    }

    DDInterface& MakeDisplay(int32_t width = 320, int32_t height = 240) {
        // The factory runs when DDInterface needs a device. A failed mCreateResult is returned
        // without touching out.
        mDD = std::make_unique<DDInterface>(&mWs, [this](auto& out) {
            if (platform::Failed(mCreateResult)) {
                return mCreateResult;
            }
            auto device = std::make_unique<platform::HeadlessDisplay>(mConfig);
            for (const auto& [op, result, skip] : mInjected) {
                device->InjectFailure(op, result, skip);
            }
            // Queued failures go only to the first device built, so a later Init through the same
            // factory gets a device without them.
            mInjected.clear();
            // Non-owning pointer that stays valid while the DDInterface holds the device; Frame()
            // dereferences it, so it needs a successful device creation.
            mDevice = device.get();
            out = std::move(device);
            return platform::DD_OK;
        });
        // Settings are written after construction and before Init, which reads them.
        mDD->mSettings.clientWidth = width;
        mDD->mSettings.clientHeight = height;
        mDD->mSettings.colorDepth = 32;
        return *mDD;
    }

    // Full-screen windows are popups at the origin; windowed ones are captioned at position. The
    // procedure answers 0 to every message. On failure this returns kNoWindow after a non-fatal
    // failure.
    platform::WindowId MakeWindow(bool fullScreen, int32_t width, int32_t height,
                                  platform::Point position = {100, 50}) {
        platform::WindowParams params;
        params.style =
            fullScreen ? platform::WindowStyle::FullScreenPopup : platform::WindowStyle::Captioned;
        params.position = fullScreen ? platform::Point{0, 0} : position;
        params.clientSize = platform::Size{width, height};
        params.visible = true;
        params.procedure = [](const platform::Message&) -> intptr_t { return 0; };
        platform::Window* window = mWs.CreateWindow(params);
        EXPECT_NE(window, nullptr);
        return window != nullptr ? window->Id() : platform::kNoWindow;
    }

    // Reuses an existing display and window. A test that resets mDD gets a new display but keeps
    // its window, and changes to mConfig apply at the next device creation.
    int InitWindowed(int32_t width = 320, int32_t height = 240) {
        if (mDD == nullptr) {
            MakeDisplay(width, height);
        }
        if (mWindow == platform::kNoWindow) {
            mWindow = MakeWindow(false, width, height);
        }
        return mDD->Init(mWindow, true);
    }

    // The picture the player sees, as rows of 0xFFRRGGBB.
    platform::PresentedFrame Frame() { return mDevice->LastFrame(); }

    // Every pixel of the frame, checked against what should be there; the first few
    // differences are reported.
    void ExpectFrame(const std::function<uint32_t(int32_t, int32_t)>& expected) {
        // Every mismatch is counted, but only the first five are reported, so a wrong frame does
        // not flood the log.
        const platform::PresentedFrame frame = Frame();
        int mismatches = 0;
        for (int32_t y = 0; y < frame.height; ++y) {
            for (int32_t x = 0; x < frame.width; ++x) {
                // The && short-circuits, so the counter rises only on a differing pixel.
                if (frame.At(x, y) != expected(x, y) && ++mismatches <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                  << frame.At(x, y) << ", expected " << expected(x, y);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    void ExpectBackgroundWithCursorAt(int32_t cx, int32_t cy) {
        ExpectFrame([cx, cy](int32_t x, int32_t y) {
            return InCursor(x, y, cx, cy) ? kCursorColor : Background(x, y);
        });
    }

    // Tests measure how long a present waited from the change in this clock's TickMs.
    platform::ScopedFakeClock mClock{5000};
    platform::HeadlessWindowSystem mWs;
    platform::HeadlessDisplayConfig mConfig;
    // Read by the factory: a failed value makes device creation fail with that code.
    platform::DisplayResult mCreateResult = platform::DD_OK;
    // Each entry is an operation, the result to return, and the number of successful calls of that
    // operation to let through first.
    std::vector<std::tuple<DisplayOp, platform::DisplayResult, uint32_t>> mInjected;
    // Null until the factory has built a device.
    platform::HeadlessDisplay* mDevice = nullptr;
    std::unique_ptr<DDInterface> mDD;
    platform::WindowId mWindow = platform::kNoWindow;
    std::vector<std::string> mDebug;
};

// Codes 0 to 6 have names in this order; 7, 9 and -1 all give RESULT_UNKNOWN.
TEST(DDInterfaceResultTest, NamesEveryCodeAndUnknownAboveSix) {
    const char* names[] = {"RESULT_OK",
                           "RESULT_FAIL",
                           "RESULT_DD_CREATE_FAIL",
                           "RESULT_SURFACE_FAIL",
                           "RESULT_EXCLUSIVE_FAIL",
                           "RESULT_DISPCHANGE_FAIL",
                           "RESULT_INVALID_COLORDEPTH"};
    for (int code = 0; code < 7; ++code) {
        EXPECT_EQ(DDInterface::ResultToString(code), names[code]);
    }
    EXPECT_EQ(DDInterface::ResultToString(7), "RESULT_UNKNOWN");
    EXPECT_EQ(DDInterface::ResultToString(9), "RESULT_UNKNOWN");
    EXPECT_EQ(DDInterface::ResultToString(-1), "RESULT_UNKNOWN");
}

// Pins the ordering Ratio gives: 4:3 < 16:9, the comparison is strict, 600:600 < 4:3, and a ratio
// with a zero second term compares false both ways.
TEST(DDInterfaceRatioTest, ComparesAspectsByTruncatingDivision) {
    Ratio fourThree;
    fourThree.Set(4, 3);
    Ratio sixteenNine;
    sixteenNine.Set(16, 9);
    Ratio square;
    square.Set(600, 600);
    EXPECT_TRUE(fourThree < sixteenNine);
    EXPECT_FALSE(sixteenNine < fourThree);
    EXPECT_FALSE(fourThree < fourThree);
    EXPECT_TRUE(square < fourThree);
    Ratio broken;
    broken.Set(5, 0);
    EXPECT_FALSE(broken < fourThree);
    EXPECT_FALSE(fourThree < broken);
}

// On a 0x00RRGGBB desktop the shifts are 16, 8 and 0. Each add table holds every sum of two 8-bit
// channels: 255 + 255 = 510, so there are 511 entries.
TEST_F(DDInterfaceTest, WindowedInitDescribesA32BitScreen) {
    ASSERT_EQ(InitWindowed(800, 600), DDInterface::RESULT_OK) << mDD->mErrorString;
    EXPECT_TRUE(mDD->mInitialized);
    EXPECT_EQ(mDD->mRGBBits, 32);
    EXPECT_EQ(mDD->mRedShift, 16);
    EXPECT_EQ(mDD->mGreenShift, 8);
    EXPECT_EQ(mDD->mBlueShift, 0);
    EXPECT_EQ(mDD->mRedBits, 8);
    EXPECT_EQ(mDD->mRedAddTable.size(), 511u);
    EXPECT_TRUE(DDInterface::IsStandardChannelOrder());
    // Without aspect correction the picture fills the whole client area.
    EXPECT_EQ(mDD->mPresentationRect, Rect(0, 0, 800, 600));
    EXPECT_EQ(mDD->mDesktopWidth, 1024);

    DDImage* screen = mDD->GetScreenImage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetWidth(), 800);
    EXPECT_EQ(screen->GetHeight(), 600);
    // The screen image draws into the same surface that Redraw presents, and it is registered in
    // mDDImageSet.
    EXPECT_EQ(screen->mSurface, mDD->mDrawSurface);
    EXPECT_TRUE(mDD->mDDImageSet.count(screen));

    bool announced = false;
    for (const std::string& line : mDebug) {
        // 800 by 600 reduces to 4:3; the field widths in the text are part of the expected line.
        announced = announced || line == "Application requests  800 x  600 [ 4: 3]\n";
    }
    EXPECT_TRUE(announced);
}

// 565 layout: 5 red bits, so sums reach 31 + 31 = 62 and the table has 63 entries. Entry 40
// saturates to 31 and entry 20 stays 20. Green has 6 bits: 63 + 63 = 126, so 127 entries, with the
// last at 63.
TEST_F(DDInterfaceTest, Screen565GivesItsLayoutAndSaturationTables) {
    mConfig.desktopFormat = PixelFormat::Rgb565();
    ASSERT_EQ(InitWindowed(), DDInterface::RESULT_OK) << mDD->mErrorString;
    EXPECT_EQ(mDD->mRGBBits, 16);
    EXPECT_EQ(mDD->mRedShift, 11);
    EXPECT_EQ(mDD->mGreenShift, 5);
    EXPECT_EQ(mDD->mBlueShift, 0);
    EXPECT_EQ(mDD->mRedBits, 5);
    EXPECT_EQ(mDD->mGreenBits, 6);
    EXPECT_EQ(mDD->mBlueBits, 5);
    ASSERT_EQ(mDD->mRedAddTable.size(), 63u);
    EXPECT_EQ(mDD->mRedAddTable[40], 31);
    EXPECT_EQ(mDD->mRedAddTable[20], 20);
    EXPECT_EQ(mDD->mGreenAddTable.size(), 127u);
    EXPECT_EQ(mDD->mGreenAddTable[126], 63);
}

TEST_F(DDInterfaceTest, ChannelOrderFollowsTheScreensMasks) {
    // Red in the low byte and blue at bit 16, so the order is not the standard one and the shifts
    // follow the masks.
    mConfig.desktopFormat = PixelFormat{32, 0x000000FF, 0x0000FF00, 0x00FF0000};
    ASSERT_EQ(InitWindowed(), DDInterface::RESULT_OK) << mDD->mErrorString;
    EXPECT_FALSE(DDInterface::IsStandardChannelOrder());
    EXPECT_EQ(mDD->mRedShift, 0);
    EXPECT_EQ(mDD->mBlueShift, 16);
}

// A 24-bit desktop fails at the windowed primary surface with RESULT_INVALID_COLORDEPTH, and later
// surface requests fail with the same pixel-format error.
TEST_F(DDInterfaceTest, A24BitDesktopCannotRunWindowed) {
    mConfig.desktopFormat = PixelFormat::Rgb888();
    EXPECT_EQ(InitWindowed(), DDInterface::RESULT_INVALID_COLORDEPTH);
    EXPECT_EQ(mDD->mErrorString, "CreateSurface Windowed Primary: DDERR_INVALIDPIXELFORMAT");
    EXPECT_FALSE(mDD->mInitialized);
    // Nothing can be made on such a screen.
    std::shared_ptr<platform::Surface> surface;
    platform::SurfaceDesc desc;
    desc.width = 8;
    desc.height = 8;
    EXPECT_EQ(mDD->CreateSurface(desc, surface), platform::DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(surface, nullptr);
}

// Rates outside 60 to 100 are clamped: 0 and 59 become 60, and 120 becomes 100. The frame period
// is 1000 divided by the rate, truncated: 16, 13 or 10 ms. The clamped flag is set only when the
// rate changed.
TEST_F(DDInterfaceTest, RefreshRateIsClampedTo60To100) {
    struct Case {
        uint32_t monitor;
        uint32_t rate;
        uint32_t period;
        bool clamped;
    };
    for (const Case& c : {Case{0, 60, 16, true}, Case{59, 60, 16, true}, Case{120, 100, 10, true},
                          Case{75, 75, 13, false}, Case{60, 60, 16, false}}) {
        mConfig.refreshRate = c.monitor;
        // A new display for each case, so the factory builds a device with this case's refresh
        // rate.
        mDD.reset();
        ASSERT_EQ(InitWindowed(), DDInterface::RESULT_OK) << mDD->mErrorString;
        EXPECT_EQ(mDD->mRefreshRate, c.rate) << c.monitor;
        EXPECT_EQ(mDD->mMillisecondsPerFrame, c.period) << c.monitor;
        EXPECT_EQ(mDD->mRefreshRateClamped, c.clamped) << c.monitor;
    }
}

// One failing Init step: the mode, the operation to fail, how many earlier calls of it succeed,
// the expected code and the error text.
struct FailureCase {
    bool fullScreen;
    DisplayOp op;
    uint32_t skip;
    int result;
    std::string error;
};

// Codes follow ResultToString: 1 is FAIL, 3 SURFACE_FAIL, 4 EXCLUSIVE_FAIL and 5 DISPCHANGE_FAIL.
// The windowed CreateOffscreen skips show the order of off-screen surfaces: draw surface (0), old
// cursor area (1), new cursor area (2).
TEST_F(DDInterfaceTest, EveryFailingStepGivesItsCodeAndText) {
    // Out-of-memory appears as E_OUTOFMEMORY in the error texts.
    const platform::DisplayResult oom = platform::DDERR_OUTOFMEMORY;
    const std::vector<FailureCase> cases = {
        {false, DisplayOp::CreatePrimary, 0, 3, "CreateSurface Windowed Primary: E_OUTOFMEMORY"},
        {false, DisplayOp::CreateOffscreen, 0, 3,
         "CreateSurface Windowed DrawSurface: E_OUTOFMEMORY"},
        {false, DisplayOp::AttachClipper, 0, 1, "CreateClipper Windowed: E_OUTOFMEMORY"},
        {false, DisplayOp::CreateOffscreen, 1, 3, "CreateSurface OldCursorArea: E_OUTOFMEMORY"},
        {false, DisplayOp::CreateOffscreen, 2, 3, "CreateSurface NewCursorArea: E_OUTOFMEMORY"},
        {true, DisplayOp::SetCooperativeLevel, 0, 4,
         "SetCooperativeLevel FullScreen: E_OUTOFMEMORY"},
        {true, DisplayOp::SetDisplayMode, 0, 5, "SetDisplayMode FullScreen: E_OUTOFMEMORY"},
        {true, DisplayOp::CreatePrimary, 0, 3, "CreateSurface FullScreen Primary: E_OUTOFMEMORY"},
        {true, DisplayOp::CreateOffscreen, 0, 3,
         "CreateSurface FullScreen DrawSurface: E_OUTOFMEMORY"},
        {true, DisplayOp::AttachClipper, 0, 1, "CreateClipper FullScreen: E_OUTOFMEMORY"},
    };
    for (const FailureCase& c : cases) {
        // Each case starts with a new display and window, so no surfaces or failures carry over.
        mDD.reset();
        mWindow = platform::kNoWindow;
        MakeDisplay(640, 480);
        // Queued after MakeDisplay but before Init, because the factory consumes the queue when
        // Init asks for a device.
        mInjected = {{c.op, oom, c.skip}};
        const platform::WindowId window = MakeWindow(c.fullScreen, 640, 480);
        EXPECT_EQ(mDD->Init(window, !c.fullScreen), c.result) << c.error;
        EXPECT_EQ(mDD->mErrorString, c.error);
        EXPECT_FALSE(mDD->mInitialized);
        // After a failed Init, Redraw has nothing to present and returns false.
        EXPECT_FALSE(mDD->Redraw(nullptr)) << c.error;
        // The next initialisation starts clean and succeeds.
        EXPECT_EQ(mDD->Init(window, !c.fullScreen), DDInterface::RESULT_OK) << c.error;
        mDD.reset();
        // The window is destroyed so the next case, which may switch modes, gets a new one.
        mWs.DestroyWindow(window);
    }
}

// When the factory fails, Init gives RESULT_DD_CREATE_FAIL, names DirectDrawCreateEx in the text,
// and keeps no display system.
TEST_F(DDInterfaceTest, DeviceCreationFailuresGiveCode2) {
    mCreateResult = platform::DDERR_NODIRECTDRAWHW;
    EXPECT_EQ(InitWindowed(), DDInterface::RESULT_DD_CREATE_FAIL);
    EXPECT_EQ(mDD->mErrorString, "DirectDrawCreateEx: DDERR_NODIRECTDRAWHW");
    EXPECT_EQ(mDD->GetDisplaySystem(), nullptr);
}

// With a null factory the device follows the window system: the 16-bit, 800-wide screen set here
// shows up as mRGBBits and as the desktop mode.
TEST_F(DDInterfaceTest, WithoutAFactoryTheDeviceFollowsTheWindowSystem) {
    mWs.SetScreen(platform::Size{800, 600}, platform::ScreenRect{0, 0, 800, 560}, 16);
    DDInterface display(&mWs, nullptr);
    display.mSettings.clientWidth = 200;
    display.mSettings.clientHeight = 100;
    const platform::WindowId window = MakeWindow(false, 200, 100);
    ASSERT_EQ(display.Init(window, true), DDInterface::RESULT_OK) << display.mErrorString;
    EXPECT_EQ(display.mRGBBits, 16);
    EXPECT_EQ(display.GetDisplaySystem()->DesktopMode().width, 800);
}

// The test expects the mode switch to 700 by 500 to be refused, giving RESULT_DISPCHANGE_FAIL.
TEST_F(DDInterfaceTest, FullScreenNeedsAModeTheMonitorHas) {
    MakeDisplay(700, 500);
    mWindow = MakeWindow(true, 700, 500);
    EXPECT_EQ(mDD->Init(mWindow, false), DDInterface::RESULT_DISPCHANGE_FAIL);
    EXPECT_EQ(mDD->mErrorString, "SetDisplayMode FullScreen: DDERR_INVALIDMODE");
}

// A 3D device factory that always fails makes a 3D Init return RESULT_3D_FAIL with a nested error
// text. Clearing mIs3D lets the same window initialise again.
TEST_F(DDInterfaceTest, AskingFor3DFailsWithCode7WhenTheDeviceCannotStart) {
    MakeDisplay();
    mDD->mD3DInterface->SetDeviceFactory(
        [](std::shared_ptr<platform::Surface>, std::unique_ptr<platform::Device3D>&) {
            return platform::DDERR_NODIRECTDRAWHW;
        });
    mDD->mIs3D = true;
    EXPECT_EQ(InitWindowed(), DDInterface::RESULT_3D_FAIL);
    EXPECT_EQ(mDD->mErrorString,
              "3D init error: CreateDevice IID_IDirect3DHALDevice: DDERR_NODIRECTDRAWHW");
    mDD->mIs3D = false;
    EXPECT_EQ(mDD->Init(mWindow, true), DDInterface::RESULT_OK);
}

// Before Init there is nothing to present; Redraw returns false and leaves mPresenting clear.
TEST_F(DDInterfaceTest, RedrawBeforeInitPresentsNothing) {
    MakeDisplay();
    EXPECT_FALSE(mDD->Redraw(nullptr));
    EXPECT_FALSE(mDD->mPresenting.load());
}

TEST_F(DDInterfaceTest, WindowedRedrawShowsTheDrawSurface) {
    ASSERT_EQ(InitWindowed(), DDInterface::RESULT_OK) << mDD->mErrorString;
    Paint(*mDD->mDrawSurface, Background);
    EXPECT_TRUE(mDD->Redraw(nullptr)) << mDD->mErrorString;
    // mPresenting is held only during the present, so it is clear once Redraw returns.
    EXPECT_FALSE(mDD->mPresenting.load());
    const platform::PresentedFrame frame = Frame();
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 240);
    ExpectFrame(Background);
}

// Nothing else has ever been presented, so everything outside the rectangle stays black.
TEST_F(DDInterfaceTest, PartialRedrawOnlyShowsItsRectangle) {
    ASSERT_EQ(InitWindowed(), DDInterface::RESULT_OK);
    Paint(*mDD->mDrawSurface, Background);
    const Rect part(10, 20, 30, 40);
    EXPECT_TRUE(mDD->Redraw(&part));
    ExpectFrame(
        [&](int32_t x, int32_t y) { return part.Contains(x, y) ? Background(x, y) : kBlack; });
}

// The same drawing on 565, 8888 and 555 screens must give identical frames; this holds because
// every test colour has channels of 0 or 255.
TEST_F(DDInterfaceTest, Screens16And32BitsPresentTheSamePicture) {
    std::vector<std::vector<uint32_t>> frames;
    for (const PixelFormat format :
         {PixelFormat::Rgb565(), PixelFormat::Xrgb8888(), PixelFormat::Rgb555()}) {
        mConfig.desktopFormat = format;
        // A new display per format, so the device is built with this desktop format.
        mDD.reset();
        ASSERT_EQ(InitWindowed(), DDInterface::RESULT_OK) << mDD->mErrorString;
        // Drawn the way the game draws: an image through a drawing context.
        MemoryImage picture(nullptr);
        std::vector<uint32_t> bits;
        for (int32_t y = 0; y < 240; ++y) {
            for (int32_t x = 0; x < 320; ++x) {
                bits.push_back(Background(x, y));
            }
        }
        picture.SetBits(bits.data(), 320, 240);
        // Drawing through Graphics on the screen image goes into the draw surface in the screen's
        // format.
        Graphics graphics(mDD->GetScreenImage());
        graphics.DrawImage(&picture, 0, 0);
        auto cursor = MakeCursor();
        mDD->SetCursorImage(cursor.get());
        mDD->mCursorX = 50;
        mDD->mCursorY = 60;
        ASSERT_TRUE(mDD->Redraw(nullptr)) << mDD->mErrorString;
        frames.push_back(Frame().pixels);
        ExpectBackgroundWithCursorAt(50, 60);
        // The cursor image is cleared before cursor is destroyed at the end of the loop, so the
        // display never keeps a pointer to a freed image.
        mDD->SetCursorImage(nullptr);
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[2], frames[1]);
}

// Full-screen Init switches modes and creates a back surface for flipping.
TEST_F(DDInterfaceTest, FullScreenShowsTheFrameWithTheCursorAtTheBlank) {
    MakeDisplay(640, 480);
    mWindow = MakeWindow(true, 640, 480);
    ASSERT_EQ(mDD->Init(mWindow, false), DDInterface::RESULT_OK) << mDD->mErrorString;
    EXPECT_TRUE(mDevice->IsFullScreen());
    ASSERT_NE(mDD->mBackSurface, nullptr);
    Paint(*mDD->mDrawSurface, Background);
    auto cursor = MakeCursor();
    mDD->SetCursorImage(cursor.get());
    mDD->mCursorX = 200;
    mDD->mCursorY = 100;
    const uint32_t before = mClock->TickMs();
    // At the clamped 60 Hz a frame lasts 16 ms, so a wait for one vertical blank stays within 17
    // ms.
    ASSERT_TRUE(mDD->Redraw(nullptr)) << mDD->mErrorString;
    // It waited for the vertical blank, as a flip does, and not longer than a refresh.
    EXPECT_LE(mClock->TickMs() - before, 17u);
    ExpectBackgroundWithCursorAt(200, 100);
    EXPECT_TRUE(mDD->mCursorDrawn);

    // Between frames the cursor moves on the screen.
    mDD->SetCursorPos(205, 98);
    // SetCursorPos draws the cursor on the presented screen at once, without a new frame.
    ExpectBackgroundWithCursorAt(205, 98);

    // A frame's areas go onto the screen together, each once, and the cursor's box once.
    const uint64_t presents = mDevice->PresentCount();
    // The present count counts rectangles and the send count counts batches, as the test reads
    // them.
    const uint64_t sends = mDevice->SendCount();
    // None of the three areas touches the cursor box at (205, 98), so there are three areas plus
    // the cursor box: 4 presents in one send.
    ASSERT_TRUE(mDD->RedrawAreas({Rect(0, 0, 20, 20), Rect(300, 200, 9, 9), Rect(600, 0, 9, 9)}))
        << mDD->mErrorString;
    EXPECT_EQ(mDevice->PresentCount() - presents, 4u);
    EXPECT_EQ(mDevice->SendCount() - sends, 1u);
    ExpectBackgroundWithCursorAt(205, 98);

    // With a popup the frame is copied, without a cursor.
    mDD->mSettings.popupShowing = true;
    // With a popup showing, the frame is copied without a cursor, so mCursorDrawn stays false.
    ASSERT_TRUE(mDD->Redraw(nullptr)) << mDD->mErrorString;
    EXPECT_FALSE(mDD->mCursorDrawn);
    ExpectFrame(Background);
    // The cursor thread still shows it.
    mDD->SetCursorPos(300, 300);
    // Moving the cursor still draws it even while a popup is showing.
    ExpectBackgroundWithCursorAt(300, 300);
}

TEST_F(DDInterfaceTest, FullScreenShowsAPartPresentedAndNothingElse) {
    MakeDisplay(640, 480);
    mWindow = MakeWindow(true, 640, 480);
    ASSERT_EQ(mDD->Init(mWindow, false), DDInterface::RESULT_OK) << mDD->mErrorString;
    Paint(*mDD->mDrawSurface, Background);
    ASSERT_TRUE(mDD->Redraw(nullptr)) << mDD->mErrorString;
    // The transposed background differs from the first frame almost everywhere, so a leak outside
    // the part would be visible.
    const auto other = [](int32_t x, int32_t y) { return Background(y, x); };
    Paint(*mDD->mDrawSurface, other);
    const Rect part(100, 50, 40, 30);
    ASSERT_TRUE(mDD->Redraw(&part)) << mDD->mErrorString;
    // With flipping, a partial present keeps the previous full frame outside the rectangle.
    ExpectFrame(
        [&](int32_t x, int32_t y) { return part.Contains(x, y) ? other(x, y) : Background(x, y); });
}

TEST_F(DDInterfaceTest, FullScreenWithoutPageFlippingCopiesTheFrame) {
    MakeDisplay(640, 480);
    // Page flipping is turned off before Init, so the full-screen frame reaches the screen by a
    // copy.
    mDD->mSettings.allowPageFlip = false;
    mWindow = MakeWindow(true, 640, 480);
    ASSERT_EQ(mDD->Init(mWindow, false), DDInterface::RESULT_OK) << mDD->mErrorString;
    Paint(*mDD->mDrawSurface, Background);
    ASSERT_TRUE(mDD->Redraw(nullptr)) << mDD->mErrorString;
    ExpectFrame(Background);
}

TEST_F(DDInterfaceTest, LostSurfacesFailThePresentAndComeBackWithInit) {
    ASSERT_EQ(InitWindowed(), DDInterface::RESULT_OK);
    Paint(*mDD->mDrawSurface, Background);
    ASSERT_TRUE(mDD->Redraw(nullptr));

    // After surface loss, Redraw fails with a windowed surface-lost text and clears mPresenting.
    mDevice->SimulateSurfaceLoss();
    EXPECT_FALSE(mDD->Redraw(nullptr));
    EXPECT_EQ(mDD->mErrorString, "Redraw Windowed: DDERR_SURFACELOST");
    EXPECT_FALSE(mDD->mPresenting.load());

    // What the application does: make the display again and draw everything anew.
    ASSERT_EQ(mDD->Init(mWindow, true), DDInterface::RESULT_OK) << mDD->mErrorString;
    // A new Init rebuilds the surfaces, and the screen image is re-pointed at the new draw
    // surface.
    ASSERT_NE(mDD->GetScreenImage(), nullptr);
    EXPECT_EQ(mDD->GetScreenImage()->mSurface, mDD->mDrawSurface);
    Paint(*mDD->mDrawSurface, [](int32_t x, int32_t y) { return Background(y, x); });
    EXPECT_TRUE(mDD->Redraw(nullptr)) << mDD->mErrorString;
    ExpectFrame([](int32_t x, int32_t y) { return Background(y, x); });
}

TEST_F(DDInterfaceTest, VideoOnlyDrawRebuildsTheScreenImageAndPresentsIt) {
    ASSERT_EQ(InitWindowed(), DDInterface::RESULT_OK);
    // Video-only drawing moves the screen image onto the back surface and marks it for video
    // memory.
    mDD->SetVideoOnlyDraw(true);
    ASSERT_TRUE(mDD->mVideoOnlyDraw);
    ASSERT_NE(mDD->mBackSurface, nullptr);
    DDImage* screen = mDD->GetScreenImage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mSurface, mDD->mBackSurface);
    EXPECT_TRUE(screen->mVideoOnly);
    EXPECT_TRUE(screen->mWantVideoMemory);

    Paint(*mDD->mBackSurface, Background);
    auto cursor = MakeCursor();
    mDD->SetCursorImage(cursor.get());
    mDD->mCursorX = 40;
    mDD->mCursorY = 40;
    ASSERT_TRUE(mDD->Redraw(nullptr)) << mDD->mErrorString;
    ExpectBackgroundWithCursorAt(40, 40);
    // The surface drawn into keeps no cursor.
    const std::vector<uint32_t> back = ReadBack(*mDD->mBackSurface);
    // The cursor is composed only into the presented frame; the back surface still holds the plain
    // background.
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            ASSERT_EQ(back[static_cast<size_t>(y * 320 + x)], Background(x, y)) << x << "," << y;
        }
    }

    // Turning it off puts the screen image back on the draw surface.
    mDD->SetVideoOnlyDraw(false);
    EXPECT_EQ(mDD->GetScreenImage()->mSurface, mDD->mDrawSurface);
    EXPECT_FALSE(mDD->GetScreenImage()->mVideoOnly);
}

// A 300 by 300 client is narrower than 4:3, so the display is widened to 300 * 4 / 3 = 400. The
// picture is centred at (400 - 300) / 2 = 50. The window grows by 100 and moves left by 50, from x
// 200 to 150.
TEST_F(DDInterfaceTest, NarrowWindowIsWidenedToTheCorrectedAspect) {
    MakeDisplay(300, 300);
    mDD->mSettings.correctAspect = true;
    mWindow = MakeWindow(false, 300, 300, {200, 100});
    ASSERT_EQ(mDD->Init(mWindow, true), DDInterface::RESULT_OK) << mDD->mErrorString;
    EXPECT_TRUE(mDD->mIsAspectCorrected);
    EXPECT_EQ(mDD->mDisplayWidth, 400);
    EXPECT_EQ(mDD->mDisplayHeight, 300);
    EXPECT_EQ(mDD->mWidth, 300);
    EXPECT_EQ(mDD->mPresentationRect, Rect(50, 0, 300, 300));
    platform::HeadlessWindow* window = mWs.FindHeadlessWindow(mWindow);
    EXPECT_EQ(window->ClientSize(), (platform::Size{400, 300}));
    EXPECT_EQ(window->Position().x, 150);

    Paint(*mDD->mDrawSurface, Background);
    auto cursor = MakeCursor();
    mDD->SetCursorImage(cursor.get());
    mDD->mCursorX = 60;
    mDD->mCursorY = 100;
    ASSERT_TRUE(mDD->Redraw(nullptr)) << mDD->mErrorString;
    // Columns outside 50 to 349 are black bars; inside them the picture is shifted by 50. The
    // cursor uses client coordinates, so at 60 it spans 54 to 65.
    ExpectFrame([](int32_t x, int32_t y) {
        if (x < 50 || x >= 350) {
            return kBlack;
        }
        // The cursor sits at client (60, 100); it is clipped at the picture's left edge.
        return InCursor(x, y, 60, 100) ? kCursorColor : Background(x - 50, y);
    });

    // A second initialisation leaves the widened window where it is.
    ASSERT_EQ(mDD->Init(mWindow, true), DDInterface::RESULT_OK);
    // A second Init sees the window already widened and does not move it again.
    EXPECT_EQ(window->Position().x, 150);
}

TEST_F(DDInterfaceTest, CorrectedWidthCanBeDrawnInto) {
    MakeDisplay(300, 300);
    mDD->mSettings.correctAspect = true;
    // With drawIntoCorrectedWidth, the drawing width becomes the corrected 400, and the picture
    // fills the whole client area with no bars.
    mDD->mSettings.drawIntoCorrectedWidth = true;
    mWindow = MakeWindow(false, 300, 300);
    ASSERT_EQ(mDD->Init(mWindow, true), DDInterface::RESULT_OK) << mDD->mErrorString;
    EXPECT_EQ(mDD->mWidth, 400);
    EXPECT_EQ(mDD->mPresentationRect, Rect(0, 0, 400, 300));
    EXPECT_EQ(mDD->GetScreenImage()->GetWidth(), 400);
}

// ---- Software cursor ----

class DDInterfaceCursorTest : public DDInterfaceTest {
protected:
    // Each cursor test starts with an initialised 320 by 240 windowed display, a painted draw
    // surface and a cursor image that has not been set yet.
    void SetUp() override {
        DDInterfaceTest::SetUp();
        ASSERT_EQ(InitWindowed(), DDInterface::RESULT_OK) << mDD->mErrorString;
        Paint(*mDD->mDrawSurface, Background);
        mCursor = MakeCursor();
    }

    std::unique_ptr<MemoryImage> mCursor;
};

// SetCursorImage returns true only when the stored pointer changes, null included.
TEST_F(DDInterfaceCursorTest, SetCursorImageReportsChangesOnly) {
    EXPECT_TRUE(mDD->SetCursorImage(mCursor.get()));
    EXPECT_FALSE(mDD->SetCursorImage(mCursor.get()));
    EXPECT_EQ(mDD->mCursorImage, mCursor.get());
    EXPECT_TRUE(mDD->SetCursorImage(nullptr));
    EXPECT_FALSE(mDD->SetCursorImage(nullptr));
}

// With no cursor image, neither a move nor a present draws anything.
TEST_F(DDInterfaceCursorTest, WithoutAnImageNothingIsSavedOrDrawn) {
    mDD->SetCursorPos(100, 100);
    EXPECT_FALSE(mDD->mCursorDrawn);
    ASSERT_TRUE(mDD->Redraw(nullptr));
    EXPECT_FALSE(mDD->mCursorDrawn);
    ExpectFrame(Background);
}

TEST_F(DDInterfaceCursorTest, PresentDrawsTheCursorWithoutTouchingTheFrame) {
    mDD->SetCursorImage(mCursor.get());
    mDD->mCursorX = 100;
    mDD->mCursorY = 100;
    ASSERT_TRUE(mDD->Redraw(nullptr));
    EXPECT_TRUE(mDD->mCursorDrawn);
    // mCursorDrawnX records where the cursor was put. The draw surface keeps the plain background,
    // so the cursor exists only on screen.
    EXPECT_EQ(mDD->mCursorDrawnX, 100);
    ExpectBackgroundWithCursorAt(100, 100);
    const std::vector<uint32_t> draw = ReadBack(*mDD->mDrawSurface);
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            ASSERT_EQ(draw[static_cast<size_t>(y * 320 + x)], Background(x, y)) << x << "," << y;
        }
    }
}

TEST_F(DDInterfaceCursorTest, MovesBetweenFramesLeaveNoTraces) {
    mDD->SetCursorImage(mCursor.get());
    mDD->mCursorX = 100;
    mDD->mCursorY = 100;
    ASSERT_TRUE(mDD->Redraw(nullptr));
    // The path covers a repeated point, a spot near the bottom-right edge, partly off-screen spots
    // and fully off-screen spots (at x -20 the box spans -26 to -15). Each move must restore what
    // the old box covered.
    const platform::Point path[] = {{103, 101}, {103, 101}, {90, 95},  {140, 100},
                                    {300, 200}, {318, 238}, {5, 3},    {-20, 50},
                                    {-40, 50},  {10, 10},   {150, 120}};
    for (const platform::Point& p : path) {
        mDD->SetCursorPos(p.x, p.y);
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        ExpectBackgroundWithCursorAt(p.x, p.y);
    }
    // A frame after the moves shows the cursor at its newest place, once.
    ASSERT_TRUE(mDD->Redraw(nullptr));
    // The frame and the cursor drawn after it show one cursor at the newest position.
    ExpectBackgroundWithCursorAt(150, 120);
}

TEST_F(DDInterfaceCursorTest, RemovingTheImageTakesTheCursorOffTheScreen) {
    mDD->SetCursorImage(mCursor.get());
    mDD->mCursorX = 100;
    mDD->mCursorY = 100;
    ASSERT_TRUE(mDD->Redraw(nullptr));
    // Clearing the image removes the drawn cursor, and the later move draws nothing.
    mDD->SetCursorImage(nullptr);
    mDD->SetCursorPos(110, 100);
    EXPECT_FALSE(mDD->mCursorDrawn);
    ExpectFrame(Background);
}

TEST_F(DDInterfaceCursorTest, WhilePresentingOnlyThePositionIsStored) {
    mDD->SetCursorImage(mCursor.get());
    // While mPresenting is set, SetCursorPos only stores the position; nothing reaches the screen,
    // which is still all black.
    mDD->mPresenting = true;
    mDD->SetCursorPos(80, 80);
    mDD->mPresenting = false;
    EXPECT_EQ(mDD->mCursorX.load(), 80);
    EXPECT_FALSE(mDD->mCursorDrawn);
    ExpectFrame([](int32_t, int32_t) { return kBlack; });
    ASSERT_TRUE(mDD->Redraw(nullptr));
    ExpectBackgroundWithCursorAt(80, 80);
}

// The cases run in order and each starts where the last left the cursor. Area around (160..239,
// 110..189) contains the box at (200, 150). Counts: corner + box = 2; around alone = 1; 3 areas
// with around = 3; 3 away + box = 4.
TEST_F(DDInterfaceCursorTest, PartialPresentRefreshesBothCursorBoxes) {
    mDD->SetCursorImage(mCursor.get());
    mDD->mCursorX = 100;
    mDD->mCursorY = 100;
    ASSERT_TRUE(mDD->Redraw(nullptr));
    // The cursor moved since the last frame, so the partial present must also clear its old box at
    // (100, 100).
    mDD->mCursorX = 200;
    mDD->mCursorY = 150;
    const Rect part(0, 0, 20, 20);
    ASSERT_TRUE(mDD->Redraw(&part));
    ExpectBackgroundWithCursorAt(200, 150);

    // A cursor that stays is shown once, and not at all inside an area shown with it; one that
    // moved shows its old box too. A frame's areas and boxes reach the desktop together.
    const Rect corner(0, 0, 20, 20);
    const Rect around(160, 110, 80, 80);
    const Rect edge(300, 0, 20, 20);
    struct Case {
        const char* name;
        platform::Point cursor;
        std::vector<Rect> areas;
        uint64_t presents;
    };
    // Moving to (60, 180): 3 areas + new box = 4, since around covers the old box. Moving back to
    // (200, 150) with three distant areas: 3 + new box + old box = 5.
    const Case cases[] = {
        {"away from the cursor", {200, 150}, {corner}, 2},
        {"around the cursor", {200, 150}, {around}, 1},
        {"three areas, one around the cursor", {200, 150}, {corner, around, edge}, 3},
        {"three areas away from the cursor", {200, 150}, {corner, edge, Rect(0, 200, 9, 9)}, 4},
        {"the cursor moved out of one of three areas", {60, 180}, {corner, around, edge}, 4},
        {"the cursor moved, three areas away", {200, 150}, {corner, edge, Rect(0, 200, 9, 9)}, 5},
    };
    for (const Case& c : cases) {
        mDD->mCursorX = c.cursor.x;
        mDD->mCursorY = c.cursor.y;
        const uint64_t presents = mDevice->PresentCount();
        const uint64_t sends = mDevice->SendCount();
        ASSERT_TRUE(mDD->RedrawAreas(c.areas));
        EXPECT_EQ(mDevice->PresentCount() - presents, c.presents) << c.name;
        EXPECT_EQ(mDevice->SendCount() - sends, 1u) << c.name;
        ExpectBackgroundWithCursorAt(c.cursor.x, c.cursor.y);
    }
}

TEST_F(DDInterfaceCursorTest, CursorThreadAndPresentsShareTheScreen) {
    mDD->SetCursorImage(mCursor.get());
    std::atomic<bool> stop{false};
    // Moves the cursor across x 60 to 209 and y 50 to 169 while the main thread presents.
    std::thread mover([&] {
        int32_t step = 0;
        while (!stop.load()) {
            mDD->SetCursorPos(60 + step % 150, 50 + (step * 7) % 120);
            ++step;
        }
    });
    for (int frame = 0; frame < 40; ++frame) {
        ASSERT_TRUE(mDD->Redraw(nullptr));
    }
    stop = true;
    mover.join();
    // A final move checks that the 40 frames and the moves left no stray cursor pixels.
    mDD->SetCursorPos(123, 45);
    ExpectBackgroundWithCursorAt(123, 45);
}

// ---- Presents timed to the scan line ----

class DDInterfaceVSyncTest : public DDInterfaceTest {
protected:
    void SetUp() override {
        DDInterfaceTest::SetUp();
        // An empty window frame and a window at (0, 0) put the client area at the screen origin.
        mWs.SetFrame(platform::HeadlessWindow::Frame{});
        MakeDisplay(320, 240);
        // Waiting on the real scan line is on and the soft wait is off.
        mDD->mSettings.waitForVSync = true;
        mDD->mSettings.softVSyncWait = false;
        mWindow = MakeWindow(false, 320, 240, {0, 0});
        ASSERT_EQ(mDD->Init(mWindow, true), DDInterface::RESULT_OK) << mDD->mErrorString;
        Paint(*mDD->mDrawSurface, Background);
    }

    // Scripts the same scan-line answer count times, to simulate a beam that never reaches the
    // expected line.
    static std::vector<platform::ScanLineAnswer> Repeat(platform::ScanLineAnswer answer,
                                                        size_t count) {
        return std::vector<platform::ScanLineAnswer>(count, answer);
    }
};

TEST_F(DDInterfaceVSyncTest, SplitPresentFollowsTheScanLine) {
    // Above the middle (120), then past it; then the beam wraps.
    mDevice->ScriptScanLines({{platform::DD_OK, 50},
                              {platform::DD_OK, 130},
                              {platform::DD_OK, 200},
                              {platform::DD_OK, 5}});
    // A successful scan-line present resets the failure count to zero.
    mDD->mVSyncFailCount = 2;
    ASSERT_TRUE(mDD->Redraw(nullptr)) << mDD->mErrorString;
    EXPECT_EQ(mDD->mVSyncFailCount, 0);
    ExpectFrame(Background);
}

TEST_F(DDInterfaceVSyncTest, AFailedScanLineFallsBackToTheVerticalBlank) {
    // A failed scan-line read counts as one failure, and the present still happens through the
    // vertical blank.
    mDevice->ScriptScanLines({{platform::DDERR_UNSUPPORTED, 0}});
    ASSERT_TRUE(mDD->Redraw(nullptr));
    EXPECT_EQ(mDD->mVSyncFailCount, 1);
    ExpectFrame(Background);
}

TEST_F(DDInterfaceVSyncTest, AScanLineThatNeverPassesTheMiddleIsGivenUpAfter200Ms) {
    mDevice->ScriptScanLines(Repeat({platform::DD_OK, 10}, 1000));
    const uint32_t before = mClock->TickMs();
    ASSERT_TRUE(mDD->Redraw(nullptr));
    const uint32_t waited = mClock->TickMs() - before;
    EXPECT_GE(waited, DDInterface::kScanLineWaitMs);
    EXPECT_LE(waited, DDInterface::kScanLineWaitMs + 20);
    EXPECT_EQ(mDD->mVSyncFailCount, 1);
    ExpectFrame(Background);
}

TEST_F(DDInterfaceVSyncTest, TheSecondScanLineWaitIsBoundedToo) {
    std::vector<platform::ScanLineAnswer> answers = {{platform::DD_OK, 50}, {platform::DD_OK, 130}};
    // After passing the middle, the answers report a blank forever; the second wait also stops, so
    // the total stays within two limits plus 10 ms.
    const auto blank = Repeat({platform::DDERR_VERTICALBLANKINPROGRESS, 0}, 1000);
    answers.insert(answers.end(), blank.begin(), blank.end());
    mDevice->ScriptScanLines(answers);
    const uint32_t before = mClock->TickMs();
    ASSERT_TRUE(mDD->Redraw(nullptr));
    EXPECT_LE(mClock->TickMs() - before, 2 * DDInterface::kScanLineWaitMs + 10);
    EXPECT_EQ(mDD->mVSyncFailCount, 1);
    ExpectFrame(Background);
}

TEST_F(DDInterfaceVSyncTest, AfterThreeFailuresOnlyTheVerticalBlankIsUsed) {
    // Once the failure count reaches kMaxVSyncFailures, the scan line is no longer read; a queued
    // failure still pending afterwards proves it.
    mDD->mVSyncFailCount = DDInterface::kMaxVSyncFailures;
    mDevice->InjectFailure(DisplayOp::GetScanLine, platform::DDERR_GENERIC);
    ASSERT_TRUE(mDD->Redraw(nullptr));
    ExpectFrame(Background);
    // The scan line was never asked: the failure is still waiting.
    uint32_t line = 0;
    EXPECT_EQ(mDevice->GetScanLine(line), platform::DDERR_GENERIC);
    EXPECT_EQ(mDD->mVSyncFailCount, DDInterface::kMaxVSyncFailures);
}

TEST_F(DDInterfaceVSyncTest, TheWindowKeepsTheWaitOffByDefault) {
    // With the soft wait on in windowed mode, Redraw waits for nothing: the clock does not move,
    // and the scan line is never read.
    mDD->mSettings.softVSyncWait = true;
    mDevice->InjectFailure(DisplayOp::GetScanLine, platform::DDERR_GENERIC);
    const uint32_t before = mClock->TickMs();
    ASSERT_TRUE(mDD->Redraw(nullptr));
    EXPECT_EQ(mClock->TickMs(), before);
    uint32_t line = 0;
    EXPECT_EQ(mDevice->GetScanLine(line), platform::DDERR_GENERIC);
}

}  // namespace
