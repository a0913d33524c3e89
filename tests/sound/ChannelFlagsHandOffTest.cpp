// Flags that a play reads and marks under the mixer's lock change under that
// lock on every path: a change beside a play waits for it, and none is lost.
#include "OsbWriterSupport.h"
#include "SoundTestSupport.h"
#include "WaitSupport.h"
#include "platform/media/FfmpegLibrary.h"
#include "sound/src/format/format_dshow.h"
#include "sound/src/stream/osnd_stream.h"
#include "sound/src/system/system_pause.h"
#include "sound/src/system/system_thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace channel_flags_hand_off_test {

namespace {

thread_local bool tPlayer = false;
// The party whose wait for the mixer's lock a test looks for.
thread_local bool tParty = false;

class ChannelFlagsHandOff : public NonRealtimeEngine {
 protected:
  void SetUp() override {
    NonRealtimeEngine::SetUp();
    sample = OSND_Sample_Alloc(-1, 4000, OSND_MODE_16BITS | OSND_MODE_LOOP_NORMAL, 44100, 255, 128, 255);
  }
  // Whether `act` waits for a play stopped where it has chosen its channel.
  bool ActWaitsForAPlay(const std::function<void()> &act) {
    SystemPausePoint chosen("channel.take.chosen", [] { return tPlayer; });
    std::thread player([this] {
      tPlayer = true;
      EXPECT_GE(OSND_PlaySound(OSND_FREE, sample), 0);
    });
    const bool waits = chosen.WaitReached(kActDeadlineMs) &&
                       ActWaits("lock.waiting", act, [&] { chosen.Release(); },
                                [] { return SystemThread_LockWaitedFor() == gOsnd.mixer->lock; });
    chosen.Release();
    player.join();
    return waits;
  }
  // Holds a play where it has chosen its channel (the mixer's lock held),
  // makes `go` (which lets a party on) and answers whether the party (a
  // thread marked tParty) begins to wait for the mixer's lock before
  // `ended` turns true. `whileWaiting` is made while it waits, before the
  // play is let go.
  bool PartyWaitsForAPlay(const std::function<void()> &go, const std::function<bool()> &ended,
                          const std::function<void()> &whileWaiting) {
    SystemPausePoint chosen("channel.take.chosen", [] { return tPlayer; });
    std::thread player([this] {
      tPlayer = true;
      EXPECT_GE(OSND_PlaySound(OSND_FREE, sample), 0);
    });
    bool waits = false;
    if (chosen.WaitReached(kActDeadlineMs)) {
      SystemPausePoint waiting("lock.waiting",
                               [] { return tParty && SystemThread_LockWaitedFor() == gOsnd.mixer->lock; });
      go();
      EXPECT_TRUE(PollUntil([&] { return ended() || waiting.Reached(); }, kActDeadlineMs))
          << "the party neither ended nor began to wait";
      waits = waiting.Reached();
      if (waits) whileWaiting();
    } else {
      ADD_FAILURE() << "the play did not choose a channel";
      go();
    }
    chosen.Release();
    player.join();
    return waits;
  }
  // A media channel's flags, read without the lock while a play holds it
  // and the party that would change them waits for it.
  static uint32_t FlagsOf(int channel) { return gOsnd.channels[channel].flags; }
  static bool Has(int channel, uint32_t flag) {
    SystemLockGuard guard(gOsnd.mixer->lock);
    return (gOsnd.channels[channel].flags & flag) != 0;
  }
  OSND_SAMPLE *sample = nullptr;
};

}  // namespace

TEST_F(ChannelFlagsHandOff, AReservationWaitsForAPlay) {
  EXPECT_TRUE(ActWaitsForAPlay([] { OSND_SetReserved(OSND_ALL, true); }));
  EXPECT_TRUE(Has(0, OSND_CHANFLAG_RESERVED) && Has(7, OSND_CHANFLAG_RESERVED));
}

// The master volume's walk reads each channel's sample and flags.
TEST_F(ChannelFlagsHandOff, AMasterVolumeChangeWaitsForAPlay) {
  EXPECT_TRUE(ActWaitsForAPlay([] { OSND_SetSFXMasterVolume(200); }));
}

TEST_F(ChannelFlagsHandOff, ASampleModeOrLoopChangeWaitsForAPlay) {
  EXPECT_TRUE(ActWaitsForAPlay([this] { OSND_Sample_SetMode(sample, OSND_MODE_LOOP_BIDI); }));
  EXPECT_TRUE(ActWaitsForAPlay([this] { OSND_Sample_SetLoopPoints(sample, 10, 100); }));
}

