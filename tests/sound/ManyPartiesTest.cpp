// Several parties on one stream at once, at random moments: its own end, sync
// and open-complete callbacks and two application threads, each playing,
// stopping, selecting entries (of two channel layouts, so that a selection
// lays the stream's buffers out anew), setting its position, loop count and
// callbacks, and closing it once its open has ended (a close of a stream
// still opening is refused). Whatever the order, every close answers true, a
// call after its own thread's close is refused, nothing is read after it was
// freed (the AddressSanitizer and ThreadSanitizer builds run this too), and
// the engine's memory is back to its baseline once every party has let go.
// No stream is opened in a round until the last one's record is gone, so
// that no party's late call can name a newer stream.
// QMV_MANY_PARTIES_SEED repeats a run's picks.
#include "OsbWriterSupport.h"
#include "SoundTestSupport.h"
#include "WaitSupport.h"

#include "sound/src/stream/osnd_stream.h"
#include "sound/src/system/system_memory.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace many_parties_test {

namespace {

enum Party { kEnd, kSync, kOpen, kFirstThread, kSecondThread, kParties };
const char *const kPartyNames[kParties] = {"end callback", "sync callback", "open-complete callback",
                                           "first thread", "second thread"};

// The stream's entries: mono 22,050 Hz and stereo 44,100 Hz alternately,
// each with sync points of its own.
std::vector<uint8_t> MixedBank() {
  std::vector<Entry> entries;
  for (int k = 0; k < 4; ++k) {
    Entry e = Pcm16(1500, 3 + k);
    if (k % 2) {
      e = Pcm16(2 * 1500, 5);
      e.length = 1500;
      e.mode = OSND_MODE_16BITS | OSND_MODE_STEREO | OSND_MODE_SIGNED | OSND_MODE_LOOP_OFF;
      e.frequency = 44100;
      e.channels = 2;
    }
    e.sync = {{200, "early"}, {1100, "late"}};
    entries.push_back(e);
  }
  return Bank(entries);
}

struct Tally {
  unsigned seed = 0;
  std::atomic<uint64_t> draws{0};
  std::atomic<long> called[kParties]{}, acts[kParties]{}, closes[kParties]{}, failedCloses[kParties]{};
  std::atomic<long> lateCallsAccepted{0};
  // Whether the callbacks act on their stream this round (off while a round
  // opens its stream, so that the open itself is not raced by its callbacks).
  std::atomic<bool> live{false};
  // Whether the round's open has ended: a close before it is refused, as the
  // engine's design has it. Its open-complete callback says so, and so does
  // any of its end or sync callbacks or a play that started: the stream may
  // be played, end and be closed by a callback before the open-complete
  // callback begins, which it then never does.
  std::atomic<bool> opened{false};
};
Tally *gRun = nullptr;

// A pick in [0, n): one draw of the run's sequence, whichever party asks.
int Pick(int n) {
  uint64_t z = (uint64_t(gRun->seed) << 32) + gRun->draws.fetch_add(1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return int((z ^ (z >> 31)) % uint64_t(n));
}

bool OnEnd(OSND_STREAM *, void *, int, void *);
bool OnSync(OSND_STREAM *, void *, int, void *);
bool OnOpen(OSND_STREAM *, void *, int, void *);

// One random act of `party` on the stream; closes when `close` is set.
void Act(Party party, OSND_STREAM *s, bool close) {
  ++gRun->acts[party];
  if (close) {
    ++gRun->closes[party];
    if (!OSND_Stream_Close(s)) {
      ++gRun->failedCloses[party];
      std::fprintf(stderr, "[ many-parties ] a close by the %s answered false, error %d\n", kPartyNames[party],
                   OSND_GetError());
    }
    return;
  }
  switch (Pick(9)) {
    case 0:
    case 1:
      if (OSND_Stream_Play(OSND_FREE, s) >= 0) gRun->opened = true;
      break;
    case 2:
      static_cast<void>(OSND_Stream_Stop(s));
      break;
    case 3:
      static_cast<void>(OSND_Stream_SetSubStream(s, Pick(4)));
      break;
    case 4: {
      const int sentence[] = {Pick(4), Pick(4), Pick(4)};
      static_cast<void>(OSND_Stream_SetSubStreamSentence(s, sentence, 1 + Pick(3)));
      break;
    }
    case 5:
      static_cast<void>(OSND_Stream_SetPosition(s, unsigned(Pick(1400))));
      break;
    case 6:
      static_cast<void>(OsndStream_SetLoopCount(s, Pick(3) - 1));
      break;
    case 7:  // a callback set anew, or cleared for a while
      if (Pick(2)) static_cast<void>(OsndStream_SetEndCallback(s, Pick(4) ? OnEnd : nullptr, nullptr));
      else static_cast<void>(OsndStream_SetSyncCallback(s, Pick(4) ? OnSync : nullptr, nullptr));
      break;
    default:
      static_cast<void>(OSND_Stream_GetTime(s));
      static_cast<void>(OSND_Stream_GetPosition(s));
      break;
  }
}

// A callback acts now and then, and closes its stream one time in twelve.
void CallbackActs(Party party, OSND_STREAM *s) {
  gRun->opened = true;
  if (!gRun->live) return;
  ++gRun->called[party];
  if (Pick(3) == 0) Act(party, s, Pick(12) == 0);
}

bool OnEnd(OSND_STREAM *s, void *, int, void *) {
  CallbackActs(kEnd, s);
  return true;
}
bool OnSync(OSND_STREAM *s, void *, int, void *) {
  CallbackActs(kSync, s);
  return true;
}
bool OnOpen(OSND_STREAM *s, void *, int, void *) {
  CallbackActs(kOpen, s);
  return true;
}

class ManyParties : public NonRealtimeEngine {
 protected:
  void SetUp() override {
    NonRealtimeEngine::SetUp();
    tally = std::make_unique<Tally>();
    gRun = tally.get();
    baseline = SystemMemory_BytesInUse();
    bank = MixedBank();
    // The streamer's passes, and so its end and sync callbacks, come inside
    // OSND_Update: a thread of its own makes them.
    pump = std::thread([this] {
      while (pumping) {
        OSND_Update();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  void TearDown() override {
    pumping = false;
    if (pump.joinable()) pump.join();
    NonRealtimeEngine::TearDown();  // no callback comes after the engine's close
    gRun = nullptr;
  }

  std::unique_ptr<Tally> tally;
  std::vector<uint8_t> bank;
  int64_t baseline = 0;
  std::atomic<bool> pumping{true};
  std::thread pump;
};

// An application thread's part of a round: acts at random moments, then
// closes the stream once its open has ended, and then makes a call or two
// more, which must be refused.
void ThreadPart(Party party, OSND_STREAM *s, int acts) {
  for (int i = 0; i < acts; ++i) {
    Act(party, s, false);
    std::this_thread::sleep_for(std::chrono::microseconds(Pick(1500)));
  }
  if (!PollUntil([] { return gRun->opened.load(); }, kActDeadlineMs)) ADD_FAILURE() << "the open never ended";
  Act(party, s, true);
  if (OSND_Stream_Play(OSND_FREE, s) >= 0 || OSND_GetError() != OSND_ERR_INVALID_PARAM) ++gRun->lateCallsAccepted;
  if (OSND_Stream_SetSubStream(s, 1) || OSND_GetError() != OSND_ERR_INVALID_PARAM) ++gRun->lateCallsAccepted;
}

TEST_F(ManyParties, RandomCallsOnOneStreamNeverSeeACloseFailOrAFreedRead) {
  Watchdog dog(300, "several parties acting on one stream");
  Tally &run = *tally;
  const char *given = std::getenv("QMV_MANY_PARTIES_SEED");
  run.seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("[ many-parties ] seed %u (QMV_MANY_PARTIES_SEED repeats it)\n", run.seed);
  SCOPED_TRACE("QMV_MANY_PARTIES_SEED=" + std::to_string(run.seed));
  // A busy machine plays less of each round's stream, so fewer ends come in
  // a round: the run goes on past its rounds until every party has acted and
  // a callback has closed its stream, for a minute and a half at the most.
  constexpr int kRounds = 120;
  const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  auto unseen = [&run] {
    std::string what;
    for (int p = 0; p < kParties; ++p)
      if (run.acts[p] == 0) what += std::string(what.empty() ? "" : ", ") + "an act of the " + kPartyNames[p];
    if (run.closes[kEnd] + run.closes[kSync] + run.closes[kOpen] == 0)
      what += std::string(what.empty() ? "" : ", ") + "a callback's close";
    return what;
  };
  int round = 0;
  for (; round < kRounds || (!unseen().empty() && std::chrono::steady_clock::now() < cap); ++round) {
    run.live = false;
    run.opened = false;
    OSND_STREAM *s = OpenWithCallback(
        [&] {
          return OSND_Stream_Open(reinterpret_cast<const char *>(bank.data()),
                                  OSND_MODE_MEMORY | OSND_MODE_NONBLOCKING, 0, int(bank.size()));
        },
        OnOpen);
    ASSERT_NE(s, nullptr) << OSND_GetError();
    ASSERT_TRUE(OsndStream_SetEndCallback(s, OnEnd, nullptr));
    ASSERT_TRUE(OsndStream_SetSyncCallback(s, OnSync, nullptr));
    // Half the rounds begin on a stream still opening, half on a ready one.
    if (round % 2) {
      ASSERT_TRUE(PollUntil([s] { return OsndStream_IsReady(s); }, kActDeadlineMs));
    }
    run.live = true;
    std::thread first(ThreadPart, kFirstThread, s, Pick(40));
    std::thread second(ThreadPart, kSecondThread, s, Pick(40));
    first.join();
    second.join();
    // The last party to let go frees the record: a callback under way may
    // still hold it for a moment.
    ASSERT_TRUE(PollUntil([&] { return SystemMemory_BytesInUse() == baseline; }, kActDeadlineMs))
        << "round " << round << ": " << SystemMemory_BytesInUse() - baseline
        << " bytes still in use once every party let go";
  }
  run.live = false;
  std::printf("[ many-parties ] %d rounds\n", round);
  for (int p = 0; p < kParties; ++p)
    std::printf("[ many-parties ] %-22s %ld called, %ld acts, %ld closes\n", kPartyNames[p], run.called[p].load(),
                run.acts[p].load(), run.closes[p].load());
  for (int p = 0; p < kParties; ++p)
    EXPECT_EQ(run.failedCloses[p].load(), 0) << "closes by the " << kPartyNames[p] << " answered false";
  // A run that never let a party act or close has tried nothing.
  EXPECT_EQ(unseen(), "") << "not seen in " << round << " rounds";
  EXPECT_EQ(run.lateCallsAccepted.load(), 0) << "calls after their thread's close were not refused";
}

}  // namespace

}  // namespace many_parties_test
