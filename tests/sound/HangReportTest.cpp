// A hang report shows where every thread of the process waits: a thread
// parked in a function of its own is found by that function's name. And a
// watchdog reports hangs only: time in which the whole process stood still
// (the machine held it) is no hang.
#include "SoundTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace hang_report_test {

std::atomic<bool> gParked{false}, gLetGo{false};

// Not inlined, so that its frame stands in the parked thread's stack.
__attribute__((noinline)) void ParkedWhereTheReportMustFindIt() {
  gParked = true;
  while (!gLetGo) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

TEST(HangReport, EveryThreadsStackIsPrintedWithTheFunctionsItWaitsIn) {
  std::thread parked(ParkedWhereTheReportMustFindIt);
  ASSERT_TRUE(PollUntil([] { return gParked.load(); }));
  const std::string path = TestFile("hang-report", "stacks.txt");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool reported = PrintEveryThreadsStack(fd);
  close(fd);
  gLetGo = true;
  parked.join();
  std::ifstream in(path);
  const std::string report((std::istreambuf_iterator<char>(in)), {});
  RemoveTestFiles("hang-report");
  EXPECT_TRUE(reported) << report;
  EXPECT_NE(report.find("ParkedWhereTheReportMustFindIt"), std::string::npos) << report;
  // This thread too, waiting for the report.
  EXPECT_NE(report.find("PrintEveryThreadsStack"), std::string::npos) << report;
  // And each thread's state as the kernel sees it, before any debugger.
  const std::string tid = "thread " + std::to_string(gettid()) + " ";
  EXPECT_NE(report.find(tid), std::string::npos) << report;
  EXPECT_LT(report.find(tid), report.find("PrintEveryThreadsStack")) << report;
}

// The body of the test below, in a child process: a scope of half a second
// of its own under a watchdog of two seconds, with the whole process stopped
// for four seconds meanwhile by a shell it starts.
void WatchedScopeThatStandsStill() {
  {
    Watchdog dog(2, "a scope whose process stood still");
    const std::string pid = std::to_string(getpid());
    if (!RunShell("sleep 0.2; kill -STOP " + pid + "; sleep 4; kill -CONT " + pid)) std::_Exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::_Exit(0);
}

TEST(HangReport, AWatchdogCountsNoTimeInWhichTheWholeProcessStoodStill) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WatchedScopeThatStandsStill(), ::testing::ExitedWithCode(0), "");
}

}  // namespace hang_report_test
