// Every call on a stream or song holds its record from its entry, before its
// first wait: a close that waits for a lock while another party's close runs
// to its end and lets go finds the record still there, and a call or close
// that arrives after the record has gone is answered from the registry of
// live records without reading it. A play waits for the decode lock before it
// decides whether the stream is ready, so that a selection marked meanwhile
// keeps it from starting a channel on buffers about to be laid out anew.
// Each test stops one party at the step (a pause point) while the other acts;
// a read of a freed record shows at once in the AddressSanitizer build, and
// each test checks in the plain build too what the old order got wrong.
#include "OsbWriterSupport.h"
#include "SoundTestSupport.h"
#include "WaitSupport.h"

#include "sound/src/song/music_core.h"
#include "sound/src/system/system_error.h"
#include "sound/src/stream/osnd_stream.h"
#include "sound/src/system/system_memory.h"
#include "sound/src/system/system_pause.h"
#include "sound/src/system/system_thread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hold_at_the_door_test {

namespace {

std::function<bool()> SecondPartyWaitingFor(SystemCriticalSection lock) {
  return [lock] { return OnSecondParty() && SystemThread_LockWaitedFor() == lock; };
}

// What a stream's own callback did.
std::atomic<int> gOpened{0};
std::atomic<bool> gCloseOnOpen{false};
std::atomic<int> gCallbackClosed{-1}, gSelected{-1};

bool CloseOnEnd(OSND_STREAM *s, void *, int, void *) {
  gCallbackClosed = OSND_Stream_Close(s) ? 1 : 0;
  return true;
}

bool CountOrCloseOnOpen(OSND_STREAM *s, void *, int, void *) {
  if (gCloseOnOpen.exchange(false))
    gCallbackClosed = OSND_Stream_Close(s) ? 1 : 0;
  else
    ++gOpened;
  return true;
}

bool SelectSecondEntryOnEnd(OSND_STREAM *s, void *, int, void *) {
  gSelected = OSND_Stream_SetSubStream(s, 1) ? 1 : 0;
  return true;
}

class HoldAtTheDoor : public NonRealtimeEngine {
 protected:
  void SetUp() override {
    NonRealtimeEngine::SetUp();
    ASSERT_TRUE(WriteRawRamp(path, 4000));
    gOpened = 0;
    gCloseOnOpen = false;
    gCallbackClosed = gSelected = -1;
    baseline = SystemMemory_BytesInUse();
  }
  void TearDown() override {
    StopPump();
    if (second.joinable()) second.join();
    NonRealtimeEngine::TearDown();
    RemoveTestFiles("hold-at-the-door");
  }
  // The streamer's passes, and so its callbacks, come inside OSND_Update: a
  // thread of their own makes them, counted.
  void StartPump() {
    pumping = true;
    pump = std::thread([this] {
      while (pumping) {
        OSND_Update();
        ++updates;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  void StopPump() {
    pumping = false;
    if (pump.joinable()) pump.join();
  }
  // Waits until the pump has made `count` more updates.
  bool PumpUpdates(int count) {
    const int64_t until = updates + count;
    return PollUntil([&] { return updates >= until; }, kActDeadlineMs);
  }
  // A bank stream opened in the background, its open-complete callback made.
  OSND_STREAM *OpenBank(const std::vector<uint8_t> &bank) {
    OSND_STREAM *s = OpenWithCallback(
        [&] {
          return OSND_Stream_Open(reinterpret_cast<const char *>(bank.data()),
                                  OSND_MODE_MEMORY | OSND_MODE_NONBLOCKING, 0, int(bank.size()));
        },
        CountOrCloseOnOpen);
    EXPECT_TRUE(s && PollUntil([] { return gOpened > 0; }, kActDeadlineMs));
    return s;
  }
  bool MemoryBack() {
    return PollUntil([this] { return SystemMemory_BytesInUse() == baseline; }, kActDeadlineMs);
  }

  const std::string path = TestFile("hold-at-the-door", "ramp.raw");
  int64_t baseline = 0;
  std::atomic<bool> pumping{false};
  std::atomic<int64_t> updates{0};
  std::thread pump, second;
  std::atomic<int> error{-1};
};

// The application's close waits for the stream-list lock (the streamer holds
// it, reading the end slot) when the stream's end callback closes the stream
// and returns, and the streamer lets go: the record stays for the waiting
// close, which answers true and frees it as it returns.
TEST_F(HoldAtTheDoor, ACloseWaitingBesideTheEndCallbacksCloseFindsTheRecord) {
  Watchdog dog(kHangSeconds, "two closes of a stream, one by its end callback");
  std::atomic<bool> answer{false};
  OSND_STREAM *s = OSND_Stream_Open(path.c_str(), OSND_MODE_RAW | OSND_MODE_16BITS | OSND_MODE_STEREO, 0, 0);
  ASSERT_NE(s, nullptr) << OSND_GetError();
  ASSERT_TRUE(OsndStream_SetEndCallback(s, CloseOnEnd, nullptr));
  ASSERT_TRUE(OSND_Stream_SetPosition(s, 4 * 3500));
  SystemPausePoint reading("stream.callback.reading");
  ASSERT_GE(OSND_Stream_Play(OSND_FREE, s), 0);
  StartPump();
  ASSERT_TRUE(reading.WaitReached(kActDeadlineMs)) << "the end callback was not taken";
  SystemPausePoint waiting("lock.waiting", SecondPartyWaitingFor(gOsndStreams.listLock));
  second = SecondParty([&] {
    answer = OSND_Stream_Close(s);
    error = OSND_GetError();
  });
  ASSERT_TRUE(waiting.WaitReached(kActDeadlineMs)) << "the close did not wait for the list lock";
  SystemPausePoint letGo("stream.callbacks.let-go");
  reading.Release();
  ASSERT_TRUE(letGo.WaitReached(kActDeadlineMs));
  EXPECT_EQ(gCallbackClosed.load(), 1) << "the end callback's close failed";
  EXPECT_GT(SystemMemory_BytesInUse(), baseline) << "the record went while a close of it waited for a lock";
  waiting.Release();
  second.join();
  EXPECT_TRUE(answer.load()) << "error " << error.load();
  letGo.Release();
  StopPump();
  EXPECT_TRUE(MemoryBack()) << SystemMemory_BytesInUse() - baseline << " bytes still in use";
}

// As above with the open-complete callback of a background selection as the
// closing party, on the callback thread.
TEST_F(HoldAtTheDoor, ACloseWaitingBesideTheSelectionsOpenCallbacksCloseFindsTheRecord) {
  Watchdog dog(kHangSeconds, "two closes of a stream, one by its open callback");
  std::atomic<bool> answer{false};
  const std::vector<uint8_t> bank = Bank({Pcm16(4000), Pcm16(4000, 3)});
  OSND_STREAM *s = OpenBank(bank);
  ASSERT_NE(s, nullptr);
  gCloseOnOpen = true;
  SystemPausePoint held("callbacks.record-held");
  ASSERT_TRUE(OSND_Stream_SetSubStream(s, 1)) << OSND_GetError();
  ASSERT_TRUE(held.WaitReached(kActDeadlineMs)) << "the selection's callback was not taken";
  std::optional<SystemLockGuard> list(std::in_place, gOsndStreams.listLock);
  SystemPausePoint waiting("lock.waiting", SecondPartyWaitingFor(gOsndStreams.listLock));
  second = SecondParty([&] {
    answer = OSND_Stream_Close(s);
    error = OSND_GetError();
  });
  ASSERT_TRUE(waiting.WaitReached(kActDeadlineMs)) << "the close did not wait for the list lock";
  list.reset();  // the close, stopped before it waits, takes it once let go
  SystemPausePoint letGo("callbacks.let-go");
  held.Release();
  ASSERT_TRUE(letGo.WaitReached(kActDeadlineMs));
  EXPECT_EQ(gCallbackClosed.load(), 1) << "the open callback's close failed";
  EXPECT_GT(SystemMemory_BytesInUse(), baseline) << "the record went while a close of it waited for a lock";
  waiting.Release();
  second.join();
  EXPECT_TRUE(answer.load()) << "error " << error.load();
  letGo.Release();
  EXPECT_TRUE(MemoryBack()) << SystemMemory_BytesInUse() - baseline << " bytes still in use";
}

// A close made after the record has gone has nothing left to do and answers
// true, as a second close does; a call is refused. Neither reads the record.
TEST_F(HoldAtTheDoor, ACloseOfAStreamGoneAnswersTrueAndACallIsRefused) {
  OSND_STREAM *s = OSND_Stream_Open(path.c_str(), OSND_MODE_RAW | OSND_MODE_16BITS | OSND_MODE_STEREO, 0, 0);
  ASSERT_NE(s, nullptr) << OSND_GetError();
  ASSERT_TRUE(OSND_Stream_Close(s));
  ASSERT_EQ(SystemMemory_BytesInUse(), baseline);
  EXPECT_TRUE(OSND_Stream_Close(s)) << "error " << OSND_GetError();
  EXPECT_EQ(OSND_Stream_Play(OSND_FREE, s), -1);
  EXPECT_EQ(OSND_GetError(), OSND_ERR_INVALID_PARAM);
  EXPECT_FALSE(OSND_Stream_Stop(s));
  EXPECT_EQ(OSND_GetError(), OSND_ERR_INVALID_PARAM);
}

// A pointer that never was a stream, though it looks like a ready one, is
// refused by the close and left untouched.
TEST_F(HoldAtTheDoor, ACloseOfAPointerThatNeverWasAStreamIsRefused) {
  OSND_STREAM fake{};
  OsndStream_MarkReady(&fake);
  EXPECT_FALSE(OSND_Stream_Close(&fake));
  EXPECT_EQ(OSND_GetError(), OSND_ERR_INVALID_PARAM);
  EXPECT_EQ(fake.life.closing, 0) << "the close marked a record it was never handed";
  EXPECT_EQ(fake.life.holds, 0);
}

// A song call and a free after the song has gone: the call is refused, the
// free has nothing to do; inside a DSP unit's callback (where the call takes
// no hold) the call is refused too. None reads the freed song.
struct UnitCall {
  MusicSong *song = nullptr;
  std::atomic<bool> armed{false}, made{false};
  std::atomic<int> answer{0}, error{OSND_ERR_NONE};
};

void *SetLoopingInUnit(void *, void *buffer, int, void *user) {
  auto &call = *static_cast<UnitCall *>(user);
  if (call.armed.exchange(false)) {
    call.answer = Music_SetLooping(call.song, true);
    call.error = OSND_GetError();
    call.made = true;
  }
  return buffer;
}

TEST_F(HoldAtTheDoor, ASongCallOrFreeAfterTheSongHasGoneIsAnsweredWithoutIt) {
  MusicSong *song = Music_CreateSong();
  ASSERT_NE(song, nullptr);
  Music_FreeSong(song);
  ASSERT_EQ(SystemMemory_BytesInUse(), baseline);
  EXPECT_FALSE(Music_PlaySong(song));
  EXPECT_EQ(OSND_GetError(), OSND_ERR_INVALID_PARAM);
  EXPECT_FALSE(Music_SetCallback(song, MUSIC_CALLBACK_ROW, 0, nullptr, 1));
  EXPECT_EQ(OSND_GetError(), OSND_ERR_INVALID_PARAM);
  Osnd_ResetError();
  Music_FreeSong(song);
  EXPECT_EQ(OSND_GetError(), OSND_ERR_NONE) << "a second free of a song gone was refused";
  UnitCall call;
  call.song = song;
  OSND_DSPUNIT *unit = OSND_DSP_Create(SetLoopingInUnit, 500, &call);
  ASSERT_NE(unit, nullptr);
  OSND_DSP_SetActive(unit, true);
  call.armed = true;
  OSND_Update();  // this thread mixes the block and runs the chain
  EXPECT_TRUE(call.made.load()) << "the unit's callback was not made";
  EXPECT_EQ(call.answer.load(), -1);
  EXPECT_EQ(call.error.load(), OSND_ERR_INVALID_PARAM);
  OSND_DSP_Free(unit);
}

TEST_F(HoldAtTheDoor, AFreeOfAPointerThatNeverWasASongIsRefused) {
  MusicSong fake{};
  OsndList_Init(&fake.channels);
  Osnd_ResetError();
  Music_FreeSong(&fake);
  EXPECT_EQ(OSND_GetError(), OSND_ERR_INVALID_PARAM);
  EXPECT_EQ(fake.life.closing, 0) << "the free marked a song it was never handed";
  EXPECT_EQ(fake.life.holds, 0);
}

// A loop count set while the stream's background open is under way (the
// open thread stopped once it has taken the open) would be set afresh by the
// open: the setter refuses a stream not yet ready rather than answer true
// for a count that is lost. Once the open has ended, a count set holds.
TEST_F(HoldAtTheDoor, ALoopCountSetBesideItsStreamsOwnOpenIsRefused) {
  Watchdog dog(kHangSeconds, "a loop count set beside its stream's open");
  const std::vector<uint8_t> bank = Bank({Pcm16(4000)});
  std::optional<SystemPausePoint> taken(std::in_place, "queue.work.taken");
  OSND_STREAM *s = OSND_Stream_Open(reinterpret_cast<const char *>(bank.data()),
                                    OSND_MODE_MEMORY | OSND_MODE_NONBLOCKING, 0, int(bank.size()));
  ASSERT_NE(s, nullptr) << OSND_GetError();
  ASSERT_TRUE(taken->WaitReached(kActDeadlineMs));
  const bool early = OsndStream_SetLoopCount(s, 2);
  const int earlyError = OSND_GetError();
  taken.reset();
  ASSERT_TRUE(PollUntil([s] { return OsndStream_IsReady(s); }, kActDeadlineMs));
  if (early) {
    EXPECT_EQ(s->loopCount, 2) << "a count set beside the open answered true and was lost";
  } else {
    EXPECT_EQ(earlyError, OSND_ERR_INVALID_PARAM);
  }
  EXPECT_FALSE(early) << "a count was set on a stream still opening";
  EXPECT_TRUE(OsndStream_SetLoopCount(s, 2)) << OSND_GetError();
  EXPECT_EQ(s->loopCount, 2);
  EXPECT_TRUE(OSND_Stream_Close(s));
  EXPECT_TRUE(MemoryBack()) << SystemMemory_BytesInUse() - baseline << " bytes still in use";
}

// A call on a bank stream has held it and waits for the decode lock when the
// stream's end callback selects an entry of another channel layout in the
// background: the call looks at ready under the lock, after the selection
// marked the stream not ready, and `answer` keeps what it answered. The open
// thread's selection then lays the buffers out anew, and the mixer makes
// passes over whatever plays.
class HoldAtTheDoorSelection : public HoldAtTheDoor {
 protected:
  void CallBesideTheEndCallbacksSelection(const std::function<int(OSND_STREAM *)> &call) {
    Entry stereo = Pcm16(2 * 4000, 5);
    stereo.length = 4000;
    stereo.mode = OSND_MODE_16BITS | OSND_MODE_STEREO | OSND_MODE_SIGNED | OSND_MODE_LOOP_OFF;
    stereo.frequency = 44100;
    stereo.channels = 2;
    const std::vector<uint8_t> bank = Bank({Pcm16(4000), stereo});
    OSND_STREAM *s = OpenBank(bank);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(OsndStream_SetEndCallback(s, SelectSecondEntryOnEnd, nullptr));
    ASSERT_TRUE(OSND_Stream_SetPosition(s, 2 * 3800));
    SystemPausePoint taken("stream.callbacks.taken");
    ASSERT_GE(OSND_Stream_Play(OSND_FREE, s), 0) << OSND_GetError();
    StartPump();
    ASSERT_TRUE(taken.WaitReached(kActDeadlineMs)) << "the stream's end was not delivered";
    // The call: held, then stopped where it begins to wait for the decode lock.
    SystemPausePoint held("stream.call.held", OnSecondParty);
    second = SecondParty([&] {
      answer = call(s);
      error = OSND_GetError();
    });
    ASSERT_TRUE(held.WaitReached(kActDeadlineMs));
    std::optional<SystemLockGuard> decode(std::in_place, gOsndStreams.decodeLock);
    SystemPausePoint waiting("lock.waiting", SecondPartyWaitingFor(gOsndStreams.decodeLock));
    held.Release();
    ASSERT_TRUE(waiting.WaitReached(kActDeadlineMs)) << "the call did not wait for the decode lock";
    decode.reset();
    // The end callback's selection: stopped once the open thread has taken it.
    const int opened = gOpened;
    SystemPausePoint selecting("queue.work.taken");
    taken.Release();
    ASSERT_TRUE(selecting.WaitReached(kActDeadlineMs)) << "the selection was not queued";
    // The open thread may take the selection before the callback's call returns.
    ASSERT_TRUE(PollUntil([] { return gSelected != -1; }, kActDeadlineMs));
    EXPECT_EQ(gSelected.load(), 1) << "the end callback's selection failed";
    waiting.Release();
    second.join();
    selecting.Release();
    ASSERT_TRUE(PollUntil([&] { return gOpened > opened; }, kActDeadlineMs)) << "the selection did not end";
    ASSERT_TRUE(PumpUpdates(8));
    StopPump();
    EXPECT_TRUE(OSND_Stream_Close(s));
    EXPECT_TRUE(MemoryBack()) << SystemMemory_BytesInUse() - baseline << " bytes still in use";
  }

  std::atomic<int> answer{0};
};

// The play starts nothing: no channel plays the buffers the selection frees.
TEST_F(HoldAtTheDoorSelection, APlayBesideItsStreamsOwnSelectionStartsNothing) {
  Watchdog dog(kHangSeconds, "a play beside its stream's selection");
  CallBesideTheEndCallbacksSelection([](OSND_STREAM *s) { return OSND_Stream_Play(OSND_FREE, s); });
  EXPECT_EQ(answer.load(), -1) << "a play started a stream whose entry was being changed";
  EXPECT_EQ(error.load(), OSND_ERR_INVALID_PARAM);
}

// The position setter seeks and refills nothing of a stream not ready.
TEST_F(HoldAtTheDoorSelection, APositionSetBesideItsStreamsOwnSelectionIsRefused) {
  Watchdog dog(kHangSeconds, "a position set beside its stream's selection");
  CallBesideTheEndCallbacksSelection([](OSND_STREAM *s) { return int(OSND_Stream_SetPosition(s, 0)); });
  EXPECT_EQ(answer.load(), 0) << "a position was set on a stream whose entry was being changed";
  EXPECT_EQ(error.load(), OSND_ERR_INVALID_PARAM);
}

}  // namespace

}  // namespace hold_at_the_door_test
