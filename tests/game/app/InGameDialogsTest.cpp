// The options, pause, new-game and game-over dialogs on a game application without a window.
#include "InGameScreensFixture.h"

namespace gameapptest {
namespace {

// The options and pause dialogs share the window rect 217,113 of 407x375. Their buttons differ in
// place and size, matching the 100x40 and 110x40 OK and Cancel images or the 120x44 and 130x44
// main-menu and continue images bound in the fixture, while the help box sits at the same spot in
// both.
TEST_F(InGameDialogTest, OptionsAndPauseShareThePlacesOfTheirControls) {
    auto& options = Open(new Vesk::COptionsDialog());
    EXPECT_EQ(options.GetRect(), Vesk::Rect(217, 113, 407, 375));
    EXPECT_EQ(options.mButton0->GetRect(), Vesk::Rect(32, 305, 100, 40));
    EXPECT_EQ(options.mButton1->GetRect(), Vesk::Rect(200, 305, 110, 40));
    EXPECT_EQ(options.mSoundSlider->GetRect(), Vesk::Rect(35, 110, 265, 16));
    EXPECT_EQ(options.mMusicSlider->GetRect(), Vesk::Rect(35, 160, 265, 16));
    EXPECT_EQ(options.mFullScreenBox->GetRect(), Vesk::Rect(70, 228, 20, 20));
    EXPECT_EQ(options.mHelpBox->GetRect(), Vesk::Rect(70, 260, 20, 20));
    // The full-screen box looks ticked from the left half, the help box from the right.
    EXPECT_EQ(options.mFullScreenBox->mCheckedRect, Vesk::Rect(0, 0, 20, 20));
    EXPECT_EQ(options.mFullScreenBox->mUncheckedRect, Vesk::Rect(20, 0, 20, 20));
    EXPECT_EQ(options.mHelpBox->mCheckedRect, Vesk::Rect(20, 0, 20, 20));
    EXPECT_EQ(options.mHelpBox->mUncheckedRect, Vesk::Rect(0, 0, 20, 20));
    // The full-screen box starts ticked exactly when the game is not windowed, and the sound
    // slider starts at the game's current sound-effect volume.
    EXPECT_EQ(options.mFullScreenBox->IsChecked(), !mGame->mIsWindowed);
    EXPECT_TRUE(options.mHelpBox->IsChecked());
    EXPECT_EQ(options.mSoundSlider->mValue, mGame->GetSfxVolume());

    auto& pause = Open(new Vesk::CPauseDialog(*mGame->mBoard));
    EXPECT_EQ(pause.GetRect(), Vesk::Rect(217, 113, 407, 375));
    EXPECT_EQ(pause.mButton0->GetRect(), Vesk::Rect(-3, 329, 120, 44));
    EXPECT_EQ(pause.mButton1->GetRect(), Vesk::Rect(195, 329, 130, 44));
    EXPECT_EQ(pause.mHelpBox->GetRect(), options.mHelpBox->GetRect());
}

// A player list that cannot be read is logged and told once, however often the menu comes.
TEST_F(InGameDialogTest, AnUnreadablePlayerListIsLoggedOnceOverMenuVisits) {
    // The profiles folder must exist first, since create_symlink makes no parent folders.
    std::filesystem::create_directories(mDir + "/profiles");
    // Root reads past any mode; this link fails with a read error for everyone.
    std::filesystem::create_symlink("/proc/self/mem", Profiles("game.dat"));
    // Three add-and-remove cycles of the main menu, each bringing the menu up again, while the
    // count below still allows a single log of the failure.
    for (int visit = 0; visit < 3; ++visit) {
        mGame->mWidgetManager->AddWidget(mGame->mMainMenu.get());
        mGame->mWidgetManager->RemoveWidget(mGame->mMainMenu.get());
    }
    // The list, and the first save refused.
    EXPECT_EQ(mGame->mBoxes.size(), 2u);
    // The list is logged once, and each refused save of it.
    EXPECT_EQ(std::count_if(mGame->mLogged.begin(), mGame->mLogged.end(),
                            [](const std::string& line) {
                                // Only lines without "Not writing" are counted, so the logs of
                                // refused saves are left out.
                                return line.find("Not writing") == std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(mGame->mLogged);
}

// Sliders change the volume while they move, only a click on the track beeps, and Cancel does not
// roll the volumes back.
TEST_F(InGameDialogTest, VolumesApplyAtOnceAndOnlyAClickOnTheTrackBeeps) {
    mGame->mWidgetManager->AddWidget(mGame->mMainMenu.get());
    auto& options = Open(new Vesk::COptionsDialog());
    Vesk::Slider& sound = *options.mSoundSlider;
    // A click on the track: the value comes on the release, with one beep.
    Click(sound, 250, 8);
    // Releasing at x 250 of the 265-wide track puts the value near its right end, hence above 0.8;
    // y 8 is the middle of the 16-high track.
    EXPECT_GT(mGame->GetSfxVolume(), 0.8);
    EXPECT_EQ(mSounds->mVolume, mGame->GetSfxVolume());
    EXPECT_EQ(mSounds->Count(kBeep), 1);
    // Dragging the thumb changes the volume silently.
    sound.mDragging = true;
    // With mDragging set by hand, the next SliderVal counts as a thumb drag, and the unchanged
    // beep count shows it is silent.
    options.SliderVal(Vesk::CSettingsDialog::kSound, 0.25);
    EXPECT_EQ(mGame->GetSfxVolume(), 0.25);
    EXPECT_EQ(mSounds->Count(kBeep), 1);

    // The music volume reaches the game, the music interface and the settings store at once,
    // stored as a whole percent: 0.3 becomes 30.
    options.SliderVal(Vesk::CSettingsDialog::kMusic, 0.3);
    EXPECT_EQ(mGame->GetMusicVolume(), 0.3);
    EXPECT_EQ(mMusic->mVolume, 0.3);
    int stored = -1;
    EXPECT_TRUE(mGame->RegistryReadInteger("MusicVolume", &stored));
    EXPECT_EQ(stored, 30);
    // Cancel keeps the new volumes.
    options.ButtonDepress(Vesk::CSettingsDialog::kButton1);
    // After Cancel the dialog needs updates to leave the list; focus then returns to the main
    // menu.
    CloseFully(options);
    EXPECT_EQ(mGame->GetMusicVolume(), 0.3);
    EXPECT_EQ(mGame->mWidgetManager->mFocusWidget, mGame->mMainMenu.get());
}

TEST_F(InGameDialogTest, TheBoxesRefuseAModeTheDisplayCannotGiveAndToggleHelp) {
    auto& options = Open(new Vesk::COptionsDialog());
    // With mForceFullscreen set, a click cannot untick the box; once it is cleared, a click
    // unticks it; with mFullScreenImpossible set, a click cannot tick it again.
    mGame->mForceFullscreen = true;
    options.mFullScreenBox->SetChecked(true, false);
    Click(*options.mFullScreenBox, 5, 5);
    EXPECT_TRUE(options.mFullScreenBox->IsChecked());
    mGame->mForceFullscreen = false;
    Click(*options.mFullScreenBox, 5, 5);
    EXPECT_FALSE(options.mFullScreenBox->IsChecked());
    mGame->mFullScreenImpossible = true;
    Click(*options.mFullScreenBox, 5, 5);
    EXPECT_FALSE(options.mFullScreenBox->IsChecked());
    mGame->mFullScreenImpossible = false;
    // The mode waits for OK.
    options.ButtonDepress(Vesk::CSettingsDialog::kButton1);
    // Cancel leaves mModes empty: none of the box clicks asked for a mode switch.
    EXPECT_TRUE(mModeGame->mModes.empty());

    // The help box applies at once, without OK, and toggles: the first click sets mShowHelp to 1
    // and shows the board's help, a later click on the same box sets 0 and hides it.
    Click(*options.mHelpBox, 5, 5);
    EXPECT_EQ(mGame->mShowHelp, 1);
    EXPECT_EQ(mGame->mBoard->helpShown, true);
    // A second options dialog: OK with full screen unticked asks for one switch, to windowed
    // (true), and leaves the help shown.
    auto& again = Open(new Vesk::COptionsDialog());
    again.mFullScreenBox->SetChecked(false, false);
    again.ButtonDepress(Vesk::CSettingsDialog::kButton0);
    EXPECT_EQ(mModeGame->mModes, std::vector<bool>{true});
    EXPECT_TRUE(mGame->mBoard->helpShown);
    Click(*options.mHelpBox, 5, 5);
    EXPECT_EQ(mGame->mShowHelp, 0);
    EXPECT_FALSE(mGame->mBoard->helpShown);
}

// A mode switched while a dialog is up (Alt+Enter) shows in its box: OK, CONTINUE and Escape
// apply only what the player set there afterwards; Cancel leaves the switched mode.
TEST_F(InGameDialogTest, AModeSwitchedWhileADialogIsUpIsKept) {
    // Stands for closing with the Escape key instead of a button id.
    constexpr int kEscape = -1;
    struct Case {
        bool pause;
        bool windowed;      // when the dialog opens
        const char* steps;  // s: the mode switches, u: a frame, b: the player clicks the box
        int button;
        bool endsWindowed;
    };
    using Settings = Vesk::CSettingsDialog;
    using Pause = Vesk::CPauseDialog;
    // Worked row: the first case opens windowed, 's' switches to full screen, 'u' runs a frame
    // after which the box shows ticked, and OK keeps full screen, so ScreenMode is written as 1.
    // The Cancel row takes the same steps and also ends in full screen.
    for (const Case& c : {
             Case{false, true, "su", Settings::kButton0, false},     // Alt+Enter, then OK
             Case{false, true, "s", Settings::kButton0, false},      // OK in the same step
             Case{false, true, "bsusu", Settings::kButton0, true},   // ticked, Alt+Enter twice
             Case{false, false, "subu", Settings::kButton0, false},  // set again after Alt+Enter
             Case{false, true, "sb", Settings::kButton0, true},      // clicked before a frame
             Case{false, true, "su", Settings::kButton1, false},     // Cancel
             Case{true, false, "su", Pause::CONTINUE, true},
             Case{true, false, "s", kEscape, true},
         }) {
        SCOPED_TRACE(::testing::Message() << (c.pause ? "pause " : "options ") << c.steps
                                          << " then button " << c.button);
        // Each case sets the mode before its dialog opens, so it does not depend on where the
        // previous case left it.
        mGame->mIsWindowed = c.windowed;
        Settings* dialog = nullptr;
        if (c.pause) {
            // A later pause case reuses the board left on the manager by an earlier one instead of
            // starting play again.
            if (!mGame->mWidgetManager->HasWidget(mGame->mBoard.get())) {
                Play();
            }
            mGame->mBoard->ShowPauseDialog();
            dialog = dynamic_cast<Pause*>(mGame->GetDialog(Pause::kDialogId));
        } else {
            dialog = &Open(new Vesk::COptionsDialog());
        }
        ASSERT_NE(dialog, nullptr);
        for (const char* step = c.steps; *step != '\0'; ++step) {
            if (*step == 's') {
                mGame->SwitchScreenModeWindowed(!mGame->mIsWindowed);
            } else if (*step == 'b') {
                Click(*dialog->mFullScreenBox, 5, 5);
            } else {
                dialog->Update();
                // Only a frame right after a switch is checked: by then the box must show the
                // current mode, ticked for full screen.
                if (step != c.steps && step[-1] == 's') {
                    EXPECT_EQ(dialog->mFullScreenBox->IsChecked(), !mGame->mIsWindowed);
                }
            }
        }
        if (c.button == kEscape) {
            dialog->KeyDown(27);
        } else {
            dialog->ButtonDepress(c.button);
        }
        EXPECT_EQ(mGame->mIsWindowed, c.endsWindowed);
        // Writing the registry and reading ScreenMode back checks the kept mode too: 0 for
        // windowed, 1 for full screen.
        mGame->WriteToRegistry();
        int stored = -1;
        EXPECT_TRUE(mGame->RegistryReadInteger("ScreenMode", &stored));
        EXPECT_EQ(stored, c.endsWindowed ? 0 : 1);
        if (!c.pause) {
            CloseFully(*dialog);
        }
        // Frees the dialogs closed in this case before the next case opens its own.
        mGame->ProcessSafeDeleteList();
    }
}

TEST_F(InGameDialogTest, PauseFreezesTheClockAndContinueOrEscapeResume) {
    Vesk::Board& board = Play();
    ASSERT_NE(board.GetClock(), nullptr);
    // Key 0 stands for the CONTINUE button and 27 for Escape; both rounds must resume in the same
    // way.
    for (int key : {0, 27}) {
        board.ShowPauseDialog();
        auto* pause =
            dynamic_cast<Vesk::CPauseDialog*>(mGame->GetDialog(Vesk::CPauseDialog::kDialogId));
        ASSERT_NE(pause, nullptr);
        EXPECT_TRUE(board.paused);
        // The clock is advanced 5000 while paused and only 20 after resuming, so a board time
        // difference under 1000 shows the paused 5000 were not counted.
        const double before = board.GetClock()->GetTime();
        mClock.Advance(5000);
        board.Update();
        if (key == 0) {
            pause->ButtonDepress(Vesk::CPauseDialog::CONTINUE);
        } else {
            pause->KeyDown(key);
        }
        EXPECT_FALSE(board.paused);
        EXPECT_EQ(mGame->GetDialog(Vesk::CPauseDialog::kDialogId), nullptr);
        EXPECT_EQ(mGame->mWidgetManager->mFocusWidget, &board);
        mClock.Advance(20);
        board.Update();
        EXPECT_LT(board.GetClock()->GetTime() - before, 1000.0);
        mGame->ProcessSafeDeleteList();
    }
}

TEST_F(InGameDialogTest, MainMenuSavesTheLevelAndNothingResumesOnceLeaving) {
    Vesk::Board& board = Play();
    // Level 3 shows up below as the current track after MAINMENU.
    board.level = 3;
    board.ShowPauseDialog();
    auto* pause =
        dynamic_cast<Vesk::CPauseDialog*>(mGame->GetDialog(Vesk::CPauseDialog::kDialogId));
    ASSERT_NE(pause, nullptr);
    // MAINMENU writes the save at once and marks continueSaved.
    pause->ButtonDepress(Vesk::CPauseDialog::MAINMENU);
    EXPECT_TRUE(SaveExists());
    EXPECT_TRUE(board.continueSaved);
    EXPECT_EQ(mGame->mCurrentTrack, 3);
    // The closing guard: neither key nor button brings the board back now.
    pause->KeyDown(27);
    pause->ButtonDepress(Vesk::CPauseDialog::CONTINUE);
    // The board stays paused and on the manager, and the dialog stays listed, until the dialog's
    // closing has run its course.
    EXPECT_TRUE(board.paused);
    EXPECT_EQ(mGame->GetDialog(Vesk::CPauseDialog::kDialogId), pause);
    EXPECT_TRUE(mGame->mWidgetManager->HasWidget(&board));
    // A result above 0 means the dialog left the list within CloseFully's updates; the board
    // leaves with it and focus goes to the main menu.
    EXPECT_GT(CloseFully(*pause), 0);
    EXPECT_FALSE(mGame->mWidgetManager->HasWidget(&board));
    EXPECT_EQ(mGame->mWidgetManager->mFocusWidget, mGame->mMainMenu.get());
}

// The desktop gone under the board, found inside a desktop call that must not return: the
// game in play is written before the process ends, as closing the board writes it.
TEST_F(InGameDialogTest, TheEndOnALostDesktopWritesTheGameInPlay) {
    Vesk::Board& board = Play();
    board.level = 3;
    ASSERT_FALSE(SaveExists());
    testing::internal::CaptureStderr();
    // EndInDesktopCall returns 1 here and prints the lost-desktop text and a newline to stderr,
    // which is captured so the text can be compared.
    EXPECT_EQ(mGame->EndInDesktopCall(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(platform::kDesktopLostText) + "\n");
    // The save did not exist before the call and is present and not empty after it, with the
    // board's level still 3.
    EXPECT_TRUE(SaveExists());
    EXPECT_FALSE(mGame->IsSavedGameEmpty(mGame->SavedGamePath()));
    EXPECT_EQ(board.level, 3);
}

TEST_F(InGameDialogTest, NewGameNoAndEscapeKeepTheSaveYesReplacesIt) {
    // The menu reads the player's records when it comes.
    mGame->mWidgetManager->AddWidget(mGame->mMainMenu.get());
    // The current player and help setting are set again after the menu came.
    mGame->mCurrentPlayer = "Anna";
    mGame->mShowHelp = 0;
    Vesk::Board& board = Play();
    // A level score of 10 gives the save something to hold, so it is not empty.
    board.counters.levelScore = 10;
    ASSERT_TRUE(board.SaveGame());
    // The board leaves the manager so the new-game dialog opens over the menu alone.
    mGame->mWidgetManager->RemoveWidget(&board);
    // Round 0 closes with Escape and round 1 with NO; each must drop the dialog at once, give
    // focus to the menu and leave the save as it was.
    for (int way : {0, 1}) {
        auto& dialog = Open(new Vesk::CNewGameDialog());
        EXPECT_EQ(dialog.GetRect(), Vesk::Rect(240, 135, 321, 270));
        EXPECT_EQ(dialog.mNoButton->GetRect(), Vesk::Rect(238, 186, 60, 30));
        if (way == 0) {
            dialog.KeyDown(27);
        } else {
            dialog.ButtonDepress(Vesk::CNewGameDialog::NO);
        }
        EXPECT_EQ(mGame->GetDialog(Vesk::CNewGameDialog::kDialogId), nullptr);
        EXPECT_EQ(mGame->mWidgetManager->mFocusWidget, mGame->mMainMenu.get());
        EXPECT_FALSE(mGame->IsSavedGameEmpty(mGame->SavedGamePath()));
        // Frees the closed dialog before the next round opens a new one.
        mGame->ProcessSafeDeleteList();
    }
    auto& dialog = Open(new Vesk::CNewGameDialog());
    // YES starts over: level 1, continueSaved cleared, the save emptied but kept, the land map
    // shown in place of the menu, and track 5 set.
    dialog.ButtonDepress(Vesk::CNewGameDialog::YES);
    EXPECT_GT(CloseFully(dialog), 0);
    EXPECT_EQ(board.level, 1);
    EXPECT_FALSE(board.continueSaved);
    EXPECT_TRUE(mGame->IsSavedGameEmpty(mGame->SavedGamePath()));
    EXPECT_TRUE(mGame->mWidgetManager->HasWidget(mGame->mLandMap.get()));
    EXPECT_FALSE(mGame->mWidgetManager->HasWidget(mGame->mMainMenu.get()));
    EXPECT_EQ(mGame->mCurrentTrack, 5);
}

TEST_F(InGameDialogTest, GameOverLeavesForTheMenuOnAnyKey) {
    Vesk::Board& board = Play();
    board.ShowGameOver();
    auto* over =
        dynamic_cast<Vesk::CGameOverDialog*>(mGame->GetDialog(Vesk::CGameOverDialog::kDialogId));
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->GetRect(), Vesk::Rect(231, 53, 339, 360));
    EXPECT_EQ(over->mOkButton->GetRect(), Vesk::Rect(135, 296, 100, 40));
    // Any key closes the game-over dialog; 'x' is not a button key.
    over->KeyDown('x');
    EXPECT_GT(CloseFully(*over), 0);
    EXPECT_FALSE(mGame->mWidgetManager->HasWidget(&board));
    EXPECT_EQ(mGame->mWidgetManager->mFocusWidget, mGame->mMainMenu.get());
}

TEST_F(InGameFrameTest, OverlaysDrawOverThePlayingBoard) {
    Vesk::Board& board = Play();
    Frame("board");
    // 0xA0 is the green of the 0xFF30A030 background bound by the frame fixture, so a value within
    // 2 of it means plain, undimmed board.
    EXPECT_NEAR(Green(Pixel(5, 300)), 0xA0, 2);

    board.ShowKnockdown();
    auto* knockdown = Overlay<Vesk::CKnockdown>(Vesk::BoardOverlay::Kind::Knockdown);
    ASSERT_NE(knockdown, nullptr);
    // 55 updates let the knockdown settle before the frame is drawn.
    for (int i = 0; i < 55; ++i) {
        knockdown->Update();
    }
    Frame("knockdown");
    // Settled about the board's width at the top, not dimming the board below it.
    EXPECT_GT(Red(Pixel(400, 20)), 150);
    EXPECT_NEAR(Green(Pixel(5, 500)), 0xA0, 2);

    board.ShowSlowMotion();
    auto* slomo = Overlay<Vesk::CSloMo>(Vesk::BoardOverlay::Kind::SlowMotion);
    ASSERT_NE(slomo, nullptr);
    for (int i = 0; i < 120; ++i) {
        slomo->Update();
    }
    Frame("slow-motion");
    // Added light at the centre, the corners untouched.
    EXPECT_GT(Blue(Pixel(400, 300)), 0x30);
    EXPECT_NEAR(Green(Pixel(2, 597)), 0xA0, 2);

    // With three lives, LoseLife brings up the lives-left overlay.
    board.lives = 3;
    board.LoseLife();
    auto* lives = Overlay<Vesk::CLivesLeft>(Vesk::BoardOverlay::Kind::LivesLeft);
    ASSERT_NE(lives, nullptr);
    for (int i = 0; i < 40; ++i) {
        lives->Update();
    }
    Frame("lives-left");
    // Dimmed by 200 of 255.
    EXPECT_NEAR(Green(Pixel(10, 590)), 0xA0 * 55 / 255, 3);
}

TEST_F(InGameFrameTest, DialogsDimTheScreenBehindTheirWindows) {
    Vesk::Board& board = Play();
    board.ShowPauseDialog();
    Vesk::Dialog* pause = mGame->GetDialog(Vesk::CPauseDialog::kDialogId);
    ASSERT_NE(pause, nullptr);
    for (int i = 0; i < 70; ++i) {
        pause->Update();
    }
    Frame("pause");
    // Outside the window the pause dim leaves 54 of 255: 160 * 54 / 255 = 33 at the top-left
    // corner.
    EXPECT_NEAR(Green(Pixel(5, 5)), 0xA0 * 54 / 255, 3);
    // 200,60 inside the window shows the pause window's own colour 0xC0A060, undimmed.
    EXPECT_EQ(Pixel(217 + 200, 113 + 60), 0xC0A060u);

    struct Case {
        const char* name;
        Vesk::Dialog* dialog;
        Vesk::Rect rect;
    };
    mGame->mWidgetManager->AddWidget(mGame->mMainMenu.get());
    // Each case opens a fresh dialog over those already open, and after 70 updates its window must
    // sit at its rect; TearDown kills whatever is still listed.
    for (const Case& c :
         {Case{"options", new Vesk::COptionsDialog(), Vesk::Rect(217, 113, 407, 375)},
          Case{"new-game", new Vesk::CNewGameDialog(), Vesk::Rect(240, 135, 321, 270)},
          Case{"game-over", new Vesk::CGameOverDialog(board), Vesk::Rect(231, 53, 339, 360)}}) {
        Open(c.dialog);
        for (int i = 0; i < 70; ++i) {
            c.dialog->Update();
        }
        Frame(c.name);
        EXPECT_EQ(c.dialog->GetRect(), c.rect) << c.name;
    }
}

TEST_F(InGameFrameTest, EscapePausesTheMusicSliderAppliesAndMainMenuLeaves) {
    // The main-menu button is bound opaque yellow so it shows in the kept frames.
    Bind(IMAGE_MAINMENU, 120, 44, 0xFFFFFF00);
    Vesk::WidgetManager& manager = *mGame->mWidgetManager;
    Vesk::Board& board = Play();
    // Focus on the board makes the manager hand the Escape key to it.
    manager.SetFocus(&board);
    Frame("flow-play");

    // Through the manager, as the window's input arrives.
    manager.KeyDown(27);
    auto* pause =
        dynamic_cast<Vesk::CPauseDialog*>(mGame->GetDialog(Vesk::CPauseDialog::kDialogId));
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(board.paused);
    for (int i = 0; i < 70; ++i) {
        manager.UpdateFrame();
    }
    // Worked: dialog left 217 plus music slider left 35 plus 200 into its 265-wide track; dialog
    // top 113 plus slider top 160 plus half of its 16-pixel height.
    const int trackX = 217 + 35 + 200;
    const int trackY = 113 + 160 + 8;
    manager.MouseMove(trackX, trackY);
    manager.MouseDown(trackX, trackY, 1);
    manager.MouseUp(trackX, trackY, 1);
    EXPECT_GT(mGame->GetMusicVolume(), 0.6);
    EXPECT_EQ(mMusic->mVolume, mGame->GetMusicVolume());
    Frame("flow-pause");

    // Worked: dialog left 217, pause button at -3, plus half of its 120 width; dialog top 113 plus
    // 329 plus half of 44, so the centre of the main-menu button.
    const int menuX = 217 - 3 + 60;
    const int menuY = 113 + 329 + 22;
    manager.MouseMove(menuX, menuY);
    manager.MouseDown(menuX, menuY, 1);
    manager.MouseUp(menuX, menuY, 1);
    EXPECT_TRUE(SaveExists());
    // At most 40 frames, stopping as soon as the board has left.
    for (int i = 0; i < 40 && manager.HasWidget(&board); ++i) {
        manager.UpdateFrame();
    }
    EXPECT_FALSE(manager.HasWidget(&board));
    EXPECT_EQ(manager.mFocusWidget, mGame->mMainMenu.get());
    mGame->ProcessSafeDeleteList();
    Frame("flow-menu");
}

}  // namespace
}  // namespace gameapptest
