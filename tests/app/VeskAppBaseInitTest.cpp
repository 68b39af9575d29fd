// Start-up, the command line, windows and display fallbacks.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "AppTestSupport.h"
#include "app/DemoFile.h"
#include "pak/PakWriter.h"
#include "resources/PakInterface.h"

namespace apptest {
namespace {

// Records each name and value the parser hands over instead of acting on them, so the splitting of
// the command line can be checked on its own.
class ParamRecordingApp : public TestApp {
public:
    using TestApp::TestApp;
    void HandleCmdLineParam(const std::string& name, const std::string& value) override {
        mParams.emplace_back(name, value);
    }
    std::vector<std::pair<std::string, std::string>> mParams;
};

using InitTest = AppTest;

// A playable demo file: a recording without events.
void Touch(const std::string& path) {
    Vesk::DemoFile demo;
    demo.mEvents = {0};
    const std::vector<uint8_t> bytes = demo.Serialize();
    // Written in binary mode so the serialized bytes reach the file unchanged.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Every path under the folder with its inode, modification time and bytes: whatever a write,
// a rename, a new or a removed file changes.
std::map<std::string, std::string> FolderState(const std::string& folder) {
    // Keyed by path, so comparing two snapshots with == finds any added, removed or altered entry
    // at once.
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat info {};
        // An entry that cannot be stat'ed, for instance one removed while the walk runs, is left
        // out instead of ending the snapshot.
        if (stat(entry.path().c_str(), &info) != 0) {
            continue;
        }
        std::stringstream text;
        // The inode changes when a file is replaced by a rename even if its bytes match, and the
        // nanosecond time catches a rewrite of equal content.
        text << info.st_ino << ' ' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << ' ';
        // Directories contribute only inode and time; only regular files have their bytes read.
        if (entry.is_regular_file()) {
            text << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        }
        state[entry.path().string()] = text.str();
    }
    return state;
}

TEST_F(InitTest, InitBuildsWindowsDisplaySoundAndTimer) {
    TestApp& app = MakeApp();
    // A client of 800 × 600 on the headless work area of 1920 × 1040 gives the position checked
    // below.
    app.mWidth = 800;
    app.mHeight = 600;
    app.Init();

    EXPECT_TRUE(app.mInitialized);
    EXPECT_TRUE(app.mReadFromRegistry);
    ASSERT_NE(app.mHWnd, platform::kNoWindow);
    ASSERT_NE(app.mInvisHWnd, platform::kNoWindow);
    EXPECT_EQ(mWs->FindWindow(app.mInvisHWnd)->Kind(), platform::WindowKind::Invisible);
    EXPECT_NE(app.mSoundManager, nullptr);
    EXPECT_NE(app.mMusicInterface, nullptr);
    EXPECT_NE(app.mHandCursor, platform::kNoCursor);
    EXPECT_EQ(mWs->FindCursor(app.mHandCursor)->hotSpot, (platform::Point{11, 4}));
    EXPECT_EQ(mWs->FindCursor(app.mDraggingCursor)->hotSpot, (platform::Point{15, 10}));
    // InitHook is the last recorded event, so the subclass hook runs after Init has built the
    // windows, sound and cursors.
    EXPECT_EQ(app.mEvents.back(), "InitHook");
    // The data folder ends in a slash, so file names are appended to it directly, as the demo path
    // below shows.
    EXPECT_EQ(Vesk::GetAppDataFolder(), mTempDir + "/TestCo/AppTest/");
    EXPECT_TRUE(platform::fs::IsDirectory(Vesk::GetAppDataFolder()));
    EXPECT_EQ(app.mDemoFileName, mTempDir + "/TestCo/AppTest/veskapp.dmo");

    // Centred in the work area (0, 0)-(1920, 1040), 0.382 of the free height above.
    auto* window = mWs->FindHeadlessWindow(app.mHWnd);
    // x = (1920 − 800) / 2 = 560; the free height 1040 − 600 = 440 times 0.382 is 168.08, which
    // lands on 168.
    EXPECT_EQ(window->Position(), (platform::Point{560, 168}));
    EXPECT_EQ(window->Style(), platform::WindowStyle::Captioned);
    EXPECT_TRUE(app.mIsPhysWindowed);

    // The window timer: id 100 every frame time.
    mClock.Advance(10);
    // Advancing the clock 10 ms lets the timer fire; the loop drains the whole queue and keeps the
    // verdict of the last timer seen for the main window.
    bool sawTimer = false;
    while (auto message = mWs->PeekMessage(true)) {
        if (message->kind == platform::msg::Timer && message->window == app.mHWnd) {
            // Overwritten by each timer message for the main window, so only the last one decides.
            sawTimer = message->wparam == 100;
        }
    }
    EXPECT_TRUE(sawTimer);
}

TEST_F(InitTest, MainPakInTheStartFolderIsRegistered) {
    std::string error;
    // The archive holds one two-byte entry stored under a lower-case, slash-separated name.
    ASSERT_TRUE(vesk_tools::WritePak(mTempDir + "/main.pak",
                                     {{"init/main_pak_probe.txt", {'o', 'k'}, 0}}, error));
    // The test application's folder hook leaves the folder to the test.
    const std::string before = platform::fs::CurrentDirectory();
    // main.pak is looked for in the current directory, so that is set to the temporary folder for
    // Init and put back right after.
    platform::fs::SetCurrentDirectory(mTempDir);
    TestApp& app = MakeApp();
    app.Init();
    platform::fs::SetCurrentDirectory(before);

    // Looked up with upper-case letters and backslashes: a match shows the lookup ignores case and
    // takes either separator.
    PakFileHandle* file = PakOpenFile("INIT\\Main_Pak_Probe.txt");
    ASSERT_NE(file, nullptr);
    // Three zeroed bytes: the read fills at most three, the entry gives two, and the third stays
    // as the terminator for EXPECT_STREQ.
    char text[3] = {};
    // Asked for three one-byte items, the read returns the two the entry holds.
    EXPECT_EQ(PakReadFile(text, 1, 3, file), 2u);
    EXPECT_STREQ(text, "ok");
    PakCloseFile(file);
}

TEST_F(InitTest, MainPakIsOptionalButADamagedOneIsReported) {
    const std::string before = platform::fs::CurrentDirectory();
    platform::fs::SetCurrentDirectory(mTempDir);
    // The first round runs with no main.pak at all, the second with plain text in its place; only
    // the second may report a refusal.
    for (const bool present : {false, true}) {
        if (present) {
            std::ofstream(mTempDir + "/main.pak") << "not an archive";
        }
        // Debug lines from the previous round are cleared so each round judges only its own Init.
        mDebug.clear();
        MakeApp().Init();
        std::stringstream log;
        // The refusal has to appear both in the debug output and in ScrError.txt in the data
        // folder.
        log << std::ifstream(Vesk::GetAppDataFolder() + "ScrError.txt").rdbuf();
        bool refused = false;
        for (const std::string& line : mDebug) {
            refused = refused || line.find("main.pak' refused") != std::string::npos;
        }
        EXPECT_EQ(refused, present);
        EXPECT_EQ(log.str().find("main.pak' refused") != std::string::npos, present) << log.str();
    }
    platform::fs::SetCurrentDirectory(before);
}

TEST_F(InitTest, PreferredPositionIsKeptInsideTheWorkArea) {
    TestApp& app = MakeApp();
    app.mWidth = 800;
    app.mHeight = 600;
    // Far beyond the screen, the expected corner is 1920 − 800 − 4 = 1116 and 1040 − 600 − 4 =
    // 436: four pixels in from the right and bottom edges.
    app.mPreferredX = 10000;
    app.mPreferredY = 10000;
    app.Init();
    EXPECT_EQ(mWs->FindHeadlessWindow(app.mHWnd)->Position(), (platform::Point{1116, 436}));

    // Negative values end at the same four-pixel margin on the left and top.
    app.mPreferredX = -50;
    app.mPreferredY = -50;
    // MakeWindow alone applies the preferred position again without a full Init.
    app.MakeWindow();
    EXPECT_EQ(mWs->FindHeadlessWindow(app.mHWnd)->Position(), (platform::Point{4, 4}));

    // From a damaged settings file.
    app.mPreferredX = INT32_MAX;
    // Values at the top of the int range end at the same clamped corner as 10000 did.
    app.mPreferredY = INT32_MAX - 10;
    app.MakeWindow();
    EXPECT_EQ(mWs->FindHeadlessWindow(app.mHWnd)->Position(), (platform::Point{1116, 436}));
}

TEST_F(InitTest, ClientAsWideAsTheScreenForcesFullScreen) {
    TestApp& app = MakeApp();
    // A client width equal to the 1920-pixel screen width is enough to force full screen; the
    // height plays no part here.
    app.mWidth = 1920;
    app.mHeight = 600;
    app.Init();
    EXPECT_TRUE(app.mForceFullscreen);
    EXPECT_FALSE(app.mIsWindowed);
    EXPECT_FALSE(app.mIsPhysWindowed);
    EXPECT_EQ(mWs->FindWindow(app.mHWnd)->Style(), platform::WindowStyle::FullScreenPopup);

    // A window cannot be asked for any more.
    app.SwitchScreenModeWindowed(true);
    EXPECT_FALSE(app.mIsPhysWindowed);
}

TEST_F(InitTest, CommandLineSplitsNamesValuesAndQuotes) {
    auto app = std::make_unique<ParamRecordingApp>(mWs.get());
    // A quoted program path with a space, a quoted value after '=', a bare flag, a token starting
    // with '=', and a value holding a second '='.
    app->SetCommandLine("\"/opt/my games/vesk\" -demofile=\"/tmp/My Demos/a.dmo\" -play =x -a=b=c");
    app->DoParseCmdLine();
    using P = std::pair<std::string, std::string>;
    // The program path is not passed on, "=x" yields no pair, the quotes are stripped from the
    // demo path and "-a=b=c" arrives as "-a" with value "bc".
    EXPECT_EQ(app->mParams,
              (std::vector<P>{{"-demofile", "/tmp/My Demos/a.dmo"}, {"-play", ""}, {"-a", "bc"}}));
    EXPECT_TRUE(app->mCmdLineParsed);

    // JoinArguments quotes only the arguments that contain a space, so the split above gets them
    // back whole.
    EXPECT_EQ(Vesk::VeskAppBase::JoinArguments({"/opt/my games/vesk", "-play", "-x=a b"}),
              "\"/opt/my games/vesk\" -play \"-x=a b\"");
}

TEST_F(InitTest, DemoFileOptionKeepsAbsolutePathsAndPlays) {
    TestApp& app = MakeApp();
    // A path with a space, passed through JoinArguments so it stays one argument.
    const std::string demo = mTempDir + "/My Demos/a.dmo";
    std::filesystem::create_directories(mTempDir + "/My Demos");
    Touch(demo);
    app.SetCommandLine(Vesk::VeskAppBase::JoinArguments({"vesk", "-demofile=" + demo, "-play"}));
    app.Init();
    // An absolute -demofile is kept as given instead of being placed under the data folder.
    EXPECT_EQ(app.mDemoFileName, demo);
    EXPECT_TRUE(app.mPlayingDemoBuffer);
    EXPECT_FALSE(app.mRecordingDemoBuffer);

    // A drive-letter path and a leading slash both count as absolute.
    EXPECT_TRUE(Vesk::VeskAppBase::IsAbsolutePath("C:\\a.dmo"));
    EXPECT_TRUE(Vesk::VeskAppBase::IsAbsolutePath("/a.dmo"));
    EXPECT_FALSE(Vesk::VeskAppBase::IsAbsolutePath("a.dmo"));
}

TEST_F(InitTest, UnknownOptionEndsTheStartWithItsMessage) {
    // "-PLAY" is rejected as well, so option names are matched with their case.
    for (const char* option : {"-foo", "-PLAY"}) {
        TestApp& app = MakeApp();
        app.SetCommandLine(std::string("vesk ") + option);
        // InitExpectingExit returns the code Init exits with; here 1, after the fatal box.
        EXPECT_EQ(InitExpectingExit(app), 1);
        ASSERT_FALSE(mWs->MessageBoxes().empty());
        EXPECT_EQ(mWs->MessageBoxes().back().text,
                  std::string("Invalid command line parameter: ") + option);
        EXPECT_EQ(mWs->MessageBoxes().back().title, "FATAL ERROR");
        // Told, not crashed: the next start finds a clean end.
        int inProgress = -1;
        // InProgress 0 shows the failed start still marked the session as ended before exiting.
        EXPECT_TRUE(app.RegistryReadInteger("InProgress", &inProgress));
        EXPECT_EQ(inProgress, 0);
    }
}

TEST_F(InitTest, RecnumPrunesTheOldestAndRecordsTheNext) {
    const std::string folder = mTempDir + "/TestCo/AppTest/";
    std::filesystem::create_directories(folder);
    // Five numbered recordings and one unnumbered file that the numbering leaves alone.
    for (int i = 1; i <= 5; ++i) {
        Touch(folder + "veskapp" + std::to_string(i) + ".dmo");
    }
    Touch(folder + "veskappx.dmo");

    TestApp& app = MakeApp();
    app.SetCommandLine("vesk -recnum=5");
    app.Init();
    // With a limit of five the oldest is removed, so the four kept plus the new recording make
    // five; the new number is one past the highest, 6.
    EXPECT_FALSE(platform::fs::Exists(folder + "veskapp1.dmo"));
    EXPECT_TRUE(platform::fs::Exists(folder + "veskapp2.dmo"));
    EXPECT_TRUE(platform::fs::Exists(folder + "veskappx.dmo"));
    EXPECT_EQ(app.mDemoFileName, folder + "veskapp6.dmo");
    EXPECT_TRUE(app.mRecordingDemoBuffer);

    // A missing value keeps five: four left, nothing deleted.
    app.HandleCmdLineParam("-recnum", "");
    EXPECT_TRUE(platform::fs::Exists(folder + "veskapp2.dmo"));
    EXPECT_EQ(app.mDemoFileName, folder + "veskapp6.dmo");
}

TEST_F(InitTest, PlaynumCountsBackFromTheNewest) {
    const std::string folder = mTempDir + "/TestCo/AppTest/";
    std::filesystem::create_directories(folder);
    // Recordings numbered 3 to 7, so the newest is 7.
    for (int i = 3; i <= 7; ++i) {
        Touch(folder + "veskapp" + std::to_string(i) + ".dmo");
    }

    TestApp& app = MakeApp();
    app.SetCommandLine("vesk -playnum=2");
    app.Init();
    // playnum=2 counts back from the newest: 7 is the first, 6 the second.
    EXPECT_EQ(app.mDemoFileName, folder + "veskapp6.dmo");
    EXPECT_TRUE(app.mPlayingDemoBuffer);
    // EnumerateNumberedDemos(0, false) reports the highest number present.
    EXPECT_EQ(app.EnumerateNumberedDemos(0, false), 7);

    // Numbers out of range count as the nearest sensible one.
    app.HandleCmdLineParam("-playnum", "-2147483648");
    EXPECT_EQ(app.mDemoFileName, folder + "veskapp7.dmo");
}

TEST_F(InitTest, MissingDemoToPlayEndsTheStart) {
    TestApp& app = MakeApp();
    app.SetCommandLine("vesk -play");
    EXPECT_EQ(InitExpectingExit(app), 1);
    EXPECT_FALSE(app.mPlayingDemoBuffer);
    ASSERT_FALSE(mWs->MessageBoxes().empty());
    // The default demo name is reported, since -play without -demofile uses it and the temporary
    // folder holds no such file.
    EXPECT_EQ(mWs->MessageBoxes().back().text, "Demo file not found: " + app.mDemoFileName);
}

TEST_F(InitTest, SecondInstanceNotifiesTheFirstAndEnds) {
    // Both keep their settings in the one file, as two copies of a game do.
    TestApp& first = MakeApp();
    first.mSettingsStore = nullptr;
    first.Init();
    // Minimised and with its queue drained, so a later restore and a higher foreground count can
    // only come from the second copy's notice.
    first.Main()->Show(platform::ShowCommand::Minimize);
    while (mWs->PeekMessage(true)) {
    }

    // A second headless window system on the same host stands for another process sharing the
    // desktop.
    platform::HeadlessWindowSystem secondWs(mHost);
    TestApp second(&secondWs);
    second.mSettingsStore = nullptr;
    // A start that would record a demo, with a stale save of a killed copy beside the settings.
    second.SetCommandLine("vesk -recnum=1");
    Touch(mTempDir + "/TestCo/AppTest/veskapp1.dmo");
    std::ofstream(mTempDir + "/testco/AppTest/settings.dat.tmp999999999") << "half";
    // Taken after the demo and the stale temp file are in place, so the refused copy has to leave
    // even those untouched.
    const auto files = FolderState(mTempDir);
    ASSERT_TRUE(files.contains(mTempDir + "/testco/AppTest/settings.dat"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitExpectingExit(second), 0);
    // The refusal is told on standard error and the copy ends with code 0.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "AppTest is already running.\n");
    // The refused copy wrote, made and removed nothing: the running one's files are as it left
    // them.
    EXPECT_EQ(FolderState(mTempDir), files);

    // The first one hears the notify message and comes back to the front.
    int before = mWs->FindHeadlessWindow(first.mHWnd)->ForegroundCount();
    while (auto message = mWs->PeekMessage(true)) {
        // Dispatching runs the first copy's window procedure on whatever the second one posted.
        mWs->Dispatch(*message);
    }
    EXPECT_FALSE(mWs->FindHeadlessWindow(first.mHWnd)->IsMinimized());
    EXPECT_GT(mWs->FindHeadlessWindow(first.mHWnd)->ForegroundCount(), before);

    // In screen-saver mode a second copy runs.
    platform::HeadlessWindowSystem thirdWs(mHost);
    TestApp third(&thirdWs);
    third.SetCommandLine("vesk -screensaver");
    third.Init();
    EXPECT_TRUE(third.mInitialized);
    // In screen-saver mode the cursor is hidden.
    EXPECT_EQ(third.mCursorNum, Vesk::CURSOR_NONE);
}

TEST_F(InitTest, DisplayFailuresFallBackOrEnd) {
    {
        // Full screen refused: play in a window, which is then the only choice.
        TestApp& app = MakeApp();
        app.mIsWindowed = false;
        // mResults scripts what the display set-up returns; the first, full-screen attempt fails
        // for exclusive mode.
        app.mDisplay->mResults = {Vesk::DDInterface::RESULT_EXCLUSIVE_FAIL};
        app.Init();
        EXPECT_TRUE(app.mFullScreenImpossible);
        EXPECT_TRUE(app.mIsWindowed);
        EXPECT_TRUE(app.mIsPhysWindowed);
        // Two attempts are recorded: full screen first, then windowed.
        EXPECT_EQ(app.mDisplay->mInitWindowed, (std::vector<bool>{false, true}));
    }
    {
        // The desktop depth rules out a window: full screen is forced instead.
        TestApp& app = MakeApp();
        // A colour-depth failure of the windowed attempt leads to full screen instead.
        app.mDisplay->mResults = {Vesk::DDInterface::RESULT_INVALID_COLORDEPTH};
        app.Init();
        EXPECT_TRUE(app.mForceFullscreen);
        EXPECT_FALSE(app.mIsPhysWindowed);
    }
    {
        // Neither works: the player is told and the program ends with 1.
        TestApp& app = MakeApp();
        app.mFullScreenImpossible = true;
        // With full screen already ruled out, the colour-depth failure leaves no mode to try.
        app.mDisplay->mResults = {Vesk::DDInterface::RESULT_INVALID_COLORDEPTH};
        EXPECT_EQ(InitExpectingExit(app), 1);
        EXPECT_EQ(mWs->MessageBoxes().back().text,
                  "Please set your desktop color depth to 16 bit.");
    }
    {
        TestApp& app = MakeApp();
        // Any other display failure ends the start, and the message names the result and its
        // scripted text.
        app.mDisplay->mResults = {Vesk::DDInterface::RESULT_DD_CREATE_FAIL};
        EXPECT_EQ(InitExpectingExit(app), 1);
        EXPECT_EQ(mWs->MessageBoxes().back().text,
                  "Failed to initialize DirectDraw: RESULT_DD_CREATE_FAIL scripted failure");
    }
}

TEST_F(InitTest, NoDesktopEndsWithOneAndSaysWhyOnStandardError) {
    // The headless system reports no video, so neither a window nor a box can be shown.
    mWs->SetVideoAvailable(false);
    TestApp& app = MakeApp();
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitExpectingExit(app), 1);
    // Without a desktop no box is tried either.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "This application needs a graphical desktop to run.  Start it from a desktop "
              "session.\n");
    EXPECT_TRUE(mWs->MessageBoxes().empty());
    // Before the settings: no 3-D probe of a screen that is not there is stored, and no folder
    // or file is made.
    EXPECT_FALSE(app.mReadFromRegistry);
    // The temporary root staying empty shows nothing reached the disk.
    EXPECT_TRUE(std::filesystem::is_empty(mTempDir));
}

TEST_F(InitTest, DefaultsStringsAndDialogButtons) {
    TestApp& app = MakeApp();
    // Making the app sets the global pointer to it; destroying it below clears it again.
    EXPECT_EQ(Vesk::gVeskAppBase, &app);
    EXPECT_EQ(Vesk::VeskAppBase::GetString("NEW_VERSION_BODY"),
              "There is an update available for this product.  Would you like to visit the web "
              "site to download it?");
    EXPECT_EQ(Vesk::VeskAppBase::GetString("UP_TO_DATE_TITLE"), "Up to Date");
    EXPECT_EQ(Vesk::VeskAppBase::GetString("DIALOG_BUTTON_CANCEL"), "CANCEL");
    // A key with no string gives back the default passed in.
    EXPECT_EQ(Vesk::VeskAppBase::GetStringOrDefault("RegistryKey", "abc"), "abc");
    // The identity table maps an index to itself and the full table holds 0xFF, as sampled at
    // these indices.
    EXPECT_EQ(app.mIdentityTable[200], 200);
    EXPECT_EQ(app.mFullTable[7], 0xFF);

    // For dialog 5, button 1001 yields a depress event numbered 3005 and button 1000 a press
    // numbered 2005; button 1002 yields no event.
    app.DialogButtonDepress(5, 1001);
    app.DialogButtonPress(5, 1000);
    app.DialogButtonPress(5, 1002);
    EXPECT_EQ(app.mEvents, (std::vector<std::string>{"ButtonDepress 3005", "ButtonPress 2005"}));

    // mApp owns the app MakeApp returned, so resetting it destroys the app.
    mApp.reset();
    EXPECT_EQ(Vesk::gVeskAppBase, nullptr);
}

TEST_F(InitTest, SettingsRoundTripThroughTheStore) {
    TestApp& app = MakeApp();
    // 0.855 is stored as the integer 85, so whatever lies beyond a hundredth is dropped.
    app.mMusicVolume = 0.855;
    app.mIsWindowed = false;
    app.mPreferredX = 12;
    app.WriteToRegistry();
    int value = 0;
    EXPECT_TRUE(app.RegistryReadInteger("MusicVolume", &value));
    EXPECT_EQ(value, 85);

    app.mRegKey = "testco\\AppTest\\";
    app.RegistryWriteString("PreferredY", "7");
    app.RegistryWriteInteger("Test3D\\RuntimeError", 3);
    // The last backslash-separated part becomes the value name; the rest is joined under SOFTWARE
    // and the key.
    EXPECT_EQ(
        app.RegistryLocation("Test3D\\RuntimeError"),
        (std::pair<std::string, std::string>{"SOFTWARE\\testco\\AppTest\\Test3D", "RuntimeError"}));

    app.mMusicVolume = 0.1;
    app.mIsWindowed = true;
    app.mPreferredY = -1;
    // Read back, 85 becomes 0.85 and the windowed flag and X return, while Y stays at -1 because
    // it was written as text.
    app.ReadFromRegistry();
    EXPECT_DOUBLE_EQ(app.mMusicVolume, 0.85);
    EXPECT_FALSE(app.mIsWindowed);
    EXPECT_EQ(app.mPreferredX, 12);
    EXPECT_EQ(app.mPreferredY, -1);  // stored as text, so ignored
    // InProgress reads 1 after this sequence of writes and reads.
    EXPECT_TRUE(app.RegistryReadInteger("InProgress", &value));
    EXPECT_EQ(value, 1);

    app.mRegKey.clear();
    // With an empty key, integer writes report failure.
    EXPECT_FALSE(app.RegistryWriteInteger("X", 1));
}

}  // namespace
}  // namespace apptest
