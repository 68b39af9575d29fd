/*
 * Runs one level of the block game as a widget. The host supplies time, randomness, media, sounds,
 * strings, level descriptions, overlays and dialogs; the board builds the level's objects into
 * mObjects and keeps score, lives and bonus charges in counters. AddedToManager sets the level up
 * unless skipSetup says it already was, then shows the intro; the fade callbacks move the board
 * between states. Input and updates reach the objects only in kPlaying. LeaveBoard deletes the
 * objects, takes the board out of its manager and writes the profiles, and FadeOutDone hands over
 * to mNextWidget.
 */
#include "game/core/Board.h"

#include <algorithm>
#include <cmath>

#include "game/core/CAnimation.h"
#include "game/core/CBlock.h"
#include "game/core/CBonusIconBubble.h"
#include "game/core/CBonusIconBuxpb.h"
#include "game/core/CBonusIconSlomo.h"
#include "game/core/CBubble.h"
#include "game/core/CEffectiveProgressBar.h"
#include "game/core/CEvilForce.h"
#include "game/core/CGoodForce.h"
#include "game/core/CImageObject.h"
#include "game/core/CInterfaceObject.h"
#include "game/core/CLevelProgressBar.h"
#include "game/core/CLucheg.h"
#include "game/core/CParticleEffect.h"
#include "game/core/CTable.h"
#include "game/core/CTimeObject.h"
#include "game/core/GameMedia.h"
#include "game/core/zmButton.h"
#include "graphics/Image.h"
#include "platform/VirtualKeys.h"
#include "resources/LevelDesc.h"
#include "util/GameRandom.h"
#include "widgets/WidgetManager.h"

