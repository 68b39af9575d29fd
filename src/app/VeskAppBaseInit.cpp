// Start-up, the command line, the main window and the display.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "app/AppDisplayHost.h"
#include "app/VeskAppBase.h"
#include "graphics/DDInterface.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Thread.h"
#include "resources/PakInterface.h"
#include "resources/zmParticleSystem.h"
#include "sound/DSoundManager.h"
#include "sound/MusicInterface.h"
#include "util/Common.h"
#include "util/GameRandom.h"
#include "util/MersenneTwister.h"
#include "widgets/WidgetManager.h"

namespace Vesk {

namespace {

// 32 by 32 cursor pictures: '.' transparent, 'X' black, 'o' white.
constexpr std::string_view kHandCursorRows[] = {
    "",
    "",
    "",
    "",
    "..........XX",
    ".........XooX",
    ".........XooX",
    ".........XooX",
    ".........XooXXX",
    ".........XooXooXXX",
    ".........XooXooXooXX",
    ".....XX..XooXooXooXoX",
    ".....XoX.XooooooooXoX",
    "......XoXXoooooooooooX",
    "......XooXoooooooooooX",
    ".......XoXoooooooooooX",
    ".......XoooooooooooooX",
    "........XooooooooooooX",
    "........XoooooooooooX",
    ".........XooooooooooX",
    ".........XoooooooooX",
    "..........XooooooooX",
    "..........XooooooooX",
    "..........XXXXXXXXXX",
};

// Same coding as the hand picture above. Rows left empty or cut short stay transparent, because
// MakeCursorMasks only touches cells that hold 'X' or 'o'.
constexpr std::string_view kDraggingCursorRows[] = {
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "...........XX.XX.XX",
    "..........XooXooXooXX",
    "..........XooXooXooXoX",
    ".........XXooooooooXoX",
    "........XoXoooooooooooX",
    "........XooooooooooooX",
    ".........XoooooooooooX",
    ".........XoooooooooooX",
    "..........XooooooooooX",
    "..........XoooooooooX",
    "...........XooooooooX",
    "...........XooooooooX",
    "...........XXXXXXXXXX",
};

// Builds monochrome AND and XOR masks at 4 bytes per 32-pixel row, leftmost pixel in the high bit.
// For example x=10, y=5 gives index 5*4+1=21 and bit 0x80>>2=0x20. Both 'X' and 'o' clear the AND
// bit; 'o' also sets the XOR bit. Rows or columns past kSide are dropped.
template <size_t N>
platform::CursorMasks MakeCursorMasks(const std::string_view (&rows)[N]) {
    platform::CursorMasks masks;
    masks.andMask.fill(0xFF);
    for (size_t y = 0; y < N && y < platform::CursorMasks::kSide; ++y) {
        const std::string_view row = rows[y];
        for (size_t x = 0; x < row.size() && x < platform::CursorMasks::kSide; ++x) {
            const size_t index = y * 4 + x / 8;
            const auto bit = static_cast<uint8_t>(0x80u >> (x % 8));
            if (row[x] == 'X' || row[x] == 'o') {
                masks.andMask[index] = static_cast<uint8_t>(masks.andMask[index] & ~bit);
                if (row[x] == 'o') {
                    masks.xorMask[index] = static_cast<uint8_t>(masks.xorMask[index] | bit);
                }
            }
        }
    }
    return masks;
}

// The number of base + digits + ".dmo", or -1.
int ParseDemoNumber(const std::string& name, const std::string& base) {
    // The name needs at least one character between the base and the four-character extension. The
    // base is compared without regard to case.
    if (name.size() <= base.size() + 4 || Lower(name.substr(0, base.size())) != Lower(base)) {
        return -1;
    }
    const std::string rest = name.substr(base.size());
    const std::string digits = rest.substr(0, rest.size() - 4);
    // Example: base "demo" and name "Demo12.DMO" give rest "12.DMO" and digits "12", so the result
    // is 12.
    if (Lower(rest.substr(rest.size() - 4)) != ".dmo" || digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // At most nine digits keeps std::stoi within int, since 999999999 is below 2^31.
        return -1;
    }
    return std::stoi(digits);
}

// What follows the program name, which is quoted when it holds a blank.
std::string_view ArgumentsOf(std::string_view commandLine) {
    std::string_view rest = commandLine;
    // When the program name is quoted, everything up to its closing quote is skipped. A quote that
    // is never closed leaves no arguments at all.
    if (!rest.empty() && rest.front() == '"') {
        const size_t close = rest.find('"', 1);
        rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    }
    const size_t blank = rest.find(' ');
    // Without a blank after the program name there are no arguments. Example: `"C:/My Game/g.exe"
    // -play` leaves ` -play` after the quote, and the blank at 0 yields `-play`.
    return blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
}

// Calls each(name, value) for every option of the line: blanks part options unless quoted, and
// an '=' starts the value.
template <typename Each>
void SplitOptions(std::string_view options, Each each) {
    std::string name;
    std::string value;
    bool onValue = false;
    bool inQuote = false;

    // Options with an empty name, such as a bare "=x" or the space after a closing quote, are
    // dropped. Name and value are reset for the next option either way.
    auto flush = [&] {
        if (!name.empty()) {
            each(name, value);
        }
        name.clear();
        value.clear();
        onValue = false;
    };

    // Example: `-demofile="my demo.dmo" -play` gives ("-demofile", "my demo.dmo") and then
    // ("-play", ""). The blank inside the quotes is kept in the value, and the closing quote
    // already ends the option.
    for (char c : options) {
        if (c == '"') {
            inQuote = !inQuote;
            if (!inQuote) {
                // A closing quote ends the option by itself, so `"a b"c` is reported as two names,
                // "a b" and "c".
                flush();
            }
        } else if (c == ' ' && !inQuote) {
            flush();
        } else if (c == '=') {
            // Each '=' only switches to the value and is not kept, so "a=b=c" gives name "a" and
            // value "bc". A quoted '=' acts the same way.
            onValue = true;
        } else if (onValue) {
            value += c;
        } else {
            name += c;
        }
    }
    flush();
}

// Whether the whole command line names the option, without acting on any.
bool OptionGiven(std::string_view commandLine, std::string_view option) {
    bool given = false;
    SplitOptions(ArgumentsOf(commandLine), [&](const std::string& name, const std::string&) {
        // Only compares names; no handler runs. This lets Init look for one option before
        // DoParseCmdLine acts on the whole line.
        given = given || name == option;
    });
    return given;
}

}  // namespace

// Builds a line that SplitOptions can split again. Arguments holding a blank or a quote are
// wrapped in quotes. Example: {"-play", "my demo"} becomes `-play "my demo"`.
std::string VeskAppBase::JoinArguments(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) {
            line += ' ';
        }
        if (arg.empty() || arg.find_first_of(" \"") != std::string::npos) {
            // A quote toggles quoting when the line is split again, so quotes inside an
            // argument cannot be carried; they are left out.
            std::string quoted = "\"";
            for (char c : arg) {
                if (c != '"') {
                    quoted += c;
                }
            }
            line += quoted + "\"";
        } else {
            line += arg;
        }
    }
    return line;
}

