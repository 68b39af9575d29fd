/*
 * Builds a game application for the in-game screen tests: a ModeGame with settings kept in memory,
 * a sound manager and music interface that only record what they are given, one 6x6 level, and
 * plain images of set sizes bound to the image globals. InGameDialogTest makes the board, main
 * menu and land map in SetUp and offers Open, Play, CloseFully and Click to drive dialogs and
 * widgets directly. InGameFrameTest adds an 800x600 screen that the widget manager draws into,
 * colours the images so single pixels can be checked, and keeps each frame as a PNG. The images
 * live in mImages while mBound remembers which globals point at them, so TearDown can null those
 * globals before the images are freed.
 */
#pragma once

// The game application with a board, recorded sounds and music and test pictures bound to the
// resource ids, for the tests of the in-game screens.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameAppTestSupport.h"
#include "game/app/CBoardHost.h"
#include "game/app/CGameOverDialog.h"
#include "game/app/CKnockdown.h"
#include "game/app/CLivesLeft.h"
#include "game/app/CMainMenu.h"
#include "game/app/CNewGameDialog.h"
#include "game/app/COptionsDialog.h"
#include "game/app/CPauseDialog.h"
#include "game/app/CSloMo.h"
#include "game/app/ResourceIds.h"
#include "game/core/Board.h"
#include "game/core/CTimeObject.h"
#include "graphics/DDImage.h"
#include "graphics/MemoryImage.h"
#include "platform/SettingsStore.h"
#include "resources/ImageLib.h"
#include "resources/LevelDesc.h"
#include "resources/zmImageEx.h"
#include "sound/SoundManager.h"
#include "widgets/Checkbox.h"
#include "widgets/DialogButton.h"
#include "widgets/Slider.h"
#include "widgets/WidgetManager.h"

namespace gameapptest {

// Distinct sound ids handed to SOUND_BEEP and SOUND_BUTTON_DOWN in SetUp, so Count can tell the
// two apart.
inline constexpr int kBeep = 7;
inline constexpr int kButtonDown = 8;

// Records the sounds asked for; plays none.
class RecordingSounds : public Vesk::SoundManager {
public:
    bool Initialized() override { return true; }
    int LoadSoundByName(const std::string&) override { return -1; }
    bool LoadSound(int, const std::string&) override { return false; }
    void ReleaseSound(int) override {}
    void SetVolume(double volume) override { mVolume = volume; }
    bool SetBaseVolume(int, double) override { return false; }
    bool SetBasePan(int, int) override { return false; }
    // Each request for an instance is recorded and nullptr returned, so Count gives how often a
    // sound was asked for while nothing is played.
    Vesk::SoundInstance* GetSoundInstance(int id) override {
        mAsked.push_back(id);
        return nullptr;
    }
    void ReleaseSounds() override {}
    void ReleaseChannels() override {}
    double GetMasterVolume() override { return 1.0; }
    void SetMasterVolume(double) override {}
    void SetCooperativeWindow(platform::WindowId, bool) override {}
    void StopAllSounds() override {}
    int GetFreeSoundId() override { return 0; }
    int GetNumSounds() override { return 0; }
    int Count(int id) const {
        return static_cast<int>(std::count(mAsked.begin(), mAsked.end(), id));
    }

