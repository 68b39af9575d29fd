#include "platform/sdl/SdlDisplay.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/shm.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "PrivateXServer.h"
#include "platform/Backend.h"
#include "platform/PictureScaler.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/X11ShmPicture.h"

// Last: their macros (None, Bool, Status) would rename gtest's own.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None  // BltKey::None

namespace platform {
namespace {

// How far the server's scaling may stray from the scaler's, per channel.
constexpr int kServerScalingLevels = 2;

// What the X server holds at a point of the window, as 0xRRGGBB.
uint32_t ServerPixelAt(Display* x, unsigned long window, int px, int py) {
    XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0xDEADBEEFu;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<uint32_t>(pixel & 0xFFFFFFu);
}

// The SysV segments this process made that nothing marked to go once unused: they would stay
// until the machine restarts, however the process ends.
std::vector<int> SegmentsKeptForGood() {
    std::vector<int> ids;
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the headings
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long long key = 0;
        int id = 0;
        std::string perms;
        unsigned long long bytes = 0;
        long creator = 0;
        if (fields >> key >> id >> perms >> bytes >> creator && creator == getpid() &&
            (std::stoul(perms, nullptr, 8) & SHM_DEST) == 0) {
            ids.push_back(id);
        }
    }
    return ids;
}

// A 64x48 window shown on an X server of the test's own, so that no other test's window covers
// the one read, with a display bound to it and a frame of its size.
class SdlDisplayOnPrivateX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mServer.Start()) {
            GTEST_SKIP() << "no Xvfb";
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
        mWindows = MakeWindowSystem(BackendKind::Sdl);
        ASSERT_TRUE(mWindows->VideoAvailable());
        WindowParams params;
        params.title = "display test";
        params.position = {40, 40};
        params.clientSize = {64, 48};
        params.visible = true;
        mWindow = static_cast<SdlWindow*>(mWindows->CreateWindow(params));
        ASSERT_NE(mWindow, nullptr);
        mXid = mWindow->X11().window;
        ASSERT_NE(mXid, 0u);
        mX = XOpenDisplay(nullptr);
        ASSERT_NE(mX, nullptr);
        ASSERT_EQ(CreateSdlDisplaySystem(mDisplay), DD_OK);
        ASSERT_EQ(mDisplay->SetCooperativeLevel(mWindow, CooperativeLevel::Normal), DD_OK);
        SurfaceDesc desc;
        desc.kind = SurfaceKind::Primary;
        ASSERT_EQ(mDisplay->CreateSurface(desc, mPrimary), DD_OK);
        SurfaceDesc frameDesc;
        frameDesc.width = 64;
        frameDesc.height = 48;
        ASSERT_EQ(mDisplay->CreateSurface(frameDesc, mFrame), DD_OK);
        ASSERT_TRUE(mFrame->Format() == PixelFormat::Xrgb8888());
        const Point origin = mWindow->ClientToScreen(Point{0, 0});
        mOnScreen = SurfaceRect{origin.x, origin.y, origin.x + 64, origin.y + 48};
    }

    void TearDown() override {
        mFrame.reset();
        mPrimary.reset();
        mDisplay.reset();
        if (mX != nullptr) {
            XCloseDisplay(mX);
        }
        if (mWindow != nullptr) {
            mWindows->DestroyWindow(mWindow->Id());
        }
    }

    // A picture is shown without waiting for the server: this waits until the server holds
    // the colour at a point of the window, at most 10 s.
    bool Shows(int px, int py, uint32_t rgb) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ServerPixelAt(mX, mXid, px, py) != rgb) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    PrivateXServer mServer;  // first, so that it goes last
    std::unique_ptr<WindowSystem> mWindows;
    SdlWindow* mWindow = nullptr;
    unsigned long mXid = 0;
    Display* mX = nullptr;
    std::unique_ptr<DisplaySystem> mDisplay;
    std::shared_ptr<Surface> mPrimary;
    std::shared_ptr<Surface> mFrame;
    SurfaceRect mOnScreen;
};

