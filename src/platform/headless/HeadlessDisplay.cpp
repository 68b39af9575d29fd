/*
 * HeadlessDisplay fills in MemoryDisplay's backend hooks without a monitor: modes and the desktop
 * come from the config, presents only move counters, and the scan line is simulated from the
 * refresh rate and the clock. The public test calls take Core().mutex before touching counters,
 * surfaces, injected failures or scripted answers. The Backend hooks and the Locked helpers take
 * no lock of their own, so they read this state under the lock their caller holds. Tests read the
 * picture back with LastFrame.
 */
#include "platform/headless/HeadlessDisplay.h"

#include <algorithm>
#include <utility>

#include "platform/MemorySurface.h"

namespace platform {

HeadlessDisplay::HeadlessDisplay(HeadlessDisplayConfig config) : mConfig(std::move(config)) {
    // A guid left at its default is replaced by one made from the driver and description joined by
    // '|'.
    if (mConfig.identifier.guid == std::array<uint8_t, 16>{}) {
        mConfig.identifier.guid =
            GuidFromText(mConfig.identifier.driver + "|" + mConfig.identifier.description);
    }
}

HeadlessDisplay::~HeadlessDisplay() {
    Shutdown();
}

PresentedFrame HeadlessDisplay::LastFrame() {
    std::lock_guard lock(Core().mutex);
    PresentedFrame frame;
    const PixelStore* screen = ScreenLocked();
    if (screen == nullptr) {
        if (FullScreenLocked()) {
            // Full screen with nothing made yet shows black.
            const DisplayMode mode = ModeLocked();
            frame.width = mode.width;
            frame.height = mode.height;
            // Opaque black in 0xFFRRGGBB form; a 640 by 480 mode gives 307200 such pixels.
            frame.pixels.assign(static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height),
                                0xFF000000u);
        }
        return frame;
    }
    frame.width = screen->width;
    frame.height = screen->height;
    frame.pixels.resize(static_cast<size_t>(screen->width) * static_cast<size_t>(screen->height));
    // The whole screen store is turned into ARGB rows whose stride is exactly its width in pixels.
    ConvertToArgb(screen->View(), screen->format, {0, 0, screen->width, screen->height},
                  frame.pixels.data(), static_cast<size_t>(screen->width));
    return frame;
}

uint64_t HeadlessDisplay::PresentCount() {
    std::lock_guard lock(Core().mutex);
    return mPresents;
}

uint64_t HeadlessDisplay::SendCount() {
    std::lock_guard lock(Core().mutex);
    return mSends;
}

bool HeadlessDisplay::IsFullScreen() {
    std::lock_guard lock(Core().mutex);
    return FullScreenLocked();
}

void HeadlessDisplay::SetRefreshRate(uint32_t hertz) {
    std::lock_guard lock(Core().mutex);
    mConfig.refreshRate = hertz;
}

void HeadlessDisplay::SimulateSurfaceLoss() {
    std::lock_guard lock(Core().mutex);
    for (MemorySurface* surface : Core().surfaces) {
        surface->MarkLost();
    }
}

void HeadlessDisplay::InjectFailure(DisplayOp op, DisplayResult result, uint32_t skip) {
    std::lock_guard lock(Core().mutex);
    Core().failures.push_back({op, skip, result});
}

void HeadlessDisplay::ScriptScanLines(std::vector<ScanLineAnswer> answers) {
    std::lock_guard lock(Core().mutex);
    mScanLines.insert(mScanLines.end(), answers.begin(), answers.end());
}

std::vector<DisplayMode> HeadlessDisplay::BackendModes() {
    std::vector<DisplayMode> modes = mConfig.modes;
    // The desktop's own size is added as one more mode, and every mode takes the configured
    // refresh rate, so SetRefreshRate changes what the mode list reports.
    modes.push_back({mConfig.desktopWidth, mConfig.desktopHeight, 0, 0});
    for (DisplayMode& mode : modes) {
        mode.refreshRate = mConfig.refreshRate;
    }
    return modes;
}

DisplayMode HeadlessDisplay::BackendDesktopMode() {
    return {mConfig.desktopWidth, mConfig.desktopHeight, mConfig.desktopFormat.bitsPerPixel,
            mConfig.refreshRate};
}

PixelFormat HeadlessDisplay::BackendDesktopFormat() {
    return mConfig.desktopFormat;
}

DisplayResult HeadlessDisplay::BackendEnterFullScreen(Window&, const DisplayMode&) {
    return DD_OK;
}

void HeadlessDisplay::BackendLeaveFullScreen(Window*) {}

void HeadlessDisplay::BackendPresent(const PixelStore*, const SurfaceRect&) {
    // Inside a held batch a present only marks the batch unsent; BackendSendPresents then counts
    // one send for it. Three presents in one batch add 3 presents and 1 send.
    ++mPresents;
    if (PresentsHeldLocked()) {
        mUnsent = true;
    } else {
        ++mSends;
    }
}

void HeadlessDisplay::BackendSendPresents() {
    if (mUnsent) {
        ++mSends;
    }
    mUnsent = false;
}

DisplayResult HeadlessDisplay::BackendMonitorFrequency(uint32_t& hertz) {
    // A rate of 0 means the monitor does not say, so there is no frequency and no simulated scan
    // line.
    if (mConfig.refreshRate == 0) {
        return DDERR_UNSUPPORTED;
    }
    hertz = mConfig.refreshRate;
    return DD_OK;
}

uint32_t HeadlessDisplay::VisibleLinesLocked() {
    const int32_t height = FullScreenLocked() ? ModeLocked().height : mConfig.desktopHeight;
    // At least one line, so an empty mode still has a visible line.
    return static_cast<uint32_t>(std::max(height, 1));
}

uint32_t HeadlessDisplay::TotalLinesLocked() {
    const uint32_t visible = VisibleLinesLocked();
    // A blank of about one line in twenty, as on a CRT.
    return visible + std::max<uint32_t>(visible / 20, 1);
}

DisplayResult HeadlessDisplay::BackendScanLine(uint32_t& line) {
    // Scripted answers come first, one per call, even when the refresh rate is 0.
    if (!mScanLines.empty()) {
        const ScanLineAnswer answer = mScanLines.front();
        mScanLines.pop_front();
        line = answer.line;
        return answer.result;
    }
    if (mConfig.refreshRate == 0) {
        return DDERR_UNSUPPORTED;
    }
    line = SimulatedLine(mConfig.refreshRate, TotalLinesLocked());
    return line < VisibleLinesLocked() ? DD_OK : DDERR_VERTICALBLANKINPROGRESS;
}

uint32_t HeadlessDisplay::BackendMsToVerticalBlank() {
    return SimulatedMsToLine(mConfig.refreshRate, TotalLinesLocked(), VisibleLinesLocked());
}

DeviceIdentifier HeadlessDisplay::BackendDeviceIdentifier() {
    return mConfig.identifier;
}

uint64_t HeadlessDisplay::BackendVideoMemory() {
    return mConfig.videoMemory;
}

std::unique_ptr<DisplaySystem> CreateHeadlessDisplaySystem() {
    return std::make_unique<HeadlessDisplay>();
}

}  // namespace platform