    std::vector<int> mAsked;
    // Stays -1 until SetVolume is called, so a test can tell a set volume from none.
    double mVolume = -1.0;
};

class VolumeMusic : public RecordingMusic {
public:
    void SetVolume(double volume) override { mVolume = volume; }
    double mVolume = -1.0;
};

// Records the screen modes asked for; there is no window to remake. Its settings are in memory:
// tests running at once must not share the user's settings file.
class ModeGame : public TestGame {
public:
    ModeGame() { mSettingsStore = platform::MakeMemorySettingsStore(); }
    // Records the requested mode and sets mIsWindowed directly, with no window to change.
    void SwitchScreenModeWindowed(bool windowed) override {
        mModes.push_back(windowed);
        mIsWindowed = windowed;
    }
    std::vector<bool> mModes;
};

class InGameDialogTest : public GameAppTest {
protected:
    void SetUp() override {
        GameAppTest::SetUp();
        // The base fixture's game is dropped and a ModeGame put in its place; mGame owns it while
        // mModeGame, like mSounds and mMusic, keeps a plain pointer.
        mGame.reset();
        auto game = std::make_unique<ModeGame>();
        mModeGame = game.get();
        mGame = std::move(game);
        auto sounds = std::make_unique<RecordingSounds>();
        mSounds = sounds.get();
        mGame->mSoundManager = std::move(sounds);
        auto music = std::make_unique<VolumeMusic>();
        mMusic = music.get();
        mGame->mMusicInterface = std::move(music);
        SOUND_BEEP = kBeep;
        SOUND_BUTTON_DOWN = kButtonDown;
        // Sizes agree with the control rects the tests check, e.g. the 40x20 checkbox image whose
        // 20x20 halves are the ticked and unticked looks.
        Bind(IMAGE_CHKBX, 40, 20);
        Bind(IMAGE_THUMB, 20, 16);
        Bind(IMAGE_OK, 100, 40);
        Bind(IMAGE_CANCEL, 110, 40);
        Bind(IMAGE_MAINMENU, 120, 44);
        Bind(IMAGE_CONTINUE, 130, 44);
        Bind(IMAGE_GAMEOVER_WND, 339, 360);
        Bind(IMAGE_NEWGAME_WND, 321, 270);
        Bind(IMAGE_YES, 60, 30);
        Bind(IMAGE_NO, 60, 30);
        // One level of three colours.
        mLevel.background = "BACKGROUND_FLOWER1";
        mLevel.capacity = 1000;
        mLevel.start = 0.5f;
        mLevel.speed = 0.0005f;
        mLevel.effectcapacity = 600;
        mLevel.blockNames = {"IMAGE_BLOCK1", "IMAGE_BLOCK2", "IMAGE_BLOCK3"};
        mLevel.blockCount = 3;
        mLevel.width = 6;
        mLevel.height = 6;
        // All 36 cells of the 6x6 level are set to 1.
        mLevel.cells.assign(6, std::vector<uint8_t>(6, 1));
        LEVEL = &mLevel;
        IMAGE_BLOCK1 = IMAGE_BLOCK2 = IMAGE_BLOCK3 = &mBlock;
        mGame->mLevelCount = 1;
        mGame->mCurrentPlayer = "Anna";
        // The host is made before the board, which is built from it.
        mGame->mBoardHost = std::make_unique<Vesk::CBoardHost>(*mGame);
        mGame->mBoard = std::make_unique<Vesk::Board>(*mGame->mBoardHost);
        mGame->mMainMenu = std::make_unique<Vesk::CMainMenu>();
        mGame->mLandMap = std::make_unique<Vesk::zmWidget>();
        mGame->mShowHelp = 0;
    }
    void TearDown() override {
        mGame->mWidgetManager->RemoveAllWidgets(false, false);
        // Kills listed dialogs from the front; the loop stops once either the count or the list is
        // empty.
        while (mGame->GetDialogCount() > 0 && !mGame->mDialogList.empty()) {
            mGame->KillDialogByObject(mGame->mDialogList.front());
        }
        mGame->ProcessSafeDeleteList();
        // The board keeps its game as it goes: in the test's own profiles folder.
        mGame->mCurrentPlayer = "Anna";
        mGame->mBoard.reset();
        // Every bound global is nulled before mImages frees the images, so none is left pointing
        // at a freed image.
        for (Vesk::Image** image : mBound) {
            *image = nullptr;
        }
        mImages.clear();
        LEVEL = nullptr;
        IMAGE_BLOCK1 = IMAGE_BLOCK2 = IMAGE_BLOCK3 = nullptr;
        GameAppTest::TearDown();
    }
    // Makes a width by height image filled with colour, 0 by default, and points the global at it;
    // binding a global again repoints it and records it a second time.
    void Bind(Vesk::Image*& variable, int width, int height, uint32_t colour = 0) {
        auto image = std::make_unique<Vesk::MemoryImage>(nullptr);
        std::vector<uint32_t> bits(static_cast<size_t>(width) * height, colour);
        image->SetBits(bits.data(), width, height, true);
        variable = image.get();
        mBound.push_back(&variable);
        mImages.push_back(std::move(image));
    }
    // Adds the dialog to the application and focuses it; the reference returned is to that same
    // object.
    template <class T>
    T& Open(T* dialog) {
        mGame->AddDialogByObject(dialog);
        mGame->mWidgetManager->SetFocus(dialog);
        return *dialog;
    }
    // The board in play on the manager: its announcement cut short, faded in.
    Vesk::Board& Play() {
        Vesk::Board& board = *mGame->mBoard;
        board.skipSetup = false;
        board.continueSaved = false;
        mGame->mWidgetManager->AddWidget(&board);
        if (Vesk::BoardOverlay* intro = board.GetOverlay(Vesk::BoardOverlay::Kind::LevelIntro)) {
            board.RemoveWidget(intro);
        }
        board.LevelIntroDone();
        // Up to 200 updates, stopping once the fade is idle; the board must then be in play.
        for (int i = 0; i < 200 && board.mFadeState != Vesk::zmWidget::FADE_IDLE; ++i) {
            board.Update();
        }
        EXPECT_EQ(board.boardState, Vesk::Board::kPlaying);
        return board;
    }
    // Updates the dialog until it has gone from the application's list.
    int CloseFully(Vesk::zmDialog& dialog) {
        // Returns how many updates it took, 1 to 199, until GetDialog for the dialog's id stops
        // giving this dialog, or -1 if it never does.
        for (int n = 1; n < 200; ++n) {
            dialog.Update();
            if (mGame->GetDialog(dialog.mId) != &dialog) {
                return n;
            }
        }
        return -1;
    }
    // The point goes straight to the widget, so it is relative to it: 5,5 lies inside a 20x20 box.
    static void Click(Vesk::Widget& widget, int x, int y) {
        widget.MouseDown(x, y, 1);
        widget.MouseUp(x, y, 1);
    }
    bool SaveExists() const { return std::filesystem::exists(Profiles("Anna.sav")); }

