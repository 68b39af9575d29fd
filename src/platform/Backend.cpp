/*
 * Picks the platform backend and builds its window, text and audio parts from the chosen kind.
 * ChooseBackendKind takes a name from its argument, else from VESK_BACKEND, else falls back to
 * sdl, and ParseBackendKind matches each name without regard to case. The Make functions then
 * switch on that kind. The audio maker also reads VESK_AUDIO and VESK_AUDIO_WAV, so those
 * variables are looked up again on every call.
 */
#include "platform/Backend.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/TextSystem.h"
#include "platform/headless/HeadlessAudioDevice.h"
#include "platform/headless/HeadlessTextSystem.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "platform/sdl/SdlAudioDevice.h"
#include "platform/sdl/SdlTextSystem.h"
#include "platform/sdl/SdlWindowSystem.h"

namespace platform {

namespace {

// Compares byte by byte without regard to case; strings of different lengths never match, and the
// cast keeps bytes above 127 in the range std::tolower accepts.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// An empty value counts as unset, so an empty VESK_BACKEND falls through to the default.
bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// `source` only names, in the exception message, where the text came from.
BackendKind Parse(std::string_view text, std::string_view source) {
    if (const auto kind = ParseBackendKind(text)) {
        return *kind;
    }
    throw std::invalid_argument("Unknown backend \"" + std::string(text) + "\" in " +
                                std::string(source) + " (expected sdl or headless)");
}

}  // namespace

std::optional<BackendKind> ParseBackendKind(std::string_view text) {
    if (SameWord(text, "sdl")) {
        return BackendKind::Sdl;
    }
    if (SameWord(text, "headless")) {
        return BackendKind::Headless;
    }
    return std::nullopt;
}

BackendKind ChooseBackendKind(std::string_view requested) {
    if (!requested.empty()) {
        return Parse(requested, "the command line");
    }
    if (EnvironmentSet("VESK_BACKEND")) {
        return Parse(std::getenv("VESK_BACKEND"), "VESK_BACKEND");
    }
    // Without a desktop the sdl backend says so and the program ends; running unseen is only
    // for whoever asks for it by name.
    return BackendKind::Sdl;
}

std::unique_ptr<WindowSystem> MakeWindowSystem(BackendKind kind) {
    switch (kind) {
        case BackendKind::Sdl:
            return std::make_unique<SdlWindowSystem>();
        case BackendKind::Headless:
            return std::make_unique<HeadlessWindowSystem>();
    }
    // Reached only for a value outside the two enumerators.
    return nullptr;
}

std::unique_ptr<TextSystem> MakeTextSystem(BackendKind kind) {
    switch (kind) {
        case BackendKind::Sdl:
            return std::make_unique<SdlTextSystem>();
        case BackendKind::Headless:
            return std::make_unique<HeadlessTextSystem>();
    }
    return nullptr;
}

std::unique_ptr<AudioDevice> MakeAudioDevice(BackendKind kind) {
    // Any VESK_AUDIO value other than off, in any case, leaves sound on.
    if (EnvironmentSet("VESK_AUDIO") && SameWord(std::getenv("VESK_AUDIO"), "off")) {
        return nullptr;
    }
    if (kind == BackendKind::Sdl) {
        auto device = std::make_unique<SdlAudioDevice>();
        // An SDL device that failed to open is dropped, so the caller gets null and runs silent.
        return device->Opened() ? std::move(device) : nullptr;
    }
    auto device = std::make_unique<HeadlessAudioDevice>();
    device->FollowClock(true);
    if (EnvironmentSet("VESK_AUDIO_WAV")) {
        device->RecordTo(std::getenv("VESK_AUDIO_WAV"));
    }
    return device;
}

}  // namespace platform
