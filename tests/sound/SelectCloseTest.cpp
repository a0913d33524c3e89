// A stream's close beside its own background sub-stream selection, with the
// selection stopped in each of its states: asked for but not yet queued (also
// while the open thread has not yet let go of the stream's own open, which
// made it ready), queued (the open thread busy with another open), taken by
// the open thread, selected (the stream not yet ready again), and ended (the
// open thread still naming the stream). Whatever the state, and however stale
// the close's own look at it, the close answers true, and a second close on
// another application thread answers true once the first has released the
// stream. So does a close whose look found the stream's own background open
// under way, once that open has ended, and one beside a selection asked for
// the moment the stream is seen ready, the open thread still on its open.
#include "OsbWriterSupport.h"
#include "SoundTestSupport.h"
#include "WaitSupport.h"

#include "sound/src/stream/osnd_stream.h"
#include "sound/src/system/system_memory.h"
#include "sound/src/system/system_pause.h"
#include "sound/src/system/system_thread.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace select_close_test {

namespace {

enum class Stage { kBeforeQueueing, kBeforeQueueingBesideTheOpen, kQueued, kTaken, kSelected, kEnded };
constexpr Stage kStages[] = {Stage::kBeforeQueueing, Stage::kBeforeQueueingBesideTheOpen, Stage::kQueued,
                             Stage::kTaken,          Stage::kSelected,                    Stage::kEnded};
const char *const kStageNames[] = {"before queueing", "before queueing, the open not yet let go of", "queued",
                                   "taken",           "selected",                                    "ended"};
// Where each state is held: the selecting call, or the open thread (for
// `queued`, in another stream's open, taken first).
const char *const kStops[] = {"stream.selection.queueing", "stream.selection.queueing", "queue.work.taken",
                              "queue.work.taken",          "queue.selection.selected",  "queue.work.ended"};
bool BeforeQueueing(Stage stage) {
  return stage == Stage::kBeforeQueueing || stage == Stage::kBeforeQueueingBesideTheOpen;
}

// The open-complete callbacks of the streams under test: one comes for each
// open and each selection, once the open thread has let go of the stream.
std::atomic<int> gDone{0};
bool CountDone(OSND_STREAM *, void *, int, void *) {
  ++gDone;
  return true;
}

thread_local bool tFirstClose = false;

class SelectClose : public NonRealtimeEngine {
 protected:
  void SetUp() override {
    NonRealtimeEngine::SetUp();
    baseline = SystemMemory_BytesInUse();
    bank = Bank({Pcm16(4000), Pcm16(4000, 3), Pcm16(4000, 5)});
  }
  void TearDown() override {
    stop.reset();
    opening.reset();
    for (std::thread *t : {&selector, &closing, &second})
      if (t->joinable()) t->join();
    NonRealtimeEngine::TearDown();
  }
  OSND_STREAM *OpenBank(const uint8_t *data = nullptr) {
    return OSND_Stream_Open(reinterpret_cast<const char *>(data ? data : bank.data()),
                            OSND_MODE_MEMORY | OSND_MODE_NONBLOCKING, 0, int(bank.size()));
  }
  // A bank stream opened in the background (from `data`, the bank's copy),
  // its open-complete callback made.
  OSND_STREAM *OpenReady(const uint8_t *data = nullptr) {
    const int before = gDone;
    OSND_STREAM *s = OpenWithCallback([this, data] { return OpenBank(data); }, CountDone);
    EXPECT_TRUE(s && PollUntil([before] { return gDone > before; }, kActDeadlineMs));
    return s;
  }
  // A bank stream for the stage, seen ready and played: for the stage beside
  // the open, the open thread is held after the open, the stream ready but
  // not yet let go of, until LetTheSelectionGo.
  OSND_STREAM *OpenForStage(Stage stage, const uint8_t *data = nullptr) {
    OSND_STREAM *s = nullptr;
    if (stage == Stage::kBeforeQueueingBesideTheOpen) {
      opening.emplace("queue.work.ended");
      s = OpenWithCallback([this, data] { return OpenBank(data); }, CountDone);
      EXPECT_TRUE(s && opening->WaitReached(kActDeadlineMs) && OsndStream_IsReady(s));
    } else {
      s = OpenReady(data);
    }
    EXPECT_TRUE(s && OSND_Stream_Play(OSND_FREE, s) >= 0) << "error " << OSND_GetError();
    return s;
  }
  // The open-complete and selection callbacks to come once the stage is let go.
  static int CallbacksToCome(Stage stage) { return stage == Stage::kBeforeQueueingBesideTheOpen ? 2 : 1; }
  // Asks for the stream's entry 1 in the background and holds the selection
  // at `stage` until LetTheSelectionGo.
  void StopTheSelection(OSND_STREAM *s, Stage stage) {
    stop.emplace(kStops[int(stage)]);
    if (stage == Stage::kQueued) {
      static const std::vector<int16_t> pcm(2000, 100);
      busy = OSND_Stream_Open(reinterpret_cast<const char *>(pcm.data()),
                              OSND_MODE_MEMORY | OSND_MODE_RAW | OSND_MODE_16BITS | OSND_MODE_NONBLOCKING, 0,
                              int(pcm.size() * 2));
      ASSERT_NE(busy, nullptr);
      ASSERT_TRUE(stop->WaitReached(kActDeadlineMs));
    }
    selector = std::thread([this, s] {
      selected = OSND_Stream_SetSubStream(s, 1);
      selectError = OSND_GetError();
    });
    if (!BeforeQueueing(stage)) {
      selector.join();
      ASSERT_TRUE(selected.load()) << "error " << selectError.load();
    }
    ASSERT_TRUE(stop->WaitReached(kActDeadlineMs));
  }
  void LetTheSelectionGo() {
    stop.reset();
    opening.reset();
    if (selector.joinable()) selector.join();
  }
  void EndTheRound() {
    LetTheSelectionGo();
    if (busy) {
      EXPECT_TRUE(PollUntil([this] { return OsndStream_IsReady(busy); }, kActDeadlineMs));
      EXPECT_TRUE(OSND_Stream_Close(busy));
      busy = nullptr;
    }
    EXPECT_TRUE(PollUntil([this] { return SystemMemory_BytesInUse() == baseline; }, kActDeadlineMs))
        << SystemMemory_BytesInUse() - baseline << " bytes still in use after the closes";
  }

