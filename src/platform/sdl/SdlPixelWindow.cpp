/*
 * Shows a picture held in memory in a window of its own and turns that window's SDL events into
 * Messages kept in mPending. Make checks the size, starts SDL video only if nobody has, and makes
 * a shown, always-on-top window. Present copies the caller's pixels onto the window surface.
 * WaitMessage waits for SDL events, hands each to Translate, which drops those of other windows
 * and queues the rest, and returns the queued messages oldest first.
 */
#include "platform/sdl/SdlPixelWindow.h"

#include <SDL.h>

#include <string>

#include "platform/Clock.h"
#include "platform/InputTranslation.h"
#include "platform/TextEncoding.h"
#include "platform/sdl/SdlConversions.h"
#include "platform/sdl/SdlDestroyWindow.h"

namespace platform {

namespace {

// A window as long as a main window of the application would grow is refused: the picture
// is drawn in memory.
constexpr int32_t kMaxSide = 4096;

// The current modifier state, for events that carry none of their own (text, mouse).
uint32_t Modifiers() {
    return sdl::ModifiersFromSdl(SDL_GetModState());
}

}  // namespace

// Returns null for a side outside 1..kMaxSide (4097x100 is refused), a failed video start or a
// failed window; the unique_ptr's destructor then quits video if this call started it.
std::unique_ptr<SdlPixelWindow> SdlPixelWindow::Make(const Params& params) {
    if (params.clientSize.width <= 0 || params.clientSize.height <= 0 ||
        params.clientSize.width > kMaxSide || params.clientSize.height > kMaxSide) {
        return nullptr;
    }
    std::unique_ptr<SdlPixelWindow> window(new SdlPixelWindow);
    // mStartedVideo makes the destructor quit video only when this window started it, so a video
    // subsystem already running elsewhere is left up.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return nullptr;
        }
        window->mStartedVideo = true;
    }
    // The title arrives in CP1252 and SDL takes UTF-8.
    window->mWindow =
        SDL_CreateWindow(text::Utf8FromCp1252(params.title).c_str(), params.position.x,
                         params.position.y, params.clientSize.width, params.clientSize.height,
                         SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (window->mWindow == nullptr) {
        return nullptr;
    }
    // Kept so that Translate can drop events of every other SDL window.
    window->mSdlId = SDL_GetWindowID(window->mWindow);
    window->mSize = params.clientSize;
    SDL_RaiseWindow(window->mWindow);
    SDL_StartTextInput();
    return window;
}

SdlPixelWindow::~SdlPixelWindow() {
    if (mWindow != nullptr) {
        sdl::DestroyWindow(mWindow);
    }
    if (mStartedVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// The pixels must hold mSize.height rows of mSize.width; pitch counts pixels and is turned into
// bytes, so a pitch of 640 gives rows 2560 bytes apart.
void SdlPixelWindow::Present(const uint32_t* pixels, int32_t pitch) {
    // The plain window system framebuffer: no graphics driver to load.
    const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    // The hint is set only around fetching the surface: it is put back to its old value
    // afterwards, or unset if it had none.
    const std::string previous = hint != nullptr ? hint : "";
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* target = SDL_GetWindowSurface(mWindow);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, hint != nullptr ? previous.c_str() : nullptr);
    if (target == nullptr) {
        return;
    }
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(pixels), mSize.width, mSize.height, 32,
        pitch * static_cast<int32_t>(sizeof(uint32_t)), SDL_PIXELFORMAT_RGB888);
    if (source == nullptr) {
        return;
    }
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(mWindow);
}

// Blocks for up to ms only when nothing is queued yet, then drains every event SDL already holds,
// so a burst is translated in one call; returns nullopt when the wait ends with nothing queued.
std::optional<Message> SdlPixelWindow::WaitMessage(uint32_t ms) {
    SDL_Event event;
    if (mPending.empty()) {
        SDL_PumpEvents();
        if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) != 0) {
            Translate(event);
        }
    }
    while (SDL_PollEvent(&event) != 0) {
        Translate(event);
    }
    if (mPending.empty()) {
        return std::nullopt;
    }
    Message message = mPending.front();
    mPending.pop_front();
    return message;
}

// The messages carry kNoWindow, since this window stands alone, and no cursor position.
void SdlPixelWindow::Translate(const SDL_Event& event) {
    const input::Context context{kNoWindow, NowMs(), Point{}};
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.windowID != mSdlId) {
                return;
            }
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                mPending.push_back(Message{kNoWindow, msg::Close, 0, 0, context.time, {}});
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                mPending.push_back(Message{kNoWindow, msg::Paint, 0, 0, context.time, {}});
            }
            return;
        // A quit names no window, so it always becomes Close.
        case SDL_QUIT:
            mPending.push_back(Message{kNoWindow, msg::Close, 0, 0, context.time, {}});
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.windowID != mSdlId) {
                return;
            }
            const uint8_t key =
                sdl::VirtualKeyFromSdl(event.key.keysym.sym, event.key.keysym.scancode,
                                       (event.key.keysym.mod & KMOD_NUM) != 0);
            // Zero means the key has no virtual key; nothing is queued.
            if (key == 0) {
                return;
            }
            const input::KeyInput in{key, event.type == SDL_KEYDOWN, event.key.repeat != 0,
                                     sdl::ModifiersFromSdl(event.key.keysym.mod)};
            mPending.push_back(input::KeyMessage(context, in));
            // A key may also yield a control character, queued after the key message.
            if (const auto c = input::ControlCharMessage(context, in)) {
                mPending.push_back(*c);
            }
            return;
        }
        case SDL_TEXTINPUT:
            if (event.text.windowID != mSdlId) {
                return;
            }
            for (const Message& m : input::TextMessages(context, event.text.text, Modifiers())) {
                mPending.push_back(m);
            }
            return;
        case SDL_MOUSEMOTION:
            if (event.motion.windowID != mSdlId) {
                return;
            }
            mPending.push_back(
                input::MouseMoveMessage(context, Point{event.motion.x, event.motion.y},
                                        input::MouseKeyFlags(mHeldButtons, Modifiers())));
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.windowID != mSdlId) {
                return;
            }
            input::MouseButton button = input::MouseButton::Left;
            uintptr_t bit = mouseKey::Left;
            if (event.button.button == SDL_BUTTON_RIGHT) {
                button = input::MouseButton::Right;
                bit = mouseKey::Right;
            } else if (event.button.button == SDL_BUTTON_MIDDLE) {
                button = input::MouseButton::Middle;
                bit = mouseKey::Middle;
            } else if (event.button.button != SDL_BUTTON_LEFT) {
                // Other buttons return before the held state changes.
                return;
            }
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            // Updated before the message is built, so a press already counts its own button: Left
            // pressed while Right is held gives flags for Left and Right.
            mHeldButtons = down ? (mHeldButtons | bit) : (mHeldButtons & ~bit);
            mPending.push_back(input::ButtonMessage(
                context, button, down, event.button.clicks, Point{event.button.x, event.button.y},
                input::MouseKeyFlags(mHeldButtons, Modifiers())));
            return;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.windowID != mSdlId) {
                return;
            }
            const int notches = sdl::WheelNotchesFromSdl(
                event.wheel.y, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
            // A wheel turn that comes to no whole notch queues nothing.
            if (notches != 0) {
                mPending.push_back(input::WheelMessage(
                    context, notches, input::MouseKeyFlags(mHeldButtons, Modifiers())));
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace platform