void VeskAppBase::Init() {
    // The thread id is recorded even when the application is already shutting down.
    mPrimaryThreadId = platform::CurrentThreadId();
    if (mShutdown) {
        return;
    }

    platform::WindowSystem& ws = WindowSystem();
    if (!ws.VideoAvailable()) {
        // Without a desktop no box can open either: the words go to the terminal alone.
        std::fprintf(stderr, "%s\n",
                     GetStringOrDefault("APP_REQUIRES_DIRECTX",
                                        "This application needs a graphical desktop to run.  "
                                        "Start it from a desktop session.")
                         .c_str());
        // DoExit ends here, so nothing below runs without a desktop.
        DoExit(1);
    }

    // The hook runs before any stored setting is read.
    PreReadRegistryHook();

    // Before anything of the player's is read or written: a copy that another one running
    // turns away must leave every file as that one keeps it. A screen saver runs beside the
    // game, which the command line alone tells.
    mNotifyGameMessage = ws.RegisterMessage(mProdName + "Notify");
    // The notify message is registered first, so HandleOtherInstance can broadcast it. The lock is
    // taken before ReadFromRegistry.
    switch (ws.AcquireInstanceLock(mProdName + "Mutex")) {
        case platform::InstanceLockResult::Acquired:
            // The other two results fall through and start-up goes on; HandleOtherInstance may
            // still end it.
            mHoldsInstanceLock = true;
            break;
        case platform::InstanceLockResult::HeldElsewhere:
            if (!mIsScreenSaver && !OptionGiven(mCommandLine, "-screensaver")) {
                HandleOtherInstance();
            }
            break;
        case platform::InstanceLockResult::Unavailable:
            break;
    }

    ReadFromRegistry();

    std::string dataFolder = platform::DataHomeFolder();
    if (!dataFolder.empty()) {
        // The path is the data home, then company, then product, each ending in a slash.
        dataFolder = AddTrailingSlash(dataFolder) + mFullCompanyName + "/" + mProdName + "/";
        // A recording made before anything else created the folder would be lost.
        platform::fs::MakeDirectories(dataFolder);
        SetAppDataFolder(dataFolder);
        // A relative demo name is placed in the data folder. This happens before the command line
        // is parsed, which may replace it.
        if (!IsAbsolutePath(mDemoFileName)) {
            mDemoFileName = dataFolder + mDemoFileName;
        }
    }

    // A caller that already parsed the command line is not parsed twice.
    if (!mCmdLineParsed) {
        DoParseCmdLine();
    }

    if (mIsScreenSaver) {
        // -screensaver is only seen after the lock was taken. Clearing the flag here keeps later
        // checks from treating a screen saver as a second copy.
        mOnlyAllowOneCopyToRun = false;
    }

    // A ChangeDirHook that returns true has handled the directory change itself.
    if (!ChangeDirHook(mChangeDirTo) && !mChangeDirTo.empty()) {
        platform::fs::SetCurrentDirectory(mChangeDirTo);
    }

    // Optional: a missing archive is no news, a damaged one is logged.
    if (platform::fs::Exists("main.pak") && !gPakInterface->AddPakFile("main.pak")) {
        LogError(gPakInterface->GetErrorText());
    }

    // The clock seed is set before ReadDemoFile, so anything the recording restores comes after
    // it.
    mRandSeed = platform::NowMs();
    SRand(mRandSeed);

    if (mPlayingDemoBuffer) {
        std::string error;
        if (!ReadDemoFile(error)) {
            // The flag is cleared before the popup, so the failed replay is not treated as playing
            // afterwards.
            mPlayingDemoBuffer = false;
            Popup(error);
            ExitOnError(1);
        }
    }

    // The particles draw from the twister's seed too: an application made after another in the
    // same process must not go on with the sequence the other left, or its demo replays differ.
    zmParticleSystem::UnseedRandom();
    // The game's own generator is seeded from the clock separately from SRand.
    mGameRandom.SRand(platform::NowMs());

    // The hidden window gets messages for the music interface created below. Its user data leads
    // StaticWindowProc back to this object.
    platform::WindowParams invisible;
    invisible.kind = platform::WindowKind::Invisible;
    invisible.title = mTitle;
    invisible.procedure = [&ws](const platform::Message& message) {
        return StaticWindowProc(ws, message);
    };
    // If creation fails, mInvisHWnd keeps its value and start-up goes on.
    if (platform::Window* window = ws.CreateWindow(invisible)) {
        mInvisHWnd = window->Id();
        window->SetUserData(this);
    }

    CreateSystemCursors();

    PreDisplayHook();

    // Both view rectangles use the logical size until InitDisplay sets the real bounds.
    mWidgetManager->SetViewRects(Rect(0, 0, mWidth, mHeight), Rect(0, 0, mWidth, mHeight));

    const platform::Size screen = ws.ScreenSize();
    // A window as large as the screen in either direction cannot be shown windowed.
    // mForceFullscreen records that full screen was forced rather than chosen.
    if (mIsWindowed && (mWidth >= screen.width || mHeight >= screen.height)) {
        mIsWindowed = false;
        mForceFullscreen = true;
    }

    MakeWindow();

    // A played demo runs with the recorded windowed flag and refresh rate.
    if (mPlayingDemoBuffer) {
        // This runs after MakeWindow, which already took the recorded full-screen flag.
        DemoTakeDisplayState();
    }

    // A sound manager that already exists is kept. The new one's errors go to LogError.
    if (mSoundManager == nullptr) {
        auto sounds = std::make_unique<DSoundManager>(mHWnd, false, mAudioDevice);
        sounds->mErrorLog = [this](const std::string& text) { LogError(text); };
        mSoundManager = std::move(sounds);
    }
    // Volumes are applied once the devices exist.
    SetSfxVolume(mSfxVolume);

    mMusicInterface = CreateMusicInterface(mInvisHWnd);
    SetMusicVolume(mMusicVolume);

    if (mIsScreenSaver) {
        SetCursor(CURSOR_NONE);
    }

    // InitHook runs before mInitialized is set.
    InitHook();
    mInitialized = true;
}

