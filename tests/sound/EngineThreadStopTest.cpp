// Stops of the engine's service threads met at the step where the thread to
// be stopped is already on its way: the file thread woken beside its stop,
// and a callback thread that another thread has begun to join while one of
// its own callbacks, which closed and started the engine, opens in the
// background. Each stop must end, and nothing asked of the thread meanwhile
// may be left waiting for a thread that is gone.
#include "SoundTestSupport.h"
#include "WaitSupport.h"

#include "sound/include/osnd.h"
#include "sound/src/output/output_nosound.h"
#include "sound/src/stream/osnd_stream.h"
#include "sound/src/system/system_file.h"
#include "sound/src/system/system_pause.h"
#include "sound/src/system/system_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine_thread_stop_test {

namespace {

// The file thread's stop has cleared its running mark when a read wakes the
// thread (or the thread, just started or still awake, sees the mark at once):
// the thread ends before the stop has gone on. The stop still returns, and no
// request is lost: neither that read nor one queued once the thread has made
// its last look at the ring (the handle has nothing pending once the stop has
// returned).
TEST(EngineThreadStop, AFileThreadWokenBesideItsStopEndsAndTheStopReturns) {
  Watchdog dog(kHangSeconds, "the file thread's stop beside a wake");
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 11 + 3);
  const bool nonRealtime = SystemThread_NonRealtime();
  SystemThread_SetNonRealtime(false);
  SystemFileHandle *h = SystemFile_Open(data.data(), SYSTEMFILE_MEMORY, int(data.size()));
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(SystemFile_SetSynchronous(h, false));
  const size_t half = data.size() / 2;
  std::vector<uint8_t> got(data.size());
  std::atomic<bool> stopped{false};
  {
    SystemPausePoint cleared("file.stop.cleared"), leaving("file.thread.leaving");
    std::thread stopper([&] {
      SystemFile_StopThread();
      stopped = true;
    });
    const bool stopping = cleared.WaitReached(kActDeadlineMs);
    EXPECT_TRUE(stopping) << "the stop never cleared the running mark";
    if (stopping) {
      EXPECT_EQ(SystemFile_Read(got.data(), 1, int(half), h), int(half));
      const bool left = leaving.WaitReached(kActDeadlineMs);
      EXPECT_TRUE(left) << "the file thread did not end while its stop was held";
      if (left) {
        const int rest = int(data.size() - half);
        EXPECT_EQ(SystemFile_Read(got.data() + half, 1, rest, h), rest);
      }
    }
    leaving.Release();
    cleared.Release();
    EXPECT_TRUE(PollUntil([&] { return stopped.load(); }, kActDeadlineMs))
        << "the stop waits for a file thread that has already ended";
    stopper.join();  // a stop that never returns is the watchdog's
  }
  EXPECT_EQ(__atomic_load_n(&h->pending, __ATOMIC_ACQUIRE), 0) << "a request left pending by the stop";
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + long(half), got.begin()))
      << "the read queued as the stop began was not served";
  EXPECT_TRUE(std::equal(data.begin() + long(half), data.end(), got.begin() + long(half)))
      << "the read queued after the file thread's last look was not served";
  SystemFile_Close(h);
  SystemThread_SetNonRealtime(nonRealtime);
}

// What the first stream's open-complete callback did and what came after.
std::string gPath;
std::atomic<int> gRestarted{-1};
std::atomic<bool> gGo{false}, gThirdAsked{false};
std::atomic<OSND_STREAM *> gThird{nullptr};
std::atomic<int> gSecondOpened{0}, gThirdOpened{0};

constexpr unsigned kRaw = OSND_MODE_RAW | OSND_MODE_16BITS | OSND_MODE_STEREO;

// Closes the engine and starts it again (its callback thread is left to
// leave), waits until the test lets it go on, then opens in the background.
bool RestartThenOpen(OSND_STREAM *, void *, int, void *) {
  OSND_Close();
  gRestarted = OSND_Init(44100, 8, 0) ? 1 : 0;
  if (gRestarted != 1 || !PollUntil([] { return gGo.load(); }, kActDeadlineMs)) return true;
  gThird = OSND_Stream_Open(gPath.c_str(), kRaw | OSND_MODE_NONBLOCKING, 0, 0);
  gThirdAsked = true;
  return true;
}