// A selection of a bank entry of another channel count lays the stream's
// sample out anew: its data freed and made again, its mode and channel count
// changed. A play of that sample reads them under the mixer's lock, so the
// relayout waits while a play holds it, and changes nothing before.
TEST_F(ChannelFlagsHandOff, ARelayoutOfAPlayingStreamsSampleWaitsForAPlayAndChangesNothingMeanwhile) {
  Entry stereo = Pcm16(8000);
  stereo.length = 4000;
  stereo.mode = (stereo.mode & ~OSND_MODE_MONO) | OSND_MODE_STEREO;
  stereo.channels = 2;
  const std::vector<uint8_t> bank = Bank({Pcm16(4000), stereo});
  OSND_STREAM *s = OSND_Stream_Open(reinterpret_cast<const char *>(bank.data()), OSND_MODE_MEMORY, 0, int(bank.size()));
  ASSERT_NE(s, nullptr) << OSND_GetError();
  ASSERT_GE(OSND_Stream_Play(OSND_FREE, s), 0) << OSND_GetError();
  sample = s->sample;  // the play below plays the stream's own sample
  ASSERT_EQ(sample->channels, 1);
  std::atomic<bool> ended{false}, selected{false};
  std::optional<SystemPausePoint> locking(std::in_place, "sample.relayout.locking", [] { return tParty; });
  std::thread selector([&] {
    tParty = true;
    selected = OSND_Stream_SetSubStream(s, 1);
    ended = true;
  });
  const bool reached = locking->WaitReached(kActDeadlineMs);
  EXPECT_TRUE(reached) << "the selection laid nothing out anew";
  const uint8_t *data = sample->data;
  const unsigned mode = sample->mode;
  const int channels = sample->channels;
  const auto unchanged = [&] {
    EXPECT_EQ(sample->data, data) << "the data was freed";
    EXPECT_EQ(sample->mode, mode);
    EXPECT_EQ(sample->channels, channels);
  };
  const bool waits =
      reached && PartyWaitsForAPlay([&] { locking.reset(); }, [&] { return ended.load(); }, unchanged);
  locking.reset();
  selector.join();
  EXPECT_TRUE(waits) << "the relayout did not wait for the play's lock";
  EXPECT_TRUE(selected.load()) << OSND_GetError();
  EXPECT_EQ(sample->channels, 2);
  OSND_StopSound(OSND_ALL);
  EXPECT_TRUE(OSND_Stream_Close(s));
}

// A media stream's close takes its graph away from its channel under the
// mixer's lock, which the calls on a channel hold while they call its slots
// (a play holds it here): the close waits for the lock with the channel
// still claimed and its graph still there for the slots, and only then lets
// go of both.
TEST_F(ChannelFlagsHandOff, AMediaCloseTakesItsGraphAwayOnlyUnderTheMixersLock) {
  if (!wmf::FfmpegLibrary::Get()) GTEST_SKIP() << "this build plays no media files";
  const std::string path = TestFile("channel-flags-hand-off", "tone.au");
  WriteAuTone(path, 4000);
  OSND_STREAM *s = OSND_Stream_Open(path.c_str(), OSND_MODE_LOOP_OFF, 0, 0);
  ASSERT_NE(s, nullptr) << OSND_GetError();
  OsndChannel *media = nullptr;
  for (int i = 0; i < gOsnd.extraChannels && !media; ++i)
    if (FormatDshow_ChannelTaken(&gOsnd.channels[gOsnd.channelCount + i]))
      media = &gOsnd.channels[gOsnd.channelCount + i];
  ASSERT_NE(media, nullptr) << "the open claimed no media channel";
  ASSERT_TRUE(FormatDshow_ChannelHasGraph(media));
  std::atomic<bool> ended{false}, closed{false};
  std::optional<SystemPausePoint> taking(std::in_place, "media.graph.taking", [] { return tParty; });
  std::thread closer([&] {
    tParty = true;
    closed = OSND_Stream_Close(s);
    ended = true;
  });
  const bool reached = taking->WaitReached(kActDeadlineMs);
  EXPECT_TRUE(reached) << "the close did not come to its channel's graph";
  bool hadGraph = false, claimed = false;
  const bool waits = reached && PartyWaitsForAPlay([&] { taking.reset(); }, [&] { return ended.load(); }, [&] {
    hadGraph = FormatDshow_ChannelHasGraph(media);
    claimed = FormatDshow_ChannelTaken(media);
  });
  taking.reset();
  closer.join();
  EXPECT_TRUE(waits) << "the close took the graph without waiting for the play's lock";
  EXPECT_TRUE(hadGraph) << "the graph was taken from its channel while a play held the mixer's lock";
  EXPECT_TRUE(claimed) << "the channel was let go before its graph";
  EXPECT_TRUE(closed.load()) << OSND_GetError();
  EXPECT_FALSE(FormatDshow_ChannelHasGraph(media));
  EXPECT_FALSE(FormatDshow_ChannelTaken(media));
  RemoveTestFiles("channel-flags-hand-off");
}

// Channel 0 stays free for the other thread's plays.
TEST_F(ChannelFlagsHandOff, ReservationsBesidePlaysOnFreeChannelsAreAllKept) {
  std::atomic<bool> done{false};
  std::atomic<int> plays{0};
  std::thread player([&] {
    for (; !done; ++plays) OSND_StopSound(OSND_PlaySound(OSND_FREE, sample));
  });
  EXPECT_TRUE(PollUntil([&] { return plays > 0; }, kActDeadlineMs));
  int lost = 0;
  for (int round = 0; round < 30000; ++round) {
    const int channel = 1 + round % 7;
    const bool reserve = round / 7 % 2 == 0;
    OSND_SetReserved(channel, reserve);
    lost += Has(channel, OSND_CHANFLAG_RESERVED) != reserve;
  }
  done = true;
  player.join();
  EXPECT_EQ(lost, 0);
}

}  // namespace channel_flags_hand_off_test
