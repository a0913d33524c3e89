/*
 * Runs the engine so that a test can inspect what it mixed, and holds the helpers the sound tests
 * share. Start points the no-sound output's capture tap at the captured vector, forces the
 * processor tests, then initialises the engine. Each Step calls OSND_Update, and the tap appends
 * that block's frames, which Find and Mismatches then search. TearDown closes the engine before it
 * takes the tap and the override away. The rest makes and reads test files, runs shell commands,
 * dumps thread stacks, aborts hung scopes through a Watchdog thread, and counts engine threads.
 */
#include "SoundTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A frame is two int16_t values, left then right, so `count` frames add 2 * count values to the
// vector Start passed as `user`.
void Tap(const int16_t *frames, int count, void *user) {
  auto *out = static_cast<std::vector<int16_t> *>(user);
  out->insert(out->end(), frames, frames + 2 * count);
}

}  // namespace

bool CapturedEngine::Start(int mixer, int rate, int channels, unsigned flags) {
  OsndOutputNoSound_SetCaptureTap(Tap, &captured);
  // The forced processor flags are chosen from the mixer asked for, and the autodetect below picks
  // among them; Start answers false when the mixer picked differs from the one asked for.
  SoundSoftware_OverrideCpu(1, mixer != OSND_MIXER_QUALITY_FPU, mixer == OSND_MIXER_QUALITY_MMXP6);
  OSND_SetOutput(OSND_OUTPUT_NOSOUND_NONREALTIME);
  OSND_SetMixer(OSND_MIXER_QUALITY_AUTODETECT);
  if (!OSND_Init(rate, channels, flags)) return false;
  captured.clear();  // Init mixes one block of its own
  return OSND_GetMixer() == mixer;
}

// The engine is closed first, and only then are the tap and the processor override that Start set
// taken away.
void CapturedEngine::TearDown() {
  OSND_Close();
  OsndOutputNoSound_SetCaptureTap(nullptr, nullptr);
  SoundSoftware_OverrideCpu(-1, -1, -1);
}

void CapturedEngine::Step(int blocks) {
  for (int i = 0; i < blocks; ++i) OSND_Update();
}

// A mono sample is as many frames long as `data` has values; when the allocation fails, no upload
// is made and null is returned.
OSND_SAMPLE *CapturedEngine::MonoSample16(const std::vector<int16_t> &data, unsigned loopMode) {
  // 2D, so that the update pass leaves the pan a test sets alone.
  OSND_SAMPLE *s = OSND_Sample_Alloc(-1, int(data.size()), OSND_MODE_16BITS | OSND_MODE_MONO | OSND_MODE_2D | loopMode,
                                     44100, 255, 128, 128);
  if (s) OSND_Sample_Upload(s, data.data(), OSND_MODE_16BITS | OSND_MODE_MONO | OSND_MODE_SIGNED);
  return s;
}

OSND_SAMPLE *CapturedEngine::StereoSample16(const std::vector<int16_t> &interleaved, unsigned loopMode) {
  // The length is in frames: 2000 interleaved values make a sample of 1000 frames.
  OSND_SAMPLE *s = OSND_Sample_Alloc(-1, int(interleaved.size() / 2),
                                     OSND_MODE_16BITS | OSND_MODE_STEREO | loopMode, 44100, 255, 128, 128);
  if (s) OSND_Sample_Upload(s, interleaved.data(), OSND_MODE_16BITS | OSND_MODE_STEREO | OSND_MODE_SIGNED);
  return s;
}

std::vector<int16_t> StereoRamp(int frames) {
  std::vector<int16_t> data(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    // Left rises by 7 and right falls by 3 each frame, so frame 1 is (-29993, 19997); past the
    // int16_t range the values wrap.
    data[2 * size_t(i)] = int16_t(i * 7 - 30000);
    data[2 * size_t(i) + 1] = int16_t(20000 - i * 3);
  }
  return data;
}

bool WriteRawRamp(const std::string &path, int frames) {
  const std::vector<int16_t> data = StereoRamp(frames);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(data.data(), 2, data.size(), f) == data.size();
  // The file is closed even when the write was short, and the answer is true only when both the
  // write and the close succeeded.
  return std::fclose(f) == 0 && written;
}

size_t CapturedEngine::Find(const std::vector<int16_t> &frames, size_t from) const {
  // The loop stops one frame before the end so that Left(f + 1) is in range; only the first three
  // values of `frames` are compared, so it needs at least three.
  for (size_t f = from; f + 1 < captured.size() / 2; ++f)
    if (Left(f) == frames[0] && Right(f) == frames[1] && Left(f + 1) == frames[2]) return f;
  return size_t(-1);
}

size_t CapturedEngine::Mismatches(size_t at, const std::vector<int16_t> &frames) const {
  const size_t count = frames.size() / 2;
  // Find's miss, size_t(-1), counts every frame as differing, and so does a capture too short to
  // hold them: 100 frames at frame 950 of 1000 give 100.
  if (at == size_t(-1) || captured.size() / 2 < at + count) return count;
  size_t differing = 0;
  for (size_t f = 0; f < count; ++f)
    if (Left(at + f) != frames[2 * f] || Right(at + f) != frames[2 * f + 1]) ++differing;
  return differing;
}

