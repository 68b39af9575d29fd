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

namespace platform {

class PrivateXServer {
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // False when no Xvfb could be started. A screen of another size, or a server without one
    // of its extensions, where asked for.
    bool Start(const char* screen = "320x240x24", const char* without = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        mPid = fork();
        if (mPid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            if (without != nullptr) {
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                       screen, "-extension", without, static_cast<char*>(nullptr));
            } else {
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                       screen, static_cast<char*>(nullptr));
            }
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
        setenv("DISPLAY", (":" + number).c_str(), 1);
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
