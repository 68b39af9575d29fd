/*
 * Tests the guide character's hide, rise, show and sink cycle and the good and evil force strands
 * on a fake board whose time the tests move by hand. The Clocked fixture registers a CTimeObject
 * as both a board object and the board's clock, and Advance is the only way time moves. CForceTest
 * adds a level progress bar that StartDrain puts into a draining state, because the forces read
 * that bar to decide whether to emit. Each test calls Update a fixed number of times, since the
 * rise and sink move a fixed amount per call, and then checks states, sounds, particle counts or
 * recorded draw keys.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FakeBoard.h"
#include "game/core/CEvilForce.h"
#include "game/core/CGoodForce.h"
#include "game/core/CLevelProgressBar.h"
#include "game/core/CLucheg.h"
#include "game/core/CTimeObject.h"
#include "graphics/DrawRecorder.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace {

using Vesk::GameSound;

struct Clocked : ::testing::Test {
    Clocked() {
        clock = new CTimeObject(board);
        board.mObjects.Add(clock);
        board.SetClock(clock);
    }
    // Raises the board's tick and then updates the clock object, so the clock has taken in the new
    // time before any object's Update runs.
    void Advance(uint32_t ms) {
        board.mTick += ms;
        clock->Update(board);
    }
    fake::Board board;
    CTimeObject* clock;
};

using CLuchegTest = Clocked;

TEST_F(CLuchegTest, RisesAfterHisHiddenTimeAndStaysOneToFiveSecondsWithoutALine) {
    CLucheg guide(board);
    EXPECT_EQ(guide.yd, guide.y + CLucheg::kTravel);
    // Waiting one millisecond past showTime ends the hidden wait, and the next Update switches him
    // to Rising.
    Advance(static_cast<uint32_t>(guide.showTime) + 1);
    guide.Update(board);
    EXPECT_EQ(guide.state, CLucheg::Rising);
    // Eighteen updates bring him fully up. Reaching the top plays the Lucheg sound once and draws
    // a random show time from 1 to 5 seconds.
    for (int i = 0; i < 18; ++i) {
        guide.Update(board);
    }
    EXPECT_EQ(guide.state, CLucheg::Shown);
    EXPECT_EQ(guide.yd, guide.y);
    EXPECT_TRUE(guide.up);
    EXPECT_EQ(board.mPlayed, std::vector<GameSound>{GameSound::Lucheg});
    EXPECT_GE(guide.showTime, 1000);
    EXPECT_LT(guide.showTime, 5000);
    // This huge delay keeps the idle blink from firing, so only the show timer decides when he
    // sinks.
    guide.blinkDelay = 1000000;
    Advance(static_cast<uint32_t>(guide.showTime) + 1);
    guide.Update(board);
    EXPECT_EQ(guide.state, CLucheg::Sinking);
    // The next appearance's line is chosen as he sinks.
    EXPECT_EQ(guide.line.rfind("LUCHEG MESSAGE ", 0), 0u);
    // After nine of the eighteen sinking steps he no longer counts as up. Nine more steps hide him
    // and set a hidden wait of at least ten seconds.
    for (int i = 0; i < 9; ++i) {
        guide.Update(board);
    }
    EXPECT_FALSE(guide.up);
    for (int i = 0; i < 9; ++i) {
        guide.Update(board);
    }
    EXPECT_EQ(guide.state, CLucheg::Hidden);
    EXPECT_GE(guide.showTime, 10000);
}

TEST_F(CLuchegTest, SaysOnlyWhileHiddenAndShoutsOnAClickInTheBalloon) {
    CLucheg guide(board);
    guide.Say("hello");
    // Say starts a rise at once. A second Say before he is hidden is dropped, so the first line
    // stays.
    EXPECT_EQ(guide.state, CLucheg::Rising);
    guide.Say("lost");
    EXPECT_EQ(guide.line, "hello");
    for (int i = 0; i < 18; ++i) {
        guide.Update(board);
    }
    ASSERT_EQ(guide.state, CLucheg::Shown);
    // A spoken line gets exactly 5000 ms of show time, not a random one.
    EXPECT_EQ(guide.showTime, 5000);
    // This is the top-left corner of the text area on screen. A point level with its left edge
    // does not count as inside.
    int32_t left = guide.x + CLucheg::kBalloonX + CLucheg::kTextLeft;
    int32_t top = guide.y + CLucheg::kBalloonY + CLucheg::kTextTop;
    // Strictly inside only.
    EXPECT_EQ(guide.MouseMove(board, left, top + 5), 0);
    EXPECT_EQ(guide.MouseMove(board, left + 1, top + 1), 1);
    // A click inside the balloon swaps the line for the panic message and plays the support sound,
    // but it does not extend the show time.
    EXPECT_EQ(guide.MouseDown(board, left + 1, top + 1), 0);
    EXPECT_EQ(guide.line, "LUCHEG MESSAGE PANIC");
    EXPECT_EQ(board.mPlayed.back(), GameSound::LuchegSupport);
    EXPECT_EQ(guide.showTime, 5000);
}

TEST_F(CLuchegTest, AnEndedBlinkRestartsTheShowTimer) {
    CLucheg guide(board);
    guide.Say("x");
    for (int i = 0; i < 18; ++i) {
        guide.Update(board);
    }
    guide.blinkDelay = 100;
    // With a 100 ms blink delay, 4 s of waiting starts the blink animation, so he stops being
    // idle.
    Advance(4000);
    guide.Update(board);
    EXPECT_FALSE(guide.idle);
    // The fake animation's cycle is four frames.
    for (int i = 0; i < 4; ++i) {
        guide.Update(board);
    }
    EXPECT_TRUE(guide.idle);
    // If the blink's end had not restarted the timer, 8 s in total would pass the 5 s show time
    // and he would be sinking.
    Advance(4000);
    guide.Update(board);
    EXPECT_EQ(guide.state, CLucheg::Shown);
}

// Adds a level bar. StartDrain makes the bar drain, which gives the forces their signal to move.
struct CForceTest : Clocked {
    // A running level: the bar drains at 60, above the evil force's top.
    void StartDrain(int32_t value) {
        bar = new CLevelProgressBar(60.0, 100.0);
        board.mObjects.Add(bar);
        board.SetLevelBar(bar);
        // Sets the range to 0..1000 with the given value and lets the bar run. One second of clock
        // then gives it a positive drain speed.
        bar->SetRange(board, 0, 1000, value);
        bar->SetStopped(false);
        Advance(1000);
        bar->Update(board);
        ASSERT_GT(bar->GetDrainSpeed(), 0.0);
    }
    CLevelProgressBar* bar = nullptr;
};

TEST_F(CForceTest, NothingMovesBeforeTheDrainStarts) {
    bar = new CLevelProgressBar(60.0, 100.0);
    board.mObjects.Add(bar);
    board.SetLevelBar(bar);
    bar->SetRange(board, 0, 1000, 500);
    // The bar is set up but never unstopped or advanced, so ten updates must emit no evil
    // particles.
    auto evil = std::make_unique<CEvilForce>(board);
    for (int i = 0; i < 10; ++i) {
        evil->Update(board);
    }
    EXPECT_EQ(evil->GetStrand(0).particleCount, 0);
}

TEST_F(CForceTest, AFullBarStopsTheEvilForceAndFeedsTheGoodOne) {
    StartDrain(1000);
    auto evil = std::make_unique<CEvilForce>(board);
    auto good = std::make_unique<CGoodForce>(board);
    // Twenty 40 ms steps make 800 ms. A full bar blocks evil emission while the good force fills.
    for (int i = 0; i < 20; ++i) {
        Advance(40);
        evil->Update(board);
        good->Update(board);
    }
    EXPECT_EQ(evil->GetStrand(0).particleCount, 0);
    EXPECT_GT(good->GetStrand(0).particleCount, 0);
    // Past the warm-up the evil force runs at its top speed.
    EXPECT_TRUE(evil->GetStrand(0).started);
    EXPECT_DOUBLE_EQ(evil->GetStrand(0).speed, 0.0075);
}

TEST_F(CForceTest, EmissionNeverPassesTheArrayAndPointsStayFinite) {
    StartDrain(500);
    auto evil = std::make_unique<CEvilForce>(board);
    CForce::Strand& strand = evil->GetStrand(0);
    // A huge carried remainder asks for far more particles than fit, so one update must clamp the
    // count at kMaxParticles.
    strand.remainder = 1e9;
    evil->Update(board);
    EXPECT_EQ(strand.particleCount, CForce::kMaxParticles);
    // Two hundred more updates must keep the sparks within the array and every control point
    // finite.
    for (int i = 0; i < 200; ++i) {
        evil->Update(board);
    }
    EXPECT_LE(strand.sparkCount, CForce::kMaxParticles);
    for (const CForce::Point2& point : strand.p) {
        EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
    }
}

// A frame drawn again in several areas draws the stamps made once for it; an update, a changed
// strand or other pictures draw anew.
TEST_F(CForceTest, EachDrawShowsTheParticlesAsTheyAreNow) {
    StartDrain(500);
    Vesk::MemoryImage glow;
    Vesk::MemoryImage small;
    Vesk::MemoryImage other;
    glow.Create(8, 8);
    small.Create(2, 2);
    other.Create(4, 4);
    board.mMedia.mImages[Vesk::GameImage::EvilForceParticle] = &glow;
    board.mMedia.mImages[Vesk::GameImage::BlockBuxpbSmall] = &small;
    auto evil = std::make_unique<CEvilForce>(board);
    // Draws once into a fresh recorder and returns each step's key. The tests compare draws
    // through these keys.
    const auto drawn = [&] {
        Vesk::DrawRecorder recorder(1000, 600);
        Vesk::Graphics g(&recorder);
        evil->Draw(g, board.mMedia);
        std::vector<uint64_t> keys;
        for (const Vesk::DrawRecorder::Step& step : recorder.Steps()) {
            keys.push_back(step.mKey);
        }
        return keys;
    };
    for (int i = 0; i < 20; ++i) {
        Advance(40);
        evil->Update(board);
    }
    ASSERT_GT(evil->GetStrand(0).particleCount, 0);
    const std::vector<uint64_t> first = drawn();
    ASSERT_FALSE(first.empty());
    // Drawing again with nothing changed gives the same keys.
    EXPECT_EQ(drawn(), first);
    Advance(40);
    evil->Update(board);
    const std::vector<uint64_t> updated = drawn();
    EXPECT_NE(updated, first);
    // Moving a particle directly, with no Update, must still change what is drawn.
    evil->GetStrand(0).particles[0].x += 3.0;
    const std::vector<uint64_t> moved = drawn();
    EXPECT_NE(moved, updated);
    // Swapping only the small block picture also changes the keys, so the keys depend on the
    // pictures too.
    board.mMedia.mImages[Vesk::GameImage::BlockBuxpbSmall] = &other;
    EXPECT_NE(drawn(), moved);
}

TEST_F(CForceTest, ControlPointsStayPutWhenTheEndsMeet) {
    StartDrain(0);
    // Empty bar: the boundary sits at the bottom end, where the good force starts (D = 0).
    auto good = std::make_unique<CGoodForce>(board);
    CForce::Strand& strand = good->GetStrand(0);
    // The set-up draws both points and their targets on the bar, not away from it.
    for (const CForce::Point2& point :
         {strand.p[1], strand.target[0], strand.p[2], strand.target[1]}) {
        EXPECT_EQ(point.y, strand.p[0].y);
        EXPECT_LE(std::abs(point.x - strand.p[0].x), 49.0);
    }
    // Pinning target 0 onto p[1] means the ends meet. One update must then leave target 1 where it
    // was and emit nothing.
    strand.target[0] = strand.p[1];
    CForce::Point2 before = strand.target[1];
    good->Update(board);
    EXPECT_EQ(strand.target[1].x, before.x);
    EXPECT_EQ(strand.particleCount, 0);
}

}  // namespace