void VeskAppBase::CreateSystemCursors() {
    platform::WindowSystem& ws = WindowSystem();
    // Each cursor is made only while it is still kNoCursor, so repeated calls create nothing new.
    // The hand's hot spot (11, 4) is the top of its finger in the picture.
    if (mHandCursor == platform::kNoCursor) {
        mHandCursor = ws.CreateMaskCursor(MakeCursorMasks(kHandCursorRows), platform::Point{11, 4});
    }
    if (mDraggingCursor == platform::kNoCursor) {
        mDraggingCursor =
            ws.CreateMaskCursor(MakeCursorMasks(kDraggingCursorRows), platform::Point{15, 10});
    }
}

intptr_t VeskAppBase::StaticWindowProc(platform::WindowSystem& ws,
                                       const platform::Message& message) {
    platform::Window* window = ws.FindWindow(message.window);
    auto* app = window != nullptr ? static_cast<VeskAppBase*>(window->UserData()) : nullptr;
    // Messages that arrive before SetUserData, or for unknown windows, get the default handling.
    if (app == nullptr) {
        return ws.DefaultProcessing(message);
    }
    return app->WindowProc(message);
}

// ---- Command line ----

void VeskAppBase::DoParseCmdLine() {
    const std::string_view rest = ArgumentsOf(mCommandLine);
    if (!rest.empty()) {
        ParseCmdLine(std::string(rest));
    }
    // The flag is set even when there were no arguments, so Init never parses again.
    mCmdLineParsed = true;
}

