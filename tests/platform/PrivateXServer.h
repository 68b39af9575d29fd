#pragma once
// An X server of the test's own, for tests that take what a shared display may not lose (the
// root window's redirect, the input focus). DISPLAY names it while it runs and is put back as it
// was when it ends, so later tests in the same process find the display they were given.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class PrivateXServer {
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // False when no Xvfb could be started. A screen of another size, a server without some of
    // its extensions, or one reached over TCP (as from another machine: it takes no memory its
    // clients share), where asked for.
    bool Start(const char* screen = "320x240x24", const std::vector<std::string>& without = {},
               bool overTcp = false) {
        std::vector<std::string> args{"Xvfb", "-displayfd", "",  overTcp ? "-listen" : "-nolisten",
                                      "tcp",  "-screen",    "0", screen};
        for (const std::string& extension : without) {
            args.insert(args.end(), {"-extension", extension});
        }
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        args[2] = std::to_string(fds[1]);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        mPid = fork();
        if (mPid == 0) {
            close(fds[0]);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        char c = 0;
        while (mPid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            return false;
        }
        if (!mDisplaySet) {
            const char* before = std::getenv("DISPLAY");
            mDisplayBefore = before ? std::optional<std::string>(before) : std::nullopt;
            mDisplaySet = true;
        }
        setenv("DISPLAY", ((overTcp ? "localhost:" : ":") + number).c_str(), 1);
        return true;
    }

    // A stopped server takes no more requests until it goes on.
    void Pause(bool paused) {
        if (mPid > 0) {
            kill(mPid, paused ? SIGSTOP : SIGCONT);
        }
    }

    // The server ends under its clients, as at a logout; DISPLAY still names it.
    void End() {
        Pause(false);
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
    }

    ~PrivateXServer() {
        End();
        if (mDisplaySet) {
            if (mDisplayBefore) {
                setenv("DISPLAY", mDisplayBefore->c_str(), 1);
            } else {
                unsetenv("DISPLAY");
            }
        }
    }

private:
    pid_t mPid = -1;
    bool mDisplaySet = false;
    std::optional<std::string> mDisplayBefore;
};

}  // namespace platform
