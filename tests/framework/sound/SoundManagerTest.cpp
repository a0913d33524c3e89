// The sound manager over the engine's no-sound output: set-up, volumes, the
// mute rules and music with fades and cross-fades stepped with chosen frame
// times.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "SoundFixture.h"
#include "framework/core/app/Message.h"
#include "framework/core/app/MessageData.h"
#include "framework/core/properties/PropertyNode.h"
#include "framework/core/properties/PropertyValue.h"
#include "framework/sound/ResourceStream.h"
#include "framework/sound/Sound.h"
#include "framework/sound/SoundManager.h"
#include "sound/src/stream/osnd_stream.h"

namespace sound_manager_test {

namespace {

using Qmv2::Message;
using Qmv2::SmartPtr;
using Qmv2::SoundManager;
using Qmv2::SoundStream;
using QmvTest::Constant;
using QmvTest::WriteWav;

class SoundManagerTest : public QmvTest::SoundFixture {
protected:
    // Each call asks `GetInstance` again, so after `Create` or `ReleaseInstance` the helpers
    // follow whichever manager is current.
    SoundManager* Manager() { return SoundManager::GetInstance(); }

    // A music stream over a new WAV file of `seconds` of a constant level.
    SmartPtr<SoundStream> Music(const std::string& name, int seconds = 3)
    {
        // 44100 samples a second for `seconds` (3 by default) at a level of 8000. The stream is
        // given the same path under `sounds/`.
        WriteWav("sounds/" + name, Constant(static_cast<std::size_t>(44100 * seconds), 8000));
        // Only the file name is set here. `again` in the same-music test stays unopened after
        // `PlayMusic`, so no file is opened yet.
        SmartPtr<SoundStream> stream(new SoundStream);
        stream->SetFileName("sounds/" + name);
        return stream;
    }

    // The message goes straight to `OnMessage`, not through a queue. The mute tests read the
    // levels right after `Post` without stepping a frame.
    void Post(std::uint32_t id, bool value) { Manager()->OnMessage(Message(id, new Qmv2::TemplateMessageData<bool>(value))); }

    // The channel's volume as the engine holds it (absolute for streams). A
    // new manager's volumes are the sliders' top: a whole fade is heard at
    // the top level, 153.
    static int Heard(const SoundStream& stream) { return Channel(stream.GetChannel()).volume; }