namespace Vesk {

namespace {

// CheckLevel's lower bound on block colours; CTable::kMaxColours is the upper one.
constexpr int32_t kMinColours = 3;
// Where the panel's life burst is reset when AddPoints grants a life.
constexpr int32_t kLifeBurstX = 50;
constexpr int32_t kLifeBurstY = 567;

}  // namespace

Board::Board(BoardHost& host) : mHost(host) {
    // Most of a level's picture stands still from frame to frame.
    mRedrawsChangedAreas = true;
    // The help is made here but becomes a child only in AddedToManager, and only while helpShown.
    mHelp = host.MakeHelp(*this);
    host.SeedRandomForDemo();
    Resize(0, 0, host.GetClientWidth(), host.GetClientHeight());
    host.StopAllSounds();
    host.ReloadProperties();
}

// The save runs first, because SaveOnClose saves only while mTable or mClock still exists. The
// overlays and help leave the child list before their unique_ptrs free them. A delete-all request
// left pending by DeleteObjects is cleared before the direct DeleteAll. ForgetObjects then nulls
// the raw pointers to the freed objects.
Board::~Board() {
    SaveOnClose();
    DropOverlay(mLivesOverlay);
    DropOverlay(mKnockdownOverlay);
    DropOverlay(mLevelOverlay);
    DropOverlay(mSlowMotionOverlay);
    if (mHelp != nullptr && HasWidget(mHelp.get())) {
        RemoveWidget(mHelp.get());
    }
    mHelp.reset();
    mObjects.ClearDeleteAllRequest();
    mObjects.DeleteAll();
    ForgetObjects();
}

// ---- What the objects see. ----

uint32_t Board::TickCount() {
    return mHost.TickCount();
}

GameRandom& Board::Random() {
    return mHost.Random();
}

GameMedia& Board::Media() {
    return mHost.Media();
}

// Phase 2 is set by LevelWon, so this is true once a won level's blocks are sent off.
bool Board::IsFieldLeaving() const {
    return mTable != nullptr && mTable->phase == 2;
}

// With no panel object, this falls back to the left edge at the panel image's height above the
// bottom. For example, a 600-high board and a 100-high image give (0, 500); with no image it is
// (0, mHeight).
Point Board::GetPanelPosition() const {
    if (mPanel != nullptr) {
        return {mPanel->x, mPanel->y};
    }
    Image* panel = mHost.Media().GetImage(GameImage::Interface);
    return {0, mHeight - (panel != nullptr ? panel->GetHeight() : 0)};
}

// A charge goes to the icon when there is one; otherwise it waits in counters, which BuildLevel
// passes to the next bubble icon.
void Board::GrantBubbleCharge() {
    if (mBubbleIcon != nullptr) {
        mBubbleIcon->AddCharges(1, true);
    } else {
        ++counters.bubbleCharges;
    }
}

void Board::SetCursor(int32_t number) {
    mHost.SetCursor(number);
}

void Board::ReleaseFieldSelection() {
    if (mTable == nullptr) {
        return;
    }
    // Only a block actually at the selection is deselected; the hover is always reset to (-1, -1).
    if (mTable->hasSelection) {
        if (CBlock* block = mTable->BlockAt(mTable->selA, mTable->selB)) {
            block->Deselect();
        }
    }
    mTable->hoverA = -1;
    mTable->hoverB = -1;
}

void Board::SetBonusIcon(CBonusIcon* icon) {
    // The static_casts rely on each icon's GetKind matching its concrete class.
    switch (icon->GetKind()) {
        case CBonusIcon::Kind::Whirlwind:
            mWhirlwindIcon = static_cast<CBonusIconBuxpb*>(icon);
            break;
        case CBonusIcon::Kind::Bubble:
            mBubbleIcon = static_cast<CBonusIconBubble*>(icon);
            break;
        case CBonusIcon::Kind::SlowMotion:
            mSlowMotionIcon = static_cast<CBonusIconSlomo*>(icon);
            break;
    }
}

std::string Board::GetString(const std::string& id) {
    return mHost.GetString(id);
}

void Board::LaunchBubble() {
    if (mBubble != nullptr) {
        mBubble->Launch();
    }
}

void Board::ClearBubblePhase() {
    if (mBubble != nullptr) {
        mBubble->phase = 0;
    }
}

bool Board::CaptureInBubble(CBlock& block) {
    return mBubble != nullptr && mBubble->CaptureBlock(block);
}

void Board::MatchMade(int32_t total, Point at) {
    (total == 3 ? lastThreeAt : lastBigAt) = at;
}

// The bonus icons accept input only after the field has been dealt.
void Board::FieldDealt() {
    for (CBonusIcon* icon :
         {static_cast<CBonusIcon*>(mWhirlwindIcon), static_cast<CBonusIcon*>(mBubbleIcon),
          static_cast<CBonusIcon*>(mSlowMotionIcon)}) {
        if (icon != nullptr) {
            icon->takesInput = true;
        }
    }
}

void Board::PlaySound(GameSound sound) {
    // Buttons keep their pitch; the field's sounds slow down with the game.
    const bool slowed =
        slowMotionActive == 1 && sound != GameSound::ButtonOver && sound != GameSound::ButtonDown;
    mHost.PlaySound(sound, slowed);
}

SoundInstance* Board::GetSoundInstance(GameSound sound) {
    return mHost.GetSoundInstance(sound);
}

// ---- Set-up. ----

std::string Board::CheckLevel(const LevelDesc& desc) {
    // The checks run in order and the first failing one gives the reason; empty means the level
    // can be built. The cells are indexed [column][row]. Only the first width columns and height
    // rows must exist, and anything beyond them is ignored.
    std::string why = CTable::CheckSize(desc.width, desc.height);
    if (!why.empty()) {
        return why;
    }
    if (desc.cells.size() < desc.width) {
        return "the cell table has fewer columns than the level is wide";
    }
    for (size_t column = 0; column < desc.width; ++column) {
        if (desc.cells[column].size() < desc.height) {
            return "the cell table has fewer rows than the level is high";
        }
    }
    // The colour count is the number of block image names; the message's 3 to 8 mirrors
    // kMinColours and CTable::kMaxColours.
    const auto colours = static_cast<int32_t>(desc.blockNames.size());
    if (colours < kMinColours || colours > CTable::kMaxColours) {
        return "a level needs 3 to 8 block colours";
    }
    if (desc.capacity <= 0 || desc.effectcapacity <= 0) {
        return "the capacities must be above 0";
    }
    // This rejects NaN and infinities before BuildLevel multiplies the capacity by start.
    if (!std::isfinite(desc.start) || !std::isfinite(desc.speed)) {
        return "the start and speed must be numbers";
    }
    return {};
}

// Each name is bound to its index in order. The first failure is logged with the level and stops
// the binding; the names already bound stay bound.
bool Board::BindBlockImages(const LevelDesc& desc) {
    for (size_t i = 0; i < desc.blockNames.size(); ++i) {
        if (!mHost.BindBlockImage(static_cast<int32_t>(i), desc.blockNames[i])) {
            mHost.LogError("Level " + std::to_string(level) + ": \"" + desc.blockNames[i] +
                           "\" is not a block image.");
            return false;
        }
    }
    return true;
}

void Board::SetupLevel() {
    // With skipSetup set, a later AddedToManager does not build the level again; LeaveBoard clears
    // it.
    skipSetup = true;
    headerByte = 0;
    stageAdvanced = false;
    if (continueSaved) {
        continueSaved = false;
        // When loading the continued game answers 1, nothing below runs.
        if (LoadGame(false) == 1) {
            return;
        }
    }
    slowMotionMs = kSlowMotionMs;
    slowMotionActive = 0;
    SetDisabled(false);
    pressed = false;
    rebuildOnLoad = false;
    // The clock is made before the level checks, so even a level that cannot be built leaves an
    // object for SaveOnClose to count.
    mClock = new CTimeObject(*this);
    mObjects.Add(mClock);
    // Levels count from 1, so the description index is level - 1. Past the last level only the
    // clock exists, and AddedToManager shows no intro because mTable stays null.
    if (level > mHost.GetLevelCount()) {
        return;
    }
    const LevelDesc* desc = mHost.GetLevelDesc(level - 1);
    if (desc == nullptr) {
        mHost.LogError("Level " + std::to_string(level) + " has no level record.");
        return;
    }
    const std::string why = CheckLevel(*desc);
    if (!why.empty()) {
        mHost.LogError("Level " + std::to_string(level) + " cannot be built: " + why + ".");
        return;
    }
    if (!BindBlockImages(*desc)) {
        return;
    }
    BuildLevel(*desc);
}

void Board::BuildLevel(const LevelDesc& desc) {
    GameMedia& media = mHost.Media();
    colourCount = static_cast<int32_t>(desc.blockNames.size());
    mTable = new CTable(*this);
    mTable->SetSize(desc.width, desc.height);
    // Holes are stored row by row (b * width + a), while cells are stored column by column, and a
    // 0 cell is a hole. With width 4, cell [1][2] lands at 2 * 4 + 1 = 9.
    std::vector<uint8_t> holes(static_cast<size_t>(desc.width) * desc.height, 0);
    for (size_t a = 0; a < desc.width; ++a) {
        for (size_t b = 0; b < desc.height; ++b) {
            holes[b * desc.width + a] = desc.cells[a][b] == 0 ? 1 : 0;
        }
    }
    mTable->SetHoles(holes);
    mObjects.Add(mTable);
    bonusMode = BonusMode::kNone;
    paused = false;

    mBackground = new CImageObject();
    mBackground->SetResourceId(media, mHost.GetImageIdByName(desc.background));
    mObjects.Add(mBackground);
    mPanel = new CInterfaceObject(*this);
    mObjects.Add(mPanel);
    mGuide = new CLucheg(*this);
    mObjects.Add(mGuide);
    // The level bar runs from 0 to capacity and starts at capacity * start, truncated. For
    // example, capacity 1000 and start 0.25 start the bar at 250.
    mLevelBar = new CLevelProgressBar(desc.speed, 100.0);
    mLevelBar->SetRange(*this, 0, desc.capacity,
                        static_cast<int32_t>(desc.capacity * static_cast<double>(desc.start)));
    mObjects.Add(mLevelBar);
    mEffectivityBar = new CEffectiveProgressBar(media, desc.effectcapacity);
    mEffectivityBar->SetRange(*this, 0, 2000, 0);
    mObjects.Add(mEffectivityBar);

    // The icons start with the charges carried in counters; TakeChargesFromIcons writes them back
    // before the objects go.
    mWhirlwindIcon = new CBonusIconBuxpb(*this, counters.whirlwindCharges);
    mObjects.Add(mWhirlwindIcon);
    mBubbleIcon = new CBonusIconBubble(*this, counters.bubbleCharges);
    mObjects.Add(mBubbleIcon);
    mSlowMotionIcon = new CBonusIconSlomo(*this, counters.slowMotionCharges);
    mSlowMotionIcon->SetClockAnimation(media.MakeAnimation(GameAnimation::SlomoClock));
    mObjects.Add(mSlowMotionIcon);
    mEvilForce = new CEvilForce(*this);
    mObjects.Add(mEvilForce);
    mGoodForce = new CGoodForce(*this);
    mObjects.Add(mGoodForce);

    // The menu button sits at the right end of the panel.
    Image* normal = media.GetImage(GameImage::Menu);
    const int32_t w = normal != nullptr ? normal->GetWidth() : 0;
    const int32_t h = normal != nullptr ? normal->GetHeight() : 0;
    // The button is 10 px from the right and bottom edges. A missing image gives it size 0 at
    // (mWidth - 10, mHeight - 10).
    mMenuButton = new zmButton(*this, mWidth - w - 10, mHeight - h - 10);
    mMenuButton->width = w;
    mMenuButton->height = h;
    mMenuButton->layer = 7;
    mMenuButton->SetImages(media, media.GetImageId(GameImage::Menu),
                           media.GetImageId(GameImage::MenuOver),
                           media.GetImageId(GameImage::MenuDown));
    mObjects.Add(mMenuButton);
}

void Board::AddedToManager(WidgetManager* manager) {
    zmWidget::AddedToManager(manager);
    // The manager is kept for focus changes, removals and ShowScreen hand-overs.
    mManager = manager;
    if (!skipSetup) {
        SetupLevel();
    }
    if (helpShown && mHelp != nullptr) {
        mHelp->FillTopicQueue();
        if (!HasWidget(mHelp.get())) {
            AddWidget(mHelp.get());
        }
    }
    // The intro is shown only when a level table was actually built.
    if (level <= mHost.GetLevelCount() && mTable != nullptr) {
        ShowLevelIntro();
    }
}

void Board::RemovedFromManager(WidgetManager* manager) {
    zmWidget::RemovedFromManager(manager);
    // The child widgets leave the board but stay owned by their unique_ptrs.
    RemoveAllWidgets(false, false);
}

// ---- Play. ----

void Board::Update() {
    zmWidget::Update();
    // The objects advance only while playing and not paused, and the board is marked dirty on
    // every such frame.
    if (boardState == kPlaying && !paused) {
        mObjects.UpdateAll();
        MarkDirty();
    }
}

void Board::Draw(Graphics* g) {
    // In any other state only the child widgets are drawn.
    switch (boardState) {
        case kPaused:
        case kPlaying:
        case kFadedOut:
        case kAnnouncing:
        case kStageComplete:
            mObjects.DrawAll(*g, mHost.Media());
            break;
        default:
            break;
    }
    zmWidget::Draw(g);
}

void Board::MouseMove(int x, int y) {
    cursorX = x;
    cursorY = y;
    mObjects.MouseMove(x, y);
}

void Board::MouseDrag(int x, int y) {
    cursorX = x;
    cursorY = y;
    if (boardState == kPlaying) {
        mObjects.MouseDrag(x, y);
    }
}

void Board::MouseDown(int x, int y, int clickCount) {
    zmWidget::MouseDown(x, y, clickCount);
    if (boardState != kPlaying) {
        return;
    }
    // A positive count presses on the objects. A negative count cancels bonus targeting and
    // finishes the bubble instead of deleting it.
    if (clickCount > 0) {
        pressed = true;
        mObjects.MouseDown(x, y);
    } else if (clickCount < 0 && bonusMode != BonusMode::kNone) {
        CancelTargeting(false);
    }
}

void Board::MouseUp(int x, int y, int clickCount) {
    zmWidget::MouseUp(x, y, clickCount);
    // Releases reach the objects in every state, so a press that began during play always ends.
    if (clickCount > 0) {
        mObjects.MouseUp(x, y);
        pressed = false;
    }
}

// A targeted bonus gives its charge back to its icon (with false as AddCharges' second argument)
// and the icon shows again. The bubble is either deleted now or finished. The highlight around the
// hover cell is cleared when the hover lies inside the table.
void Board::CancelTargeting(bool deleteBubble) {
    if (bonusMode == BonusMode::kWhirlwind && mWhirlwindIcon != nullptr) {
        mWhirlwindIcon->AddCharges(1, false);
        mWhirlwindIcon->state = CBonusIcon::Shown;
    } else if (bonusMode == BonusMode::kBubble) {
        if (mBubble != nullptr) {
            if (deleteBubble) {
                CBubble* bubble = mBubble;
                // The bubble is removed from the list before it is deleted, so mObjects never
                // holds the freed pointer.
                mObjects.Remove(bubble);
                delete bubble;
                mBubble = nullptr;
            } else {
                mBubble->Finish();
            }
        }
        if (mBubbleIcon != nullptr) {
            mBubbleIcon->AddCharges(1, false);
            mBubbleIcon->state = CBonusIcon::Shown;
        }
    }
    if (bonusMode != BonusMode::kNone && mTable != nullptr &&
        mTable->Inside(mTable->hoverA, mTable->hoverB)) {
        mTable->ClearHighlightAround(mTable->hoverA, mTable->hoverB);
    }
    bonusMode = BonusMode::kNone;
}

void Board::KeyDown(int key) {
    if (key != platform::vk::Escape || boardState == kFadedOut || boardState == kAnnouncing ||
        boardState == kNoPause || mFadeState != FADE_IDLE) {
        return;
    }
    // In kLeaving, Escape fades out with no next widget, so FadeOutDone only sets kFadedOut.
    if (boardState == kLeaving) {
        FadeOutWithCode(0);
    } else {
        ShowPauseDialog();
    }
}

void Board::ButtonClicked(int32_t) {
    mHost.StopAllSounds();
    PlaySound(GameSound::ButtonDown);
    // Setting the main menu as mNextWidget makes FadeOutDone leave the board and show the menu.
    if (boardState == kLeaving) {
        mNextWidget = mHost.GetMainMenu();
        FadeOutWithCode(0);
    } else {
        ShowPauseDialog();
    }
}

// Zero points change nothing and answer false. Points go to three counters, and each full step of
// a counter becomes a charge or a life, with the remainder kept. With step S, a counter at S - 10
// given 2S + 30 points reaches 3S + 20, which grants 3 charges and leaves 20.
bool Board::AddPoints(int32_t points) {
    if (points == 0) {
        return false;
    }
    counters.slowMotionCounter += points;
    counters.levelScore += points;
    counters.lifeCounter += points;
    if (counters.slowMotionCounter >= kPointsPerSlowMotion) {
        const int32_t charges = counters.slowMotionCounter / kPointsPerSlowMotion;
        counters.slowMotionCounter %= kPointsPerSlowMotion;
        if (mSlowMotionIcon != nullptr) {
            mSlowMotionIcon->AddCharges(charges, true);
        } else {
            counters.slowMotionCharges += charges;
        }
    }
    // Several lives may come at once, but the burst and the sound play only once.
    if (counters.lifeCounter >= kPointsPerLife) {
        lives += counters.lifeCounter / kPointsPerLife;
        counters.lifeCounter %= kPointsPerLife;
        if (mPanel != nullptr) {
            if (CParticleEffect* burst = mPanel->StartLifeBurst(mHost.Media())) {
                burst->ResetAt(kLifeBurstX, kLifeBurstY);
            }
        }
        PlaySound(GameSound::AddLive);
    }
    return true;
}

// Unlike AddPoints, this adds to the slow-motion counter only above level 15, plays no burst or
// sound, and reports its grants through the optional outputs, writing 0 when nothing was granted.
// Every call leaves both counters below their step, so at level 15 or below no charges come from
// here.
bool Board::AddBonusPoints(int32_t points, int16_t* slowMotionGranted, int16_t* livesGranted) {
    if (points == 0) {
        return false;
    }
    counters.levelScore += points;
    counters.lifeCounter += points;
    if (level > 15) {
        counters.slowMotionCounter += points;
    }
    const int32_t charges = counters.slowMotionCounter / kPointsPerSlowMotion;
    counters.slowMotionCounter %= kPointsPerSlowMotion;
    if (charges > 0) {
        if (mSlowMotionIcon != nullptr) {
            mSlowMotionIcon->AddCharges(charges, true);
        } else {
            counters.slowMotionCharges += charges;
        }
    }
    const int32_t gained = counters.lifeCounter / kPointsPerLife;
    counters.lifeCounter %= kPointsPerLife;
    lives += gained;
    if (slowMotionGranted != nullptr) {
        *slowMotionGranted = static_cast<int16_t>(charges);
    }
    if (livesGranted != nullptr) {
        *livesGranted = static_cast<int16_t>(gained);
    }
    return true;
}

void Board::AddWhirlwindProgress(int32_t count) {
    // Up to level 5, progress is not counted at all.
    if (level <= 5) {
        return;
    }
    counters.whirlwindProgress += count;
    // At most one charge is granted per call and the excess is carried. With step S, progress S -
    // 1 plus 3S gives one charge and leaves 3S - 1, which grants another on the next call.
    if (counters.whirlwindProgress >= kWhirlwindStep) {
        counters.whirlwindProgress -= kWhirlwindStep;
        if (mWhirlwindIcon != nullptr) {
            mWhirlwindIcon->AddCharges(1, true);
        } else {
            ++counters.whirlwindCharges;
        }
    }
}

void Board::Knockdown() {
    const double factor = CTable::KnockdownFactor(counters.knockdownCounter);
    // A factor of 0 leaves the bar's drain speed as it is and shows no overlay.
    if (factor == 0.0) {
        return;
    }
    if (mLevelBar != nullptr) {
        mLevelBar->ScaleDrainSpeed(factor);
    }
    ShowKnockdown();
}

void Board::SetPaused(bool flag, int32_t state) {
    SetDisabled(flag);
    paused = flag;
    // An explicit state of 0 or above wins; otherwise the flag alone chooses kPaused or kPlaying.
    boardState = state >= 0 ? state : (flag ? kPaused : kPlaying);
    if (!flag && mClock != nullptr) {
        mClock->ReBase();
    }
}

void Board::SetTimeRate(double rate) {
    if (mClock != nullptr) {
        mClock->SetTargetRate(rate);
    }
}

void Board::ResumePlay() {
    SetPaused(false);
    if (mManager != nullptr) {
        mManager->SetFocus(this);
    }
}

// ---- Level end. ----

void Board::LevelWon() {
    if (mTable == nullptr) {
        return;
    }
    mTable->phase = 2;
    SetDisabled(true);
    if (mLevelBar != nullptr) {
        mLevelBar->SetStopped(true);
    }
    // Whole milliseconds; a level played for over 24 days keeps the longest time there is.
    finishTime = mClock != nullptr
                     ? static_cast<int32_t>(std::clamp(mClock->GetTime(), 0.0, 2147483647.0))
                     : 0;
    if (slowMotionActive == 1 && mSlowMotionIcon != nullptr) {
        mSlowMotionIcon->End(false);
    }
    PlaySound(GameSound::BlocksInit);
    for (int32_t a = 0; a < mTable->columns; ++a) {
        for (int32_t b = 0; b < mTable->rows; ++b) {
            if (CBlock* block = mTable->BlockAt(a, b)) {
                block->SendOff();
            }
        }
    }
}

void Board::StageComplete() {
    // The game is saved before the dialog opens, so closing from the dialog still finds the
    // finished stage stored.
    SaveGame();
    ShowStageComplete();
}

// This copies the icons' charges into counters, so they outlive the objects and seed the next
// level's icons.
void Board::TakeChargesFromIcons() {
    if (mWhirlwindIcon != nullptr) {
        counters.whirlwindCharges = mWhirlwindIcon->charges;
    }
    if (mBubbleIcon != nullptr) {
        counters.bubbleCharges = mBubbleIcon->charges;
    }
    if (mSlowMotionIcon != nullptr) {
        counters.slowMotionCharges = mSlowMotionIcon->charges;
    }
}

void Board::SaveOnClose() {
    // This runs from the destructor and from the application's save. In kStageComplete the level
    // advances at most once, guarded by stageAdvanced, which SetupLevel clears. Other states leave
    // rebuildOnLoad as it was.
    const bool haveObjects = mTable != nullptr || mClock != nullptr;
    if (boardState == kPlaying) {
        rebuildOnLoad = false;
    } else if (boardState == kStageComplete) {
        // Closing during the stage-complete dialog keeps the next level, once.
        if (!stageAdvanced && haveObjects) {
            NextLevel();
        }
        rebuildOnLoad = true;
    }
    if (haveObjects) {
        SaveGame();
    }
}

void Board::NextLevel() {
    ++level;
    bestLevel = std::max(bestLevel, level);
    // The level score moves into the total and the per-level match counts start over.
    counters.totalScore += counters.levelScore;
    counters.levelScore = 0;
    counters.matchCounts.fill(0);
    TakeChargesFromIcons();
    stageAdvanced = true;
}

void Board::LoseLife() {
    --lives;
    SetPaused(true);
    ShowLivesLeft();
}

void Board::GameOver() {
    ClearSavedGame();
    ShowGameOver();
}

void Board::NewGame() {
    // After the reset, the header-only load may raise bestLevel from the saved game; level and
    // help are set only after that load.
    lives = 3;
    counters = BoardCounters{};
    bonusMode = BonusMode::kNone;
    bestLevel = 1;
    // A header-only read answers 0 by contract; what counts is the saved best level it sets.
    static_cast<void>(LoadGame(true));
    level = 1;
    helpShown = true;
}

void Board::LeaveBoard() {
    // Clearing skipSetup makes the next AddedToManager build a level afresh.
    skipSetup = false;
    DeleteObjects();
    if (mManager != nullptr && mWidgetManager != nullptr) {
        mManager->RemoveWidget(this);
    }
    mHost.WriteProfiles();
}

void Board::DeleteObjects() {
    TakeChargesFromIcons();
    // While the list is iterating, for example during an object's own update, the deletion is only
    // requested. The pointers are forgotten in both cases.
    if (mObjects.IsIterating()) {
        mObjects.RequestDeleteAll();
    } else {
        mObjects.DeleteAll();
    }
    ForgetObjects();
}

void Board::ForgetObjects() {
    lastThreeAt.reset();
    lastBigAt.reset();
    mBackground = nullptr;
    mPanel = nullptr;
    mGuide = nullptr;
    mWhirlwindIcon = nullptr;
    mBubbleIcon = nullptr;
    mSlowMotionIcon = nullptr;
    mTable = nullptr;
    mClock = nullptr;
    mLevelBar = nullptr;
    mEffectivityBar = nullptr;
    mEvilForce = nullptr;
    mGoodForce = nullptr;
    mBubble = nullptr;
    mMenuButton = nullptr;
}

// ---- Screens. ----

std::unique_ptr<BoardOverlay>& Board::OverlaySlot(BoardOverlay::Kind kind) {
    switch (kind) {
        case BoardOverlay::Kind::LivesLeft:
            return mLivesOverlay;
        case BoardOverlay::Kind::Knockdown:
            return mKnockdownOverlay;
        case BoardOverlay::Kind::LevelIntro:
            return mLevelOverlay;
        case BoardOverlay::Kind::SlowMotion:
        // Any kind not listed shares the slow-motion slot.
        default:
            return mSlowMotionOverlay;
    }
}

BoardOverlay* Board::GetOverlay(BoardOverlay::Kind kind) const {
    // The const_cast only reuses the slot lookup; nothing is changed.
    return const_cast<Board*>(this)->OverlaySlot(kind).get();
}

void Board::DropOverlay(std::unique_ptr<BoardOverlay>& overlay) {
    if (overlay != nullptr && HasWidget(overlay.get())) {
        RemoveWidget(overlay.get());
    }
    overlay.reset();
}

BoardOverlay* Board::OpenOverlay(BoardOverlay::Kind kind) {
    // An earlier overlay of the same kind is dropped first, so each kind has at most one. When the
    // host makes none, nothing is added and the answer is null.
    std::unique_ptr<BoardOverlay>& slot = OverlaySlot(kind);
    DropOverlay(slot);
    slot = mHost.MakeOverlay(kind, *this);
    if (slot == nullptr) {
        return nullptr;
    }
    slot->Resize(0, 0, mWidth, mHeight);
    AddWidget(slot.get());
    if (mManager != nullptr && mWidgetManager != nullptr) {
        mManager->SetFocus(slot.get());
    }
    return slot.get();
}

void Board::ShowPauseDialog() {
    // Pausing is skipped when already paused, so the board's current state is kept.
    if (!paused) {
        SetPaused(true);
    }
    mHost.ShowDialog(BoardHost::Dialog::Pause, *this);
}

void Board::ShowStageComplete() {
    // kStageComplete instead of kPaused tells SaveOnClose to advance the level on a close.
    SetPaused(true, kStageComplete);
    mHost.ShowDialog(BoardHost::Dialog::StageComplete, *this);
    PlaySound(GameSound::ScBegin);
}

void Board::ShowGameOver() {
    SetPaused(true);
    mHost.ShowDialog(BoardHost::Dialog::GameOver, *this);
    PlaySound(GameSound::GameOver);
}

void Board::ShowLivesLeft() {
    OpenOverlay(BoardOverlay::Kind::LivesLeft);
}

void Board::ShowKnockdown() {
    // An overlay already on the board is left standing, and then no sound plays.
    if (mKnockdownOverlay != nullptr && HasWidget(mKnockdownOverlay.get())) {
        return;
    }
    OpenOverlay(BoardOverlay::Kind::Knockdown);
    PlaySound(GameSound::Knockdown);
}

void Board::ShowLevelIntro() {
    SetPaused(true);
    introShowing = true;
    // This overrides the kPaused that SetPaused just set, so Escape and the focus loss ignore the
    // intro.
    boardState = kAnnouncing;
    OpenOverlay(BoardOverlay::Kind::LevelIntro);
    PlaySound(GameSound::ShowLevel);
}

void Board::ShowSlowMotion() {
    slowMotionShowing = true;
    OpenOverlay(BoardOverlay::Kind::SlowMotion);
    PlaySound(GameSound::SlomoUse);
}

void Board::HideSlowMotion() {
    if (mSlowMotionOverlay != nullptr) {
        mSlowMotionOverlay->Leave();
    }
}

void Board::LivesOverlayDone() {
    // With the board as the next widget, FadeOutDone removes it and shows it again; LeaveBoard's
    // cleared skipSetup makes that rebuild the level.
    mNextWidget = this;
    FadeOutWithCode(0);
}

void Board::LevelIntroDone() {
    introShowing = false;
    StartFadeIn();
}

void Board::FadeInDone() {
    // While the intro still shows the board stays announcing; otherwise a field still at phase 0
    // sounds its start and play resumes.
    if (introShowing) {
        boardState = kAnnouncing;
    } else {
        if (mTable != nullptr && mTable->phase == 0) {
            PlaySound(GameSound::TableInit);
        }
        SetPaused(false);
    }
    // If the window lost focus during the fade, the game pauses at once with the dialog.
    if (!mHost.IsWindowActive() && boardState != kAnnouncing && boardState != kNoPause) {
        SetPaused(true);
        ShowPauseDialog();
    }
}

void Board::FadeOutDone() {
    zmWidget::FadeOutDone();
    // With no next widget the board stays up, faded, in kFadedOut.
    if (mNextWidget == nullptr) {
        boardState = kFadedOut;
        return;
    }
    // The next widget and the manager are taken before LeaveBoard removes the board, and the
    // hand-over happens only when there was a manager.
    Widget* next = mNextWidget;
    mNextWidget = nullptr;
    WidgetManager* manager = mManager;
    LeaveBoard();
    if (manager != nullptr) {
        mHost.ShowScreen(*next, *manager);
    }
}

}  // namespace Vesk