    RecordingSounds* mSounds = nullptr;
    ModeGame* mModeGame = nullptr;
    VolumeMusic* mMusic = nullptr;
    Vesk::LevelDesc mLevel;
    Vesk::zmImageEx mBlock;
    std::vector<std::unique_ptr<Vesk::MemoryImage>> mImages;
    std::vector<Vesk::Image**> mBound;
};

// The frames of each screen over a board, kept as pictures in the build tree.
class InGameFrameTest : public InGameDialogTest {
protected:
    void SetUp() override {
        InGameDialogTest::SetUp();
        mScreen.Create(800, 600);
        Vesk::WidgetManager& manager = *mGame->mWidgetManager;
        manager.mImage = &mScreen;
        // Both view rects cover the whole 800x600 screen.
        manager.SetViewRects(Vesk::Rect(0, 0, 800, 600), Vesk::Rect(0, 0, 800, 600));
        // Opaque colours per image let a frame test tell which image a pixel came from; rebinding
        // replaces the base fixture's blank images.
        Bind(BACKGROUND_FLOWER1, 800, 600, 0xFF30A030);
        Bind(IMAGE_KNOCKDOWN, 400, 100, 0xFFE02020);
        Bind(IMAGE_SLOMO_EFFECT_F0, 300, 300, 0xFF2040C0);
        Bind(IMAGE_SLOMO_EFFECT_F1, 300, 300, 0xFF4080FF);
        Bind(IMAGE_PAUSE_WND, 405, 375, 0xFFC0A060);
        Bind(IMAGE_OPTS_WND, 405, 375, 0xFFC0A060);
        Bind(IMAGE_GAMEOVER_WND, 339, 360, 0xFF8040A0);
        Bind(IMAGE_NEWGAME_WND, 321, 270, 0xFF60A0C0);
        Bind(IMAGE_OK, 100, 40, 0xFFFFFFFF);
        Bind(IMAGE_CHKBX, 40, 20, 0xFF000000);
        mFolder = KeptFolder("ingame-screens");
    }
    void TearDown() override {
        // The screen is unhooked so the manager no longer refers to it once the fixture is gone.
        mGame->mWidgetManager->mImage = nullptr;
        InGameDialogTest::TearDown();
    }
    // Draws the whole frame and keeps it as a picture.
    void Frame(const std::string& name) {
        // Marking everything dirty forces a full redraw rather than only changed parts.
        mGame->mWidgetManager->MarkAllDirty();
        mGame->mWidgetManager->DrawScreen();
        ImageLib::Image copy(800, 600);
        // Copies all 800*600 pixels in one run, as Pixel also takes rows to be exactly 800 pixels
        // apart.
        std::copy_n(mScreen.GetBits(), 800 * 600, copy.mBits.begin());
        EXPECT_TRUE(ImageLib::WritePNGImage(mFolder + name + ".png", copy));
    }
    // Index is y * 800 + x; the mask drops the top byte so values compare as 0xRRGGBB.
    uint32_t Pixel(int x, int y) { return mScreen.GetBits()[y * 800 + x] & 0xFFFFFF; }
    static int Red(uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
    static int Green(uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
    static int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }
    template <class T>
    T* Overlay(Vesk::BoardOverlay::Kind kind) {
        return dynamic_cast<T*>(mGame->mBoard->GetOverlay(kind));
    }

    std::string mFolder;
    Vesk::DDImage mScreen;
};

}  // namespace gameapptest