    // Steps only the manager's `Update`, `count` times with `elapsed` ms each; `Frames(6, 16)` is
    // 96 ms of fades and delays. No audio is mixed, so stream positions move only where a test
    // calls `Mix`.
    void Frames(int count, int elapsed)
    {
        for (int i = 0; i < count; ++i) {
            Manager()->Update(elapsed);
        }
    }
};

// Set-up fails once through a minimum version the engine can't meet and once through a mix rate of
// 1000. On either failure every later call must answer false or null and open nothing.
TEST_F(SoundManagerTest, FailedSetUpLeavesAHarmlessSilentManager)
{
    SoundManager::EngineSetup tooNew;
    tooNew.output = OSND_OUTPUT_NOSOUND_NONREALTIME;
    tooNew.minimumVersion = 4.0f;
    SoundManager::EngineSetup badRate;
    badRate.output = OSND_OUTPUT_NOSOUND_NONREALTIME;
    badRate.mixRate = 1000;
    // Each pass ends with `ReleaseInstance`, so the second setup's `Create` can't find the first
    // manager already there.
    for (const SoundManager::EngineSetup& setup : {tooNew, badRate}) {
        SoundManager* manager = SoundManager::Create(setup);
        // `Create` returns the instance even when set-up fails, so callers can go on using it
        // without a null check.
        ASSERT_EQ(manager, SoundManager::GetInstance());
        EXPECT_FALSE(SoundManager::IsSoundUp());
        SmartPtr<SoundStream> music = Music("menu.wav");
        manager->SetSoundVolume(0.5f);
        manager->SetMusicVolume(0.5f);
        // `PlayMusic` returns nothing. Its failure shows in `music` staying closed and in the null
        // current stream checked below.
        manager->PlayMusic(music.Get(), 1.0f);
        EXPECT_FALSE(manager->PlayStream(music.Get(), nullptr, SoundManager::kMusicMode));
        EXPECT_FALSE(manager->PauseMusic());
        // A window message on a manager with no sound still goes through `OnMessage` and the next
        // `Update`.
        Post(Message::kMinimizedChanged, true);
        manager->Update(16);
        manager->StopMusic();
        EXPECT_FALSE(music->IsOpen());
        EXPECT_EQ(manager->GetCurrentStream(), nullptr);
        SoundManager::ReleaseInstance();
    }
}

TEST_F(SoundManagerTest, SetUpReachesTheEngineWithTheGameSettings)
{
    ASSERT_TRUE(StartManager());
    EXPECT_EQ(OSND_GetOutputRate(), 44100);
    EXPECT_GE(OSND_GetMaxChannels(), 32);
    // The mixer is only required to fall between the FPU and MMXP6 qualities, whichever one the
    // set-up picks.
    EXPECT_GE(OSND_GetMixer(), OSND_MIXER_QUALITY_FPU);
    EXPECT_LE(OSND_GetMixer(), OSND_MIXER_QUALITY_MMXP6);
    EXPECT_FLOAT_EQ(gOsnd.panSeparation, 1.0f);
    EXPECT_FLOAT_EQ(Manager()->GetSoundVolume(), 1.0f);
    EXPECT_FLOAT_EQ(Manager()->GetMusicVolume(), 1.0f);
}

TEST_F(SoundManagerTest, EffectsVolumeIsClampedAndHeldBackWhileTheGameIsMuted)
{
    ASSERT_TRUE(StartManager());
    // Out-of-range slider places are clamped to 0..1. The top, 1.0, is engine level 153, not the
    // engine's full scale.
    Manager()->SetSoundVolume(1.7f);
    EXPECT_FLOAT_EQ(Manager()->GetSoundVolume(), 1.0f);
    EXPECT_EQ(gOsnd.sfxMasterVolume, 153);
    Manager()->SetSoundVolume(-1.0f);
    EXPECT_FLOAT_EQ(Manager()->GetSoundVolume(), 0.0f);
    EXPECT_EQ(gOsnd.sfxMasterVolume, 0);

    // `ApplyVolumes` is called after each `SetGameMute` here, before the engine's master level is
    // read.
    Manager()->SetGameMute(true);
    Manager()->ApplyVolumes();
    // While muted the slider's place is kept (0.6) but the engine stays at 0. Unmuting applies the
    // kept place, which maps to level 132.
    Manager()->SetSoundVolume(0.6f);
    EXPECT_FLOAT_EQ(Manager()->GetSoundVolume(), 0.6f);
    EXPECT_EQ(gOsnd.sfxMasterVolume, 0);
    Manager()->SetGameMute(false);
    Manager()->ApplyVolumes();
    EXPECT_EQ(gOsnd.sfxMasterVolume, 132);
}

// Up to a new player's volumes a slider's place is the engine's level, as
// it always was; above it the level rises in even steps of loudness to a top
// that leaves the mix its headroom, for the effects and the music alike.
TEST_F(SoundManagerTest, TheSlidersLowerHalfIsTheLevelAndTheirTopLeavesHeadroom)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<SoundStream> music = Music("menu.wav");
    ASSERT_TRUE(Manager()->PlayStream(music.Get(), nullptr, SoundManager::kMusicMode));
    // Sets both sliders to the same place and steps one 16 ms frame before reading the music
    // channel. It then checks the music lands on the same level as the effects master, so one
    // curve serves both.
    const auto levels = [this, &music](float volume) {
        Manager()->SetSoundVolume(volume);
        Manager()->SetMusicVolume(volume);
        Frames(1, 16);
        EXPECT_EQ(Heard(*music), gOsnd.sfxMasterVolume) << volume;
        return gOsnd.sfxMasterVolume;
    };
    // Levels for the places: 0.25 gives 63, 0.5 gives 127 and 1.0 gives 153. The upper half of the
    // slider only spans 127..153.
    EXPECT_EQ(levels(0.25f), 63);
    EXPECT_EQ(levels(0.5f), 127);
    EXPECT_EQ(levels(1.0f), 153);
    // The getter returns the slider's place, not the engine level it was turned into.
    EXPECT_FLOAT_EQ(Manager()->GetSoundVolume(), 1.0f) << "the slider's place is kept";
    int last = 0;
    // The 101 places from 0 to 1 must never give a lower level than the place before.
    for (int step = 0; step <= 100; ++step) {
        const int level = levels(step / 100.0f);
        EXPECT_GE(level, last) << "rises with the slider, at " << step;
        last = level;
    }
}

// Eight copies of a sound started in one block of the game's mix, at a new
// player's volume: each plays on a channel of its own and not a sample of the
// mix reaches full scale, though four would pass it. One copy alone is
// mixed within 0.1 dB of how the 16-bit mixer the engine would pick by itself
// mixes it.
TEST_F(SoundManagerTest, CopiesStartedInOneBlockStayUnderFullScaleAndOneSoundsAsBefore)
{
    // A struck 1 kHz tone dying away over 400 ms, peaking as loud as the
    // game's sound files do (-1.5 dBFS).
    std::vector<std::int16_t> tone(44100 * 4 / 10);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        // A peak of 27500 is about -1.5 dBFS. The decay constant of 80 ms leaves the 400 ms (17640
        // samples) tail near silence.
        const double v = 27500.0 * std::exp(-t / 0.08) * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
        tone[i] = static_cast<std::int16_t>(std::lround(v));
    }
    WriteWav("sounds/tap.wav", tone);
    // Resets the effects slider to 0.5 on every call, because a manager made by a later `Create`
    // starts at the top. It loads a new `Sound`, plays `copies` of it, and returns only what
    // `Mix(20)` captures after clearing the buffer.
    const auto heard = [this](int copies) {
        Manager()->SetSoundVolume(0.5f);
        SmartPtr<Qmv2::Sound> sound(new Qmv2::Sound);
        EXPECT_EQ(sound->Load("sounds/tap.wav", 0), 0);
        for (int i = 0; i < copies; ++i) {
            EXPECT_GE(sound->Play(1.0f, 0.0f, 1.0f, false), 0);
        }
        // Each copy must take a channel of its own, so eight copies are eight voices summed in the
        // mix.
        EXPECT_EQ(OSND_GetChannelsPlaying(), copies) << "a channel for each copy";
        captured.clear();
        Mix(20);
        return captured;
    };

