#include "app/EndDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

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

}  // namespace