void VeskAppBase::ParseCmdLine(const std::string& cmdLine) {
    SplitOptions(cmdLine, [this](const std::string& name, const std::string& value) {
        HandleCmdLineParam(name, value);
    });
}

void VeskAppBase::HandleCmdLineParam(const std::string& paramName, const std::string& paramValue) {
    // -play and -record clear each other, and the one given last wins.
    if (paramName == "-play") {
        mPlayingDemoBuffer = true;
        mRecordingDemoBuffer = false;
    } else if (paramName == "-recnum") {
        int keep = 0;
        if (!StringToInt(paramValue, keep) || keep <= 0) {
            // A missing, unreadable or non-positive count keeps 5 demos.
            keep = 5;
        }
        const int highest = EnumerateNumberedDemos(keep, true);
        // Example: demo1 to demo5 with a keep of 5. The oldest, demo1, and its .dm0 are removed,
        // and the new recording is demo6. With no demos yet it is demo1.
        mDemoFileName = GetDemoFolder() + mDemoPrefix + std::to_string(highest + 1) + ".dmo";
        mRecordingDemoBuffer = true;
        mPlayingDemoBuffer = false;
    } else if (paramName == "-playnum") {
        int number = 0;
        StringToInt(paramValue, number);
        // Outside numbers are cut before any arithmetic; nobody keeps a million demos.
        const int back = std::clamp(number, 1, 1000000) - 1;
        const int highest = EnumerateNumberedDemos(back, false);
        // Example: highest 7 and -playnum=3 give back 2, so demo5 plays. With no demos, highest is
        // 0 and the number becomes negative.
        mDemoFileName = GetDemoFolder() + mDemoPrefix + std::to_string(highest - back) + ".dmo";
        mPlayingDemoBuffer = true;
        mRecordingDemoBuffer = false;
    } else if (paramName == "-record") {
        mRecordingDemoBuffer = true;
        mPlayingDemoBuffer = false;
    } else if (paramName == "-demofile") {
        // Init sets the data folder before parsing, so a relative name lands there.
        mDemoFileName = IsAbsolutePath(paramValue) ? paramValue : GetAppDataFolder() + paramValue;
    } else if (paramName == "-crash") {
        // Raises SIGSEGV at once, before any window or display exists.
        std::raise(SIGSEGV);
    } else if (paramName == "-screensaver") {
        mIsScreenSaver = true;
    } else if (paramName == "-changedir") {
        mChangeDirTo = paramValue;
    } else {
        // Any unknown option ends the program after the popup.
        Popup(GetStringOrDefault("INVALID_COMMANDLINE_PARAM", "Invalid command line parameter: ") +
              paramName);
        ExitOnError(1);
    }
}

