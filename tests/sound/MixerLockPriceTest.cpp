// The price of the mixer's lock, as the README names it: a DSP unit's
// callback runs under that lock, so a call that takes it on another thread
// waits for the callback to return. Each call of the public surface's list
// (sound/include/osnd_surface.h) is made at least once, on a thread of its
// own, while a unit's callback is held, and met as the list prices it: a
// call that waits is seen to begin its wait for the mixer's lock (OSND_Init
// and OSND_Close: to block on the join of the mixer thread), and every other
// call returns while the callback is still held. A listed call without a
// case here fails.
#include "OsbWriterSupport.h"
#include "SoundTestSupport.h"
#include "SurfaceListSupport.h"
#include "TrackerWriterSupport.h"
#include "WaitSupport.h"
#include "platform/media/FfmpegLibrary.h"
#include "sound/include/osnd_surface.h"
#include "sound/src/song/music_core.h"
#include "sound/src/stream/osnd_stream.h"
#include "sound/src/system/system_pause.h"
#include "sound/src/system/system_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

// An IT module whose second sample header is off its tag: its load fails
// once it has made the first sample, which it frees before it returns.
std::vector<uint8_t> DamagedIt() {
  TrackerSong tracker;
  tracker.itSamples = {SineSample(2000, 32, 8000, true), SineSample(2000, 40, 8000, true)};
  tracker.itInstruments = false;
  std::vector<uint8_t> b = tracker.It();
  ++b[192 + size_t(b[32] | b[33] << 8) + 4];  // the second sample's offset, after the orders and the first's
  return b;
}

void *PassOn(void *, void *buffer, int, void *) { return buffer; }
void SongCallback(MusicSong *, int) {}
bool MetadataCallback(char *, char *, void *) { return true; }
bool StreamCallback(OSND_STREAM *, void *, int, void *) { return true; }

// How a call meets the held callback.
enum class Price {
  kReturns,  // it returns while the callback is still held
  kWaits,    // it waits for the mixer's lock
  kJoins,    // it joins the mixer thread (the engine's close)
};

// The list's prices, by name: SLOT waits into a given slot only, where the
// call frees the sample there.
using Listed = SurfacePrice;
std::map<std::string, Listed> ListedPrices() {
  std::map<std::string, Listed> prices;
  for (const SurfaceCall &call : SurfaceCalls()) prices.emplace(call.name, call.price);
  return prices;
}
// The variants of a SLOT call's cases.
constexpr const char *kGivenSlot = "into a given slot";
constexpr const char *kFreeSlot = "into a free slot";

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

  // One case of a listed call: its name as listed, what sets it apart from
  // the call's other cases (a SLOT call's says into which slot), and what it
  // works on, made before the callback is held and handed to the call (its
  // act; none when the build cannot make the call).
  using Prepare = std::function<std::function<void()>(MixerLockPrice &)>;
  struct Call {
    Call(const char *n, Prepare p) : name(n), prepare(std::move(p)) {}
    Call(const char *n, const char *v, Prepare p) : name(n), variant(v), prepare(std::move(p)) {}
    std::string Label() const { return *variant ? name + (" " + std::string(variant)) : name; }
    std::string name;
    const char *variant = "";
    Prepare prepare;
  };
  // The cases, in the README's words: first those of the calls that wait for
  // such a callback, then those of the calls that never wait for it.
  static std::vector<Call> Calls();
  // What the list says of a case: the price looked for, or none (with a
  // failure) for a case the list does not price.
  static std::optional<Price> Expected(const Call &call) {
    static const std::map<std::string, Listed> listed = ListedPrices();
    const auto found = listed.find(call.name);
    if (found == listed.end()) {
      ADD_FAILURE() << call.name << " has a case but is not listed";
      return std::nullopt;
    }
    switch (found->second) {
      case Listed::RETURNS: return Price::kReturns;
      case Listed::WAITS: return Price::kWaits;
      case Listed::JOINS: return Price::kJoins;
      case Listed::SLOT:
        if (std::strstr(call.variant, kGivenSlot)) return Price::kWaits;
        if (std::strstr(call.variant, kFreeSlot)) return Price::kReturns;
        ADD_FAILURE() << call.Label() << ": a case of a SLOT call says neither " << kGivenSlot << " nor " << kFreeSlot;
        return std::nullopt;
    }
    return std::nullopt;
  }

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
const unsigned kRaw = OSND_MODE_RAW | OSND_MODE_16BITS | OSND_MODE_STEREO;

