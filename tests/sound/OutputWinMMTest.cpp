// The WinMM output on SDL's dummy audio driver, and without any audio driver;
// its wave-out device on the disk driver.
#include "SoundTestSupport.h"
#include "platform/winmm/WinMM.h"
#include "sound/src/output/output_winmm.h"
#include "sound/src/system/system_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace output_win_mm_test {

namespace {

class WinMMOutput : public ::testing::Test {
 protected:
  void TearDown() override {
    OSND_Close();
    OSND_SetOutput(OSND_OUTPUT_NOSOUND);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
  }
};

}  // namespace

TEST_F(WinMMOutput, WithoutAnAudioDeviceInitFailsWithError3) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_TRUE(OSND_SetOutput(OSND_OUTPUT_WINMM));
  EXPECT_EQ(OSND_GetNumDrivers(), 0);
  EXPECT_FALSE(OSND_Init(44100, 32, 2));
  EXPECT_EQ(OSND_GetError(), OSND_ERR_INIT);
  OSND_Close();
  EXPECT_EQ(SystemMemory_BytesInUse(), 0);
}

TEST_F(WinMMOutput, PlayPositionGrowsPastTheBufferAndTheMixerFollows) {
  ASSERT_TRUE(OSND_SetOutput(OSND_OUTPUT_WINMM));
  ASSERT_TRUE(OSND_Init(44100, 8, 2));
  EXPECT_GE(OSND_GetNumDrivers(), 1);
  EXPECT_EQ(gOsnd.blockLengthMs, 100);
  ASSERT_NE(gOsnd.primarySample, nullptr);
  const unsigned length = gOsnd.primarySample->length;
  unsigned last = 0;
  bool monotonic = true;
  // Two laps take 0.2 s; the limit only catches a device that stopped.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (OSND_GetCurrentPosition(OSND_PRIMARY) < 2 * length && std::chrono::steady_clock::now() < until) {
    const unsigned now = OSND_GetCurrentPosition(OSND_PRIMARY);
    if (now < last) monotonic = false;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(monotonic);
  EXPECT_GE(OSND_GetCurrentPosition(OSND_PRIMARY), 2 * length);
  OSND_Close();
  EXPECT_EQ(SystemMemory_BytesInUse(), 0);
}

TEST_F(WinMMOutput, RecordingUsesFiveMillisecondPiecesInARingOfOneHundred) {
  ASSERT_TRUE(OSND_SetOutput(OSND_OUTPUT_WINMM));
  ASSERT_TRUE(OSND_Init(44100, 8, 2));
  OsndOutputDriver *out = gOsnd.output;
  EXPECT_FALSE(out->recordStart(0, OSND_MODE_16BITS | OSND_MODE_STEREO, 44100));
  EXPECT_EQ(OSND_GetError(), OSND_ERR_INVALID_PARAM);
  ASSERT_TRUE(out->recordEnumerate());
  EXPECT_GE(gOsnd.numRecordDrivers, 1);
  ASSERT_TRUE(out->recordStart(44100, OSND_MODE_16BITS | OSND_MODE_STEREO, 44100));
  EXPECT_EQ(OutputWinMM_RecordPieceBytes(), 880);
  EXPECT_EQ(OutputWinMM_RecordRingBytes(), 88000);
  void *p1 = nullptr, *p2 = nullptr;
  unsigned l1 = 0, l2 = 0;
  ASSERT_TRUE(out->recordLock(88000 - 200, 1000, &p1, &p2, &l1, &l2));
  EXPECT_EQ(l1, 200u);
  EXPECT_EQ(l2, 800u);
  EXPECT_EQ(static_cast<uint8_t *>(p1) + 200 - 88000, static_cast<uint8_t *>(p2));
  EXPECT_FALSE(out->recordLock(88000, 10, &p1, &p2, &l1, &l2));
  // The capture device delivers pieces; the record thread takes them in turn.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (out->recordPosition() < 220 * 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(out->recordPosition(), 220 * 3);
  EXPECT_EQ(out->recordPosition() % 220, 0);
  EXPECT_TRUE(out->recordStop());
  EXPECT_EQ(out->recordPosition(), -1);
  OSND_Close();
  EXPECT_EQ(SystemMemory_BytesInUse(), 0);
}

// The output writes its looping block behind the play position, and the
// device plays it from the program's memory as it loops: a block rewritten
// while it plays is heard rewritten. The program's writes take no lock of the
// device (a starved mixer's writes may meet the device's reads), and the
// device's read is the hardware's: ThreadSanitizer reports no race.
TEST_F(WinMMOutput, ABlockRewrittenAsTheDeviceLoopsOverItIsPlayedRewritten) {
  const std::filesystem::path played =
      std::filesystem::path(QMV_BINARY_DIR) / "test-home" / ("wave-out-" + std::to_string(getpid()) + ".raw");
  std::filesystem::create_directories(played.parent_path());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  constexpr int kLap = 4410;  // 100 ms
  constexpr DWORD kLapBytes = 2 * kLap;
  std::vector<int16_t> block(kLap, 1000);
  WAVEHDR header{};
  header.lpData = reinterpret_cast<char *>(block.data());
  header.dwBufferLength = DWORD(block.size() * 2);
  header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  header.dwLoops = 0xFFFFFFFFu;
  ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
  const auto played_bytes = [out] {
    MMTIME time{};
    time.wType = TIME_BYTES;
    waveOutGetPosition(out, &time, sizeof time);
    return time.u.cb;
  };
  const auto wait_for = [&](DWORD bytes) { return PollUntil([&] { return played_bytes() >= bytes; }); };
  ASSERT_TRUE(wait_for(2 * kLapBytes));
  // Rewritten with no call on the device until it has looped over it.
  std::fill(block.begin(), block.end(), int16_t(2000));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  const DWORD rewrittenBy = played_bytes();
  EXPECT_TRUE(wait_for(rewrittenBy + 4 * kLapBytes));
  EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

  const std::vector<int16_t> samples = ReadPcm(played.string());
  std::filesystem::remove(played);
  const auto count = [&samples](int16_t value) { return std::count(samples.begin(), samples.end(), value); };
  EXPECT_GE(count(1000), 2 * kLap);
  EXPECT_GE(count(2000), 4 * kLap) << "the device played a copy, not the block";
  EXPECT_EQ(count(0) + count(1000) + count(2000), long(samples.size())) << "a sample neither written nor silence";
}

}  // namespace output_win_mm_test
