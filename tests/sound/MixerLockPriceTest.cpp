// The price of the mixer's lock, as the README names it: a DSP unit's
// callback runs under that lock, so a call that takes it on another thread
// waits for the callback to return. Each public call is made once, on a
// thread of its own, while a unit's callback is held: a call the README
// names is seen to begin its wait for the mixer's lock (OSND_Init and
// OSND_Close: to block on the join of the mixer thread), and every other
// call returns while the callback is still held.
#include "OsbWriterSupport.h"
#include "SoundTestSupport.h"
#include "TrackerWriterSupport.h"
#include "WaitSupport.h"
#include "platform/media/FfmpegLibrary.h"
#include "sound/src/song/music_core.h"
#include "sound/src/stream/osnd_stream.h"
#include "sound/src/system/system_pause.h"
#include "sound/src/system/system_thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mixer_lock_price_test {

namespace {

// A DSP unit whose callback, once asked to, says that it runs and waits
// until it is let go, holding the mixer's lock all that while.
class HeldUnit {
 public:
  HeldUnit() : m_Unit(OSND_DSP_Create(&Proc, 500, this)) { OSND_DSP_SetActive(m_Unit, true); }
  bool Made() const { return m_Unit != nullptr; }
  // Holds the callback's next call; false when none comes (a hang).
  bool Hold() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Holding = true;
    m_Running = false;
    return m_Changed.wait_for(lock, std::chrono::milliseconds(kActDeadlineMs), [this] { return m_Running; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Holding = false;
    m_Changed.notify_all();
  }

 private:
  static void *Proc(void *, void *buffer, int, void *user) {
    auto *self = static_cast<HeldUnit *>(user);
    std::unique_lock<std::mutex> lock(self->m_Lock);
    if (self->m_Holding) {
      self->m_Running = true;
      self->m_Changed.notify_all();
      self->m_Changed.wait(lock, [self] { return !self->m_Holding; });
    }
    return buffer;
  }
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_Holding = false, m_Running = false;
  OSND_DSPUNIT *m_Unit;  // freed with the engine
};

void *PassOn(void *, void *buffer, int, void *) { return buffer; }
void SongCallback(MusicSong *, int) {}
bool MetadataCallback(char *, char *, void *) { return true; }

// How a call meets the held callback.
enum class Price {
  kReturns,  // it returns while the callback is still held
  kWaits,    // it waits for the mixer's lock
  kJoins,    // it joins the mixer thread (the engine's close)
};

class MixerLockPrice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteRawRamp(raw, 60000));
    WriteWav(wav, 4000);
    WriteAuTone(media, 4000);
    const std::vector<uint8_t> bankBytes = Bank({Pcm16(3000), Pcm16(5000)});
    std::ofstream(bank, std::ios::binary).write(reinterpret_cast<const char *>(bankBytes.data()),
                                                std::streamsize(bankBytes.size()));
    song = OneNoteIt();
  }
  void TearDown() override {
    OSND_Close();
    RemoveTestFiles("mixer_lock_price");
  }

  // The engine on the no-sound output's own mixer thread, with the streamer
  // stopped between two passes (holding no lock), so that what a call waits
  // for is the held callback alone.
  void Start(bool stopStreamer = true) {
    OsndOutputNoSound.mixerThread = 1;
    ASSERT_TRUE(OSND_SetOutput(OSND_OUTPUT_NOSOUND));
    ASSERT_TRUE(OSND_Init(44100, 16, 0));
    if (stopStreamer) {
      streamer = std::make_unique<SystemPausePoint>("streamer.pass");
      ASSERT_TRUE(streamer->WaitReached(kActDeadlineMs));
    }
    held = std::make_unique<HeldUnit>();
    ASSERT_TRUE(held->Made());
  }
  void Stop() {
    if (held) held->Release();
    streamer.reset();
    if (gOsnd.initialised)
      for (MusicSong *s : songs) Music_FreeSong(s);
    songs.clear();
    OSND_Close();
    held.reset();
  }

  // How `act`, made while the callback is held, meets it: `price` names the
  // wait looked for (the mixer's lock, or the join of the mixer thread).
  Price Measure(Price price, const std::function<void()> &act) {
    const auto release = [this] {
      held->Release();
      streamer->Release();
    };
    if (!held->Hold()) {
      ADD_FAILURE() << "the unit's callback was not called";
      return Price::kReturns;
    }
    if (price == Price::kJoins) return ActBlocks(act, release) ? Price::kJoins : Price::kReturns;
    const void *mixer = Osnd_MixerLock();
    return ActWaits("lock.waiting", act, release, [mixer] { return SystemThread_LockWaitedFor() == mixer; })
               ? Price::kWaits
               : Price::kReturns;
  }

  // What the calls work on, made before the callback is held.
  OSND_SAMPLE *Sample() {
    return OSND_Sample_Alloc(-1, 4000, OSND_MODE_16BITS | OSND_MODE_LOOP_NORMAL, 44100, 255, 128, 255);
  }
  int PlayingChannel() { return OSND_PlaySound(OSND_FREE, Sample()); }
  OSND_STREAM *RawStream() {
    return OSND_Stream_Open(raw.c_str(), OSND_MODE_RAW | OSND_MODE_16BITS | OSND_MODE_STEREO | OSND_MODE_LOOP_NORMAL,
                            0, 0);
  }
  OSND_STREAM *PlayingStream() {
    OSND_STREAM *s = RawStream();
    EXPECT_GE(OSND_Stream_Play(OSND_FREE, s), 0);
    return s;
  }
  OSND_STREAM *BankStream() { return OSND_Stream_Open(bank.c_str(), OSND_MODE_LOOP_OFF, 0, 0); }
  // A song freed with the engine's close (which leaves songs to their owner),
  // or by the call when `kept` is false.
  MusicSong *LoadedSong(bool kept = true) {
    MusicSong *s = Music_CreateSong();
    if (kept) songs.push_back(s);
    EXPECT_NE(Music_LoadSong(s, reinterpret_cast<const char *>(song.data()), OSND_MODE_MEMORY, 0, int(song.size()),
                             nullptr, 0),
              nullptr);
    return s;
  }
  MusicSong *PlayingSong(bool kept = true) {
    MusicSong *s = LoadedSong(kept);
    EXPECT_TRUE(Music_PlaySong(s));
    return s;
  }
  // Whether the build plays media files (it has the media player's libraries).
  static bool Media() { return wmf::FfmpegLibrary::Get() != nullptr; }
  OSND_STREAM *MediaStream() {
    if (!Media()) return nullptr;
    OSND_STREAM *s = OSND_Stream_Open(media.c_str(), OSND_MODE_LOOP_OFF, 0, 0);
    EXPECT_NE(s, nullptr);
    return s;
  }
  OSND_DSPUNIT *Unit() { return OSND_DSP_Create(&PassOn, 100, nullptr); }

  // One public call: its name, its price, and what it works on, made before
  // the callback is held and handed to the call (its act).
  struct Call {
    const char *name;
    Price price;
    std::function<std::function<void()>(MixerLockPrice &)> prepare;
  };
  // The calls, in the README's words: first those that wait for such a
  // callback, then those that never wait for it.
  static std::vector<Call> Calls();

  static void WriteWav(const std::string &path, int frames);

  const std::string raw = TestFile("mixer_lock_price", "ramp.raw");
  const std::string wav = TestFile("mixer_lock_price", "tone.wav");
  const std::string media = TestFile("mixer_lock_price", "tone.au");
  const std::string bank = TestFile("mixer_lock_price", "tones.osb");
  std::vector<uint8_t> song;
  std::vector<MusicSong *> songs;
  std::unique_ptr<SystemPausePoint> streamer;
  std::unique_ptr<HeldUnit> held;
};

