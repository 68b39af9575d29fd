/*
 * Core of the application frame: the constructor registers the object as the process's application
 * and image host and builds the widget, resource and particle managers, and the destructor takes
 * everything down in a fixed order. Dialogs live in an id-keyed map and a list, and the widget
 * manager draws them; adding, moving and killing dialogs keeps the three in step. Message boxes
 * and popups go through BeginPopup and EndPopup. Under a screen saver, a quit signal or a lost
 * desktop they go to the error log instead. The end of a run saves players' files and settings
 * through SaveForEnd, and EndInDesktopCall and TellDesktopLost report a lost desktop to the end
 * deadline with status 1.
 */
#include "app/VeskAppBase.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/EndDeadline.h"
#include "graphics/DDInterface.h"
#include "graphics/Image.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/TextEncoding.h"
#include "platform/Thread.h"
#include "resources/ImageLib.h"
#include "resources/ParticleRegistry.h"
#include "resources/zmResourceManager.h"
#include "sound/BassMusicInterface.h"
#include "sound/MusicInterface.h"
#include "sound/SoundInstance.h"
#include "sound/SoundManager.h"
#include "util/Common.h"
#include "util/CommonSystem.h"
#include "widgets/Dialog.h"
#include "widgets/WidgetManager.h"

namespace Vesk {

// Set by the constructor and cleared by the destructor only while it still points at that object.
VeskAppBase* gVeskAppBase = nullptr;

namespace {

// The first error-log line of a run in a folder starts a new file there; later ones append.
struct ErrorLog {
    std::mutex mutex;
    // The path this run first wrote to; a write to any other path truncates that file and becomes
    // the new start.
    std::string startedPath;
};

// A function-local static, made on first use; every LogError call shares it, and its mutex
// serializes the writes.
ErrorLog& TheErrorLog() {
    static ErrorLog log;
    return log;
}

}  // namespace

VeskAppBase::VeskAppBase() {
    gVeskAppBase = this;
    SetImageHost(&mImageHost);
    ImageLib::LoadJ2KCodec();

    // The working folder defaults to the program's own folder; the product version is empty here
    // unless an override of GetProductVersion gives one.
    const std::string programPath = platform::ProgramPath();
    mChangeDirTo = GetFileDir(programPath);
    mProductVersion = GetProductVersion(programPath);

    // The start, last-draw and next-draw ticks all begin at construction time.
    mStartTick = platform::NowMs();
    mLastDrawTick = mStartTick;
    mNextDrawTick = mStartTick;
    mWindowAspect.Set(4, 3);

    // The identity table maps every byte to itself and the full table maps every byte to 0xFF,
    // e.g. entry 37 holds 37 and 255.
    for (int i = 0; i < 256; ++i) {
        mIdentityTable[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        mFullTable[static_cast<size_t>(i)] = 0xFF;
    }

    // Built-in texts for these ids, so dialogs and update checks have a text even when nothing
    // else sets one.
    SetString("DIALOG_BUTTON_OK", u"OK");
    SetString("DIALOG_BUTTON_CANCEL", u"CANCEL");
    SetString("UPDATE_CHECK_TITLE", u"Update Check");
    SetString("UPDATE_CHECK_BODY",
              u"Checking if there are any updates available for this product ...");
    SetString("UP_TO_DATE_TITLE", u"Up to Date");
    SetString("UP_TO_DATE_BODY", u"There are no updates available for this product at this time.");
    SetString("NEW_VERSION_TITLE", u"New Version");
    SetString("NEW_VERSION_BODY",
              u"There is an update available for this product.  Would you like to visit the web "
              u"site to download it?");

    mWidgetManager = std::make_unique<WidgetManager>(this);
    // The widget host is a member declared before nothing it needs, and the destructor frees the
    // manager before the host goes.
    mWidgetManager->mHost = &mWidgetHost;
    mResourceManager = std::make_unique<zmResourceManager>(&mResourceHost);
    mParticleRegistry = std::make_unique<ParticleRegistry>(0.0f, &mResourceHost);
}

VeskAppBase::~VeskAppBase() {
    // The loader may still use the managers freed below, so it must be done first; so may the
    // cursor thread when no Shutdown ran on the main thread.
    WaitForLoadingThread();
    StopCursorThread();

    // Runs only after the loader and cursor threads are stopped, so neither sees the teardown that
    // follows.
    Shutdown();

    // Only a run that changed 3-D and still has a display decides the setting. With a stored value
    // or a confirmed device the current choice is written. Otherwise, when 3-D is on, the player
    // is asked: Yes writes true, No turns 3-D off without writing, and a box ended by a signal
    // changes nothing.
    if (m3DChangedDuringRun && mDDInterface != nullptr) {
        bool stored = false;
        if (RegistryReadBoolean("Is3D", &stored) || Is3DConfirmed()) {
            RegistryWriteBoolean("Is3D", mDDInterface->mIs3D);
        } else if (mDDInterface->mIs3D) {
            const int answer =
                MsgBox(GetStringOrDefault(
                           "HARDWARE_ACCEL_SWITCHED_ON",
                           "Hardware Acceleration was switched on during this session.\r\n"
                           "If this resulted in slower performance, it should be switched off.\r\n"
                           "Would you like to keep Hardware Acceleration switched on?"),
                       GetStringOrDefault("HARDWARE_ACCEL_CONFIRMATION",
                                          "Hardware Acceleration Confirmation"),
                       platform::mb::YesNo | platform::mb::IconQuestion);
            // A box a signal ended was answered by nobody: nothing is decided.
            if (answer != platform::mb::IdEndedBySignal) {
                mDDInterface->mIs3D = answer == platform::mb::IdYes;
            }
            if (answer == platform::mb::IdYes) {
                RegistryWriteBoolean("Is3D", true);
            }
        }
        // A suspect device asks again; only No writes false, so Yes and an ended box keep the
        // stored value.
        if (Is3DSuspect() && !mIsScreenSaver) {
            const int answer =
                MsgBox(GetStringOrDefault(
                           "HARDWARE_ACCEL_NOT_WORKING",
                           "Hardware Acceleration may not have been working correctly during this "
                           "session.\r\nIf you noticed graphics problems, you may want to turn off "
                           "Hardware Acceleration.\r\nWould you like to keep Hardware Acceleration "
                           "switched on?"),
                       GetStringOrDefault("HARDWARE_ACCEL_CONFIRMATION",
                                          "Hardware Acceleration Confirmation"),
                       platform::mb::YesNo | platform::mb::IconQuestion);
            if (answer == platform::mb::IdNo) {
                RegistryWriteBoolean("Is3D", false);
            }
        }
    }

    // Deleted here directly rather than through KillDialog, which would erase entries of the map
    // being walked and only queue the deletion.
    for (auto& [id, dialog] : mDialogMap) {
        (void)id;
        mWidgetManager->RemoveWidget(dialog);
        delete dialog;
    }
    mDialogMap.clear();
    mDialogList.clear();

    // DestroyAppWindow clears the window's user data first, so StaticWindowProc can no longer
    // reach this object through it.
    DestroyAppWindow(mInvisHWnd);

    mWidgetManager.reset();
    mResourceManager.reset();
    // Particle systems are deleted while the registry that owns them still exists.
    if (mParticleRegistry != nullptr) {
        mParticleRegistry->DeleteParticleSystems();
    }
    mParticleRegistry.reset();
    // Each shared-image slot owns its image pointer; it is freed and nulled before the table is
    // cleared.
    for (auto& [key, slot] : mSharedImageMap) {
        (void)key;
        delete slot.mImage;
        slot.mImage = nullptr;
    }
    mSharedImageMap.clear();

    mDDInterface.reset();
    mMusicInterface.reset();
    mSoundManager.reset();

    // The retired and main windows go after the display, music and sound objects that were made
    // for them.
    DestroyAppWindow(mRetiredHWnd);
    DestroyAppWindow(mHWnd);

    if (mWindowSystem != nullptr) {
        mWindowSystem->DestroyCursor(mHandCursor);
        mWindowSystem->DestroyCursor(mDraggingCursor);
    }
    mHandCursor = platform::kNoCursor;
    mDraggingCursor = platform::kNoCursor;
    // Another application object may have replaced the global since; it is left alone then.
    if (gVeskAppBase == this) {
        gVeskAppBase = nullptr;
    }

    // Runs last among the teardown steps, after every manager is gone; a failure only reaches the
    // error log.
    WriteDemoFile();

    // Widgets queued for deletion after the last step would otherwise be lost.
    for (auto& [depth, widget] : mSafeDeleteList) {
        (void)depth;
        delete widget;
    }
    mSafeDeleteList.clear();

    // The image host is removed only when it is still this object's.
    if (GetImageHost() == &mImageHost) {
        SetImageHost(nullptr);
    }
}

// Never returns without a window system: with none it writes a debug line and ends the process
// with code 1.
platform::WindowSystem& VeskAppBase::WindowSystem() {
    if (mWindowSystem == nullptr) {
        platform::DebugOutput("VeskAppBase: no window system was given\r\n");
        platform::ExitProcess(1);
    }
    return *mWindowSystem;
}

platform::Window* VeskAppBase::MainWindow() {
    if (mWindowSystem == nullptr || mHWnd == platform::kNoWindow) {
        return nullptr;
    }
    // Null also when the system no longer finds a window under the stored id.
    return mWindowSystem->FindWindow(mHWnd);
}

// The id is reset to kNoWindow, so a second call on the same member does nothing.
void VeskAppBase::DestroyAppWindow(platform::WindowId& window) {
    if (window == platform::kNoWindow || mWindowSystem == nullptr) {
        return;
    }
    if (platform::Window* w = mWindowSystem->FindWindow(window)) {
        w->SetUserData(nullptr);
    }
    mWindowSystem->DestroyWindow(window);
    window = platform::kNoWindow;
}

// ---- Dialog buttons ----

void VeskAppBase::DialogButtonPress(int dialogId, int buttonId) {
    // Only the yes and no buttons are forwarded; e.g. dialog 5 gives ButtonPress(2005) for yes and
    // ButtonPress(3005) for no.
    if (buttonId == Dialog::ID_YES) {
        ButtonPress(dialogId + 2000);
    } else if (buttonId == Dialog::ID_NO) {
        ButtonPress(dialogId + 3000);
    }
}

void VeskAppBase::DialogButtonDepress(int dialogId, int buttonId) {
    if (buttonId == Dialog::ID_YES) {
        ButtonDepress(dialogId + 2000);
    } else if (buttonId == Dialog::ID_NO) {
        ButtonDepress(dialogId + 3000);
    }
}

// ---- Dialog table ----

Dialog* VeskAppBase::NewDialog(int dialogId, bool isModal, const std::string& dialogHeader,
                               const std::string& dialogLines, const std::string& dialogFooter,
                               int buttonMode) {
    // The new dialog is not registered anywhere yet; it reports its buttons to this object.
    auto* dialog =
        new Dialog(nullptr, dialogId, isModal, dialogHeader, dialogLines, dialogFooter, buttonMode);
    dialog->mDialogListener = this;
    return dialog;
}

Dialog* VeskAppBase::DoDialog(int dialogId, bool isModal, const std::string& dialogHeader,
                              const std::string& dialogLines, const std::string& dialogFooter,
                              int buttonMode) {
    // Any dialog already under the id is killed and queued for deletion before the new one takes
    // its place.
    KillDialog(dialogId);
    Dialog* dialog =
        NewDialog(dialogId, isModal, dialogHeader, dialogLines, dialogFooter, buttonMode);
    AddDialog(dialogId, dialog);
    return dialog;
}

Dialog* VeskAppBase::GetDialog(int dialogId) {
    auto it = mDialogMap.find(dialogId);
    return it == mDialogMap.end() ? nullptr : it->second;
}

void VeskAppBase::AddDialogByObject(Dialog* dialog) {
    AddDialog(dialog->mId, dialog);
}

// A dialog already under this id is left as it is.
void VeskAppBase::AddDialog(int dialogId, Dialog* dialog) {
    // Killing the very dialog being added would queue it for deletion while it is registered.
    if (GetDialog(dialogId) == dialog) {
        return;
    }
    // Under another id it moves: one entry only, so that killing it later cannot leave a
    // second entry to a deleted dialog.
    for (const auto& [otherId, other] : mDialogMap) {
        // Removing it from its old id without deletion turns an unset result into 0, so the saved
        // result is put back afterwards.
        if (other == dialog) {
            const int result = dialog->mResult;
            KillDialogFull(otherId, true, false);
            dialog->mResult = result;
            break;
        }
    }
    // Whatever other dialog holds the target id is killed and queued for deletion.
    KillDialog(dialogId);
    // Killed earlier in this step and added again: it must outlive the step.
    mSafeDeleteList.remove_if([dialog](const auto& entry) { return entry.second == dialog; });

    // An unsized dialog gets half the screen width, centred, with its top a fifth down; for
    // 640×480 it gets width 320 at x 160, y 96.
    if (dialog->mWidth == 0) {
        const int width = mWidth / 2;
        const int height = dialog->GetPreferredHeight(width);
        dialog->Resize((mWidth - width) / 2, mHeight / 5, width, height);
    }

    mDialogMap[dialogId] = dialog;
    mDialogList.push_back(dialog);
    mWidgetManager->AddWidget(dialog);
    // A modal dialog becomes a base modal of the widget manager, and ModalOpen tells the game.
    if (dialog->IsModal()) {
        mWidgetManager->AddBaseModal(dialog);
        ModalOpen();
    }
}

bool VeskAppBase::KillDialogByObject(Dialog* dialog) {
    return KillDialog(dialog->mId);
}

bool VeskAppBase::KillDialog(int dialogId) {
    return KillDialogFull(dialogId, true, true);
}

// False for an unknown id. A dialog closed without an answer reports result 0, not NO_RESULT.
// Deleting implies removing the widget, and the deletion is queued rather than immediate.
bool VeskAppBase::KillDialogFull(int dialogId, bool removeWidget, bool deleteWidget) {
    auto it = mDialogMap.find(dialogId);
    if (it == mDialogMap.end()) {
        return false;
    }
    Dialog* dialog = it->second;
    if (dialog->mResult == Dialog::NO_RESULT) {
        dialog->mResult = 0;
    }

    mDialogList.remove(dialog);
    mDialogMap.erase(it);

    if (removeWidget || deleteWidget) {
        mWidgetManager->RemoveWidget(dialog);
    }
    if (dialog->IsModal()) {
        ModalClose();
        mWidgetManager->RemoveBaseModal(dialog);
    }
    if (deleteWidget) {
        SafeDeleteWidget(dialog);
    }
    return true;
}

int VeskAppBase::GetDialogCount() {
    return static_cast<int>(mDialogMap.size());
}

// ---- Popups, message boxes, error log ----

void VeskAppBase::BeginPopup() {
    // Nothing to do in a physical window or before a display exists.
    if (mIsPhysWindowed || mDDInterface == nullptr) {
        return;
    }
    // The box must be seen and answered over a full-screen picture, 3-D or not.
    {
        std::lock_guard<CriticalLock> lock(mDDInterface->mCritSect);
        if (mDDInterface->mDisplay != nullptr) {
            mDDInterface->mDisplay->FlipToDesktop();
        }
    }
    // Only a 3-D display marks the popup as showing; EndPopup clears the mark again when not
    // physically windowed.
    if (mDDInterface->mIs3D) {
        mPopupShowing = true;
    }
}

void VeskAppBase::EndPopup() {
    if (!mIsPhysWindowed) {
        mPopupShowing = false;
    }
    // Key states are cleared, and a mouse capture held by pressed buttons is released on both the
    // widget manager and the desktop.
    ClearUpdateBacklog();
    ClearKeyStates();
    if (mWidgetManager->mDownButtons != 0) {
        mWidgetManager->ReleaseMouseCapture();
        if (mWindowSystem != nullptr) {
            mWindowSystem->ReleaseCapture();
        }
    }
}

bool VeskAppBase::QuitSignalled() {
    return mWindowSystem != nullptr && mWindowSystem->QuitSignalled();
}

bool VeskAppBase::DesktopLost() {
    return mWindowSystem != nullptr && mWindowSystem->DesktopLost();
}

bool VeskAppBase::BoxesEnded() {
    return QuitSignalled() || DesktopLost();
}

void VeskAppBase::TellDesktopLost() {
    // The status is set to 1 on every call, but the message is printed and logged only once, even
    // across threads, through the atomic exchange.
    if (mEndDeadline != nullptr) {
        mEndDeadline->SetStatus(1);
    }
    if (mDesktopLossTold.exchange(true)) {
        return;
    }
    std::fprintf(stderr, "%s\n", platform::kDesktopLostText);
    LogError(platform::kDesktopLostText);
}

void VeskAppBase::SavePlayersFilesOnce() {
    if (mPlayersFilesSaved) {
        return;
    }
    // The flag is set only after the save returns, so a save that throws is tried again by a later
    // call.
    SavePlayersFiles();
    mPlayersFilesSaved = true;
}

// Settings are written on every call when they were read; only the first call records whether the
// desktop was still there.
void VeskAppBase::SaveForEnd() {
    SavePlayersFilesOnce();
    if (mReadFromRegistry) {
        WriteToRegistry();
    }
    if (!mEndSaved) {
        mEndSaved = true;
        mEndSavedBeforeLoss = !DesktopLost();
    }
}

int VeskAppBase::EndInDesktopCall() {
    // An end that saved before the desktop went keeps its status. An end that saved after the
    // loss, or did not save, saves now unless faulted and returns 1.
    if (mEndSaved && mEndSavedBeforeLoss) {
        return mExitStatus;
    }
    // After a fault the state may be what broke: nothing of it is written.
    if (!mFaulted) {
        SaveForEnd();
    }
    TellDesktopLost();
    mExitStatus = 1;
    return 1;
}

void VeskAppBase::EndOnDesktopLost() {
    TellDesktopLost();
    // A run already shutting down keeps ending and only takes status 1; otherwise ShutdownOnError
    // ends it with the same status.
    if (mShutdown) {
        mExitStatus = 1;
    } else {
        ShutdownOnError();
    }
}

int VeskAppBase::MsgBox(const std::string& text, const std::string& title, uint32_t flags) {
    // A screen saver shows no boxes: the text is logged, and the box counts as answered OK.
    if (mIsScreenSaver) {
        LogError(text);
        return platform::mb::IdOk;
    }
    // After a quit signal a box would keep the program from ending.
    if (BoxesEnded()) {
        LogError(text);
        return platform::mb::IdEndedBySignal;
    }
    BeginPopup();
    const int result = WindowSystem().MessageBox(mHWnd, text, title, flags);
    EndPopup();
    if (result == platform::mb::IdEndedBySignal) {
        LogError(text);  // perhaps never read
    }
    return result;
}

int VeskAppBase::MsgBoxWide(const std::u16string& text, const std::u16string& title,
                            uint32_t flags) {
    // Each UTF-16 unit is widened to one wchar_t without conversion.
    const std::wstring wideText(text.begin(), text.end());
    const std::wstring wideTitle(title.begin(), title.end());
    if (mIsScreenSaver) {
        LogError(WStringToString(text));
        return platform::mb::IdOk;
    }
    if (BoxesEnded()) {
        LogError(WStringToString(text));
        return platform::mb::IdEndedBySignal;
    }
    BeginPopup();
    const int result = WindowSystem().MessageBoxWide(mHWnd, wideText, wideTitle, flags);
    EndPopup();
    if (result == platform::mb::IdEndedBySignal) {
        LogError(WStringToString(text));
    }
    return result;
}

void VeskAppBase::Popup(const std::string& text) {
    if (mIsScreenSaver || BoxesEnded()) {
        LogError(text);
        return;
    }
    BeginPopup();
    // During shutdown the popup bracket still runs, but no box is shown.
    if (!mShutdown) {
        WindowSystem().MessageBox(mHWnd, text, GetStringOrDefault("FATAL_ERROR", "FATAL ERROR"),
                                  platform::mb::IconError);
    }
    EndPopup();
}

void VeskAppBase::PopupWide(const std::u16string& text) {
    if (mIsScreenSaver || BoxesEnded()) {
        LogError(WStringToString(text));
        return;
    }
    BeginPopup();
    if (!mShutdown) {
        const std::wstring wideText(text.begin(), text.end());
        const std::u16string title =
            StringToWString(GetStringOrDefault("FATAL_ERROR", "FATAL ERROR"));
        const std::wstring wideTitle(title.begin(), title.end());
        WindowSystem().MessageBoxWide(mHWnd, wideText, wideTitle, platform::mb::IconError);
    }
    EndPopup();
}

void VeskAppBase::LogError(const std::string& text) {
    // Beside the players' files, which an installed game can write, unlike its working
    // folder; that folder only serves until the data folder is known.
    const std::string path = platform::fs::NativePath(GetAppDataFolder() + "ScrError.txt");
    ErrorLog& log = TheErrorLog();
    const std::lock_guard lock(log.mutex);
    // The first write of the run to a path truncates the file; later writes append. A path that
    // changes, e.g. once the data folder is known, starts a new file.
    std::FILE* file = std::fopen(path.c_str(), log.startedPath == path ? "a+" : "w");
    if (file == nullptr) {
        return;
    }
    log.startedPath = path;
    // The time of day, "hh:mm:ss", out of "Www Mmm dd hh:mm:ss yyyy".
    const std::string now = platform::GetClock().LocalTimeText();
    // Characters 11 to 18 of the clock text; a text shorter than 19 characters is written whole.
    const std::string timeOfDay = now.size() >= 19 ? now.substr(11, 8) : now;
    // Each line is the text, the time of day and the millisecond tick, cut to unsigned.
    std::fprintf(file, "%s %s %u\n", text.c_str(), timeOfDay.c_str(),
                 static_cast<unsigned>(platform::NowMs()));
    std::fclose(file);
}

// ---- URL ----

void VeskAppBase::URLOpenFailed(const std::string& url) {
    (void)url;
    mIsOpeningURL = false;
}

void VeskAppBase::URLOpenSucceeded(const std::string& url) {
    (void)url;
    mIsOpeningURL = false;
    // The shutdown wanted by the last OpenURL call runs once the open succeeds.
    if (mShutdownOnURLOpen) {
        Shutdown();
    }
}

bool VeskAppBase::OpenURL(const std::string& url, bool shutdownOnOpen) {
    // A repeat of the URL still being opened succeeds without opening it again; a different URL
    // replaces the pending one.
    if (mIsOpeningURL && mOpeningURL == url) {
        return true;
    }
    mShutdownOnURLOpen = shutdownOnOpen;
    mIsOpeningURL = true;
    mOpeningURL = url;
    mOpeningURLTime = platform::NowMs();
    if (WindowSystem().OpenUrl(url)) {
        return true;
    }
    // The failure clears the opening state before false is returned.
    URLOpenFailed(url);
    return false;
}

std::string VeskAppBase::GetProductVersion(const std::string& path) {
    // Program files carry no version resource here; the game sets its own version.
    (void)path;
    return std::string();
}

bool VeskAppBase::IsAltKeyUsed(int key) {
    // Letters are folded to lower case, so 'R' and 'r' both count, as does code 13.
    const int lower = key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
    return lower == 13 || lower == 'r';
}

std::unique_ptr<MusicInterface> VeskAppBase::CreateMusicInterface(platform::WindowId window) {
    // Music errors show a box through MsgBox and are logged through LogError; both lambdas hold
    // this, and the destructor frees the music interface before the object goes.
    auto music = std::make_unique<BassMusicInterface>(
        window, mAudioDevice,
        [this](const std::string& text) { MsgBox(text, "Error", platform::mb::Ok); });
    music->mErrorLog = [this](const std::string& text) { LogError(text); };
    return music;
}

}  // namespace Vesk