TEST_F(SdlDisplayOnPrivateX, PresentsAKnownFrameIntoTheWindow) {
    EXPECT_GT(mDisplay->DesktopMode().width, 0);
    EXPECT_FALSE(mDisplay->EnumerateModes().empty());
    ASSERT_EQ(mDisplay->AttachClipper(*mPrimary), DD_OK);
    const SurfaceRect left{0, 0, 32, 48};
    const SurfaceRect right{32, 0, 64, 48};
    ASSERT_EQ(mFrame->Fill(&left, 0xFF0000u), DD_OK);
    ASSERT_EQ(mFrame->Fill(&right, 0x00FFFFu), DD_OK);
    ASSERT_EQ(mPrimary->Blt(&mOnScreen, *mFrame, nullptr, BltKey::None), DD_OK);
    EXPECT_TRUE(Shows(5, 5, 0xFF0000u));
    EXPECT_TRUE(Shows(60, 40, 0x00FFFFu));

    uint32_t line = 0;
    EXPECT_EQ(mDisplay->GetScanLine(line), DDERR_UNSUPPORTED);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mDisplay->WaitForVerticalBlank(), DD_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    DeviceIdentifier identifier;
    ASSERT_EQ(mDisplay->GetDeviceIdentifier(identifier), DD_OK);
    EXPECT_NE(identifier.description.find("SDL"), std::string::npos);
}

// A window that another one covered has lost its pixels on the server; the same frame
// presented again must bring them back, though none of its rows changed.
TEST_F(SdlDisplayOnPrivateX, AnExposedWindowGetsTheUnchangedFrameAgain) {
    ASSERT_EQ(mFrame->Fill(nullptr, 0xFF0000u), DD_OK);
    ASSERT_EQ(mPrimary->Blt(&mOnScreen, *mFrame, nullptr, BltKey::None), DD_OK);
    ASSERT_TRUE(Shows(5, 5, 0xFF0000u));

    // What a covering window leaves behind, and the exposure its going away reports.
    GC gc = XCreateGC(mX, mXid, 0, nullptr);
    XSetForeground(mX, gc, 0);
    XFillRectangle(mX, mXid, gc, 0, 0, 64, 48);
    XFreeGC(mX, gc);
    XSync(mX, False);
    ASSERT_EQ(ServerPixelAt(mX, mXid, 5, 5), 0u);
    mWindow->MarkExposed();

    ASSERT_EQ(mPrimary->Blt(&mOnScreen, *mFrame, nullptr, BltKey::None), DD_OK);
    EXPECT_TRUE(Shows(5, 5, 0xFF0000u));
    EXPECT_TRUE(Shows(60, 40, 0xFF0000u));
}

// A stopped server answers nothing: showing a changed area must not wait for it (the
// cursor thread and the frame would stand still), and the server shows it once it goes on.
// A desktop whose pixels the picture cannot be turned into (8 bits through a colour map, without
// RENDER) is told in the error log, once however often the picture is shown, never left a silent
// black screen; and the server is asked once, not again at every showing.
TEST(SdlDisplayOnAnEightBitServer, APictureItCannotShowIsToldOnce) {
    PrivateXServer server;
    if (!server.Start("320x240x8", {"RENDER"})) {
        GTEST_SKIP() << "no Xvfb";
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    const std::unique_ptr<WindowSystem> windows = MakeWindowSystem(BackendKind::Sdl);
    ASSERT_TRUE(windows->VideoAvailable());
    WindowParams params;
    params.title = "eight bits";
    params.clientSize = {64, 48};
    params.visible = true;
    Window* window = windows->CreateWindow(params);
    ASSERT_NE(window, nullptr);
    std::unique_ptr<DisplaySystem> display;
    ASSERT_EQ(CreateSdlDisplaySystem(display), DD_OK);
    std::vector<std::string> told;
    display->SetErrorLog([&](const std::string& text) { told.push_back(text); });
    ASSERT_EQ(display->SetCooperativeLevel(window, CooperativeLevel::Normal), DD_OK);
    SurfaceDesc desc;
    desc.kind = SurfaceKind::Primary;
    std::shared_ptr<Surface> primary;
    ASSERT_EQ(display->CreateSurface(desc, primary), DD_OK);
    const Point origin = window->ClientToScreen(Point{0, 0});
    const SurfaceRect onScreen{origin.x, origin.y, origin.x + 64, origin.y + 48};
    ASSERT_EQ(primary->Fill(&onScreen, 0xFF0000u), DD_OK);
    const uint32_t asked = X11ShmPicture::ConnectionsOpened();
    EXPECT_GT(asked, 0u);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(primary->Fill(&onScreen, i % 2 == 0 ? 0x00FF00u : 0x0000FFu), DD_OK);
    }
    EXPECT_EQ(X11ShmPicture::ConnectionsOpened(), asked);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told.front().find("cannot be shown"), std::string::npos) << told.front();
    primary.reset();
    display.reset();
    windows->DestroyWindow(window->Id());
}