    ASSERT_TRUE(StartManager());
    const std::vector<std::int16_t> eight = heard(8);
    ASSERT_FALSE(eight.empty());
    // Counts samples at either end of the 16-bit range, meaning samples that were clipped.
    const auto fullScale = std::count_if(eight.begin(), eight.end(),
                                         [](std::int16_t sample) { return sample >= 32767 || sample <= -32768; });
    EXPECT_EQ(fullScale, 0) << "samples of eight copies at full scale";
    const int loudest = *std::max_element(eight.begin(), eight.end());
    EXPECT_GT(loudest, 24000) << "eight copies are as loud as the mix lets them be";
    // One copy on the same manager, compared below with the 16-bit mixer's output.
    const std::vector<std::int16_t> one = heard(1);

    // A second set-up that asks for the MMXP6 mixer explicitly. `heard` then reproduces the same
    // single copy under it.
    SoundManager::EngineSetup sixteenBits;
    sixteenBits.output = OSND_OUTPUT_NOSOUND_NONREALTIME;
    sixteenBits.mixer = OSND_MIXER_QUALITY_MMXP6;
    ASSERT_NE(SoundManager::Create(sixteenBits), nullptr);
    ASSERT_TRUE(SoundManager::IsSoundUp());
    const std::vector<std::int16_t> before = heard(1);
    ASSERT_EQ(one.size(), before.size());
    // 0.1 dB is 1.16 % of a sample; two steps of the last bit for the
    // rounding of the start's volume ramp.
    std::size_t apart = 0;
    for (std::size_t i = 0; i < one.size(); ++i) {
        // The allowed gap grows with the sample. For a reference sample of 10000, up to 118 apart
        // passes (116 + 2).
        apart += std::abs(one[i] - before[i]) > std::abs(before[i]) * 0.0116 + 2.0 ? 1 : 0;
    }
    EXPECT_EQ(apart, 0u) << "samples of one copy more than 0.1 dB from the 16-bit mixer's";
    // Keeps the comparison from passing on two silent captures.
    EXPECT_GT(*std::max_element(one.begin(), one.end()), 8000) << "one copy is heard";
}

