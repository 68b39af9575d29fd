#include "app/RunApplication.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/EndDeadline.h"
#include "app/StartupGlobals.h"
#include "app/VeskAppBase.h"
#include "platform/CrashDialogs.h"
#include "platform/DevDialogs.h"
#include "platform/TextSystem.h"
#include "platform/WindowSystem.h"

namespace Vesk {

namespace {

// From the end's saving to the end of the process; an end at rest takes a small part of it.
constexpr std::chrono::milliseconds kEndDeadline{2500};

}  // namespace

int RunApplication(int argc, char** argv, const AppFactory& make) {
    // Before anything else, so that even a fault during start-up is reported.
    StartupGlobals::Init();

    constexpr std::string_view kBackendOption = "--backend=";
    std::string requestedBackend;
    std::vector<std::string> commandLine;
    commandLine.emplace_back(argc > 0 ? argv[0] : "vesk");
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, kBackendOption.size()) == kBackendOption) {
            requestedBackend = std::string(arg.substr(kBackendOption.size()));
        } else {
            commandLine.emplace_back(arg);
        }
    }

    platform::BackendKind backend = platform::BackendKind::Headless;
    try {
        backend = platform::ChooseBackendKind(requestedBackend);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    // Made first, gone last: once armed it also guards the teardown of everything below.
    EndDeadline endDeadline(kEndDeadline);

    // The crash and developer windows follow the backend chosen here, not the environment.
    // They must outlive the application, so they are made first.
    std::unique_ptr<platform::CrashDialogs> crashDialogs = platform::MakeCrashDialogs(backend);
    platform::SetCrashDialogs(crashDialogs.get());
    std::unique_ptr<platform::DevDialogs> devDialogs = platform::MakeDevDialogs(backend);
    platform::SetDevDialogs(devDialogs.get());
    // Unregistered on every way out, before the objects themselves go.
    struct DialogsRegistration {
        ~DialogsRegistration() {
            platform::SetDevDialogs(nullptr);
            platform::SetCrashDialogs(nullptr);
        }
    } dialogsRegistration;

    std::unique_ptr<platform::WindowSystem> windowSystem = platform::MakeWindowSystem(backend);
    if (windowSystem == nullptr) {
        std::fprintf(stderr, "The window system could not be started.\n");
        return 1;
    }

    // System fonts find it through the process; it outlives the application and its fonts.
    std::unique_ptr<platform::TextSystem> textSystem = platform::MakeTextSystem(backend);
    platform::SetTextSystem(textSystem.get());
    struct TextSystemRegistration {
        ~TextSystemRegistration() { platform::SetTextSystem(nullptr); }
    } textSystemRegistration;

    // Without sound the program runs silent; the output outlives the application. Without a
    // desktop the start ends at once, and opening a sound device would leave the sound
    // server's files and words behind.
    std::unique_ptr<platform::AudioDevice> audio =
        windowSystem->VideoAvailable() ? platform::MakeAudioDevice(backend) : nullptr;

    std::unique_ptr<VeskAppBase> app = make(backend);
    app->mWindowSystem = windowSystem.get();
    app->mAudioDevice = audio.get();
    app->mEndDeadline = &endDeadline;
    windowSystem->SetDesktopLostEnd([&app] { return app->EndInDesktopCall(); });
    app->SetCommandLine(VeskAppBase::JoinArguments(commandLine));
    app->Init();
    app->Start();
    const int status = app->mExitStatus;
    // The run has saved and told what it had to: the teardown ends as the run did.
    windowSystem->SetDesktopLostEnd([status] { return status; });
    endDeadline.Arm(status);
    app.reset();
    return status;
}

}  // namespace Vesk