bool VeskAppBase::IsAbsolutePath(const std::string& path) {
    // A leading slash or backslash counts as absolute. A colon as the second character, as in
    // "C:x", counts too.
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        return true;
    }
    return path.size() >= 2 && (path[1] == ':' || (path.size() >= 3 && path[2] == '\\'));
}

std::string VeskAppBase::GetDemoFolder() const {
    // Falls back to the current directory when no data folder was set, for example when
    // DataHomeFolder returned nothing.
    const std::string dataFolder = GetAppDataFolder();
    if (!dataFolder.empty()) {
        return AddTrailingSlash(dataFolder);
    }
    return AddTrailingSlash(platform::fs::CurrentDirectory());
}

int VeskAppBase::EnumerateNumberedDemos(int maxKept, bool deleteOldest) {
    const std::string folder = GetDemoFolder();
    std::vector<std::pair<int, std::string>> demos;
    // The pattern can match names without a number. ParseDemoNumber keeps only base, digits and
    // ".dmo".
    for (const platform::fs::DirEntry& entry : platform::fs::List(folder, mDemoPrefix + "*.dmo")) {
        if (entry.isDirectory) {
            continue;
        }
        const int number = ParseDemoNumber(entry.name, mDemoPrefix);
        if (number >= 0) {
            demos.emplace_back(number, entry.name);
        }
    }
    if (demos.empty()) {
        // 0 lets the callers number the first recording 1.
        return 0;
    }
    // Pairs sort by number first, so front is the oldest and back the highest.
    std::sort(demos.begin(), demos.end());
    // At most one demo is removed per call, however many are over the limit.
    if (deleteOldest && static_cast<int>(demos.size()) >= maxKept) {
        platform::fs::RemoveFile(folder + demos.front().second);
        // Its game seed goes with it.
        const std::string& oldest = demos.front().second;
        // The companion name is the demo name with ".dmo" replaced by ".dm0".
        platform::fs::RemoveFile(folder + oldest.substr(0, oldest.size() - 4) + ".dm0");
    }
    return demos.back().first;
}

void VeskAppBase::HandleOtherInstance() {
    // Copies allowed to run side by side go on starting.
    if (!mOnlyAllowOneCopyToRun) {
        return;
    }
    if (mNotifyGameMessage != 0) {
        // The running copy receives this as type 0 in HandleNotifyGameMessage and brings its
        // window forward.
        WindowSystem().BroadcastMessage(mNotifyGameMessage, 0, 0);
    }
    // Whoever started this copy learns why nothing opened (the first may be on another display).
    std::fprintf(stderr, "%s is already running.\n", mProdName.c_str());
    DoExit(0);
}

void VeskAppBase::HandleNotifyGameMessage(int type, int param) {
    (void)param;
    // Only type 0, the message HandleOtherInstance broadcasts, is acted on.
    if (type != 0) {
        return;
    }
    platform::Window* window = MainWindow();
    if (window == nullptr) {
        return;
    }
    if (window->GetPlacement().state == platform::ShowState::Minimized) {
        // A minimized window is restored first, so bringing it forward shows it.
        window->Show(platform::ShowCommand::Restore);
    }
    window->SetForeground();
}

// ---- Main window and display ----

void VeskAppBase::PlaceWindowedWindow(platform::Size windowSize, platform::Point& position,
                                      bool& centre) const {
    const platform::ScreenRect work = mWindowSystem->WorkArea();
    // (-1, -1) means no stored position. The window is centred across and placed at 0.382 of the
    // spare height. Example: work area 0 to 1080 and height 600 give 0.382*480, so y is 183.
    centre = mPreferredX == -1 && mPreferredY == -1;
    if (centre) {
        position.x = work.left + (work.right - work.left - windowSize.width) / 2;
        position.y =
            work.top + static_cast<int>(0.382 * (work.bottom - work.top - windowSize.height));
        return;
    }
    // A damaged settings file may hold any number: the sums are done in 64 bits.
    auto place = [](int preferred, int low, int high, int size) {
        // The window starts at least 4 pixels inside the low edge. If its far edge would not end
        // before high-4, it is moved to end there. Example: preferred 1800, right 1920, width 800
        // give 1116. When the window is wider than the area, the second rule wins.
        int64_t at = std::max<int64_t>(preferred, int64_t{low} + 4);
        if (!(at + size < int64_t{high} - 4)) {
            at = int64_t{high} - 4 - size;
        }
        return static_cast<int>(std::clamp<int64_t>(at, INT32_MIN, INT32_MAX));
    };
    position.x = place(mPreferredX, work.left, work.right, windowSize.width);
    position.y = place(mPreferredY, work.top, work.bottom, windowSize.height);
}