using F = MixerLockPrice;
constexpr Price W = Price::kWaits, R = Price::kReturns;
const unsigned kRaw = OSND_MODE_RAW | OSND_MODE_16BITS | OSND_MODE_STEREO;

std::vector<MixerLockPrice::Call> MixerLockPrice::Calls() {
  return {
      // The calls on channels: plays, stops, the setters and getters.
      {"OSND_PlaySound", W, [](F &f) { return [s = f.Sample()] { OSND_PlaySound(OSND_FREE, s); }; }},
      {"OSND_PlaySoundEx", W, [](F &f) { return [s = f.Sample()] { OSND_PlaySoundEx(OSND_FREE, s, nullptr, true); }; }},
      {"OSND_StopSound", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_StopSound(c); }; }},
      {"OSND_SetFrequency", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_SetFrequency(c, 22050); }; }},
      {"OSND_SetVolume", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_SetVolume(c, 100); }; }},
      {"OSND_SetVolumeAbsolute", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_SetVolumeAbsolute(c, 100); }; }},
      {"OSND_SetPan", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_SetPan(c, 20); }; }},
      {"Osnd_SetPanUnscaled", W, [](F &f) { return [c = f.PlayingChannel()] { Osnd_SetPanUnscaled(c, 20); }; }},
      {"OSND_SetSurround", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_SetSurround(c, true); }; }},
      {"OSND_SetPaused", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_SetPaused(c, true); }; }},
      {"OSND_SetReserved", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_SetReserved(c, true); }; }},
      {"OSND_SetLoopMode", W,
       [](F &f) { return [c = f.PlayingChannel()] { OSND_SetLoopMode(c, OSND_MODE_LOOP_BIDI); }; }},
      {"OSND_SetCurrentPosition", W,
       [](F &f) { return [c = f.PlayingChannel()] { OSND_SetCurrentPosition(c, 100); }; }},
      {"OSND_GetFrequency", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_GetFrequency(c); }; }},
      {"OSND_GetVolume", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_GetVolume(c); }; }},
      {"OSND_GetMute", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_GetMute(c); }; }},
      {"OSND_GetPaused", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_GetPaused(c); }; }},
      {"OSND_GetCurrentSample", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_GetCurrentSample(c); }; }},
      {"OSND_GetCurrentPosition", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_GetCurrentPosition(c); }; }},
      {"OSND_IsPlaying", W, [](F &f) { return [c = f.PlayingChannel()] { OSND_IsPlaying(c); }; }},
      {"OSND_GetChannelsPlaying", W,
       [](F &f) {
         f.PlayingChannel();
         return [] { OSND_GetChannelsPlaying(); };
       }},
      {"OSND_3D_SetAttributes", W,
       [](F &f) {
         return [c = f.PlayingChannel()] {
           const float at[3] = {1, 2, 3};
           OSND_3D_SetAttributes(c, at, nullptr);
         };
       }},
      {"OSND_SetSFXMasterVolume", W,
       [](F &f) {
         f.PlayingChannel();
         return [] { OSND_SetSFXMasterVolume(200); };
       }},
      // The calls on DSP units.
      {"OSND_DSP_Create", W, [](F &) { return [] { OSND_DSP_Create(&PassOn, 100, nullptr); }; }},
      {"OSND_DSP_Free", W, [](F &f) { return [u = f.Unit()] { OSND_DSP_Free(u); }; }},
      {"OSND_DSP_SetPriority", W, [](F &f) { return [u = f.Unit()] { OSND_DSP_SetPriority(u, 900); }; }},
      {"OSND_DSP_SetActive", W, [](F &f) { return [u = f.Unit()] { OSND_DSP_SetActive(u, true); }; }},
      // A sample's free, mode and loop points, and an allocation or a load
      // into a given slot (which frees the slot's sample, which may be playing).
      {"OSND_Sample_Free", W, [](F &f) { return [s = f.Sample()] { OSND_Sample_Free(s); }; }},
      {"OSND_Sample_SetMode", W,
       [](F &f) { return [s = f.Sample()] { OSND_Sample_SetMode(s, OSND_MODE_LOOP_BIDI); }; }},
      {"OSND_Sample_SetLoopPoints", W,
       [](F &f) { return [s = f.Sample()] { OSND_Sample_SetLoopPoints(s, 10, 100); }; }},
      {"OSND_Sample_Alloc into a given slot", W,
       [](F &) {
         OSND_PlaySound(OSND_FREE, OSND_Sample_Alloc(7, 4000, OSND_MODE_16BITS, 44100, 255, 128, 255));
         return [] { OSND_Sample_Alloc(7, 4000, OSND_MODE_16BITS, 44100, 255, 128, 255); };
       }},
      {"OSND_Sample_Load into a given slot", W,
       [](F &f) {
         OSND_PlaySound(OSND_FREE, OSND_Sample_Alloc(7, 4000, OSND_MODE_16BITS, 44100, 255, 128, 255));
         return [&f] { EXPECT_NE(OSND_Sample_Load(7, f.wav.c_str(), 0, 0, 0), nullptr); };
       }},
      // The stream calls that act on the stream's channel, and those that
      // read its time or add a sync point, which ask the channel too.
      {"OSND_Stream_Play", W, [](F &f) { return [s = f.RawStream()] { OSND_Stream_Play(OSND_FREE, s); }; }},
      {"OSND_Stream_PlayEx", W,
       [](F &f) { return [s = f.RawStream()] { OSND_Stream_PlayEx(OSND_FREE, s, nullptr, true); }; }},
      {"OSND_Stream_Stop", W, [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_Stop(s); }; }},
      {"OSND_Stream_SetPosition", W, [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_SetPosition(s, 4000); }; }},
      {"OSND_Stream_GetTime", W, [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_GetTime(s); }; }},
      {"OSND_Stream_AddSyncPoint", W,
       [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_AddSyncPoint(s, 1000, "point"); }; }},
      {"OSND_Stream_SetSubStream", W, [](F &f) { return [s = f.BankStream()] { OSND_Stream_SetSubStream(s, 1); }; }},
      {"OSND_Stream_SetSubStreamSentence", W,
       [](F &f) {
         return [s = f.BankStream()] {
           const int list[] = {1, 0};
           OSND_Stream_SetSubStreamSentence(s, list, 2);
         };
       }},
      {"OSND_Stream_Close", W, [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_Close(s); }; }},
      {"OSND_Stream_PlayEx of a media file", W,
       [](F &f) -> std::function<void()> {
         OSND_STREAM *s = f.MediaStream();
         if (!s) return nullptr;
         // Paused: the graph that runs opens an audio device, which keeps
         // memory of its own on the calling thread past the thread's end.
         return [s] { EXPECT_GE(OSND_Stream_PlayEx(OSND_FREE, s, nullptr, true), 0); };
       }},
      {"OSND_Stream_Close of a media file", W,
       [](F &f) -> std::function<void()> {
         OSND_STREAM *s = f.MediaStream();
         if (!s) return nullptr;
         return [s] { EXPECT_TRUE(OSND_Stream_Close(s)); };
       }},
      // The song calls that create, play, stop or free a song or set its callbacks.
      {"Music_CreateSong", W, [](F &f) { return [&f] { f.songs.push_back(Music_CreateSong()); }; }},
      {"Music_PlaySong", W, [](F &f) { return [s = f.LoadedSong()] { Music_PlaySong(s); }; }},
      {"Music_StopSong", W, [](F &f) { return [s = f.PlayingSong()] { Music_StopSong(s); }; }},
      {"Music_FreeSong", W, [](F &f) { return [s = f.PlayingSong(false)] { Music_FreeSong(s); }; }},
      {"Music_SetCallback", W,
       [](F &f) { return [s = f.PlayingSong()] { Music_SetCallback(s, MUSIC_CALLBACK_ROW, 0, SongCallback, 1); }; }},
      // And OSND_Update.
      {"OSND_Update", W, [](F &) { return [] { OSND_Update(); }; }},
      // The engine's start and close join the mixer thread.
      {"OSND_Init", Price::kJoins, [](F &) { return [] { OSND_Init(44100, 16, 0); }; }},
      {"OSND_Close", Price::kJoins, [](F &) { return [] { OSND_Close(); }; }},

      // Calls that never wait for such a callback: what no mixer reads yet
      // (a sample loaded into a free slot, a stream being opened, a song
      // being loaded), what the mixer never reads, and the engine's settings.
      {"OSND_GetVersion", R, [](F &) { return [] { OSND_GetVersion(); }; }},
      {"OSND_GetError", R, [](F &) { return [] { OSND_GetError(); }; }},
      {"OSND_SetOutput", R, [](F &) { return [] { OSND_SetOutput(OSND_OUTPUT_NOSOUND); }; }},
      {"OSND_SetMixer", R, [](F &) { return [] { OSND_SetMixer(OSND_MIXER_QUALITY_FPU); }; }},
      {"OSND_SetDriver", R, [](F &) { return [] { OSND_SetDriver(0); }; }},
      // The default separation: the setting outlives the engine.
      {"OSND_SetPanSeperation", R, [](F &) { return [] { OSND_SetPanSeperation(1.0f); }; }},
      {"OSND_GetNumDrivers", R, [](F &) { return [] { OSND_GetNumDrivers(); }; }},
      {"OSND_GetMixer", R, [](F &) { return [] { OSND_GetMixer(); }; }},
      {"OSND_GetOutputRate", R, [](F &) { return [] { OSND_GetOutputRate(); }; }},
      {"OSND_GetMaxChannels", R, [](F &) { return [] { OSND_GetMaxChannels(); }; }},
      {"OSND_Record_StartSample", R, [](F &f) { return [s = f.Sample()] { OSND_Record_StartSample(0, s, true); }; }},
      {"OSND_Record_Stop", R, [](F &) { return [] { OSND_Record_Stop(); }; }},
      {"OSND_Sample_Alloc into a free slot", R,
       [](F &) { return [] { EXPECT_NE(OSND_Sample_Alloc(-1, 4000, OSND_MODE_16BITS, 44100, 255, 128, 255), nullptr); }; }},
      {"OSND_Sample_Load into a free slot", R,
       [](F &f) { return [&f] { EXPECT_NE(OSND_Sample_Load(-1, f.wav.c_str(), 0, 0, 0), nullptr); }; }},
      {"OSND_Sample_Load of raw data into a free slot", R,
       [](F &f) { return [&f] { EXPECT_NE(OSND_Sample_Load(-1, f.raw.c_str(), kRaw, 0, 0), nullptr); }; }},
      {"OSND_Sample_Upload", R,
       [](F &f) {
         return [s = f.Sample()] {
           const std::vector<int16_t> data(4000, 100);
           OSND_Sample_Upload(s, data.data(), OSND_MODE_16BITS);
         };
       }},
      {"OSND_Sample_Lock", R,
       [](F &f) {
         return [s = f.Sample()] {
           void *p1, *p2;
           unsigned l1, l2;
           OSND_Sample_Lock(s, 0, 100, &p1, &p2, &l1, &l2);
         };
       }},
      {"OSND_Sample_Unlock", R,
       [](F &f) {
         OSND_SAMPLE *s = f.Sample();
         void *p1, *p2;
         unsigned l1, l2;
         OSND_Sample_Lock(s, 0, 100, &p1, &p2, &l1, &l2);
         return [=] { OSND_Sample_Unlock(s, p1, p2, l1, l2); };
       }},
      {"OSND_Sample_SetDefaultsEx", R,
       [](F &f) { return [s = f.Sample()] { OSND_Sample_SetDefaultsEx(s, 22050, 100, 20, 10, 0, 0, 0); }; }},
      {"OSND_Sample_GetDefaultsEx", R,
       [](F &f) {
         return [s = f.Sample()] {
           int v[7];
           OSND_Sample_GetDefaultsEx(s, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
         };
       }},
      {"OSND_Sample_GetDefaults", R,
       [](F &f) {
         return [s = f.Sample()] {
           int v[4];
           OSND_Sample_GetDefaults(s, &v[0], &v[1], &v[2], &v[3]);
         };
       }},
      {"OSND_Sample_SetMinMaxDistance", R,
       [](F &f) { return [s = f.Sample()] { OSND_Sample_SetMinMaxDistance(s, 2, 100); }; }},
      {"OSND_Sample_GetMinMaxDistance", R,
       [](F &f) {
         return [s = f.Sample()] {
           float low, high;
           OSND_Sample_GetMinMaxDistance(s, &low, &high);
         };
       }},
      {"OSND_Sample_GetLength", R, [](F &f) { return [s = f.Sample()] { OSND_Sample_GetLength(s); }; }},
      {"OSND_Stream_Open of a raw file", R,
       [](F &f) { return [&f] { EXPECT_NE(f.RawStream(), nullptr); }; }},
      {"OSND_Stream_Open of a sample bank", R,
       [](F &f) { return [&f] { EXPECT_NE(f.BankStream(), nullptr); }; }},
      {"OSND_Stream_Open of a media file", R,
       [](F &f) -> std::function<void()> {
         if (!Media()) return nullptr;
         return [&f] { EXPECT_NE(OSND_Stream_Open(f.media.c_str(), OSND_MODE_LOOP_OFF, 0, 0), nullptr); };
       }},
      {"OSND_Stream_Open in the background", R,
       [](F &f) {
         return [&f] { EXPECT_NE(OSND_Stream_Open(f.raw.c_str(), kRaw | OSND_MODE_NONBLOCKING, 0, 0), nullptr); };
       }},
      {"OSND_Stream_GetPosition", R, [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_GetPosition(s); }; }},
      {"OSND_Stream_DeleteSyncPoint", R,
       [](F &f) {
         return [p = OSND_Stream_AddSyncPoint(f.PlayingStream(), 1000, "point")] { OSND_Stream_DeleteSyncPoint(p); };
       }},
      {"OSND_Stream_Net_SetMetadataCallback", R,
       [](F &f) { return [s = f.RawStream()] { OSND_Stream_Net_SetMetadataCallback(s, MetadataCallback, nullptr); }; }},
      {"Music_LoadSong", R,
       [](F &f) {
         f.songs.push_back(Music_CreateSong());
         return [&f, s = f.songs.back()] {
           EXPECT_NE(Music_LoadSong(s, reinterpret_cast<const char *>(f.song.data()), OSND_MODE_MEMORY, 0,
                                    int(f.song.size()), nullptr, 0),
                     nullptr);
         };
       }},
  };
}