std::vector<MixerLockPrice::Call> MixerLockPrice::Calls() {
  return {
      // The calls the README names as waiting. The calls on channels: plays,
      // stops, the setters and getters.
      {"OSND_PlaySound", [](F &f) { return [s = f.Sample()] { OSND_PlaySound(OSND_FREE, s); }; }},
      {"OSND_PlaySoundEx", [](F &f) { return [s = f.Sample()] { OSND_PlaySoundEx(OSND_FREE, s, nullptr, true); }; }},
      {"OSND_StopSound", [](F &f) { return [c = f.PlayingChannel()] { OSND_StopSound(c); }; }},
      {"OSND_SetFrequency", [](F &f) { return [c = f.PlayingChannel()] { OSND_SetFrequency(c, 22050); }; }},
      {"OSND_SetVolume", [](F &f) { return [c = f.PlayingChannel()] { OSND_SetVolume(c, 100); }; }},
      {"OSND_SetVolumeAbsolute", [](F &f) { return [c = f.PlayingChannel()] { OSND_SetVolumeAbsolute(c, 100); }; }},
      {"OSND_SetPan", [](F &f) { return [c = f.PlayingChannel()] { OSND_SetPan(c, 20); }; }},
      {"Osnd_SetPanUnscaled", [](F &f) { return [c = f.PlayingChannel()] { Osnd_SetPanUnscaled(c, 20); }; }},
      {"OSND_SetSurround", [](F &f) { return [c = f.PlayingChannel()] { OSND_SetSurround(c, true); }; }},
      {"OSND_SetPaused", [](F &f) { return [c = f.PlayingChannel()] { OSND_SetPaused(c, true); }; }},
      {"OSND_SetReserved", [](F &f) { return [c = f.PlayingChannel()] { OSND_SetReserved(c, true); }; }},
      {"OSND_SetLoopMode",
       [](F &f) { return [c = f.PlayingChannel()] { OSND_SetLoopMode(c, OSND_MODE_LOOP_BIDI); }; }},
      {"OSND_SetCurrentPosition",
       [](F &f) { return [c = f.PlayingChannel()] { OSND_SetCurrentPosition(c, 100); }; }},
      {"OSND_GetFrequency", [](F &f) { return [c = f.PlayingChannel()] { OSND_GetFrequency(c); }; }},
      {"OSND_GetVolume", [](F &f) { return [c = f.PlayingChannel()] { OSND_GetVolume(c); }; }},
      {"OSND_GetMute", [](F &f) { return [c = f.PlayingChannel()] { OSND_GetMute(c); }; }},
      {"OSND_GetPaused", [](F &f) { return [c = f.PlayingChannel()] { OSND_GetPaused(c); }; }},
      {"OSND_GetCurrentSample", [](F &f) { return [c = f.PlayingChannel()] { OSND_GetCurrentSample(c); }; }},
      {"OSND_GetCurrentPosition", [](F &f) { return [c = f.PlayingChannel()] { OSND_GetCurrentPosition(c); }; }},
      {"OSND_IsPlaying", [](F &f) { return [c = f.PlayingChannel()] { OSND_IsPlaying(c); }; }},
      {"OSND_GetChannelsPlaying",
       [](F &f) {
         f.PlayingChannel();
         return [] { OSND_GetChannelsPlaying(); };
       }},
      {"OSND_3D_SetAttributes",
       [](F &f) {
         return [c = f.PlayingChannel()] {
           const float at[3] = {1, 2, 3};
           OSND_3D_SetAttributes(c, at, nullptr);
         };
       }},
      {"OSND_SetSFXMasterVolume",
       [](F &f) {
         f.PlayingChannel();
         return [] { OSND_SetSFXMasterVolume(200); };
       }},
      // The calls on DSP units.
      {"OSND_DSP_Create", [](F &) { return [] { OSND_DSP_Create(&PassOn, 100, nullptr); }; }},
      {"OSND_DSP_Free", [](F &f) { return [u = f.Unit()] { OSND_DSP_Free(u); }; }},
      {"OSND_DSP_SetPriority", [](F &f) { return [u = f.Unit()] { OSND_DSP_SetPriority(u, 900); }; }},
      {"OSND_DSP_SetActive", [](F &f) { return [u = f.Unit()] { OSND_DSP_SetActive(u, true); }; }},
      // A sample's free, mode and loop points, and an allocation or a load
      // into a given slot (which frees the slot's sample, which may be playing).
      {"OSND_Sample_Free", [](F &f) { return [s = f.Sample()] { OSND_Sample_Free(s); }; }},
      {"OSND_Sample_SetMode",
       [](F &f) { return [s = f.Sample()] { OSND_Sample_SetMode(s, OSND_MODE_LOOP_BIDI); }; }},
      {"OSND_Sample_SetLoopPoints",
       [](F &f) { return [s = f.Sample()] { OSND_Sample_SetLoopPoints(s, 10, 100); }; }},
      {"OSND_Sample_Alloc", "into a given slot",
       [](F &) {
         OSND_PlaySound(OSND_FREE, OSND_Sample_Alloc(7, 4000, OSND_MODE_16BITS, 44100, 255, 128, 255));
         return [] { OSND_Sample_Alloc(7, 4000, OSND_MODE_16BITS, 44100, 255, 128, 255); };
       }},
      {"OSND_Sample_Load", "into a given slot",
       [](F &f) {
         OSND_PlaySound(OSND_FREE, OSND_Sample_Alloc(7, 4000, OSND_MODE_16BITS, 44100, 255, 128, 255));
         return [&f] { EXPECT_NE(OSND_Sample_Load(7, f.wav.c_str(), 0, 0, 0), nullptr); };
       }},
      // The stream calls that act on the stream's channel, and those that
      // read its time or add a sync point, which ask the channel too.
      {"OSND_Stream_Play", [](F &f) { return [s = f.RawStream()] { OSND_Stream_Play(OSND_FREE, s); }; }},
      {"OSND_Stream_PlayEx",
       [](F &f) { return [s = f.RawStream()] { OSND_Stream_PlayEx(OSND_FREE, s, nullptr, true); }; }},
      {"OSND_Stream_Stop", [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_Stop(s); }; }},
      {"OSND_Stream_SetPosition", [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_SetPosition(s, 4000); }; }},
      {"OSND_Stream_GetTime", [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_GetTime(s); }; }},
      {"OSND_Stream_AddSyncPoint",
       [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_AddSyncPoint(s, 1000, "point"); }; }},
      {"OSND_Stream_SetSubStream", [](F &f) { return [s = f.BankStream()] { OSND_Stream_SetSubStream(s, 1); }; }},
      {"OSND_Stream_SetSubStreamSentence",
       [](F &f) {
         return [s = f.BankStream()] {
           const int list[] = {1, 0};
           OSND_Stream_SetSubStreamSentence(s, list, 2);
         };
       }},
      {"OSND_Stream_Close", [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_Close(s); }; }},
      {"OSND_Stream_PlayEx", "of a media file",
       [](F &f) -> std::function<void()> {
         OSND_STREAM *s = f.MediaStream();
         if (!s) return nullptr;
         // Paused: the graph that runs opens an audio device, which keeps
         // memory of its own on the calling thread past the thread's end.
         return [s] { EXPECT_GE(OSND_Stream_PlayEx(OSND_FREE, s, nullptr, true), 0); };
       }},
      {"OSND_Stream_Close", "of a media file",
       [](F &f) -> std::function<void()> {
         OSND_STREAM *s = f.MediaStream();
         if (!s) return nullptr;
         return [s] { EXPECT_TRUE(OSND_Stream_Close(s)); };
       }},
      // A loop count set on a stream that is not playing: its buffer is
      // filled again from the start, with the new count, at its channel.
      {"OsndStream_SetLoopCount", "of a stopped stream",
       [](F &f) {
         OSND_STREAM *s = f.PlayingStream();
         EXPECT_TRUE(OSND_Stream_Stop(s));
         return [s] { EXPECT_TRUE(OsndStream_SetLoopCount(s, 2)); };
       }},
      // The song calls that create, play, stop or free a song or set its
      // looping, tempo or callbacks.
      {"Music_CreateSong", [](F &f) { return [&f] { f.songs.push_back(Music_CreateSong()); }; }},
      {"Music_PlaySong", [](F &f) { return [s = f.LoadedSong()] { Music_PlaySong(s); }; }},
      {"Music_StopSong", [](F &f) { return [s = f.PlayingSong()] { Music_StopSong(s); }; }},
      {"Music_FreeSong", [](F &f) { return [s = f.PlayingSong(false)] { Music_FreeSong(s); }; }},
      {"Music_SetCallback",
       [](F &f) { return [s = f.PlayingSong()] { Music_SetCallback(s, MUSIC_CALLBACK_ROW, 0, SongCallback, 1); }; }},
      {"Music_SetLooping", [](F &f) { return [s = f.PlayingSong()] { EXPECT_EQ(Music_SetLooping(s, true), 1); }; }},
      {"Music_SetTempo", [](F &f) { return [s = f.PlayingSong()] { EXPECT_TRUE(Music_SetTempo(s, 140)); }; }},
      {"Music_SetLoadedCallback",
       [](F &f) { return [s = f.PlayingSong()] { EXPECT_TRUE(Music_SetLoadedCallback(s, SongCallback)); }; }},
      // And OSND_Update.
      {"OSND_Update", [](F &) { return [] { OSND_Update(); }; }},
      // The engine's start and close join the mixer thread.
      {"OSND_Init", [](F &) { return [] { OSND_Init(44100, 16, 0); }; }},
      {"OSND_Close", [](F &) { return [] { OSND_Close(); }; }},

      // And those it says never wait: what no mixer reads yet (a sample
      // loaded into a free slot, a stream being opened, a song being
      // loaded), what the mixer never reads, and the engine's settings.
      {"OSND_GetVersion", [](F &) { return [] { OSND_GetVersion(); }; }},
      {"OSND_GetError", [](F &) { return [] { OSND_GetError(); }; }},
      {"OSND_SetOutput", [](F &) { return [] { OSND_SetOutput(OSND_OUTPUT_NOSOUND); }; }},
      {"OSND_SetMixer", [](F &) { return [] { OSND_SetMixer(OSND_MIXER_QUALITY_FPU); }; }},
      {"OSND_SetDriver", [](F &) { return [] { OSND_SetDriver(0); }; }},
      // The default separation: the setting outlives the engine.
      {"OSND_SetPanSeperation", [](F &) { return [] { OSND_SetPanSeperation(1.0f); }; }},
      {"OSND_GetNumDrivers", [](F &) { return [] { OSND_GetNumDrivers(); }; }},
      {"OSND_GetMixer", [](F &) { return [] { OSND_GetMixer(); }; }},
      {"OSND_GetOutputRate", [](F &) { return [] { OSND_GetOutputRate(); }; }},
      {"OSND_GetMaxChannels", [](F &) { return [] { OSND_GetMaxChannels(); }; }},
      {"OSND_Record_StartSample", [](F &f) { return [s = f.Sample()] { OSND_Record_StartSample(0, s, true); }; }},
      {"OSND_Record_Stop", [](F &) { return [] { OSND_Record_Stop(); }; }},
      {"OSND_Sample_Alloc", "into a free slot",
       [](F &) { return [] { EXPECT_NE(OSND_Sample_Alloc(-1, 4000, OSND_MODE_16BITS, 44100, 255, 128, 255), nullptr); }; }},
      {"OSND_Sample_Load", "into a free slot",
       [](F &f) { return [&f] { EXPECT_NE(OSND_Sample_Load(-1, f.wav.c_str(), 0, 0, 0), nullptr); }; }},
      {"OSND_Sample_Load", "of raw data into a free slot",
       [](F &f) { return [&f] { EXPECT_NE(OSND_Sample_Load(-1, f.raw.c_str(), kRaw, 0, 0), nullptr); }; }},
      {"OSND_Sample_Upload",
       [](F &f) {
         return [s = f.Sample()] {
           const std::vector<int16_t> data(4000, 100);
           OSND_Sample_Upload(s, data.data(), OSND_MODE_16BITS);
         };
       }},
      {"OSND_Sample_Lock",
       [](F &f) {
         return [s = f.Sample()] {
           void *p1, *p2;
           unsigned l1, l2;
           OSND_Sample_Lock(s, 0, 100, &p1, &p2, &l1, &l2);
         };
       }},
      {"OSND_Sample_Unlock",
       [](F &f) {
         OSND_SAMPLE *s = f.Sample();
         void *p1, *p2;
         unsigned l1, l2;
         OSND_Sample_Lock(s, 0, 100, &p1, &p2, &l1, &l2);
         return [=] { OSND_Sample_Unlock(s, p1, p2, l1, l2); };
       }},
      {"OSND_Sample_SetDefaultsEx",
       [](F &f) { return [s = f.Sample()] { OSND_Sample_SetDefaultsEx(s, 22050, 100, 20, 10, 0, 0, 0); }; }},
      {"OSND_Sample_GetDefaultsEx",
       [](F &f) {
         return [s = f.Sample()] {
           int v[7];
           OSND_Sample_GetDefaultsEx(s, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
         };
       }},
      {"OSND_Sample_GetDefaults",
       [](F &f) {
         return [s = f.Sample()] {
           int v[4];
           OSND_Sample_GetDefaults(s, &v[0], &v[1], &v[2], &v[3]);
         };
       }},
      {"OSND_Sample_SetMinMaxDistance",
       [](F &f) { return [s = f.Sample()] { OSND_Sample_SetMinMaxDistance(s, 2, 100); }; }},
      {"OSND_Sample_GetMinMaxDistance",
       [](F &f) {
         return [s = f.Sample()] {
           float low, high;
           OSND_Sample_GetMinMaxDistance(s, &low, &high);
         };
       }},
      {"OSND_Sample_GetLength", [](F &f) { return [s = f.Sample()] { OSND_Sample_GetLength(s); }; }},
      {"OSND_Stream_Open", "of a raw file",
       [](F &f) { return [&f] { EXPECT_NE(f.RawStream(), nullptr); }; }},
      {"OSND_Stream_Open", "of a sample bank",
       [](F &f) { return [&f] { EXPECT_NE(f.BankStream(), nullptr); }; }},
      {"OSND_Stream_Open", "of a media file",
       [](F &f) -> std::function<void()> {
         if (!Media()) return nullptr;
         return [&f] { EXPECT_NE(OSND_Stream_Open(f.media.c_str(), OSND_MODE_LOOP_OFF, 0, 0), nullptr); };
       }},
      {"OSND_Stream_Open", "in the background",
       [](F &f) {
         return [&f] { EXPECT_NE(OSND_Stream_Open(f.raw.c_str(), kRaw | OSND_MODE_NONBLOCKING, 0, 0), nullptr); };
       }},
      {"OSND_Stream_GetPosition", [](F &f) { return [s = f.PlayingStream()] { OSND_Stream_GetPosition(s); }; }},
      {"OSND_Stream_DeleteSyncPoint",
       [](F &f) {
         return [p = OSND_Stream_AddSyncPoint(f.PlayingStream(), 1000, "point")] { OSND_Stream_DeleteSyncPoint(p); };
       }},
      {"OSND_Stream_Net_SetMetadataCallback",
       [](F &f) { return [s = f.RawStream()] { OSND_Stream_Net_SetMetadataCallback(s, MetadataCallback, nullptr); }; }},
      // A playing stream's callbacks set, and its open's state read.
      {"OsndStream_SetEndCallback",
       [](F &f) {
         return [s = f.PlayingStream()] { EXPECT_TRUE(OsndStream_SetEndCallback(s, StreamCallback, nullptr)); };
       }},
      {"OsndStream_SetSyncCallback",
       [](F &f) {
         return [s = f.PlayingStream()] { EXPECT_TRUE(OsndStream_SetSyncCallback(s, StreamCallback, nullptr)); };
       }},
      {"OsndStream_SetOpenCallback",
       [](F &f) { return [s = f.PlayingStream()] { OsndStream_SetOpenCallback(s, StreamCallback); }; }},
      {"OsndStream_GetOpenCallback",
       [](F &f) { return [s = f.PlayingStream()] { OsndStream_GetOpenCallback(s); }; }},
      {"OsndStream_IsReady", [](F &f) { return [s = f.PlayingStream()] { EXPECT_TRUE(OsndStream_IsReady(s)); }; }},
      {"OsndStream_OpenFailed",
       [](F &f) { return [s = f.PlayingStream()] { EXPECT_FALSE(OsndStream_OpenFailed(s)); }; }},
      {"Music_LoadSong",
       [](F &f) {
         f.songs.push_back(Music_CreateSong());
         return [&f, s = f.songs.back()] {
           EXPECT_NE(Music_LoadSong(s, reinterpret_cast<const char *>(f.song.data()), OSND_MODE_MEMORY, 0,
                                    int(f.song.size()), nullptr, 0),
                     nullptr);
         };
       }},
      {"Music_LoadSong", "of a damaged module",
       [](F &f) {
         f.songs.push_back(Music_CreateSong());
         return [s = f.songs.back(), damaged = DamagedIt()] {
           EXPECT_EQ(Music_LoadSong(s, reinterpret_cast<const char *>(damaged.data()), OSND_MODE_MEMORY, 0,
                                    int(damaged.size()), nullptr, 0),
                     nullptr);
         };
       }},
      {"Music_IsLoaded", [](F &f) { return [s = f.PlayingSong()] { EXPECT_TRUE(Music_IsLoaded(s)); }; }},
      {"Music_LoadFailed", [](F &f) { return [s = f.PlayingSong()] { EXPECT_FALSE(Music_LoadFailed(s)); }; }},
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

// Every listed call has a case, a SLOT call one into a given slot and one
// into a free slot, and every case is of a listed call.
TEST_F(MixerLockPrice, EveryListedCallHasACase) {
  std::map<std::string, std::vector<std::string>> variants;
  for (const Call &call : Calls()) variants[call.name].push_back(call.variant);
  for (const auto &[name, price] : ListedPrices()) {
    const auto found = variants.find(name);
    if (found == variants.end()) {
      ADD_FAILURE() << name << " is listed but has no case of its price";
      continue;
    }
    if (price != Listed::SLOT) continue;
    for (const char *slot : {kGivenSlot, kFreeSlot})
      EXPECT_TRUE(std::any_of(found->second.begin(), found->second.end(),
                              [slot](const std::string &v) { return v.find(slot) != std::string::npos; }))
          << name << " has no case " << slot;
  }
  for (const Call &call : Calls()) Expected(call);
}

TEST_F(MixerLockPrice, ExactlyTheCallsTheReadmeNamesWaitForADspUnitsCallback) {
  for (const Call &call : Calls()) {
    const std::string label = call.Label();
    SCOPED_TRACE(label);
    const std::optional<Price> expected = Expected(call);
    if (!expected) continue;
    Watchdog dog(kHangSeconds, "the price of " + label);
    Start();
    if (HasFatalFailure()) return;
    const std::function<void()> act = call.prepare(*this);
    if (!act) {
      std::printf("%s: not in this build\n", label.c_str());
      Stop();
      continue;
    }
    const auto said = [](Price price) { return std::string(price == Price::kReturns ? "returns" : "waits"); };
    EXPECT_EQ(said(Measure(*expected, act)), said(*expected)) << label;
    Stop();
  }
}

// The stream lock's price: while a stream plays, the streamer's pass asks
// its channel under the mixer's lock, holding the stream lock, which an
// open takes to link its stream.
TEST_F(MixerLockPrice, AnOpenBesideAPlayingStreamWaitsForTheStreamersPass) {
  // The streamer stays stopped between two passes until the callback is
  // held: a pass let run meanwhile may begin its wait for the mixer's lock
  // before the point is armed, and pass it no more, or hold that lock itself
  // while the mixer thread, waiting for it, meets the point first. Armed once
  // the mixer thread holds the lock, the point can be met by the streamer
  // alone, whose next pass asks the playing stream's channel.
  Start();
  ASSERT_NE(PlayingStream(), nullptr);
  const void *mixer = Osnd_MixerLock();
  const void *decode = gOsndStreams.decodeLock;
  ASSERT_TRUE(held->Hold());
  SystemPausePoint asking("lock.waiting", [mixer] { return !tActing && SystemThread_LockWaitedFor() == mixer; });
  streamer->Release();
  const bool asked = asking.WaitReached(kActDeadlineMs);
  asking.Release();  // it waits for the mixer's lock, the stream lock held
  if (asked)
    EXPECT_TRUE(ActWaits(
        "lock.waiting", [this] { EXPECT_NE(RawStream(), nullptr); }, [this] { held->Release(); },
        [decode] { return SystemThread_LockWaitedFor() == decode; }));
  else
    ADD_FAILURE() << "the streamer's pass never asked the channel";
  Stop();
}

}  // namespace mixer_lock_price_test