namespace {
std::filesystem::path TestFolder(const std::string &suite) {
  // The process id in the name keeps suites that run in parallel processes out of each other's
  // folders.
  return std::filesystem::path(QMV_BINARY_DIR) / "test-home" / (suite + "-" + std::to_string(getpid()));
}
}  // namespace

std::string TestFile(const std::string &suite, const std::string &name) {
  const std::filesystem::path folder = TestFolder(suite);
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

void RemoveTestFiles(const std::string &suite) { std::filesystem::remove_all(TestFolder(suite)); }

bool RunQuiet(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool RunShell(const std::string &command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

std::vector<uint8_t> ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void NonRealtimeEngine::SetUp() {
  OSND_SetOutput(OSND_OUTPUT_NOSOUND_NONREALTIME);
  ASSERT_TRUE(OSND_Init(44100, 8, 0));
}

void NonRealtimeEngine::TearDown() {
  OSND_Close();
  OSND_SetOutput(OSND_OUTPUT_NOSOUND);
}

// An odd trailing byte is dropped, and an unreadable file gives no samples.
std::vector<int16_t> ReadPcm(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

void WriteAuTone(const std::string &path, int frames) {
  std::vector<uint8_t> b;
  const auto big32 = [&b](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
  };
  for (const char c : {'.', 's', 'n', 'd'}) b.push_back(uint8_t(c));
  // The 24-byte header is six big-endian words, and the samples follow it, also big-endian.
  big32(24);               // data offset
  big32(uint32_t(2 * frames));
  big32(3);                // 16-bit linear
  big32(44100);
  big32(1);                // channels
  for (int i = 0; i < frames; ++i) {
    // This is a sawtooth of 100 frames a cycle that steps by 300, from -15000 at i = 0 to 14700 at
    // i = 99.
    const auto v = uint16_t(int16_t((i % 100 - 50) * 300));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

bool PrintEveryThreadsStack(int fd) {
  // stdio buffers are flushed first, since dprintf and gdb write to the descriptor directly, and
  // their output would otherwise come before text printed earlier.
  std::fflush(nullptr);
  // First what the kernel says of each thread, which needs no debugger: its
  // name, its state (S sleeping, R running, D waiting for the disk) and the
  // kernel function it sleeps in, a futex wait for a lock or a condition.
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    auto first = [&task](const char *file) {
      std::ifstream in(task.path() / file);
      std::string line;
      std::getline(in, line);
      return line;
    };
    const std::string stat = first("stat"), comm = first("comm"), wchan = first("wchan");
    // The thread's name in stat is in parentheses and may itself hold spaces, so the state is read
    // after the last ')': in "12 (a b) S …" it is 'S'.
    const size_t close = stat.rfind(')');
    const std::string state = close == std::string::npos ? "?" : stat.substr(close + 2, 1);
    dprintf(fd, "thread %s %-16s state %s, in %s\n", task.path().filename().c_str(), comm.c_str(), state.c_str(),
            wchan.empty() || wchan == "0" ? "-" : wchan.c_str());
  }
  // Where the kernel lets only a parent trace a process, this one lets its
  // own gdb in. A gdb that cannot attach, or hangs, must not hold up the
  // report it serves.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  // timeout stops gdb after 60 s and kills it 5 s after that, and the redirection sends gdb's
  // output to `fd`.
  const std::string command = "timeout -k 5 60 gdb -nx -batch -p " + std::to_string(getpid()) +
                              " -ex 'set print frame-arguments none' -ex 'info threads'"
                              " -ex 'thread apply all backtrace' >&" + std::to_string(fd) + " 2>&1";
  if (std::system(command.c_str()) == 0) return true;
  dprintf(fd, "(no stacks: gdb did not report)\n");
  return false;
}

Watchdog::Watchdog(int seconds, std::string what)
    : m_Thread([this, seconds, what = std::move(what)] {
        std::unique_lock<std::mutex> lock(m_Lock);
        auto last = std::chrono::steady_clock::now();
        int64_t counted = 0;
        while (counted < int64_t(seconds) * 1000) {
          // The lock is held except inside wait_for, so m_Ended, set by the destructor, ends the
          // wait at once.
          if (m_Done.wait_for(lock, std::chrono::milliseconds(kWatchTickMs), [this] { return m_Ended; })) return;
          const auto now = std::chrono::steady_clock::now();
          // With 10 seconds given, 10000 ms must be counted, and a 5-second stall of the whole
          // process adds only 100.
          counted += WatchedTime(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
          last = now;
        }
        std::fprintf(stderr, "Hung for %d s: %s; every thread's stack follows\n", seconds, what.c_str());
        PrintEveryThreadsStack();
        std::abort();
      }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // m_Ended is set under the lock so that the waiting thread's predicate cannot miss it between
    // its check and its sleep.
    m_Ended = true;
  }
  m_Done.notify_all();
  m_Thread.join();
}

int EngineThreadCount() {
  int count = 0;
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // rfind from position 0 tests only whether the name begins with the prefix.
    count += name.rfind("ZIVE", 0) == 0;
  }
  return count;
}

int EngineThreadsAfterClose(int milliseconds) {
  PollUntil([] { return EngineThreadCount() == 0; }, milliseconds);
  // This counts again after the wait, so a nonzero answer means threads were still listed when the
  // time ran out.
  return EngineThreadCount();
}
