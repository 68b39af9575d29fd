#include "platform/RuntimeFiles.h"

#include <unistd.h>

#include "platform/Process.h"

namespace platform {

namespace {

// The notify socket is <folder>vesk-<uid>-<name>.notify/<pid>, and a socket's address holds 108
// bytes: with the name cut here it fits under the usual runtime folder (/run/user/<uid>/). A
// runtime folder longer than about 35 bytes leaves it no room: NotifyChannel then refuses to
// listen, and the program's copies send each other no notes, while the lock (a plain file) holds.
constexpr size_t kMaxNameLength = 48;

bool SafeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

}  // namespace

std::string RuntimeFilePath(std::string_view name, std::string_view suffix) {
    std::string safe;
    for (const char c : name.substr(0, kMaxNameLength)) {
        safe.push_back(SafeChar(c) ? c : '_');
    }
    return RuntimeFolder() + "vesk-" + std::to_string(getuid()) + "-" + safe + std::string(suffix);
}

}  // namespace platform