void VeskAppBase::MakeWindow() {
    platform::WindowSystem& ws = WindowSystem();

    const bool remade = mHWnd != platform::kNoWindow;
    // Remaking retires the window one step late. The window retired last time is destroyed now,
    // and the current one waits until the next remake.
    if (remade) {
        // The display lets go of the window before the window goes.
        if (mDDInterface != nullptr) {
            mDDInterface->Cleanup();
        }
        // Its keys still reach the game until it goes.
        DestroyAppWindow(mRetiredHWnd);
        mRetiredHWnd = mHWnd;
        mHWnd = platform::kNoWindow;
        // The old screen image belongs to the display being cleaned up.
        mWidgetManager->mImage = nullptr;
    }

    platform::WindowParams params;
    params.kind = platform::WindowKind::Main;
    params.title = mTitle;
    params.clientSize = platform::Size{mWidth, mHeight};
    params.procedure = [&ws](const platform::Message& message) {
        return StaticWindowProc(ws, message);
    };

    // A replay uses the recorded full-screen flag, not the setting.
    const bool fullScreen = mPlayingDemoBuffer ? mDemoShownFullScreen : !mIsWindowed;
    if (fullScreen) {
        params.style = platform::WindowStyle::FullScreenPopup;
        params.position = platform::Point{0, 0};
        params.visible = true;
    } else {
        params.style = platform::WindowStyle::Captioned;
        // The placement needs the outer size, frame included.
        const platform::Size windowSize = ws.ClientToWindowSize(params.style, params.clientSize);
        bool centre = false;
        PlaceWindowedWindow(windowSize, params.position, centre);
        params.visible = false;
    }

    platform::Window* window = ws.CreateWindow(params);
    if (window == nullptr) {
        DisplayFailed("the window could not be created");
    }
    mHWnd = window->Id();
    mIsPhysWindowed = !fullScreen;
    window->SetUserData(this);
    // Only a window shown at creation is checked here.
    if (params.visible && !EndUnlessMainWindowShown()) {
        return;
    }

    if (mDDInterface == nullptr) {
        mDDInterface = std::make_unique<DDInterface>(this);
    }
    // The stored 3D choice is read once per application. A stored value turns off the acceleration
    // test.
    if (!mIs3DSettingRead) {
        mIs3DSettingRead = true;
        bool is3D = false;
        if (RegistryReadBoolean("Is3D", &is3D)) {
            mTest3D = false;
            m3DChoiceKnown = true;
            mDDInterface->mIs3D = is3D;
        }
    }

    const int result = InitDisplay();
    // A stored choice must not outlive a failed acceleration test: the next start tests again.
    if (mDDInterface->mD3DInterface != nullptr && mDDInterface->AccelerationTestFailed()) {
        RegistryEraseValue("Is3D");
    }

    // A windowed display at the wrong colour depth tries full screen. If full screen already
    // failed, the player is told to change the desktop instead.
    if (mIsWindowed && result == DDInterface::RESULT_INVALID_COLORDEPTH) {
        if (mFullScreenImpossible) {
            Popup(GetStringOrDefault("PLEASE_SET_COLOR_DEPTH",
                                     "Please set your desktop color depth to 16 bit."));
            ExitOnError(1);
        }
        mForceFullscreen = true;
        SwitchScreenModeWindowed(false);
        return;
    }

    if (!mIsPhysWindowed && (result == DDInterface::RESULT_EXCLUSIVE_FAIL ||
                             result == DDInterface::RESULT_DISPCHANGE_FAIL)) {
        // This flag is what the colour-depth branch above tests, so the two cannot switch back and
        // forth forever.
        mFullScreenImpossible = true;
        SwitchScreenModeWindowed(true);
    } else if (result == DDInterface::RESULT_3D_FAIL ||
               (result != DDInterface::RESULT_OK && mDDInterface->mIs3D)) {
        // A 3D failure, or any failure while 3D is on, is retried without acceleration.
        Set3DAcceleration(false, true);
        return;
    } else if (result != DDInterface::RESULT_OK) {
        DisplayFailed(DDInterface::ResultToString(result) + " " + mDDInterface->mErrorString);
    }

    // A replay's window made again keeps the activation its recording gave; the first one
    // takes the desktop's, as the recording's first one did.
    if (!mPlayingDemoBuffer || !remade) {
        mActive = ws.ActiveWindow() == mHWnd;
    }
    // A window made again is no longer minimized, so sound muted on focus loss comes back.
    if (mMinimized) {
        mMinimized = false;
        if (mMuteOnLostFocus) {
            Unmute(true);
        }
    }
    SetActive();
    ReInitImages();
    mWidgetManager->mImage = mDDInterface->GetScreenImage();
    mWidgetManager->MarkAllDirty();
    // The timer period is at least 1 ms, even when mFrameTime is 0 or negative.
    ws.SetTimer(mHWnd, MAIN_TIMER_ID, static_cast<uint32_t>(std::max(mFrameTime, 1)));
}