TEST_F(SoundManagerTest, TheLatestWindowReportDecidesTheMute)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<SoundStream> music = Music("menu.wav");
    Manager()->SetMusicVolume(0.5f);
    ASSERT_TRUE(Manager()->PlayStream(music.Get(), nullptr, SoundManager::kMusicMode));
    // A music slider of 0.5 gives level 127, the same as the effects curve.
    EXPECT_EQ(Heard(*music), 127);
    Manager()->SetSoundVolume(0.8f);

    // The mute takes hold at once: effects master and music channel both drop to 0 with no frame
    // stepped.
    Post(Message::kMinimizedChanged, true);
    EXPECT_TRUE(Manager()->IsWindowMute());
    EXPECT_EQ(gOsnd.sfxMasterVolume, 0);
    EXPECT_EQ(Heard(*music), 0);
    // Frames while muted keep the music silent.
    Frames(3, 16);
    EXPECT_EQ(Heard(*music), 0);
    // Re-activated while still minimised: the latest report unmutes.
    Post(Message::kActivationChanged, true);
    EXPECT_FALSE(Manager()->IsWindowMute());
    EXPECT_EQ(gOsnd.sfxMasterVolume, 142);
    EXPECT_EQ(Heard(*music), 127);

    Post(Message::kActivationChanged, false);
    EXPECT_EQ(Heard(*music), 0);
    Post(Message::kMinimizedChanged, false);
    EXPECT_EQ(Heard(*music), 127);

    // Other messages and data of another kind change nothing.
    Manager()->OnMessage(Message(Message::kMinimizedChanged, new Qmv2::ScrollMessageData(1.0f)));
    Manager()->OnMessage(Message(Message::kActivationChanged));
    Manager()->OnMessage(Message(Message::kSessionLock, new Qmv2::TemplateMessageData<bool>(true)));
    EXPECT_FALSE(Manager()->IsWindowMute());
    EXPECT_EQ(Heard(*music), 127);
}

TEST_F(SoundManagerTest, AFadeReachesItsTargetOnTheSeventhSixteenMillisecondFrame)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<SoundStream> music = Music("menu.wav");
    ASSERT_TRUE(Manager()->PlayStream(music.Get(), nullptr, SoundManager::kMusicMode));
    // Going from 0 to 1 over 100 ms moves 0.01 each ms. Six 16 ms frames (96 ms) reach 0.96, heard
    // as 146 of the top 153.
    music->SetFade(0.0f, 1.0f, 100);
    Frames(6, 16);
    EXPECT_NEAR(music->GetFadeVolume(), 0.96f, 1e-4f);
    EXPECT_EQ(Heard(*music), 146);
    // The seventh frame would pass 1.0 (112 ms), and the fade stops exactly at its target.
    Frames(1, 16);
    EXPECT_FLOAT_EQ(music->GetFadeVolume(), 1.0f);
    EXPECT_EQ(Heard(*music), 153);

    // Downwards, and a duration of 0 counts as 1 ms.
    music->SetFade(1.0f, 0.25f, 0);
    // With 0 counted as 1 ms, one frame lands on 0.25, heard as 38 (153 × 0.25 = 38.25).
    Frames(1, 16);
    EXPECT_FLOAT_EQ(music->GetFadeVolume(), 0.25f);
    EXPECT_EQ(Heard(*music), 38);
}

