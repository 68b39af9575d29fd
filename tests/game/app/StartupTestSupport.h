/*
 * Runs the real game on a headless desktop of 1920 by 1080 with a 1920 by 1040 work area, from a
 * temporary folder that is also the data and config home. The installed exit handler turns an exit
 * into a thrown ExitCalled, so InitOrFail can report the exit code with the text of every message
 * box shown. Make builds a fresh StartupGame on that desktop with its command line and player
 * name, and StepUntil then steps it until a condition holds. The game records its music and keeps
 * settings in memory, and mOnUpdate and mOnRedraw let a test look in after each update and draw.
 */
#pragma once

// The real game on the headless desktop, started as a player starts it, for the tests of the
// start-up and of whole runs.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../../app/KeptEnv.h"
#include "GameAppTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/SettingsStore.h"
#include "platform/headless/HeadlessWindowSystem.h"

namespace gameapptest {

struct ExitCalled {
    int code;
};

// The game with a recording music interface and settings kept in memory.
class StartupGame : public TestGame {
public:
    explicit StartupGame(platform::WindowSystem* ws) {
        mWindowSystem = ws;
        mSettingsStore = platform::MakeMemorySettingsStore();
        mIsWindowed = true;
    }
    // The returned interface belongs to the caller, and mMusic keeps only a pointer to it for the
    // test to read.
    std::unique_ptr<Vesk::MusicInterface> CreateMusicInterface(platform::WindowId) override {
        auto music = std::make_unique<RecordingMusic>();
        mMusic = music.get();
        return music;
    }
    void UpdateFrames() override {
        TestGame::UpdateFrames();
        if (mOnUpdate) {
            mOnUpdate();
        }
    }
    bool Redraw() override {
        const bool shown = TestGame::Redraw();
        if (mOnRedraw) {
            mOnRedraw();
        }
        return shown;
    }
    platform::Window* Main() { return MainWindow(); }
    RecordingMusic* mMusic = nullptr;
    // After every update.
    std::function<void()> mOnUpdate;
    // After every draw, shown or not.
    std::function<void()> mOnRedraw;
};

class StartupTest : public GameAppTest {
protected:
    void SetUp() override {
        GameAppTest::SetUp();
        // The base fixture's game is dropped because each test builds its own through Make.
        mGame.reset();
        Vesk::SetAppDataFolder("");
        mOldDir = platform::fs::CurrentDirectory();
        ASSERT_TRUE(platform::fs::SetCurrentDirectory(mDir));
        setenv("XDG_DATA_HOME", mDir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", mDir.c_str(), 1);
        platform::SetExitHandler([](int code) { throw ExitCalled{code}; });
        NewDesktop();
    }
    void TearDown() override {
        // The game is destroyed before the desktop it was given a pointer to.
        mStartup.reset();
        mWs.reset();
        platform::SetExitHandler({});
        platform::fs::SetCurrentDirectory(mOldDir);
        GameAppTest::TearDown();
    }

    void NewDesktop() {
        mWs = std::make_unique<platform::HeadlessWindowSystem>();
        mWs->SetScreen(platform::Size{1920, 1080}, platform::ScreenRect{0, 0, 1920, 1040}, 32);
    }

    void InitOrFail(StartupGame& game) {
        try {
            game.Init();
        } catch (const ExitCalled& exit) {
            std::string boxes;
            for (const auto& box : mWs->MessageBoxes()) {
                boxes += box.text + "\n";
            }
            FAIL() << "exit " << exit.code << ": " << boxes;
        }
    }

    StartupGame& Make(const std::string& commandLine = "vorns") {
        mStartup = std::make_unique<StartupGame>(mWs.get());
        mStartup->SetCommandLine(commandLine);
        mStartup->SetString("PLAYER", u"Player");
        return *mStartup;
    }

    // Links the default data set into the working folder; false when it was not built.
    bool LinkDefaultDataSet() {
#ifdef VESK_DATA_PAK
        const std::filesystem::path pak(VESK_DATA_PAK);
#else
        const std::filesystem::path pak;
#endif
        if (pak.empty() || !std::filesystem::exists(pak)) {
            return false;
        }
        std::filesystem::create_symlink(pak, mDir + "/vorns.pak");
        return true;
    }

    template <typename Condition>
    bool StepUntil(Condition condition, int limit = 5000) {
        // The condition is checked before each step and once more when the game stops stepping or
        // when the limit, 5000 by default, runs out.
        for (int i = 0; i < limit; ++i) {
            if (condition()) {
                return true;
            }
            if (!mStartup->UpdateAppStep(nullptr)) {
                return condition();
            }
        }
        return condition();
    }

    std::string mOldDir;
    std::unique_ptr<platform::HeadlessWindowSystem> mWs;
    std::unique_ptr<StartupGame> mStartup;

private:
    // Set to the test's folders, which go with the test.
    apptest::KeptEnv mKeptDataHome{"XDG_DATA_HOME"};
    // Both members are built with the fixture, so they exist before SetUp points the variables at
    // mDir.
    apptest::KeptEnv mKeptConfigHome{"XDG_CONFIG_HOME"};
};

}  // namespace gameapptest
