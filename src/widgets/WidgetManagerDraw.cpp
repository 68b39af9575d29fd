// The frame's update, the draw of the dirty top-level widgets and the deferred overlays.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/AreasImage.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/DrawRecorder.h"
#include "graphics/Graphics.h"
#include "widgets/Widget.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetManager.h"

namespace Vesk {

namespace {

// An overlay that queues another from its own draw would otherwise never let the frame end.
constexpr int kMaxOverlayDrawsPerFlush = 10000;

// Each changed area draws the widget once more, so a few: beyond them areas are joined.
constexpr size_t kMaxChangedAreas = 6;
// Changed areas covering more than this share of the screen are drawn as one.
constexpr int64_t kWholeScreenPercent = 60;

}  // namespace

ModalFlags WidgetManager::InitModalFlags() const {
    ModalFlags flags;
    flags.mIsOver = mBaseModalWidget == nullptr;
    flags.mOverFlags = GetWidgetFlags();
    flags.mUnderFlags = mBelowModalFlagsMod.Apply(flags.mOverFlags);
    return flags;
}

bool WidgetManager::UpdateFrame() {
    ModalFlags flags = InitModalFlags();
    ++mUpdateCnt;
    mLastWMUpdateCount = mUpdateCnt;
    UpdateAll(flags);
    return mDirty;
}

bool WidgetManager::UpdateFrameF(float fraction) {
    ModalFlags flags = InitModalFlags();
    UpdateFAll(flags, fraction);
    return mDirty;
}

bool WidgetManager::DrawScreen() {
    ModalFlags flags = InitModalFlags();
    bool anyDirty = false;
    bool allShownDirty = true;
    std::vector<Widget*> shownDirty;
    for (Widget* widget : mWidgets) {
        if (widget->mDirty) {
            anyDirty = true;
        }
        if (widget->mVisible) {
            if (widget->mDirty) {
                shownDirty.push_back(widget);
            } else {
                allShownDirty = false;
            }
        }
    }
    mMinDeferredOverlayPriority = kNoOverlayPriority;
    mDeferredOverlayWidgets.clear();

    Graphics g(mImage);
    mCurG = &g;
    // One lock for the whole frame instead of one per draw call.
    const bool locked = mImage != nullptr && mImage->LockSurface();
    bool drew = false;
    mDrawnAreas.clear();
    if (mImage != nullptr) {
        mDrawnAreas.emplace_back(0, 0, mImage->GetWidth(), mImage->GetHeight());
    }
    if (anyDirty) {
        Graphics screen(g);
        screen.Translate(-mMouseSourceRect.mX, -mMouseSourceRect.mY);
        const bool is3D = mHost != nullptr && mHost->Is3DAccelerated();
        screen.SetFastStretch(!is3D);
        screen.SetLinearBlend(is3D);
        const bool byAreas = !is3D && RedrawsChangedAreas(shownDirty, allShownDirty) &&
                             DrawChangedAreas(flags, screen, shownDirty, drew);
        if (!byAreas) {
            // The kept still picture holds what other widgets drew under it then: a frame
            // drawn another way may change that, and the picture is taken again.
            mRetainedWidgets.clear();
            mStillKeys.clear();
            DrawChildren(flags, &screen, true, &drew);
        }
    }
    if (!mDeferredOverlayWidgets.empty()) {
        mRetainedWidgets.clear();
        mStillKeys.clear();
    }
    FlushDeferredOverlays(kNoOverlayPriority);
    if (locked) {
        mImage->UnlockSurface();
    }
    mCurG = nullptr;
    return drew;
}

bool WidgetManager::RedrawsChangedAreas(const std::vector<Widget*>& shownDirty,
                                        bool allShownDirty) const {
    if (shownDirty.empty() || mImage == nullptr) {
        return false;
    }
    for (const Widget* widget : shownDirty) {
        if (!widget->mRedrawsChangedAreas) {
            return false;
        }
    }
    if (shownDirty.size() == 1) {
        return true;
    }
    // Those above may reach anywhere (a dialog's dim does), and only a frame drawn whole from
    // the bottom up gives the same pixels however often it is drawn.
    const Widget& lowest = *shownDirty.front();
    return allShownDirty && !lowest.mHasAlpha && !lowest.mHasTransparencies &&
           lowest.Contains(mMouseSourceRect.mX, mMouseSourceRect.mY) &&
           lowest.Contains(mMouseSourceRect.mX + mImage->GetWidth() - 1,
                           mMouseSourceRect.mY + mImage->GetHeight() - 1);
}

bool WidgetManager::DrawChangedAreas(const ModalFlags& flags, const Graphics& screen,
                                     const std::vector<Widget*>& widgets, bool& drew) {
    // Whether each widget is drawn over the modal one, as the whole frame's walk reaches it.
    std::vector<bool> overModal;
    bool over = flags.mIsOver;
    auto next = widgets.begin();
    for (const Widget* child : mWidgets) {
        if (next == widgets.end()) {
            break;
        }
        over = over || child == mBaseModalWidget;
        if (child == *next) {
            overModal.push_back(over);
            ++next;
        }
    }
    // The widgets from `first` on; while recording, the count of steps after each.
    DrawRecorder recorder(mImage->GetWidth(), mImage->GetHeight());
    std::vector<size_t> stepsAfter;
    const auto drawAll = [&](const Graphics& base, size_t first) {
        const bool recording = base.mDestImage == &recorder;
        ModalFlags walk = flags;
        for (size_t i = 0; i < widgets.size(); ++i) {
            Widget& widget = *widgets[i];
            walk.mIsOver = walk.mIsOver || overModal[i];
            if (i < first) {
                continue;
            }
            Graphics pass(base);
            pass.Translate(widget.mX, widget.mY);
            widget.DrawAll(walk, &pass);
            if (recording) {
                stepsAfter.push_back(recorder.Steps().size());
            }
        }
    };

    recorder.Reserve(mRetainedSteps.size() + mRetainedSteps.size() / 8);
    Graphics recording(screen);
    recording.mDestImage = &recorder;
    recording.mIs3D = false;
    recorder.KeepBatches(std::move(mRetainedBatches));
    Graphics* const frame = mCurG;
    const unsigned overlaysBefore = mOverlaysDeferred;
    mCurG = &recording;
    drawAll(recording, 0);
    mCurG = frame;
    mRetainedBatches = recorder.TakeBatches();
    // Overlays draw over the widgets from elsewhere in the tree, and a widget may have left the
    // screen while it drew.
    bool stayed = true;
    for (const Widget* widget : widgets) {
        stayed = stayed && widget->mWidgetManager == this && widget->mVisible;
    }
    if (mOverlaysDeferred != overlaysBefore || !stayed) {
        mDeferredOverlayWidgets.clear();
        mMinDeferredOverlayPriority = kNoOverlayPriority;
        return false;
    }

    const Rect whole(0, 0, mImage->GetWidth(), mImage->GetHeight());
    std::vector<RetainedWidget> retained;
    retained.reserve(widgets.size());
    for (const Widget* widget : widgets) {
        retained.push_back({widget, Rect(widget->mX, widget->mY, widget->mWidth, widget->mHeight)});
    }
    std::vector<Rect> areas;
    if (mRetainedWidgets == retained && mRetainedImage == mImage) {
        areas =
            DrawRecorder::ChangedAreas(mRetainedSteps, recorder.Steps(), whole, kMaxChangedAreas);
        int64_t covered = 0;
        for (const Rect& area : areas) {
            covered += int64_t{area.mWidth} * area.mHeight;
        }
        if (covered * 100 > int64_t{whole.mWidth} * whole.mHeight * kWholeScreenPercent) {
            areas = {whole};
        }
    } else {
        areas = {whole};
    }

    // A still part that stayed the same since the last frame is kept as a picture, which the
    // areas then show instead of drawing it again.
    std::vector<uint64_t> stillKeys;
    if (const std::optional<size_t> still = recorder.StillSteps()) {
        const std::vector<DrawRecorder::Step>& steps = recorder.Steps();
        stillKeys.reserve(*still);
        for (size_t i = 0; i < *still; ++i) {
            stillKeys.push_back(steps[i].mKey);
        }
        // A step of no key may draw differently each time.
        if (std::find(stillKeys.begin(), stillKeys.end(), uint64_t{0}) != stillKeys.end()) {
            stillKeys.clear();
        }
    }
    if (mRetainedImage != mImage) {
        mStillImage.reset();
        mStillKeys.clear();
    }
    AreasImage::Still use = AreasImage::Still::kDraw;
    if (!areas.empty() && !stillKeys.empty()) {
        if (mStillImage != nullptr && stillKeys == mStillKeys) {
            use = AreasImage::Still::kShow;
        } else if (stillKeys == mLastStillKeys && MakeStillImage()) {
            use = AreasImage::Still::kKeep;
            areas = {whole};
            mStillKeys = stillKeys;
        }
    }
    mLastStillKeys = std::move(stillKeys);

    if (areas.size() == 1 && use == AreasImage::Still::kDraw) {
        Graphics pass(screen);
        pass.mClipRect = pass.mClipRect.Intersection(areas.front());
        drawAll(pass, 0);
    } else if (!areas.empty()) {
        // The widgets below, wholly in the still part shown, need not be walked at all.
        size_t first = 0;
        if (use == AreasImage::Still::kShow) {
            const size_t still = *recorder.StillSteps();
            while (first + 1 < widgets.size() && stepsAfter[first] <= still) {
                ++first;
            }
        }
        // One walk of the widgets for all the areas: walking it again for each cost more than
        // the pixels.
        AreasImage cut(mImage, areas, mStillImage.get(), use);
        Graphics pass(screen);
        pass.mDestImage = &cut;
        pass.mIs3D = false;
        // What lies outside them all is left out before it is laid out.
        pass.mClipRect = pass.mClipRect.Intersection(cut.Bounds());
        drawAll(pass, first);
    }
    for (Widget* widget : widgets) {
        widget->mDirty = false;
    }
    drew = !areas.empty();
    mDrawnAreas = areas;
    mRetainedSteps = recorder.TakeSteps();
    mRetainedWidgets = std::move(retained);
    mRetainedImage = mImage;
    return true;
}

bool WidgetManager::MakeStillImage() {
    const int32_t width = mImage->GetWidth();
    const int32_t height = mImage->GetHeight();
    if (mStillImage != nullptr && mStillImage->GetWidth() == width &&
        mStillImage->GetHeight() == height) {
        return true;
    }
    mStillImage.reset();
    mStillKeys.clear();
    // Like the screen: a surface of the display's when the screen is one, else memory. It
    // only holds copies, so it is made without joining the display's list of images.
    auto image = std::make_unique<DDImage>(nullptr);
    if (mImage->mSurface != nullptr) {
        if (mImage->mDDInterface == nullptr) {
            return false;
        }
        platform::SurfaceDesc desc;
        desc.width = width;
        desc.height = height;
        desc.memory = platform::MemoryPlace::System;
        desc.format = mImage->mSurface->Format();
        std::shared_ptr<platform::Surface> surface;
        if (platform::Failed(mImage->mDDInterface->CreateSurface(desc, surface)) ||
            surface == nullptr || !(surface->Format() == mImage->mSurface->Format())) {
            return false;
        }
        image->SetSurface(std::move(surface));
    } else {
        image->Create(width, height);
    }
    image->SetImageMode(false, false);
    mStillImage = std::move(image);
    return true;
}

void WidgetManager::MarkAllDirty() {
    mRetainedWidgets.clear();
    // The screen may have been made again, in another format.
    mStillImage.reset();
    mStillKeys.clear();
    WidgetContainer::MarkAllDirty();
}

void WidgetManager::DeferOverlay(Widget* widget, int priority) {
    ++mOverlaysDeferred;
    mDeferredOverlayWidgets.push_back(DeferredOverlay{widget, priority});
    if (priority < mMinDeferredOverlayPriority) {
        mMinDeferredOverlayPriority = priority;
    }
}

void WidgetManager::FlushDeferredOverlays(int priorityLimit) {
    if (mCurG == nullptr) {
        return;
    }
    int draws = 0;
    for (;;) {
        int next = kNoOverlayPriority;
        // By index and re-reading the size: an overlay may queue another, which this round
        // still draws when its priority is the one being drawn.
        for (size_t i = 0; i < mDeferredOverlayWidgets.size(); ++i) {
            const DeferredOverlay entry = mDeferredOverlayWidgets[i];
            if (entry.mWidget == nullptr) {
                continue;
            }
            if (entry.mPriority != mMinDeferredOverlayPriority) {
                if (entry.mPriority < next) {
                    next = entry.mPriority;
                }
                continue;
            }
            mDeferredOverlayWidgets[i].mWidget = nullptr;
            if (++draws > kMaxOverlayDrawsPerFlush) {
                continue;
            }
            Graphics overlay(*mCurG);
            overlay.Translate(-mMouseSourceRect.mX, -mMouseSourceRect.mY);
            // Where the widget is on the screen, nested or not.
            const Point abs = entry.mWidget->GetAbsPos();
            overlay.Translate(abs.mX, abs.mY);
            overlay.SetFastStretch(!overlay.mIs3D);
            overlay.SetLinearBlend(overlay.mIs3D);
            entry.mWidget->DrawOverlayPriority(&overlay, entry.mPriority);
        }
        mMinDeferredOverlayPriority = next;
        if (next == kNoOverlayPriority) {
            mDeferredOverlayWidgets.clear();
            return;
        }
        if (next >= priorityLimit) {
            return;
        }
    }
}

}  // namespace Vesk