TEST_F(SoundManagerTest, CrossFadeDelaysTheNewMusicThenSwaps)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<SoundStream> menu = Music("menu.wav");
    SmartPtr<SoundStream> game = Music("game.wav");
    // From silence: the first music waits out the delay, fades in and
    // becomes the current one.
    Manager()->PlayMusic(menu.Get(), 1.0f);
    EXPECT_EQ(Manager()->GetCurrentStream(), nullptr);
    EXPECT_EQ(Heard(*menu), 0);
    // Thirteen 50 ms frames are 650 ms: 600 of delay plus 50 ms of a 100 ms fade-in, so 76, about
    // half of 153.
    Frames(13, 50);  // 600 ms of delay, then half the fade
    EXPECT_EQ(Heard(*menu), 76);
    EXPECT_TRUE(Manager()->IsCrossFading());
    Frames(1, 50);
    EXPECT_EQ(Manager()->GetCurrentStream(), menu.Get());
    EXPECT_FALSE(Manager()->IsCrossFading());
    EXPECT_EQ(Heard(*menu), 153);

    // A second music is opened at once and becomes the next stream, silent until its delay ends.
    Manager()->PlayMusic(game.Get(), 0.8f);
    EXPECT_TRUE(Manager()->IsCrossFading());
    EXPECT_EQ(Manager()->GetNextStream(), game.Get());
    EXPECT_TRUE(game->IsOpen());
    EXPECT_EQ(Heard(*game), 0);
    // 630 ms: the delay ends below 0 and the new music is rewound, while the
    // old one has faded to 0.37.
    for (int i = 0; i < 8; ++i) {
        Mix();
        Manager()->Update(70);
    }
    Mix();
    const int beforeRewind = OSND_Stream_GetPosition(game->GetStream());
    // Nine frames of 70 ms are 630 ms, 30 ms past the 600 ms delay. The delay reads 0 afterwards,
    // not -30. The old music lost 0.63 of its volume, about 1/1000 per ms.
    Manager()->Update(70);
    EXPECT_EQ(Manager()->GetStartDelay(), 0);
    EXPECT_FLOAT_EQ(game->GetFadeVolume(), 0.0f);
    EXPECT_NEAR(menu->GetFadeVolume(), 0.37f, 1e-4f);
    EXPECT_LT(OSND_Stream_GetPosition(game->GetStream()), beforeRewind);
    // The new one fades in over 100 ms, then waits for the old one.
    Frames(2, 70);
    EXPECT_NEAR(game->GetFadeVolume(), 0.8f, 1e-4f);
    EXPECT_EQ(Heard(*game), 122);
    EXPECT_TRUE(Manager()->IsCrossFading());
    // The old one has 0.37 left at 1/1000 per ms. After 630 + 350 ms it still has 0.02, and the
    // next 70 ms frame ends the cross-fade; the old stream is closed and its channel released.
    Frames(3, 70);
    EXPECT_TRUE(Manager()->IsCrossFading());
    Frames(1, 70);
    EXPECT_FALSE(Manager()->IsCrossFading());
    EXPECT_EQ(Manager()->GetCurrentStream(), game.Get());
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(menu->GetChannel(), -1);
}

TEST_F(SoundManagerTest, ADelayEndingOnZeroDoesNotRewind)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<SoundStream> menu = Music("menu.wav");
    SmartPtr<SoundStream> game = Music("game.wav");
    ASSERT_TRUE(Manager()->PlayStream(menu.Get(), nullptr, SoundManager::kMusicMode));
    Manager()->PlayMusic(game.Get(), 1.0f);
    const int opened = OSND_Stream_GetPosition(game->GetStream());
    // Six 100 ms updates bring the 600 ms delay to exactly 0. Only a delay that goes below 0
    // rewinds, so the position the mixing reached is kept.
    for (int i = 0; i < 6; ++i) {
        Mix(4);
        Manager()->Update(100);
    }
    EXPECT_EQ(Manager()->GetStartDelay(), 0);
    // Still where the silent playing took it: a rewind would have read the
    // file again from its start.
    EXPECT_GT(OSND_Stream_GetPosition(game->GetStream()), opened);
}

