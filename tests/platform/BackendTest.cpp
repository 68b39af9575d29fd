/*
 * Tests for choosing the platform backend: parsing a backend name in any case, how an explicit
 * request, the VESK_BACKEND environment variable and the sdl default decide the kind, and building
 * the headless window system. ScopedEnv lets each case set DISPLAY, WAYLAND_DISPLAY and
 * VESK_BACKEND, and puts back the earlier value when it leaves scope.
 */
#include "platform/Backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // Saves any earlier value before changing the variable so the destructor can put it back; a
    // null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : mName(name) {
        if (const char* old = std::getenv(name)) {
            mOld = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (mOld) {
            setenv(mName, mOld->c_str(), 1);
        } else {
            unsetenv(mName);
        }
    }

private:
    // Keeps the caller's pointer rather than a copy, so the name must outlive the guard; every use
    // here passes a string literal.
    const char* mName;
    std::optional<std::string> mOld;
};

// Case is ignored, and an unknown or empty name gives no value instead of a default.
TEST(BackendTest, NamesParseInAnyCase) {
    EXPECT_EQ(ParseBackendKind("sdl"), BackendKind::Sdl);
    EXPECT_EQ(ParseBackendKind("HeadLess"), BackendKind::Headless);
    EXPECT_FALSE(ParseBackendKind("x11"));
    EXPECT_FALSE(ParseBackendKind(""));
}

// Headless is only ever asked for by name: without a desktop the sdl backend says so.
TEST(BackendTest, ChoiceGoesRequestThenEnvironmentThenSdl) {
    // Cleared for the whole test so that, of the desktop variables, only DISPLAY changes from case
    // to case.
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    struct Case {
        const char* display;
        const char* environment;
        const char* requested;
        BackendKind kind;
    };
    // An empty request counts as no request, so the environment decides; a named request beats the
    // environment, e.g. environment headless with request sdl gives Sdl.
    for (const Case& c :
         {Case{nullptr, nullptr, "", BackendKind::Sdl}, Case{":0", nullptr, "", BackendKind::Sdl},
          Case{nullptr, "headless", "", BackendKind::Headless},
          Case{":0", "HEADLESS", "", BackendKind::Headless},
          Case{nullptr, "headless", "sdl", BackendKind::Sdl},
          Case{":0", "sdl", "headless", BackendKind::Headless}}) {
        SCOPED_TRACE(std::string(c.display ? c.display : "(no desktop)") + " " +
                     (c.environment ? c.environment : "(unset)") + " " + c.requested);
        // Made inside the loop, so each case's variables are put back before the next case sets
        // its own.
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv backend("VESK_BACKEND", c.environment);
        EXPECT_EQ(ChooseBackendKind(c.requested), c.kind);
    }
    // An unknown name throws whether it comes from the environment or from the request.
    ScopedEnv env("VESK_BACKEND", "vulkan");
    EXPECT_THROW(ChooseBackendKind(), std::invalid_argument);
    EXPECT_THROW(ChooseBackendKind("gdi"), std::invalid_argument);
}

TEST(BackendTest, TheHeadlessFactoryNeedsNoDisplay) {
    const auto system = MakeWindowSystem(BackendKind::Headless);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->Name(), "headless");
    // The headless system still reports video as available.
    EXPECT_TRUE(system->VideoAvailable());
}

}  // namespace
}  // namespace platform