TEST_F(SdlDisplayOnPrivateX, PresentingNeverWaitsForTheServer) {
    ASSERT_EQ(mFrame->Fill(nullptr, 0xFF0000u), DD_OK);
    ASSERT_EQ(mPrimary->Blt(&mOnScreen, *mFrame, nullptr, BltKey::None), DD_OK);
    ASSERT_TRUE(Shows(5, 5, 0xFF0000u));

    const SurfaceRect corner{0, 0, 8, 8};
    ASSERT_EQ(mFrame->Fill(&corner, 0x0000FFu), DD_OK);
    const SurfaceRect cornerOnScreen{mOnScreen.left, mOnScreen.top, mOnScreen.left + 8,
                                     mOnScreen.top + 8};
    mServer.Pause(true);
    auto shown = std::async(std::launch::async, [&] {
        return mPrimary->Blt(&cornerOnScreen, *mFrame, &corner, BltKey::None);
    });
    bool returned = shown.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    mServer.Pause(false);
    EXPECT_TRUE(returned);
    EXPECT_EQ(shown.get(), DD_OK);
    EXPECT_TRUE(Shows(2, 2, 0x0000FFu));
    EXPECT_TRUE(Shows(20, 20, 0xFF0000u));

    // Nor does a batch of areas, sent together at its end; each shows once the server goes on.
    const SurfaceRect areas[] = {{0, 0, 8, 8}, {56, 0, 64, 8}, {0, 40, 8, 48}};
    for (const SurfaceRect& area : areas) {
        ASSERT_EQ(mFrame->Fill(&area, 0x00FF00u), DD_OK);
    }
    mServer.Pause(true);
    auto batch = std::async(std::launch::async, [&] {
        mDisplay->BeginPresentBatch();
        for (const SurfaceRect& area : areas) {
            const SurfaceRect to{mOnScreen.left + area.left, mOnScreen.top + area.top,
                                 mOnScreen.left + area.right, mOnScreen.top + area.bottom};
            if (mPrimary->Blt(&to, *mFrame, &area, BltKey::None) != DD_OK) {
                return false;
            }
        }
        mDisplay->EndPresentBatch();
        return true;
    });
    returned = batch.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    mServer.Pause(false);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(batch.get());
    EXPECT_TRUE(Shows(2, 2, 0x00FF00u));
    EXPECT_TRUE(Shows(60, 2, 0x00FF00u));
    EXPECT_TRUE(Shows(2, 44, 0x00FF00u));
    EXPECT_TRUE(Shows(20, 20, 0xFF0000u));
}

// An X pixel's channel at 8 bits, rounded, whatever number of bits its mask keeps.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const unsigned long most = mask >> shift;
    return static_cast<uint32_t>((((pixel & mask) >> shift) * 255 + most / 2) / most);
}

// 0xRRGGBB as a pixel of `format`, each channel cut to its bits.
uint32_t PixelOf(const PixelFormat& format, uint32_t rgb) {
    const auto channel = [](uint32_t value, uint32_t mask) {
        const int shift = std::countr_zero(mask);
        return (value * (mask >> shift) / 255) << shift;
    };
    return channel(rgb >> 16 & 0xFF, format.redMask) | channel(rgb >> 8 & 0xFF, format.greenMask) |
           channel(rgb & 0xFF, format.blueMask);
}

// Full screen on an X server of the test's own, 480x300 (bars left and right), at a depth
// desktops have: with RENDER, which scales the picture there when the window takes our pixels as
// they are, and without, where it is scaled here and shown through SDL's window surface or, where
// SDL has none for the window's pixels, converted here; and where memory is not shared with the
// server (no MIT-SHM, or a server reached over TCP), where its puts go in bands.
enum class Server { kRender, kNoRender, kNoSharedMemory, kOverTcp };
using ScalingCase = std::tuple<int, Server>;  // the server's depth, and what it has

class SdlDisplayScaling : public ::testing::TestWithParam<ScalingCase> {
protected:
    static int Depth() { return std::get<0>(GetParam()); }
    // The server scales the full-screen picture where it takes our pixels as they are and shares
    // memory with us, and where the game cannot write the window's pixels (8 bits).
    static bool ServerScales() {
        return (Depth() == 24 || Depth() == 8) && std::get<1>(GetParam()) == Server::kRender;
    }

