#include "app/EndDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "AppTestSupport.h"
#include "app/RunApplication.h"

namespace {

using namespace std::chrono_literals;

[[noreturn]] void WaitForever() {
    for (;;) {
        std::this_thread::sleep_for(1h);
    }
}

// A way out held up for good still ends, with the status last set; a deadline never armed, or
// left before its time, ends nothing.
TEST(EndDeadlineDeathTest, AnArmedDeadlineEndsAHeldUpProcessWithItsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Vesk::EndDeadline deadline(20ms);
            deadline.Arm(0);
            deadline.SetStatus(3);
            WaitForever();
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            Vesk::EndDeadline deadline(20ms);
            deadline.Arm(1);
            deadline.Arm(0);
            WaitForever();
        },
        testing::ExitedWithCode(0), "");
}

TEST(EndDeadlineDeathTest, ADeadlineLeftInTimeOrNeverArmedEndsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                Vesk::EndDeadline left(10ms);
                left.Arm(3);
            }
            Vesk::EndDeadline idle(1ms);
            // Time enough for either to have ended the process, had it counted.
            std::this_thread::sleep_for(50ms);
            std::exit(idle.Armed() ? 4 : 7);
        },
        testing::ExitedWithCode(7), "");
}

// Ends its run at the first update and takes a while to go, as a game's teardown does (the
// game's own at rest, cache folder and all, takes well under half a second).
class SlowTeardownApp : public apptest::TestApp {
public:
    SlowTeardownApp() : TestApp(nullptr) { mShutdownAtUpdate = 1; }
    ~SlowTeardownApp() override {
        std::this_thread::sleep_for(500ms);
        std::fputs("torn down\n", stderr);
    }
};

// Runs a whole application that tears down slowly, and ends with the run's status.
[[noreturn]] void RunWithSlowTeardown(const std::string& folder) {
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    char program[] = "vesk";
    char backend[] = "--backend=headless";
    char* argv[] = {program, backend, nullptr};
    const int status = Vesk::RunApplication(2, argv, [](platform::BackendKind) {
        return std::unique_ptr<Vesk::VeskAppBase>(std::make_unique<SlowTeardownApp>());
    });
    std::fprintf(stderr, "run ended with %d\n", status);
    std::_Exit(status);
}

// The run's own deadline leaves a teardown time to finish after the end has saved: the process
// ends by the teardown, with the run's status, not cut short.
TEST(EndDeadlineDeathTest, TheRunsDeadlineLetsATeardownFinish) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = apptest::TestFolder("VESK_DEADLINE_DIR", "vesk_deadline_");
    EXPECT_EXIT(RunWithSlowTeardown(folder), testing::ExitedWithCode(0),
                "torn down\nrun ended with 0");
    apptest::RemoveTestFolder("VESK_DEADLINE_DIR", folder);
}

}  // namespace