TEST_F(SoundManagerTest, SameMusicOnlyFadesToTheNewVolume)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<SoundStream> menu = Music("menu.wav");
    ASSERT_TRUE(Manager()->PlayStream(menu.Get(), nullptr, SoundManager::kMusicMode));
    OSND_STREAM* engineStream = menu->GetStream();
    Mix(8);
    // A position above 0 makes it visible if the same music were restarted.
    const int position = OSND_Stream_GetPosition(engineStream);
    ASSERT_GT(position, 0);

    // Another object for the same file (a reloaded resource) counts as the same music.
    SmartPtr<SoundStream> again = Music("menu.wav");
    // Same file, so there is no cross-fade and no new engine stream. The playing stream only gets
    // a new fade target.
    Manager()->PlayMusic(again.Get(), 0.5f);
    EXPECT_FALSE(Manager()->IsCrossFading());
    EXPECT_EQ(Manager()->GetCurrentStream(), menu.Get());
    EXPECT_EQ(menu->GetStream(), engineStream);
    EXPECT_GE(OSND_Stream_GetPosition(engineStream), position);
    EXPECT_FLOAT_EQ(menu->GetFadeTarget(), 0.5f);
    // Going from 1.0 to 0.5 at 0.5/1000 per ms takes 1000 ms, the same pace as the cross-fade's
    // fade-out.
    EXPECT_NEAR(menu->GetFadeStep(), 0.5f / 1000.0f, 1e-7f);
    EXPECT_FALSE(again->IsOpen());
}

TEST_F(SoundManagerTest, ASecondMusicDuringACrossFadeClosesTheOutgoingOne)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<SoundStream> menu = Music("menu.wav");
    SmartPtr<SoundStream> game = Music("game.wav");
    SmartPtr<SoundStream> trophy = Music("trophy.wav");
    ASSERT_TRUE(Manager()->PlayStream(menu.Get(), nullptr, SoundManager::kMusicMode));
    Manager()->PlayMusic(game.Get(), 1.0f);
    Frames(3, 16);
    // The outgoing `menu` is closed at once. The incoming `game` is promoted to current and faded
    // toward 0 even though it was still in its delay after 48 ms, and `trophy` starts a full
    // delay.
    Manager()->PlayMusic(trophy.Get(), 1.0f);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(Manager()->GetCurrentStream(), game.Get());
    EXPECT_EQ(Manager()->GetNextStream(), trophy.Get());
    EXPECT_TRUE(Manager()->IsCrossFading());
    EXPECT_EQ(Manager()->GetStartDelay(), SoundManager::kCrossFadeDelayMs);
    EXPECT_FLOAT_EQ(game->GetFadeTarget(), 0.0f);
    EXPECT_TRUE(trophy->IsOpen());
}

TEST_F(SoundManagerTest, PausedMusicResumesWhereItStopped)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<SoundStream> menu = Music("menu.wav");
    ASSERT_TRUE(Manager()->PlayStream(menu.Get(), nullptr, SoundManager::kMusicMode));
    Mix(20);
    ASSERT_TRUE(Manager()->PauseMusic());
    EXPECT_TRUE(Manager()->IsMusicPaused());
    // Pausing records the engine position. `Mix(10)` below must leave it there, and a second pause
    // answers false.
    const int saved = menu->GetSavedPosition();
    EXPECT_GT(saved, 0);
    EXPECT_FALSE(Manager()->PauseMusic());  // already paused
    Mix(10);
    EXPECT_EQ(OSND_Stream_GetPosition(menu->GetStream()), saved);

    // Playing the paused stream again resumes from the saved position and clears it to 0.
    ASSERT_TRUE(Manager()->PlayStream(menu.Get(), nullptr, SoundManager::kMusicMode));
    EXPECT_FALSE(Manager()->IsMusicPaused());
    EXPECT_EQ(menu->GetSavedPosition(), 0);
    EXPECT_GE(OSND_Stream_GetPosition(menu->GetStream()), saved);
}