void VeskAppBase::DisplayFailed(const std::string& reason) {
    Popup(GetStringOrDefault("FAILED_INIT_DIRECTDRAW", "Failed to initialize DirectDraw: ") +
          reason);
    // The reason is added after the localized start of the message.
    ExitOnError(1);
}

bool VeskAppBase::ShowMainWindow(platform::ShowCommand command) {
    platform::Window* window = MainWindow();
    if (window == nullptr) {
        // Without a main window there is nothing to show, and the caller goes on.
        return true;
    }
    window->Show(command);
    return EndUnlessMainWindowShown();
}

bool VeskAppBase::EndUnlessMainWindowShown() {
    const platform::Window* window = MainWindow();
    // Returns true when the caller may go on. It returns false when the running game is ending,
    // and exits outright at start.
    if (window == nullptr || window->IsVisible()) {
        return true;
    }
    // Once the game has run, its players' files, the level in play and the settings are saved
    // before the end; at start there is nothing to save yet.
    if (DesktopLost()) {
        if (mRunning) {
            EndOnDesktopLost();
            return false;
        }
        TellDesktopLost();
        ExitOnError(1);
    }
    if (mRunning) {
        ShutdownOnError();
    }
    const std::string text = "The window could not be shown: the desktop did not map it.";
    std::fprintf(stderr, "%s\n", text.c_str());
    LogError(text);
    if (!mRunning) {
        ExitOnError(1);
    }
    return false;
}

int VeskAppBase::InitDisplay() {
    PreDisplayInitHook();
    // Extra buffers from an earlier display are dropped before the display is made again.
    DeleteExtraImageBuffers();

    if (mDDInterface->GetHost() == nullptr) {
        // The host is made once and kept across later displays.
        mDDInterface->SetHost(std::make_unique<AppDisplayHost>(*this));
    }
    const int result = mDDInterface->Init(mHWnd, mIsPhysWindowed);
    mLastInitDisplayResult = result;
    // A played demo keeps the recorded rate (its display event).
    if (!mPlayingDemoBuffer) {
        mRefreshRate = static_cast<int>(mDDInterface->mRefreshRate);
    }
    if (mRecordingDemoBuffer) {
        // The display state is recorded on every attempt, failed ones included.
        DemoRecordDisplayState();
    }

    if (result == DDInterface::RESULT_OK) {
        // The display is centred on the logical size. Example: width 800 on a 1024-wide display
        // gives x = -112.
        mScreenBounds = Rect((mWidth - mDDInterface->mDisplayWidth) / 2,
                             (mHeight - mDDInterface->mDisplayHeight) / 2,
                             mDDInterface->mDisplayWidth, mDDInterface->mDisplayHeight);
        mWidgetManager->SetViewRects(Rect(0, 0, mDDInterface->mWidth, mDDInterface->mHeight),
                                     mScreenBounds);
        PostDisplayInitHook();
        // A new display knows nothing yet of where the mouse is.
        WakeCursorThread();
    }
    return result;
}

}  // namespace Vesk
