// Input, focus, capture and the modal stack. Every callback into a widget may change the tree:
// after one, a widget the manager still holds is only touched again when it is still the over,
// capture or focus widget, or still in the tree.
#include "widgets/WidgetManager.h"

#include <cstdint>

#include "graphics/DDImage.h"
#include "widgets/Widget.h"

namespace Vesk {

namespace {

// Tab is compared both as a key code and as a character, and both are 9.
constexpr int kKeyTab = 9;
constexpr int kKeyControl = 17;

// Depth-first search over the children, comparing pointers only; the widget searched for is never
// read, so a pointer to a widget already deleted can be asked about.
bool InSubtree(const WidgetContainer& container, const Widget* widget) {
    for (const Widget* child : container.mWidgets) {
        if (child == widget || InSubtree(*child, widget)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The manager is the root container, so its own manager pointer points at itself.
WidgetManager::WidgetManager(VeskAppBase* app) : mApp(app) {
    mWidgetManager = this;
}

WidgetManager::~WidgetManager() {
    RemoveAllWidgets(false, false);
}

// Examples: -1 and -2 (right) give 2, 3 (middle) gives 4, 1 and 2 (left) give 1.
int WidgetManager::ButtonBit(int clickCount) {
    if (clickCount < 0) {
        return 2;
    }
    if (clickCount == 3) {
        return 4;
    }
    return 1;
}

// While the window is inactive, the lost-focus mod is applied to the flags every hit test and
// modal check uses.
int WidgetManager::GetWidgetFlags() const {
    return mHasFocus ? mWidgetFlags : mLostFocusFlagsMod.Apply(mWidgetFlags);
}

bool WidgetManager::IsInTree(const Widget* widget) const {
    return widget != nullptr && InSubtree(*this, widget);
}

// IsInTree runs first so that the parent walk below is known to reach the manager; every container
// on the path below the manager is taken to be a Widget.
bool WidgetManager::IsReachable(const Widget* widget) const {
    if (!IsInTree(widget)) {
        return false;
    }
    for (const WidgetContainer* up = widget; up != this; up = up->mParent) {
        if (static_cast<const Widget*>(up)->mRemoving) {
            return false;
        }
    }
    return true;
}

// The lambda treats null as not gone, so an empty role is left as it is.
void WidgetManager::ForgetWidgetsOutsideTree() {
    auto gone = [this](const Widget* widget) { return widget != nullptr && !IsInTree(widget); };
    if (gone(mOverWidget)) {
        mOverWidget = nullptr;
    }
    // Clearing the held buttons with the capture keeps later moves from being routed to MouseDrag
    // with no capture.
    if (gone(mLastDownWidget)) {
        mLastDownWidget = nullptr;
        mDownButtons = 0;
    }
    if (gone(mFocusWidget)) {
        mFocusWidget = nullptr;
    }
    if (gone(mBaseModalWidget)) {
        mBaseModalWidget = nullptr;
    }
    if (gone(mPopupCommandWidget)) {
        mPopupCommandWidget = nullptr;
    }
    for (PreModalInfo& info : mPreModalInfoList) {
        if (gone(info.mPrevBaseModalWidget)) {
            info.mPrevBaseModalWidget = nullptr;
        }
        if (gone(info.mPrevFocusWidget)) {
            info.mPrevFocusWidget = nullptr;
        }
    }
    // Entries are nulled rather than erased, which matches the null-once-drawn state, so the
    // overlay pass skips them.
    for (DeferredOverlay& overlay : mDeferredOverlayWidgets) {
        if (gone(overlay.mWidget)) {
            overlay.mWidget = nullptr;
        }
    }
}

// The out parameters are written only when a widget is found, and either may be null.
Widget* WidgetManager::GetAnyWidgetAt(int x, int y, int* widgetX, int* widgetY) {
    int foundX = 0;
    int foundY = 0;
    Widget* found = GetWidgetAtHelper(x, y, GetWidgetFlags(), &foundX, &foundY);
    if (found != nullptr) {
        if (widgetX != nullptr) {
            *widgetX = foundX;
        }
        if (widgetY != nullptr) {
            *widgetY = foundY;
        }
    }
    return found;
}

// A disabled widget yields null; the point does not fall through to the widget beneath it.
Widget* WidgetManager::GetWidgetAt(int x, int y, int* widgetX, int* widgetY) {
    int foundX = 0;
    int foundY = 0;
    Widget* found = GetAnyWidgetAt(x, y, &foundX, &foundY);
    if (found == nullptr || found->mDisabled) {
        return nullptr;
    }
    if (widgetX != nullptr) {
        *widgetX = foundX;
    }
    if (widgetY != nullptr) {
        *widgetY = foundY;
    }
    return found;
}

void WidgetManager::RemapMouse(int& x, int& y) {
    // An empty destination (a window not laid out yet) would divide by zero.
    if (mMouseDestRect.mWidth == 0 || mMouseDestRect.mHeight == 0) {
        return;
    }
    // Example: dest {100,50,800,600}, source {0,0,400,300}, x 500 gives (500-100)*400/800+0 = 200.
    // The product is taken in 64 bits so large rectangles do not overflow int.
    x = static_cast<int>((int64_t{x} - mMouseDestRect.mX) * mMouseSourceRect.mWidth /
                             mMouseDestRect.mWidth +
                         mMouseSourceRect.mX);
    y = static_cast<int>((int64_t{y} - mMouseDestRect.mY) * mMouseSourceRect.mHeight /
                             mMouseDestRect.mHeight +
                         mMouseSourceRect.mY);
}

void WidgetManager::SetViewRects(const Rect& sourceRect, const Rect& destRect) {
    mMouseSourceRect = sourceRect;
    mMouseDestRect = destRect;
    // Example: source {10,20,800,600} gives a manager of 820 by 640.
    mWidth = sourceRect.mWidth + 2 * sourceRect.mX;
    mHeight = sourceRect.mHeight + 2 * sourceRect.mY;
}

void WidgetManager::EnterWidget(Widget* widget) {
    // The widget is touched again only if the count changed and it left the tree; an unchanged
    // count means no widget was dropped, which saves walking the tree.
    const unsigned before = mDisableCount;
    // Set before the callback, so MouseEnter already sees the widget as hovered.
    widget->mIsOver = true;
    widget->MouseEnter();
    if (before != mDisableCount && !IsInTree(widget)) {
        return;
    }
    if (widget->mDoFinger) {
        widget->ShowFinger(true);
    }
}

void WidgetManager::LeaveWidget(Widget* widget) {
    const unsigned before = mDisableCount;
    widget->mIsOver = false;
    widget->MouseLeave();
    if (before != mDisableCount && !IsInTree(widget)) {
        return;
    }
    if (widget->mDoFinger) {
        widget->ShowFinger(false);
    }
}

void WidgetManager::MousePosition(int x, int y) {
    // The last point is stored first, so a nested call made from a callback sees the new point.
    const int lastX = mLastMouseX;
    const int lastY = mLastMouseY;
    mLastMouseX = x;
    mLastMouseY = y;

    int widgetX = 0;
    int widgetY = 0;
    Widget* widget = GetWidgetAt(x, y, &widgetX, &widgetY);
    if (widget == mOverWidget) {
        // The same widget gets a move only when the point actually moved.
        if ((lastX != x || lastY != y) && widget != nullptr) {
            widget->MouseMove(widgetX, widgetY);
        }
        return;
    }

    if (Widget* old = mOverWidget) {
        // The over widget is cleared before LeaveWidget, so a nested call cannot leave it a second
        // time.
        mOverWidget = nullptr;
        const unsigned before = mDisableCount;
        LeaveWidget(old);
        // A nested call already chose the new over widget.
        if (mOverWidget != nullptr) {
            return;
        }
        if (before != mDisableCount) {
            // A widget was dropped during the leave, so the first hit test may name a widget that
            // has gone and is redone.
            widget = GetWidgetAt(x, y, &widgetX, &widgetY);
        }
    }
    mOverWidget = widget;
    if (widget != nullptr) {
        EnterWidget(widget);
        // EnterWidget's callbacks may already have replaced the over widget.
        if (mOverWidget == widget) {
            widget->MouseMove(widgetX, widgetY);
        }
    }
}

void WidgetManager::RehupMouse() {
    // During a capture no new over widget is chosen; the old one is only dropped when the point no
    // longer lies on the capture, and MouseUp picks the over widget again once the buttons are up.
    if (mLastDownWidget != nullptr) {
        if (mOverWidget != nullptr &&
            GetWidgetAt(mLastMouseX, mLastMouseY, nullptr, nullptr) != mLastDownWidget) {
            Widget* old = mOverWidget;
            mOverWidget = nullptr;
            LeaveWidget(old);
        }
    } else if (mMouseIn) {
        MousePosition(mLastMouseX, mLastMouseY);
    }
}

bool WidgetManager::MouseMove(int x, int y) {
    mLastInputUpdateCnt = mUpdateCnt;
    // Any held button turns a move into a drag, even one pressed on nothing.
    if (mDownButtons != 0) {
        return MouseDrag(x, y);
    }
    mMouseIn = true;
    MousePosition(x, y);
    return true;
}

bool WidgetManager::MouseDrag(int x, int y) {
    mLastInputUpdateCnt = mUpdateCnt;
    mMouseIn = true;
    mLastMouseX = x;
    mLastMouseY = y;

    // During a capture only the capture itself may be the over widget.
    if (mOverWidget != nullptr && mOverWidget != mLastDownWidget) {
        Widget* old = mOverWidget;
        mOverWidget = nullptr;
        LeaveWidget(old);
    }
    Widget* capture = mLastDownWidget;
    if (capture == nullptr) {
        return true;
    }
    const Point abs = capture->GetAbsPos();
    capture->MouseDrag(x - abs.mX, y - abs.mY);
    // The capture's MouseDrag may have released or replaced the capture; nothing more is done for
    // it then.
    if (mLastDownWidget != capture) {
        return true;
    }
    // The capture becomes the over widget again when the point returns onto it, and leaves when
    // the point moves off.
    if (GetWidgetAt(x, y, nullptr, nullptr) == capture) {
        if (mOverWidget == nullptr) {
            mOverWidget = capture;
            EnterWidget(capture);
        }
    } else if (Widget* old = mOverWidget) {
        mOverWidget = nullptr;
        LeaveWidget(old);
    }
    return true;
}

bool WidgetManager::MouseDown(int x, int y, int clickCount) {
    mLastInputUpdateCnt = mUpdateCnt;
    const int bit = ButtonBit(clickCount);
    // Every press is recorded here, even one that lands on no widget.
    mActualDownButtons |= bit;
    // Updates the over widget before the press is dispatched.
    MousePosition(x, y);

    if (mPopupCommandWidget != nullptr && !mPopupCommandWidget->Contains(x, y)) {
        RemovePopupCommandWidget();
    }

    int widgetX = 0;
    int widgetY = 0;
    Widget* target = GetWidgetAt(x, y, &widgetX, &widgetY);
    // An existing capture keeps every further button: a right press while the left is held goes to
    // the same widget.
    if (mLastDownWidget != nullptr) {
        target = mLastDownWidget;
        const Point abs = target->GetAbsPos();
        widgetX = x - abs.mX;
        widgetY = y - abs.mY;
    }
    mDownButtons |= bit;
    mLastDownButtonId = clickCount < 0 ? -1 : (clickCount == 3 ? 2 : 1);
    // Stored even when null, so a press on nothing still holds its button bit until its MouseUp.
    mLastDownWidget = target;
    if (target == nullptr) {
        return true;
    }
    // Focus comes before MouseDown, so the widget already has the focus when it handles the press.
    if (target->WantsFocus()) {
        SetFocus(target);
        // The old focus's LostFocus may have taken the widget away.
        if (mLastDownWidget != target) {
            return true;
        }
    }
    target->mIsDown = true;
    target->MouseDown(widgetX, widgetY, clickCount);
    return true;
}

bool WidgetManager::MouseUp(int x, int y, int clickCount) {
    mLastInputUpdateCnt = mUpdateCnt;
    const int bit = ButtonBit(clickCount);
    mActualDownButtons &= ~bit;
    Widget* capture = mLastDownWidget;
    // Only a button the capture holds is delivered; a release with no matching press just clears
    // the bit.
    if (capture != nullptr && (mDownButtons & bit) != 0) {
        mDownButtons &= ~bit;
        if (mDownButtons == 0) {
            // Cleared before the callback, so MouseUp sees the capture already released once its
            // last button is up.
            mLastDownWidget = nullptr;
        }
        capture->mIsDown = false;
        // Relative to the widget itself, as every other mouse event is.
        const Point abs = capture->GetAbsPos();
        capture->MouseUp(x - abs.mX, y - abs.mY, clickCount);
    } else {
        mDownButtons &= ~bit;
    }
    // After the release the over widget is chosen again from the point.
    MousePosition(x, y);
    return true;
}

void WidgetManager::SendMouseUps(Widget* widget, int buttons) {
    static constexpr int kBits[3] = {1, 2, 4};
    static constexpr int kClickCounts[3] = {1, -1, 3};
    // Example: buttons 5 sends a left up (count 1) and then a middle up (count 3).
    for (int i = 0; i < 3; ++i) {
        if ((buttons & kBits[i]) == 0) {
            continue;
        }
        const unsigned before = mDisableCount;
        widget->mIsDown = false;
        const Point abs = widget->GetAbsPos();
        widget->MouseUp(mLastMouseX - abs.mX, mLastMouseY - abs.mY, kClickCounts[i]);
        if (before != mDisableCount && !IsInTree(widget)) {
            return;
        }
    }
}

bool WidgetManager::MouseExit(int x, int y) {
    (void)x;
    (void)y;
    mLastInputUpdateCnt = mUpdateCnt;
    mMouseIn = false;
    if (Widget* old = mOverWidget) {
        mOverWidget = nullptr;
        LeaveWidget(old);
    }
    return true;
}

bool WidgetManager::MouseWheel(int delta) {
    mLastInputUpdateCnt = mUpdateCnt;
    if (mFocusWidget != nullptr) {
        mFocusWidget->MouseWheel(delta);
    }
    return true;
}

bool WidgetManager::KeyDown(int key) {
    mLastInputUpdateCnt = mUpdateCnt;
    // KEY_TABLE_SIZE is 255, so codes 0 to 254 are recorded.
    if (key >= 0 && key < KEY_TABLE_SIZE) {
        mKeyDown[key] = 1;
    }
    if (mFocusWidget != nullptr) {
        mFocusWidget->KeyDown(key);
    }
    return true;
}

bool WidgetManager::KeyUp(int key) {
    mLastInputUpdateCnt = mUpdateCnt;
    if (key >= 0 && key < KEY_TABLE_SIZE) {
        mKeyDown[key] = 0;
    }
    // Ctrl+Tab belongs to the default tab widget, which takes it as a character.
    if (key == kKeyTab && mKeyDown[kKeyControl] != 0) {
        return true;
    }
    if (mFocusWidget != nullptr) {
        mFocusWidget->KeyUp(key);
    }
    return true;
}

bool WidgetManager::KeyChar(char character) {
    mLastInputUpdateCnt = mUpdateCnt;
    // With Control held, the Tab character goes to the default tab widget alone, never to the
    // focus.
    if (character == kKeyTab && mKeyDown[kKeyControl] != 0) {
        // The default may have left the tree since it was chosen.
        if (IsInTree(mDefaultTab)) {
            mDefaultTab->KeyChar(character);
        }
        return true;
    }
    if (mFocusWidget != nullptr) {
        mFocusWidget->KeyChar(character);
    }
    return true;
}

void WidgetManager::GotFocus() {
    // Repeated activations do nothing, so the focus widget gets one GotFocus per activation.
    if (mHasFocus) {
        return;
    }
    mHasFocus = true;
    if (mFocusWidget != nullptr) {
        mFocusWidget->GotFocus();
    }
}

void WidgetManager::LostFocus() {
    if (!mHasFocus) {
        return;
    }
    mActualDownButtons = 0;
    // The keys' releases happen outside the window; the focus must not think them held.
    for (int key = 0; key < KEY_TABLE_SIZE; ++key) {
        if (mKeyDown[key] != 0) {
            KeyUp(key);
        }
    }
    mHasFocus = false;
    if (mFocusWidget != nullptr) {
        mFocusWidget->LostFocus();
    }
}

void WidgetManager::SetFocus(Widget* widget) {
    // Setting the current focus again sends no callbacks.
    if (widget == mFocusWidget) {
        return;
    }
    Widget* old = mFocusWidget;
    // Cleared before LostFocus so a SetFocus made from that callback starts from no focus.
    mFocusWidget = nullptr;
    if (old != nullptr) {
        old->LostFocus();
    }
    // Asked of the tree rather than the widget: a tab link may point at a widget long gone.
    if (IsReachable(widget)) {
        mFocusWidget = widget;
        // While the window is inactive the widget is only recorded; GotFocus reaches it on the
        // next activation.
        if (mHasFocus) {
            widget->GotFocus();
        }
    }
}

void WidgetManager::DisableWidget(Widget* widget) {
    if (widget == nullptr) {
        return;
    }
    // Raised before any callback, so the input paths that compare counts around their callbacks
    // notice the drop.
    ++mDisableCount;
    if (mOverWidget == widget) {
        mOverWidget = nullptr;
        LeaveWidget(widget);
    }
    if (mLastDownWidget == widget) {
        // The roles are cleared before each callback, so a callback that re-enters the manager
        // never finds the widget still holding one.
        const int buttons = mDownButtons;
        mLastDownWidget = nullptr;
        mDownButtons = 0;
        SendMouseUps(widget, buttons);
    }
    if (mFocusWidget == widget) {
        mFocusWidget = nullptr;
        widget->LostFocus();
    }
    if (mBaseModalWidget == widget) {
        mBaseModalWidget = nullptr;
    }
    for (DeferredOverlay& overlay : mDeferredOverlayWidgets) {
        if (overlay.mWidget == widget) {
            overlay.mWidget = nullptr;
        }
    }
}

void WidgetManager::ReleaseMouseCapture() {
    Widget* capture = mLastDownWidget;
    const int buttons = mDownButtons;
    // Cleared before the ups, so their callbacks already see no capture.
    mLastDownWidget = nullptr;
    mDownButtons = 0;
    if (capture != nullptr && buttons != 0) {
        SendMouseUps(capture, buttons);
    }
}

void WidgetManager::SetBaseModal(Widget* widget, const FlagsMod& belowFlagsMod) {
    // Stored even when null, which ends modality.
    mBaseModalWidget = widget;
    mBelowModalFlagsMod = belowFlagsMod;
    if (widget == nullptr) {
        return;
    }
    // Only a mod that takes away mouse use from widgets below the modal one drops their hover and
    // capture; focus follows the same rule below.
    if ((belowFlagsMod.mRemoveFlags & WidgetFlags::kAllowMouse) != 0) {
        if (mOverWidget != nullptr && IsBelow(mOverWidget, widget)) {
            Widget* old = mOverWidget;
            mOverWidget = nullptr;
            LeaveWidget(old);
        }
        if (mLastDownWidget != nullptr && IsBelow(mLastDownWidget, widget)) {
            Widget* capture = mLastDownWidget;
            const int buttons = mDownButtons;
            mLastDownWidget = nullptr;
            mDownButtons = 0;
            SendMouseUps(capture, buttons);
        }
    }
    if ((belowFlagsMod.mRemoveFlags & WidgetFlags::kAllowFocus) != 0 && mFocusWidget != nullptr &&
        IsBelow(mFocusWidget, widget)) {
        Widget* old = mFocusWidget;
        mFocusWidget = nullptr;
        old->LostFocus();
    }
}

void WidgetManager::AddBaseModal(Widget* widget) {
    AddBaseModalWith(widget, mDefaultBelowModalFlagsMod);
}

void WidgetManager::AddBaseModalWith(Widget* widget, const FlagsMod& belowFlagsMod) {
    // Saves the modal widget, focus and mod being replaced so RemoveBaseModal can put them back.
    mPreModalInfoList.push_back(
        PreModalInfo{widget, mBaseModalWidget, mFocusWidget, mBelowModalFlagsMod});
    SetBaseModal(widget, belowFlagsMod);
}

void WidgetManager::RemoveBaseModal(Widget* widget) {
    // Only the topmost entry can be removed; a widget deeper in the stack is ignored.
    if (mPreModalInfoList.empty() || mPreModalInfoList.back().mBaseModalWidget != widget) {
        return;
    }
    while (!mPreModalInfoList.empty()) {
        // A copy, because pop_back destroys the entry.
        const PreModalInfo info = mPreModalInfoList.back();
        mPreModalInfoList.pop_back();
        SetBaseModal(info.mPrevBaseModalWidget, info.mPrevBelowModalFlagsMod);
        // The earlier focus returns only if nothing took the focus since and it is still
        // reachable. Example: stack A then B; removing B restores A as modal and stops. If A had
        // left the tree, its pointer was nulled, so A's entry is popped as well.
        if (mFocusWidget == nullptr && IsReachable(info.mPrevFocusWidget)) {
            mFocusWidget = info.mPrevFocusWidget;
            mFocusWidget->GotFocus();
        }
        // A previous base-modal widget that has gone leaves its own entry to unwind as well.
        if (info.mPrevBaseModalWidget != nullptr) {
            break;
        }
    }
}

void WidgetManager::RemovePopupCommandWidget() {
    // Cleared before removal so the removal's callbacks do not see it as the popup any more; a
    // popup without a parent is only forgotten.
    Widget* popup = mPopupCommandWidget;
    mPopupCommandWidget = nullptr;
    if (popup != nullptr && popup->mParent != nullptr) {
        popup->mParent->RemoveWidget(popup);
    }
}

}  // namespace Vesk
