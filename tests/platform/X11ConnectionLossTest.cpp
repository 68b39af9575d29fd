// The X server ending under connections kept after the loss, on an X server of the test's own.
#include "platform/sdl/X11ConnectionLoss.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "PrivateXServer.h"

// Last: its macros (None, Bool, Status) would rename gtest's own.
#include <X11/Xlib.h>

namespace platform {
namespace {

// The thread that set the end never comes back from the call that found the break: the end
// runs there and its status ends the process. Another thread's call on its own connection
// comes back, and a write to the dead server's socket ends nothing.
TEST(X11ConnectionLossDeathTest, TheEndingThreadEndsWhereItFindsTheBreakOthersComeBack) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no Xvfb";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PrivateXServer server;
            if (!server.Start()) {
                std::_Exit(20);
            }
            x11::IgnoreBrokenPipes();
            Display* own = XOpenDisplay(nullptr);
            Display* other = XOpenDisplay(nullptr);
            if (own == nullptr || other == nullptr) {
                std::_Exit(21);
            }
            x11::KeepAfterLoss(own);
            std::atomic<bool> otherLost{false};
            x11::KeepAfterLoss(other, &otherLost);
            x11::EndOnThisThreadWhenLost([] {
                std::fputs("ended where the break was found\n", stderr);
                return 3;
            });
            server.End();
            std::thread([other] { XSync(other, False); }).join();
            if (!otherLost || !x11::DesktopLost()) {
                std::_Exit(22);
            }
            XSync(own, False);
            std::_Exit(23);  // came back
        },
        testing::ExitedWithCode(3), "ended where the break was found");
}

}  // namespace
}  // namespace platform