    void SetUp() override {
        const std::string screen = "480x300x" + std::to_string(Depth());
        const Server server = std::get<1>(GetParam());
        std::vector<std::string> without;
        if (server == Server::kNoRender) {
            without = {"RENDER"};
        } else if (server == Server::kNoSharedMemory) {
            without = {"MIT-SHM"};
        }
        if (!mServer.Start(screen.c_str(), without, server == Server::kOverTcp)) {
            GTEST_SKIP() << "no Xvfb";
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
        mWindows = MakeWindowSystem(BackendKind::Sdl);
        ASSERT_TRUE(mWindows->VideoAvailable());
        mX = XOpenDisplay(nullptr);
        ASSERT_NE(mX, nullptr);
    }

    // A full-screen popup showing a picture of `width` by `height` at `depth` bits, with its
    // display, its primary and the primary's back buffer.
    void OpenFullScreen(int32_t width, int32_t height, int32_t depth) {
        WindowParams params;
        params.title = "full screen test";
        params.style = WindowStyle::FullScreenPopup;
        params.clientSize = {width, height};
        params.visible = true;
        mWindow = static_cast<SdlWindow*>(mWindows->CreateWindow(params));
        ASSERT_NE(mWindow, nullptr);
        ASSERT_NO_FATAL_FAILURE(MakeDisplay());
        mDesktop = mDisplay->DesktopMode();
        ASSERT_EQ(mDisplay->SetCooperativeLevel(mWindow, CooperativeLevel::ExclusiveFullScreen),
                  DD_OK);
        ASSERT_EQ(mDisplay->SetDisplayMode(width, height, depth), DD_OK);
        SurfaceDesc desc;
        desc.kind = SurfaceKind::Primary;
        desc.chain = PrimaryChain::BackBuffer;
        ASSERT_EQ(mDisplay->CreateSurface(desc, mPrimary), DD_OK);
        ASSERT_EQ(mPrimary->GetBackBuffer(mBack), DD_OK);
    }

    // The display, whose error log must stay empty: every case here can be shown.
    void MakeDisplay() {
        ASSERT_EQ(CreateSdlDisplaySystem(mDisplay), DD_OK);
        mDisplay->SetErrorLog([this](const std::string& text) { mTold.push_back(text); });
    }

    void TearDown() override {
        EXPECT_EQ(mTold, std::vector<std::string>{});
        mBack.reset();
        mPrimary.reset();
        mDisplay.reset();
        if (mX != nullptr) {
            XCloseDisplay(mX);
        }
        if (mWindow != nullptr) {
            mWindows->DestroyWindow(mWindow->Id());
        }
    }

    // The window's pixels in `area` as the server holds them, read through the window's visual
    // as 0xRRGGBB; empty where it cannot say.
    std::vector<uint32_t> ServerPixels(const SurfaceRect& area) {
        std::vector<uint32_t> out;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(mX, mWindow->X11().window, &attributes) == 0 ||
            attributes.visual == nullptr) {
            return out;
        }
        const Visual& visual = *attributes.visual;
        XImage* image = XGetImage(mX, mWindow->X11().window, area.left, area.top,
                                  static_cast<unsigned>(area.Width()),
                                  static_cast<unsigned>(area.Height()), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return out;
        }
        for (int32_t y = 0; y < area.Height(); ++y) {
            for (int32_t x = 0; x < area.Width(); ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                out.push_back(Channel(pixel, visual.red_mask) << 16 |
                              Channel(pixel, visual.green_mask) << 8 |
                              Channel(pixel, visual.blue_mask));
            }
        }
        XDestroyImage(image);
        return out;
    }

