// Music: one track at a time with its fades, and the level tracks.
#include "GameAppTestSupport.h"
#include "sound/SoundInstance.h"
#include "sound/SoundManager.h"

namespace gameapptest {
namespace {

// The recording music logs each call it gets. The second SwitchMusic(5) adds nothing, as the track
// already plays. Switching from 3 to 5 logs the fade-out of 3 before the fade-in of 5.
TEST_F(GameAppTest, SwitchingFadesTheOldTrackOutAndTheNewOneIn) {
    auto music = std::make_unique<RecordingMusic>();
    // The reference is taken before the move; it stays valid as long as mGame owns the recorder.
    RecordingMusic& calls = *music;
    mGame->mMusicInterface = std::move(music);
    mGame->SwitchMusic(3);
    EXPECT_EQ(calls.mCalls, (std::vector<std::string>{"FadeIn 3 0 0.100000 loop"}));
    mGame->SwitchMusic(5);
    mGame->SwitchMusic(5);
    EXPECT_EQ(calls.mCalls,
              (std::vector<std::string>{"FadeIn 3 0 0.100000 loop", "FadeOut 3 stop 0.004000",
                                        "FadeIn 5 0 0.100000 loop"}));
    // The first fade-out logs "FadeOut 5", the fourth call, and leaves no current track. The
    // second then finds nothing to fade, so the count stays at 4.
    mGame->FadeOutMusic();
    mGame->FadeOutMusic();
    EXPECT_EQ(calls.mCalls.size(), 4u);
    EXPECT_EQ(mGame->mCurrentTrack, Vesk::GameApp::kNoTrack);
}

TEST_F(GameAppTest, EachQuarterOfTheLevelsHasItsTrack) {
    // These pairs mark the bounds of each quarter. Levels 0 to 25 get track 4, 26 to 50 track 1,
    // 51 to 75 track 2 and 76 to 100 track 0; 101, past the level count, gets -1.
    const std::pair<int, int> cases[] = {{0, 4},  {1, 4},  {25, 4}, {26, 1},  {50, 1},
                                         {51, 2}, {75, 2}, {76, 0}, {100, 0}, {101, -1}};
    for (const auto& [level, track] : cases) {
        EXPECT_EQ(Vesk::GameApp::LevelMusicTrack(level), track) << level;
    }
    mGame->mMusicInterface = std::make_unique<RecordingMusic>();
    mGame->mLevel = 30;
    mGame->PlayLevelMusic();
    EXPECT_EQ(mGame->mCurrentTrack, 1);
    // Level 101 maps to -1, so PlayLevelMusic leaves track 1, which level 30 started, playing.
    mGame->mLevel = 101;
    mGame->PlayLevelMusic();
    EXPECT_EQ(mGame->mCurrentTrack, 1);
}

}  // namespace
}  // namespace gameapptest

namespace gameapptest {
namespace {

// Hands out one recording instance per request; id 9 has none.
class Sounds : public Vesk::SoundManager {
public:
    // An instance that logs only pitch changes and plays into the manager's shared log; every
    // other call does nothing.
    struct Instance : Vesk::SoundInstance {
        explicit Instance(std::vector<std::string>* log) : mLog(log) {}
        void Release() override {}
        void SetBaseVolume(double) override {}
        void SetBasePan(int) override {}
        void AdjustPitch(double semitones) override {
            // The cast truncates toward zero, so -13.0 is logged as "pitch -13".
            mLog->push_back("pitch " + std::to_string(static_cast<int>(semitones)));
        }
        void SetVolume(double) override {}
        void SetPan(int) override {}
        bool Play(bool looping, bool autoRelease) override {
            mLog->push_back(std::string("play") + (looping ? " loop" : "") +
                            (autoRelease ? " release" : ""));
            return true;
        }
        void Stop() override {}
        bool IsPlaying() override { return false; }
        bool IsReleased() override { return false; }
        double GetVolume() override { return 1.0; }
        std::vector<std::string>* mLog;
    };
    bool Initialized() override { return true; }
    int LoadSoundByName(const std::string&) override { return -1; }
    bool LoadSound(int, const std::string&) override { return false; }
    void ReleaseSound(int) override {}
    void SetVolume(double) override {}
    bool SetBaseVolume(int, double) override { return false; }
    bool SetBasePan(int, int) override { return false; }
    // Id 9 yields no instance, for the no-instance path. Any other id gets a new instance each
    // call, owned by mInstances, so the returned pointer lives as long as the manager.
    Vesk::SoundInstance* GetSoundInstance(int id) override {
        if (id == 9) {
            return nullptr;
        }
        mInstances.push_back(std::make_unique<Instance>(&mLog));
        return mInstances.back().get();
    }
    void ReleaseSounds() override {}
    void ReleaseChannels() override {}
    double GetMasterVolume() override { return 1.0; }
    void SetMasterVolume(double) override {}
    void SetCooperativeWindow(platform::WindowId, bool) override {}
    void StopAllSounds() override {}
    int GetFreeSoundId() override { return 0; }
    int GetNumSounds() override { return 0; }

    std::vector<std::unique_ptr<Instance>> mInstances;
    std::vector<std::string> mLog;
};

// A game whose slow motion the test switches on and off through mSlow.
class SlowGame : public TestGame {
public:
    bool BoardSlowMotion() const override { return mSlow; }
    bool mSlow = false;
};

// On the fixture's data folder: a game going clears the cache of whatever folder it has.
using GameSoundTest = GameAppTest;

TEST_F(GameSoundTest, OnlySlowedSoundsDropThirteenSemitonesAndOnlyInSlowMotion) {
    // The old game is destroyed before the SlowGame is built, so two games never exist at once.
    mGame.reset();
    auto slow = std::make_unique<SlowGame>();
    SlowGame& game = *slow;
    mGame = std::move(slow);
    auto sounds = std::make_unique<Sounds>();
    Sounds& s = *sounds;
    // The game owns the manager; s stays usable while the game lives.
    game.mSoundManager = std::move(sounds);
    game.PlaySoundById(1, false, true);
    game.mSlow = true;
    game.PlaySoundById(1, true, false);
    game.PlaySoundById(1, false, true);
    game.PlaySoundById(9, false, true);  // no instance: nothing
    // Trace: the first call, outside slow motion, only plays. In slow motion, the call with true
    // as its second argument plays without a pitch change, while the next one logs "pitch -13"
    // before its play. Id 9 adds nothing.
    EXPECT_EQ(s.mLog, (std::vector<std::string>{"play release", "play loop release", "pitch -13",
                                                "play release"}));
}

}  // namespace
}  // namespace gameapptest