TEST_F(SoundManagerTest, APendingPauseWaitsForTheFadeToEnd)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<SoundStream> menu = Music("menu.wav");
    ASSERT_TRUE(Manager()->PlayStream(menu.Get(), nullptr, SoundManager::kMusicMode));
    Manager()->FadeMusic(1.0f, 0.0f);
    // A pending pause waits for the fade. It is still playing after 192 ms and paused by 208 ms,
    // so the fade ends in between, and the flag clears when the pause is taken.
    Manager()->SetPausePending(true);
    Frames(12, 16);
    EXPECT_FALSE(Manager()->IsMusicPaused());
    Frames(1, 16);
    EXPECT_TRUE(Manager()->IsMusicPaused());
    EXPECT_FALSE(Manager()->IsPausePending());
}

TEST_F(SoundManagerTest, UnopenableMusicAnswersFalseAndKeepsNoChannel)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<SoundStream> missing(new SoundStream);
    missing->SetFileName("sounds/missing.ogg");
    // A file that can't be opened answers false and leaves the stream closed.
    EXPECT_FALSE(Manager()->PlayStream(missing.Get(), nullptr, SoundManager::kMusicMode));
    EXPECT_FALSE(missing->IsOpen());
    // These record the answers for the two-argument forms: true when both arguments are the same
    // unopened stream, and false with a null first argument. Closing a stream that was never
    // opened also answers false.
    EXPECT_TRUE(Manager()->PlayStream(missing.Get(), missing.Get(), SoundManager::kMusicMode));
    EXPECT_FALSE(Manager()->PlayStream(nullptr, missing.Get(), SoundManager::kMusicMode));
    EXPECT_FALSE(Manager()->CloseStream(missing.Get()));
}

TEST_F(SoundManagerTest, SyncPointsAreAddedAtEveryOpenInFileOrder)
{
    ASSERT_TRUE(StartManager());
    WriteWav("sounds/game.wav", Constant(44100, 8000));
    std::ofstream("sounds/game_sync.xml")
        << "<?xml version=\"1.0\" ?>\n<root><Vector id=\"SyncPoints\">"
           "<Node value=\"1000\" /><Node value=\"500\" /></Vector></root>\n";
    SmartPtr<Qmv2::PropertyNode> node(new Qmv2::PropertyNode("MUSIC_game", "Stream"));
    node->AddChild(new Qmv2::PropertyValue("file", "String", "sounds/game.wav"));
    node->AddChild(new Qmv2::PropertyValue("syncpointsfile", "String", "sounds/game_sync.xml"));
    node->AddChild(new Qmv2::PropertyValue("volume", "String", "0.5"));
    SmartPtr<Qmv2::ResourceStream> resource(new Qmv2::ResourceStream(node.Get()));
    resource->Load();
    ASSERT_TRUE(resource->IsLoaded()) << resource->ToString();
    SoundStream* stream = resource->GetStream();
    ASSERT_EQ(stream->GetSyncPoints().GetCount(), 2);
    EXPECT_EQ(stream->GetSyncPoints()[0], 1000);
    EXPECT_EQ(stream->GetSyncPoints()[1], 500);
    EXPECT_FALSE(stream->IsOpen());  // opened only when played
    EXPECT_EQ(resource->ToString().rfind("Object: not 0; SyncPoints: \"sounds/game_sync.xml\"", 0), 0u);

    // Playing and closing twice checks that each open adds the points again: exactly two, not none
    // and not four.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(Manager()->PlayStream(stream, nullptr, SoundManager::kMusicMode));
        // The resource's `volume` of 0.5 at the top level 153 gives 76.
        EXPECT_EQ(Heard(*stream), 76);  // the resource's volume 0.5
        OsndSyncList* list = &stream->GetStream()->sync;
        ASSERT_NE(list, nullptr);
        std::vector<std::uint32_t> offsets;
        // The engine's list has sentinel `head` and `tail` nodes. The walk starts after `head` and
        // stops at `tail`.
        for (OsndSyncPoint* point = list->head.next; point != nullptr && point != &list->tail; point = point->next) {
            offsets.push_back(point->offset);
        }
        EXPECT_EQ(offsets, (std::vector<std::uint32_t>{500, 1000}));  // the engine sorts them
        ASSERT_TRUE(Manager()->CloseStream(stream));
        EXPECT_EQ(stream->GetChannel(), -1);
    }
}