  int64_t baseline = 0;
  std::vector<uint8_t> bank;
  std::optional<SystemPausePoint> stop, opening;
  OSND_STREAM *busy = nullptr;
  std::thread selector, closing, second;
  std::atomic<bool> selected{false};
  std::atomic<int> selectError{-1};
};

struct Answer {
  std::atomic<bool> closed{false};
  std::atomic<int> error{-1};
  void Close(OSND_STREAM *s) {
    closed = OSND_Stream_Close(s);
    error = OSND_GetError();
  }
};

// A first close on a thread of its own (the one the points armed for
// tFirstClose stop); `ended` once it has answered.
std::thread FirstClose(Answer &answer, OSND_STREAM *s, std::atomic<bool> &ended) {
  return std::thread([&answer, &ended, s] {
    tFirstClose = true;
    answer.Close(s);
    ended = true;
  });
}

// The close looked at the stream while the selection was in a state, and is
// held there while the selection runs to its end: its look is stale by then,
// and the stream is an opened one to close, never one still opening.
TEST_F(SelectClose, ACloseWhoseLookWentStaleAsTheSelectionEndedSucceeds) {
  for (const Stage stage : kStages) {
    SCOPED_TRACE(kStageNames[int(stage)]);
    OSND_STREAM *s = OpenForStage(stage);
    ASSERT_NE(s, nullptr);
    ASSERT_NO_FATAL_FAILURE(StopTheSelection(s, stage));
    SystemPausePoint read("stream.close.read");
    Answer close;
    closing = std::thread([&] { close.Close(s); });
    ASSERT_TRUE(read.WaitReached(kActDeadlineMs));
    const int done = gDone + CallbacksToCome(stage) - 1;
    LetTheSelectionGo();
    EXPECT_TRUE(PollUntil([done] { return gDone > done; }, kActDeadlineMs)) << "the selection did not end";
    read.Release();
    closing.join();
    EXPECT_TRUE(close.closed.load()) << "error " << close.error.load();
    if (!close.closed) OSND_Stream_Close(s);  // left open: the next round starts clean
    EndTheRound();
  }
}

// The close looked at the stream while its background open was under way,
// and is held there while the open ends: the open thread, stopped after the
// open, still names the stream. Looked at again under the queue lock, the
// stream is an opened one to close (the close waits for the open thread),
// never an open to abandon.
TEST_F(SelectClose, ACloseWhoseLookWentStaleAsTheOpenEndedSucceeds) {
  std::optional<SystemPausePoint> taken(std::in_place, "queue.work.taken");
  OSND_STREAM *s = OpenBank();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(taken->WaitReached(kActDeadlineMs));
  SystemPausePoint read("stream.close.read");
  SystemPausePoint waiting("queue.done.waiting", [] { return tFirstClose; });
  Answer close;
  std::atomic<bool> closeEnded{false};
  closing = FirstClose(close, s, closeEnded);
  ASSERT_TRUE(read.WaitReached(kActDeadlineMs));
  SystemPausePoint ended("queue.work.ended");
  taken.reset();
  ASSERT_TRUE(ended.WaitReached(kActDeadlineMs));
  EXPECT_TRUE(OsndStream_IsReady(s));
  read.Release();
  // The close waits for the open thread, or (taking the stream for an open
  // still under way) ends at once.
  EXPECT_TRUE(PollUntil([&] { return closeEnded || waiting.Reached(); }, kActDeadlineMs));
  waiting.Release();
  ended.Release();
  closing.join();
  EXPECT_TRUE(close.closed.load()) << "error " << close.error.load();
  if (!close.closed) OSND_Stream_Close(s);  // left open: nothing is left behind
  EndTheRound();
}

// The program selects another entry the moment it sees its stream ready and
// closes the stream beside that selection (held before it is queued), while
// the open thread is still on the open: held as it records the open's end
// for a close to find (where a stream said ready before that record is seen
// ready), and after both steps when the stream is not yet ready there.
// Wherever the stream is first seen ready, the close finds an opened stream
// and answers true.
TEST_F(SelectClose, ACloseBesideASelectionMadeTheMomentTheStreamIsSeenReadySucceeds) {
  std::optional<SystemPausePoint> between(std::in_place, "queue.work.ending");
  std::optional<SystemPausePoint> after(std::in_place, "queue.work.ended");
  OSND_STREAM *s = OpenBank();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(between->WaitReached(kActDeadlineMs));
  if (!OsndStream_IsReady(s)) {
    between.reset();
    ASSERT_TRUE(after->WaitReached(kActDeadlineMs));
  }
  ASSERT_TRUE(OsndStream_IsReady(s)) << "the open did not end ready";
  ASSERT_NO_FATAL_FAILURE(StopTheSelection(s, Stage::kBeforeQueueing));
  SystemPausePoint waiting("queue.done.waiting", [] { return tFirstClose; });
  Answer close;
  std::atomic<bool> closeEnded{false};
  closing = FirstClose(close, s, closeEnded);
  // The close waits for the open thread, or (taking the stream for one still
  // opening) ends at once.
  EXPECT_TRUE(PollUntil([&] { return closeEnded || waiting.Reached(); }, kActDeadlineMs));
  waiting.Release();
  between.reset();
  after.reset();
  LetTheSelectionGo();
  closing.join();
  EXPECT_TRUE(close.closed.load()) << "error " << close.error.load();
  if (!close.closed && PollUntil([s] { return OsndStream_IsReady(s); }, kActDeadlineMs))
    OSND_Stream_Close(s);  // left open: nothing is left behind
  EndTheRound();
}

// A close made while the selection is held in a state takes back one still
// queued, and otherwise marks the stream and waits: for the open thread, or
// for the decode lock that a selection being queued holds (which the mark
// then keeps out of the queue). A stream seen ready is never taken for one
// still opening, though the open thread has not yet let go of its open. A
// second close made meanwhile on another application thread, the stream's
// owner, answers true once the first has released the stream, and frees the
// memory block the stream was opened from as soon as it has: nothing reads
// the block after (AddressSanitizer sees the open thread's selection, held
// before it reads the block, read it freed). The test holds the stream, so
// that the second close may come after the first has returned.
TEST_F(SelectClose, ACloseBesideTheSelectionInEachStateSucceedsAndASecondAnswersOnceTheStreamIsReleased) {
  for (const Stage stage : kStages) {
    SCOPED_TRACE(kStageNames[int(stage)]);
    std::unique_ptr<uint8_t[]> block(new uint8_t[bank.size()]);
    std::memcpy(block.get(), bank.data(), bank.size());
    OSND_STREAM *s = OpenForStage(stage, block.get());
    ASSERT_NE(s, nullptr);
    OsndStream_Hold(s);
    ASSERT_NO_FATAL_FAILURE(StopTheSelection(s, stage));
    std::optional<SystemPausePoint> waiting;
    if (stage == Stage::kBeforeQueueing)
      waiting.emplace("lock.waiting",
                      [] { return tFirstClose && SystemThread_LockWaitedFor() == gOsndStreams.decodeLock; });
    else if (stage != Stage::kQueued)
      waiting.emplace("queue.done.waiting", [] { return tFirstClose; });
    Answer first, again;
    std::atomic<bool> firstEnded{false}, released{false};
    closing = FirstClose(first, s, firstEnded);
    ASSERT_TRUE(PollUntil([&] { return firstEnded || (waiting && waiting->Reached()); }, kActDeadlineMs));
    const bool waited = ActWaits(
        "lifetime.close.waiting",
        [&] {
          again.Close(s);
          released = s->sample == nullptr && s->file == nullptr;
          block.reset();
        },
        [&] {
          waiting.reset();
          LetTheSelectionGo();
        });
    // Only the take-back of a queued selection ends before the second close.
    EXPECT_EQ(waited, stage != Stage::kQueued) << "the second close did not wait for the first";
    closing.join();
    EXPECT_TRUE(first.closed.load()) << "error " << first.error.load();
    EXPECT_TRUE(again.closed.load()) << "error " << again.error.load();
    EXPECT_TRUE(released.load()) << "the second close answered before the stream was released";
    if (BeforeQueueing(stage)) {
      EXPECT_FALSE(selected.load()) << "a selection was queued for a stream being closed";
      EXPECT_EQ(selectError.load(), OSND_ERR_INVALID_PARAM);
    }
    if (!first.closed && !again.closed && PollUntil([s] { return OsndStream_IsReady(s); }, kActDeadlineMs))
      OSND_Stream_Close(s);  // left open: the next round starts clean
    OsndStream_LetGo(s);
    EndTheRound();
  }
}

// Of two closes of a stream whose selection is queued, the second looked at
// the stream before the first took the selection back, and looks again while
// the first is held between its take-back and its mark. The test holds the
// stream: the second close ends only after the first has marked it.
TEST_F(SelectClose, ASecondCloseThatLookedBeforeTheFirstTookTheSelectionBackSucceeds) {
  OSND_STREAM *s = OpenReady();
  ASSERT_NE(s, nullptr);
  OsndStream_Hold(s);
  ASSERT_NO_FATAL_FAILURE(StopTheSelection(s, Stage::kQueued));
  SystemPausePoint read("stream.close.read", OnSecondParty);
  Answer first, later;
  std::atomic<bool> laterEnded{false};
  second = SecondParty([&] {
    later.Close(s);
    laterEnded = true;
  });
  ASSERT_TRUE(read.WaitReached(kActDeadlineMs));
  SystemPausePoint checked("lifetime.close.checked");
  closing = std::thread([&] { first.Close(s); });
  ASSERT_TRUE(checked.WaitReached(kActDeadlineMs));
  {
    // Until the second ends, or waits for the mark the first is about to set.
    SystemPausePoint waiting("lifetime.hold-lock.waiting", OnSecondParty);
    read.Release();
    EXPECT_TRUE(PollUntil([&] { return laterEnded || waiting.Reached(); }, kActDeadlineMs));
  }
  checked.Release();
  second.join();
  closing.join();
  EXPECT_TRUE(first.closed.load()) << "error " << first.error.load();
  EXPECT_TRUE(later.closed.load()) << "error " << later.error.load();
  OsndStream_LetGo(s);
  EndTheRound();
}

// The safety net: selections and closes at random moments, on one thread (a
// close up to 6 ms after the selection) and on two (selections asked for over
// and over beside the close until it has begun, then a close of their own,
// the second). QMV_SELECT_CLOSE_SEED repeats a run's picks.
TEST_F(SelectClose, RandomSelectionsAndClosesNeverSeeACloseFail) {
  const char *given = std::getenv("QMV_SELECT_CLOSE_SEED");
  const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("[ select-close ] seed %u (QMV_SELECT_CLOSE_SEED repeats it)\n", seed);
  SCOPED_TRACE("QMV_SELECT_CLOSE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayUs(0, 6000);
  constexpr int kBatch = 50, kBatches = 10;  // the even batches on one thread, the odd ones on two
  int failed = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    std::vector<OSND_STREAM *> streams;
    for (int i = 0; i < kBatch; ++i) streams.push_back(OpenBank());
    for (OSND_STREAM *s : streams) {
      ASSERT_NE(s, nullptr);
      ASSERT_TRUE(PollUntil([s] { return OsndStream_IsReady(s); }, kActDeadlineMs));
    }
    for (OSND_STREAM *s : streams) {
      const auto delay = std::chrono::microseconds(delayUs(random));
      const int entry = int(random() % 2);
      if (batch % 2 == 0) {
        EXPECT_TRUE(OSND_Stream_SetSubStream(s, entry)) << "error " << OSND_GetError();
        std::this_thread::sleep_for(delay);
        failed += !OSND_Stream_Close(s);
        continue;
      }
      OsndStream_Hold(s);
      std::atomic<bool> closedAgain{false}, returned{false};
      second = std::thread([&] {
        for (int k = entry; !returned && !OsndStream_Closing(s); k ^= 1) {
          static_cast<void>(OSND_Stream_SetSubStream(s, k));
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        closedAgain = OSND_Stream_Close(s);
      });
      std::this_thread::sleep_for(delay);
      failed += !OSND_Stream_Close(s);
      returned = true;
      second.join();
      failed += !closedAgain;
      OsndStream_LetGo(s);
    }
  }
  EXPECT_EQ(failed, 0) << "closes failed";
  EndTheRound();
}

}  // namespace

}  // namespace select_close_test