void MixerLockPrice::WriteWav(const std::string &path, int frames) {
  std::vector<uint8_t> b;
  Put(b, "RIFF");
  Put32(b, uint32_t(36 + 2 * frames));
  Put(b, "WAVEfmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 1);
  Put32(b, 44100);
  Put32(b, 88200);
  Put16(b, 2);
  Put16(b, 16);
  Put(b, "data");
  Put32(b, uint32_t(2 * frames));
  for (int i = 0; i < frames; ++i) Put16(b, uint16_t(int16_t((i % 100 - 50) * 300)));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}


}  // namespace

TEST_F(MixerLockPrice, ExactlyTheCallsTheReadmeNamesWaitForADspUnitsCallback) {
  for (const Call &call : Calls()) {
    SCOPED_TRACE(call.name);
    Start();
    if (HasFatalFailure()) return;
    const std::function<void()> act = call.prepare(*this);
    if (!act) {
      std::printf("%s: not in this build\n", call.name);
      Stop();
      continue;
    }
    const auto said = [](Price price) { return std::string(price == Price::kReturns ? "returns" : "waits"); };
    EXPECT_EQ(said(Measure(call.price, act)), said(call.price)) << call.name;
    Stop();
  }
}

// The stream lock's price: while a stream plays, the streamer's pass asks
// its channel under the mixer's lock, holding the stream lock, which an
// open takes to link its stream.
TEST_F(MixerLockPrice, AnOpenBesideAPlayingStreamWaitsForTheStreamersPass) {
  Start(false);
  ASSERT_NE(PlayingStream(), nullptr);
  const void *mixer = Osnd_MixerLock();
  const void *decode = gOsndStreams.decodeLock;
  SystemPausePoint asking("lock.waiting", [mixer] { return !tActing && SystemThread_LockWaitedFor() == mixer; });
  ASSERT_TRUE(held->Hold());
  ASSERT_TRUE(asking.WaitReached(kActDeadlineMs)) << "the streamer's pass never asked the channel";
  asking.Release();  // it waits for the mixer's lock, the stream lock held
  EXPECT_TRUE(ActWaits(
      "lock.waiting", [this] { EXPECT_NE(RawStream(), nullptr); }, [this] { held->Release(); },
      [decode] { return SystemThread_LockWaitedFor() == decode; }));
  Stop();
}

}  // namespace mixer_lock_price_test
