// Stops of the engine's service threads met at the step where the thread to
// be stopped is already on its way: the file thread woken beside its stop.
// Each stop must end, and nothing asked of the thread meanwhile may be left
// waiting for a thread that is gone.
#include "SoundTestSupport.h"
#include "WaitSupport.h"

#include "sound/src/system/system_file.h"
#include "sound/src/system/system_pause.h"
#include "sound/src/system/system_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

}  // namespace

}  // namespace engine_thread_stop_test