TEST_F(SoundManagerTest, StreamResourceErrors)
{
    ASSERT_TRUE(StartManager());
    SmartPtr<Qmv2::PropertyNode> node(new Qmv2::PropertyNode("MUSIC_none", "Stream"));
    node->AddChild(new Qmv2::PropertyValue("file", "String", "sounds/none.ogg"));
    SmartPtr<Qmv2::ResourceStream> missing(new Qmv2::ResourceStream(node.Get()));
    missing->Load();
    EXPECT_EQ(missing->GetErrorCode(), Qmv2::ResourceObject::kErrorFileNotFound);

    // A piece the engine cannot open fails with the rest of the data, not
    // when it is due to play.
    std::ofstream("sounds/none.ogg", std::ios::binary) << std::string("OggS\0\x02", 6);
    SmartPtr<Qmv2::ResourceStream> damaged(new Qmv2::ResourceStream(node.Get()));
    damaged->Load();
    EXPECT_EQ(damaged->GetErrorCode(), Qmv2::ResourceObject::kErrorInvalidFormat);
    std::remove("sounds/none.ogg");

    WriteWav("sounds/game.wav", Constant(4410, 8000));
    std::ofstream("sounds/broken.xml") << "<root><Node id=\"Other\" /></root>\n";
    // The node gains a WAV file entry and a sync file without a `SyncPoints` vector. The failure
    // is reported as a sub-resource error.
    node->AddChild(new Qmv2::PropertyValue("file", "String", "sounds/game.wav"));
    node->AddChild(new Qmv2::PropertyValue("syncpointsfile", "String", "sounds/broken.xml"));
    SmartPtr<Qmv2::ResourceStream> broken(new Qmv2::ResourceStream(node.Get()));
    broken->Load();
    EXPECT_FALSE(broken->IsLoaded());
    EXPECT_EQ(broken->GetErrorCode(), Qmv2::ResourceObject::kErrorSubResource);
    // Unloading clears both the error and the content.
    broken->Unload();
    EXPECT_EQ(broken->GetErrorCode(), Qmv2::ResourceObject::kErrorNone);
    EXPECT_EQ(broken->GetContent(), nullptr);
}

TEST_F(SoundManagerTest, UnloadingPlayingMusicLeavesTheManagerAValidStream)
{
    ASSERT_TRUE(StartManager());
    WriteWav("sounds/game.wav", Constant(44100, 8000));
    SmartPtr<Qmv2::PropertyNode> node(new Qmv2::PropertyNode("MUSIC_game", "Stream"));
    node->AddChild(new Qmv2::PropertyValue("file", "String", "sounds/game.wav"));
    SmartPtr<Qmv2::ResourceStream> resource(new Qmv2::ResourceStream(node.Get()));
    resource->Load();
    // The music is queued for the cross-fade delay, and the resource is unloaded before the delay
    // ends.
    Manager()->PlayMusic(resource->GetStream(), 1.0f);
    resource->Unload();
    // 700 ms covers the 600 ms delay and the 100 ms fade-in, so the stream has become current
    // despite the unload.
    Frames(14, 50);
    ASSERT_NE(Manager()->GetCurrentStream(), nullptr);
    Mix(2);
    // Stopping must close the stream the manager still holds.
    Manager()->StopMusic();
    EXPECT_FALSE(Manager()->GetCurrentStream()->IsOpen());
}

}  // namespace

}  // namespace sound_manager_test