bool CountSecond(OSND_STREAM *, void *, int, void *) {
  ++gSecondOpened;
  return true;
}

bool CountThird(OSND_STREAM *, void *, int, void *) {
  ++gThirdOpened;
  return true;
}

// The engine on the no-sound output's own mixer thread: the open threads then
// sleep between their looks at the queue rather than spin.
class EngineThreadStopCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    OsndOutputNoSound.mixerThread = 1;
    ASSERT_TRUE(OSND_SetOutput(OSND_OUTPUT_NOSOUND));
    ASSERT_TRUE(OSND_Init(44100, 8, 0));
    gPath = path;
    ASSERT_TRUE(WriteRawRamp(path, 4000));
    gRestarted = -1;
    gGo = gThirdAsked = false;
    gThird = nullptr;
    gSecondOpened = gThirdOpened = 0;
  }
  void TearDown() override {
    gGo = true;  // a callback still waiting for the test goes on
    OSND_Close();
    RemoveTestFiles("engine-thread-stop");
  }

  const std::string path = TestFile("engine-thread-stop", "ramp.raw");
};

// An open-complete callback has closed the engine and started it again; the
// application's background open joins the callback thread so left (stopped
// at the join, then let go); the callback then opens in the background and
// returns. The callback thread ends, so the application's open returns, and
// both later opens are called back, by the callback thread the application's
// open started.
TEST_F(EngineThreadStopCallbacks, AnOpenFromACallbackBesideTheJoinOfItsThreadLetsTheJoinEnd) {
  Watchdog dog(kHangSeconds, "an open joining the callback thread beside a callback's open");
  OSND_STREAM *first = OpenWithCallback(
      [&] { return OSND_Stream_Open(path.c_str(), kRaw | OSND_MODE_NONBLOCKING, 0, 0); }, RestartThenOpen);
  ASSERT_NE(first, nullptr) << OSND_GetError();
  ASSERT_TRUE(PollUntil([] { return gRestarted.load() >= 0; }, kActDeadlineMs)) << "the first open's callback never came";
  ASSERT_EQ(gRestarted.load(), 1) << "the callback's start of the engine failed";
  // The open thread stops at the first of the later opens it takes, so that
  // both are called back only once the test has set their callbacks.
  std::optional<SystemPausePoint> taken(std::in_place, "queue.work.taken");
  SystemPausePoint joining("thread.joining", OnSecondParty);
  std::atomic<OSND_STREAM *> second{nullptr};
  std::atomic<bool> returned{false};
  std::thread application = SecondParty([&] {
    second = OSND_Stream_Open(path.c_str(), kRaw | OSND_MODE_NONBLOCKING, 0, 0);
    returned = true;
  });
  EXPECT_TRUE(joining.WaitReached(kActDeadlineMs)) << "the application's open did not join the callback thread";
  joining.Release();
  gGo = true;
  EXPECT_TRUE(PollUntil([&] { return returned.load(); }, kActDeadlineMs))
      << "the application's open waits in its join of a callback thread that went on serving";
  application.join();  // an open that never returns is the watchdog's
  ASSERT_TRUE(PollUntil([] { return gThirdAsked.load(); }, kActDeadlineMs)) << "the callback never opened";
  ASSERT_NE(second.load(), nullptr) << "the application's open failed";
  ASSERT_NE(gThird.load(), nullptr) << "the callback's open failed";
  OsndStream_SetOpenCallback(second.load(), CountSecond);
  OsndStream_SetOpenCallback(gThird.load(), CountThird);
  taken.reset();
  EXPECT_TRUE(PollUntil([] { return gSecondOpened + gThirdOpened == 2; }, kActDeadlineMs));
  EXPECT_EQ(gThirdOpened.load(), 1) << "the callback's open was not called back";
  EXPECT_EQ(gSecondOpened.load(), 1) << "the application's open was not called back";
}

}  // namespace

}  // namespace engine_thread_stop_test