    // The largest difference of a channel between two pixels.
    static int Distance(uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int one = static_cast<int>((a >> shift) & 0xFF);
            const int other = static_cast<int>((b >> shift) & 0xFF);
            most = std::max(most, std::abs(one - other));
        }
        return most;
    }

    // Pictures are shown without waiting for the server: this waits, at most 10 s, until the
    // server holds `want` in `area` within `levels` per channel, and otherwise says where it
    // does not.
    ::testing::AssertionResult ServerShows(const SurfaceRect& area,
                                           const std::vector<uint32_t>& want, int levels) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::vector<uint32_t> got = ServerPixels(area);
            size_t worst = 0;
            int worstDistance = got.size() == want.size() ? 0 : 256;
            for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
                const int distance = Distance(got[i], want[i]);
                if (distance > worstDistance) {
                    worst = i;
                    worstDistance = distance;
                }
            }
            if (worstDistance <= levels) {
                return ::testing::AssertionSuccess();
            }
            if (std::chrono::steady_clock::now() > until) {
                const auto width = static_cast<size_t>(area.Width());
                std::ostringstream where;
                where << "at (" << worst % width << ", " << worst / width
                      << ") of the area: " << std::hex << (worst < got.size() ? got[worst] : 0u)
                      << " instead of " << want[worst] << std::dec << ", " << worstDistance
                      << " levels off";
                return ::testing::AssertionFailure() << where.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Pumps the window system as the game's loop does until the window knows it was exposed,
    // at most 10 s.
    bool ExposureSeen() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!mWindow->Exposed()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            while (mWindows->PeekMessage(true)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    PrivateXServer mServer;  // first, so that it goes last
    std::unique_ptr<WindowSystem> mWindows;
    Display* mX = nullptr;
    SdlWindow* mWindow = nullptr;
    std::unique_ptr<DisplaySystem> mDisplay;
    DisplayMode mDesktop;
    std::shared_ptr<Surface> mPrimary;
    std::shared_ptr<Surface> mBack;
    std::vector<std::string> mTold;
};

// A desktop of fewer bits a channel keeps ours only as near as its bits can: 5 or 6 at depth
// 16, 10 at depth 30. The colours these tests show whole are exact in 3, 3 and 2 bits.
int DepthLevels(int depth) {
    return depth == 16 ? 8 : depth == 30 ? 1 : 0;
}

// 0xRRGGBB as a desktop of `depth` shows it, read back through its visual: 16 bits keep the top 5
// or 6 bits of a channel, 8 bits the top 3, 3 and 2, 30 bits all 8 (widened).
uint32_t AsShownAt(int depth, uint32_t rgb) {
    if (depth != 16 && depth != 8) {
        return rgb;
    }
    const auto cut = [](uint32_t level, int bits) {
        const uint32_t most = (1u << bits) - 1;
        return ((level >> (8 - bits)) * 255 + most / 2) / most;
    };
    const int red = depth == 16 ? 5 : 3;
    const int green = depth == 16 ? 6 : 3;
    const int blue = depth == 16 ? 5 : 2;
    return cut(rgb >> 16 & 0xFF, red) << 16 | cut(rgb >> 8 & 0xFF, green) << 8 |
           cut(rgb & 0xFF, blue);
}

TEST_P(SdlDisplayScaling, AtASizeTheMonitorLacksThePictureIsScaledToTheDesktop) {
    ASSERT_NO_FATAL_FAILURE(OpenFullScreen(64, 48, 32));
    const SurfaceRect left{0, 0, 32, 48};
    const SurfaceRect right{32, 0, 64, 48};
    const auto flipHalves = [&] {
        ASSERT_EQ(mBack->Fill(&left, 0xFF0000u), DD_OK);
        ASSERT_EQ(mBack->Fill(&right, 0x00FFFFu), DD_OK);
        ASSERT_EQ(mPrimary->Flip(), DD_OK);
    };
    ASSERT_NO_FATAL_FAILURE(flipHalves());

    ASSERT_EQ(mDesktop.width, 480);
    const PictureFit fit = PictureFit::Make(64, 48, mDesktop.width, mDesktop.height);
    const int levels = DepthLevels(Depth());
    // The picture's two halves and the black bars beside it.
    EXPECT_TRUE(ServerShows({fit.x + 2, fit.y + 2, fit.x + 3, fit.y + 3}, {0xFF0000u}, levels));
    EXPECT_TRUE(ServerShows({fit.x + fit.width - 3, fit.y + fit.height - 3, fit.x + fit.width - 2,
                             fit.y + fit.height - 2},
                            {0x00FFFFu}, levels));
    EXPECT_TRUE(ServerShows({0, 0, 2, 2}, std::vector<uint32_t>(4, 0u), levels));
    EXPECT_TRUE(ServerShows({478, 298, 480, 300}, std::vector<uint32_t>(4, 0u), levels));
    // Memory shared with the server goes with the last process that holds it.
    EXPECT_EQ(SegmentsKeptForGood(), std::vector<int>{});

    // A window over a bar and the picture leaves its pixels there when it goes (no compositor
    // paints them over); once the window system has seen the exposure, the same picture flipped
    // again shows both anew.
    XSync(mWindow->X11().display, False);
    while (mWindows->PeekMessage(true)) {
    }
    ASSERT_NO_FATAL_FAILURE(flipHalves());
    const SurfaceRect covered{fit.x - 20, 100, fit.x + 40, 140};
    const int screen = DefaultScreen(mX);
    const ::Window cover = XCreateSimpleWindow(mX, RootWindow(mX, screen), covered.left,
                                               covered.top, static_cast<unsigned>(covered.Width()),
                                               static_cast<unsigned>(covered.Height()), 0,
                                               WhitePixel(mX, screen), WhitePixel(mX, screen));
    XMapRaised(mX, cover);
    XSync(mX, False);
    XDestroyWindow(mX, cover);
    XSync(mX, False);
    ASSERT_TRUE(ExposureSeen());
    ASSERT_NO_FATAL_FAILURE(flipHalves());
    std::vector<uint32_t> barThenPicture;
    for (int32_t y = covered.top; y < covered.bottom; ++y) {
        for (int32_t x = covered.left; x < covered.right; ++x) {
            barThenPicture.push_back(x < fit.x ? 0u : 0xFF0000u);
        }
    }
    EXPECT_TRUE(ServerShows(covered, barThenPicture, levels));

    // The mouse in the real window's corner is the picture's last pixel.
    EXPECT_EQ(mWindow->WindowToClient(Point{fit.x + fit.width - 1, fit.y + fit.height - 1}),
              (Point{63, 47}));
    EXPECT_EQ(mWindow->ScreenToClient(mWindow->ClientToScreen(Point{40, 30})), (Point{40, 30}));

    ASSERT_EQ(mDisplay->RestoreDisplayMode(), DD_OK);
    EXPECT_EQ(mWindow->View().width, 64);
}

// Full screen at the desktop's own size: nothing to scale, the picture shown as it is.
TEST_P(SdlDisplayScaling, APictureOfTheDesktopsSizeIsShownAsItIs) {
    ASSERT_NO_FATAL_FAILURE(OpenFullScreen(480, 300, 32));
    const SurfaceRect top{0, 0, 480, 150};
    const SurfaceRect bottom{0, 150, 480, 300};
    ASSERT_EQ(mBack->Fill(&top, 0x00FF00u), DD_OK);
    ASSERT_EQ(mBack->Fill(&bottom, 0xFF00FFu), DD_OK);
    ASSERT_EQ(mPrimary->Flip(), DD_OK);
    const int levels = DepthLevels(Depth());
    EXPECT_TRUE(ServerShows({0, 0, 480, 2}, std::vector<uint32_t>(960, 0x00FF00u), levels));
    EXPECT_TRUE(ServerShows({0, 298, 480, 300}, std::vector<uint32_t>(960, 0xFF00FFu), levels));
    ASSERT_EQ(mDisplay->RestoreDisplayMode(), DD_OK);
}

// Full screen, a 16-bit picture changed in scattered places, flipped again and again, shows just
// what the whole picture scaled anew shows.
TEST_P(SdlDisplayScaling, APictureChangedInPlacesShowsAsScaledWhole) {
    constexpr int32_t kWidth = 160;
    constexpr int32_t kHeight = 120;
    ASSERT_NO_FATAL_FAILURE(OpenFullScreen(kWidth, kHeight, 16));
    SurfaceDesc frameDesc;
    frameDesc.width = kWidth;
    frameDesc.height = kHeight;
    std::shared_ptr<Surface> frame;
    ASSERT_EQ(mDisplay->CreateSurface(frameDesc, frame), DD_OK);
    const PictureFit fit = PictureFit::Make(kWidth, kHeight, mDesktop.width, mDesktop.height);
    ASSERT_FALSE(fit.Unscaled());
    std::mt19937 random(5);
    // Spots apart in rows and columns, neighbours a band apart, a pixel, a whole row, spots
    // far apart in one row, a tall line, across the edges of the chunks compared.
    const SurfaceRect changes[] = {{5, 5, 9, 8},         {140, 100, 150, 110},  {80, 30, 81, 31},
                                   {0, 60, kWidth, 61},  {20, 40, 24, 44},      {120, 47, 130, 50},
                                   {0, 16, 8, 17},       {150, 16, kWidth, 17}, {31, 70, 33, 90},
                                   {64, 0, 65, kHeight}, {95, 7, 97, 9}};
    for (int round = 0; round < 8; ++round) {
        for (const SurfaceRect& change : changes) {
            if (round == 0 || random() % 2 == 0) {
                ASSERT_EQ(frame->Fill(round == 0 ? nullptr : &change, random()), DD_OK);
            }
        }
        ASSERT_EQ(mBack->Blt(nullptr, *frame, nullptr, BltKey::None), DD_OK);
        ASSERT_EQ(mPrimary->Flip(), DD_OK);

        LockedSurface locked;
        ASSERT_EQ(frame->Lock(locked), DD_OK);
        const PixelView view{static_cast<uint8_t*>(locked.bits), locked.pitch, kWidth, kHeight,
                             locked.format.BytesPerPixel()};
        std::vector<uint32_t> expected(static_cast<size_t>(fit.width) * fit.height);
        PictureScaler scaler;
        scaler.Scale(fit, view, locked.format,
                     {fit.x, fit.y, fit.x + fit.width, fit.y + fit.height}, expected.data(),
                     static_cast<size_t>(fit.width));
        ASSERT_EQ(frame->Unlock(), DD_OK);
        for (uint32_t& pixel : expected) {
            pixel = AsShownAt(Depth(), pixel & 0xFFFFFF);
        }
        // The server's bilinear filter rounds otherwise than the scaler (7-bit weights, 16.16
        // steps): its picture may stray this far from the scaler's, and at 8 bits that may cut a
        // channel a step of its 2 or 3 bits away. Elsewhere the scaler's own picture is shown,
        // cut to the desktop's bits: the server scales into a window of other pixels several
        // times slower.
        const int levels = Depth() == 8 ? 85 : ServerScales() ? kServerScalingLevels : 0;
        ASSERT_TRUE(
            ServerShows({fit.x, fit.y, fit.x + fit.width, fit.y + fit.height}, expected, levels))
            << "round " << round;
    }
    ASSERT_EQ(mDisplay->RestoreDisplayMode(), DD_OK);
}

// The windowed picture lives in the window's own memory; a new size must not lose it.
TEST_P(SdlDisplayScaling, AWindowResizedKeepsThePictureItShowed) {
    WindowParams params;
    params.title = "resize test";
    params.position = {40, 40};
    params.clientSize = {64, 48};
    params.visible = true;
    mWindow = static_cast<SdlWindow*>(mWindows->CreateWindow(params));
    ASSERT_NE(mWindow, nullptr);
    ASSERT_NO_FATAL_FAILURE(MakeDisplay());
    ASSERT_EQ(mDisplay->SetCooperativeLevel(mWindow, CooperativeLevel::Normal), DD_OK);
    SurfaceDesc desc;
    desc.kind = SurfaceKind::Primary;
    ASSERT_EQ(mDisplay->CreateSurface(desc, mPrimary), DD_OK);
    SurfaceDesc frameDesc;
    frameDesc.width = 64;
    frameDesc.height = 48;
    std::shared_ptr<Surface> frame;
    ASSERT_EQ(mDisplay->CreateSurface(frameDesc, frame), DD_OK);
    const PixelFormat format = frame->Format();
    const SurfaceRect left{0, 0, 32, 48};
    const SurfaceRect right{32, 0, 64, 48};
    ASSERT_EQ(frame->Fill(&left, PixelOf(format, 0xFF0000u)), DD_OK);
    ASSERT_EQ(frame->Fill(&right, PixelOf(format, 0x00FFFFu)), DD_OK);
    const Point origin = mWindow->ClientToScreen(Point{0, 0});
    const SurfaceRect onScreen{origin.x, origin.y, origin.x + 64, origin.y + 48};
    ASSERT_EQ(mPrimary->Blt(&onScreen, *frame, nullptr, BltKey::None), DD_OK);
    EXPECT_EQ(SegmentsKeptForGood(), std::vector<int>{});

    SDL_SetWindowSize(mWindow->Handle(), 128, 96);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int width = 0;
    int height = 0;
    while (std::chrono::steady_clock::now() < until && (width != 128 || height != 96)) {
        SDL_PumpEvents();
        SDL_GetWindowSize(mWindow->Handle(), &width, &height);
    }
    ASSERT_EQ(width, 128);
    // Only a corner changes; the rest is shown scaled from what was kept.
    const SurfaceRect corner{0, 0, 2, 2};
    ASSERT_EQ(frame->Fill(&corner, PixelOf(format, 0x00FF00u)), DD_OK);
    const SurfaceRect cornerOnScreen{origin.x, origin.y, origin.x + 2, origin.y + 2};
    ASSERT_EQ(mPrimary->Blt(&cornerOnScreen, *frame, &corner, BltKey::None), DD_OK);
    const int levels = DepthLevels(Depth());
    EXPECT_TRUE(ServerShows({1, 1, 2, 2}, {0x00FF00u}, levels));
    EXPECT_TRUE(ServerShows({20, 60, 21, 61}, {0xFF0000u}, levels));
    EXPECT_TRUE(ServerShows({110, 60, 111, 61}, {0x00FFFFu}, levels));
}

std::string ScalingCaseName(const ::testing::TestParamInfo<ScalingCase>& c) {
    static const char* const kNames[] = {"_WithRender", "_WithoutRender", "_WithoutSharedMemory",
                                         "_OverTcp"};
    return "Depth" + std::to_string(std::get<0>(c.param)) +
           kNames[static_cast<int>(std::get<1>(c.param))];
}

INSTANTIATE_TEST_SUITE_P(DepthsWithRenderOrNot, SdlDisplayScaling,
                         ::testing::Combine(::testing::Values(16, 24, 30),
                                            ::testing::Values(Server::kRender, Server::kNoRender,
                                                              Server::kNoSharedMemory,
                                                              Server::kOverTcp)),
                         ScalingCaseName);
// 8 bits a pixel (3, 3 and 2 a channel) the game cannot write: the server converts the picture,
// where it has RENDER and shares memory (elsewhere the error log says it cannot be shown).
INSTANTIATE_TEST_SUITE_P(EightBitsWithRender, SdlDisplayScaling,
                         ::testing::Values(ScalingCase{8, Server::kRender}), ScalingCaseName);

// Over TCP a converted picture crosses in plain puts: one larger than the server's largest
// request (16 MB with BIG-REQUESTS) would end the connection and leave the window black, as a
// 10-bit desktop of 3840x2160 would be.
TEST(X11ShmPictureOverTcp, APicturePastTheServersLargestRequestIsShownWhole) {
    constexpr int kWidth = 2400;
    constexpr int kHeight = 1800;
    PrivateXServer server;
    if (!server.Start("2400x1800x30", {}, true)) {
        GTEST_SKIP() << "no Xvfb";
    }
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    ASSERT_LT(XExtendedMaxRequestSize(x) * 4, size_t{kWidth} * kHeight * 4);
    const int screen = DefaultScreen(x);
    XVisualInfo info{};
    ASSERT_NE(XMatchVisualInfo(x, screen, 30, TrueColor, &info), 0);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(x, RootWindow(x, screen), info.visual, AllocNone);
    const ::Window window =
        XCreateWindow(x, RootWindow(x, screen), 0, 0, kWidth, kHeight, 0, 30, InputOutput,
                      info.visual, CWColormap | CWBorderPixel, &attributes);
    XMapWindow(x, window);
    XSync(x, False);
    const std::unique_ptr<X11ShmPicture> picture =
        X11ShmPicture::MakeConverted(window, kWidth, kHeight);
    ASSERT_NE(picture, nullptr);
    const auto colourAt = [](int px, int py) {
        return static_cast<uint32_t>((py * 7 & 0xFF) << 16 | (px * 3 & 0xFF) << 8 | 0x40);
    };
    for (int py = 0; py < kHeight; ++py) {
        for (int px = 0; px < kWidth; ++px) {
            picture->Pixels()[static_cast<size_t>(py) * kWidth + px] = colourAt(px, py);
        }
    }
    picture->Show(0, 0, kWidth, kHeight);
    const auto shownAt = [&](int px, int py) {
        XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return 0xDEADBEEFu;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return Channel(pixel, info.red_mask) << 16 | Channel(pixel, info.green_mask) << 8 |
               Channel(pixel, info.blue_mask);
    };
    for (const auto& [px, py] : {std::pair{0, 0}, std::pair{kWidth - 1, 0}, std::pair{1234, 901},
                                 std::pair{0, kHeight - 1}, std::pair{kWidth - 1, kHeight - 1}}) {
        // Shown without waiting for the server: waited for here, at most 10 s.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shownAt(px, py) != colourAt(px, py) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(shownAt(px, py), colourAt(px, py)) << "at " << px << ", " << py;
    }
    XCloseDisplay(x);
}

}  // namespace
}  // namespace platform
