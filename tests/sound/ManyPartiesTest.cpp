// Several parties on one stream, one song and the stream's sync points at
// once, at random moments. The stream: its end, sync and open-complete
// callbacks and two application threads play, stop, select entries (of two
// channel layouts, so that a selection lays the stream's buffers out anew),
// seek, set its loop count and callbacks, and close it once its open has
// ended (a close of a stream still opening is refused). The song: the two
// threads, its loaded callback and its row callback load it (in the
// background or at once, now and then from a block too short, so that a load
// fails and is tried again, by a thread or by the loaded callback; a thread
// now and then from damaged data that its loader reads partway into, and on
// that load's failure from the same data whole, which must load), play and
// stop it, set its looping, tempo and row callback, read its flags and free
// it; in some rounds one thread loads it at once from the other's block as
// that other frees it. The points: the threads, the sync callback and a DSP
// unit's callback add and delete points of the stream, the two threads now
// and then one point at one moment. A block given to the engine (the
// stream's bank, a copy of the song's module) is one party's, which frees it
// as soon as its own close or free has answered.
// Whatever the order, every close answers true, no point is deleted twice, a
// call after its party's own close or free is refused, nothing is read after
// it was freed (the AddressSanitizer and ThreadSanitizer builds run this
// too; elsewhere a load that read the block it loaded from written over
// fails), a load of good data loads unless refused, and the engine's memory
// is back to its baseline once every party has let go. No record is made in
// a round until the last round's are gone, so that no party's late call can
// name a newer one.
// The run counts the states the lifetime rule is about by the pause points
// the engine passes in them, and the loads beside a free and after a damaged
// load by their answers, and goes on until it has met each, within a cap.
// QMV_MANY_PARTIES_SEED repeats a run's picks.
#include "OsbWriterSupport.h"
#include "SoundTestSupport.h"
#include "TrackerWriterSupport.h"
#include "WaitSupport.h"

#include "sound/src/song/music_core.h"
#include "sound/src/stream/osnd_stream.h"
#include "sound/src/system/system_error.h"
#include "sound/src/system/system_memory.h"
#include "sound/src/system/system_pause.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace many_parties_test {

namespace {

enum Party { kEnd, kSync, kOpen, kLoaded, kRow, kUnit, kFirstThread, kSecondThread, kParties };
const char *const kPartyNames[kParties] = {"end callback", "sync callback", "open-complete callback",
                                           "song-loaded callback", "row callback", "DSP unit",
                                           "first thread", "second thread"};

// The states the run must meet, by the pause point the engine passes in each.
struct State {
  const char *point, *what;
};
constexpr int kStates = 5;
const State kState[kStates] = {
    {"lifetime.close.second", "two closes (or frees) at once"},
    {"queue.selection.waiting", "a close beside a selection under way"},
    {"song.load.busy", "a load beside a load"},
    {"song.play.freed", "a free beside a play"},
    {"sync.delete.beside", "two deletes of one point at once"},
};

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

// A module of rows shorter than a mixed block, each with a note: its row
// callbacks come many times a block. Its sample is long enough for a load to
// take a while, in which another load or a free may come.
constexpr int kModuleFrames = 20000;
std::vector<uint8_t> ShortRows() {
  TrackerSong song;
  song.channels = song.speed = 1;
  song.tempo = 255;
  song.instruments.resize(1);
  song.instruments[0].samples = {SineSample(kModuleFrames, 16, 3000)};
  song.instruments[0].sampleMap.assign(96, 0);
  song.patterns = {{8, std::vector<TrackerCell>(8, TrackerCell{49, 1, 0, 0, 0})}};
  return song.Xm();
}

// An IT module of two instruments on three samples: cut short inside its
// sample headers, it fails to load once its loader has made the song's
// tables.
std::vector<uint8_t> ThreeSampleIt() {
  TrackerSong song;
  song.itSamples = {SineSample(2000, 32, 8000, true), SineSample(1500, 40, 6000), SineSample(1000, 20, 7000, true)};
  song.instruments.resize(2);
  song.instruments[0].sampleMap.assign(120, 1);
  song.instruments[1].sampleMap.assign(120, 3);
  song.At(0, 0, 0) = {61, 1};
  return song.It();
}

// The first `length` bytes of `bytes`.
std::vector<uint8_t> Cut(const std::vector<uint8_t> &bytes, size_t length) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length));
}

// A copy of `bytes` in a block of its own, for one party to give the engine
// and free.
uint8_t *Block(const std::vector<uint8_t> &bytes) {
  auto *block = new uint8_t[bytes.size()];
  std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

// One round's records and blocks. The blocks' addresses stay as they were
// once freed: a late call given one must be refused without reading it.
constexpr int kMaxPoints = 256;
struct Round {
  OSND_STREAM *stream = nullptr;
  MusicSong *song = nullptr;
  uint8_t *bank = nullptr;                  // the first thread's
  uint8_t *module[2] = {nullptr, nullptr};  // each thread's; the loaded callback loads the first's
  int bankSize = 0, moduleSize = 0;
  // How the song's loads begin: queued as the round begins; made by both
  // threads at once as they begin; left to the threads' closes and frees,
  // each thread loading it right before them; or made at once by one thread
  // (`loader`) from the other's block as the other frees the song.
  enum { kQueued, kAtTheStart, kAtTheEnd, kBesideTheFree } loads = kQueued;
  Party loader = kFirstThread;
  // The load beside the free: under way (from its call to its answer), and
  // seen so by the free as it began; whether it loaded, and its error.
  std::atomic<bool> loading{false}, freedBesideTheLoad{false}, loadedBesideTheFree{false};
  std::atomic<int> errorBesideTheFree{OSND_ERR_NONE};
  std::atomic<int> atFinale{0};
  // Whether the threads delete one point (`together`, the first thread's
  // add, -1 when none was added) at one moment as they come to the close.
  bool deleteTogether = false;
  std::atomic<int> together{-1}, atDelete{0};
  // Points added this round, in order, and how many deletes of each answered true.
  std::atomic<int> pointCount{0};
  std::atomic<OSND_SYNCPOINT *> points[kMaxPoints]{};
  std::atomic<int> deletes[kMaxPoints]{};
};

struct Tally {
  unsigned seed = 0;
  std::atomic<uint64_t> draws{0};
  std::atomic<long> called[kParties]{}, acts[kParties]{}, closes[kParties]{}, failedCloses[kParties]{};
  std::atomic<long> frees[kParties]{}, loads[kParties]{}, retries{0}, pointsAdded{0}, pointsDeleted{0};
  std::atomic<long> pointsDeletedAgain{0}, lateCallsAccepted{0}, pointsDeletedTwice{0};
  // Blocking loads that loaded while their song's free began beside them,
  // and those that answered other than loaded or refused.
  std::atomic<long> loadsBesideAFree{0}, loadsBesideAFreeFailed{0};
  // Loads of good data made on a damaged load's failure that loaded, by the
  // damage (gDamaged's), and those that answered other than loaded or refused.
  std::atomic<long> goodLoadsAfterADamagedOne[2]{}, goodLoadsAfterADamagedOneFailed{0};
  // Whether the callbacks act this round (off while a round makes its
  // records, so that the making itself is not raced by their callbacks).
  std::atomic<bool> live{false};
  // Whether the round's open has ended: a close before it is refused, as the
  // engine's design has it. Its open-complete callback says so, and so does
  // any of its end or sync callbacks or a play that started: the stream may
  // be played, end and be closed by a callback before the open-complete
  // callback begins, which it then never does.
  std::atomic<bool> opened{false};
  std::string firstLateCall;
  std::atomic<int> firstErrorBesideAFree{OSND_ERR_NONE}, firstErrorAfterADamagedLoad{OSND_ERR_NONE};
};
Tally *gRun = nullptr;
Round *gRound = nullptr;
const std::vector<uint8_t> *gModule = nullptr;  // the fixture's, never freed in a run
// Songs whose loaders read partway into them before they fail, and the
// same songs whole: the fixture's, never freed in a run.
struct Damaged {
  const char *what;
  std::vector<uint8_t> whole, cut;
};
const std::vector<Damaged> *gDamaged = nullptr;

// Counts without ordering anything between the parties: an order the test
// made would hide from the thread sanitizer a race the engine leaves open.
void Add(std::atomic<long> &count) { count.fetch_add(1, std::memory_order_relaxed); }
bool Live() { return gRun->live.load(std::memory_order_relaxed); }

// A pick in [0, n): one draw of the run's sequence, whichever party asks.
int Pick(int n) {
  const uint64_t draw = gRun->draws.fetch_add(1, std::memory_order_relaxed);
  uint64_t z = (uint64_t(gRun->seed) << 32) + draw * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return int((z ^ (z >> 31)) % uint64_t(n));
}

// A call after its party's own close or free that was not refused with
// OSND_ERR_INVALID_PARAM (its own thread's error).
void Late(bool refused, const char *what) {
  if (refused && gOsndError.lastError.load() == OSND_ERR_INVALID_PARAM) return;
  if (gRun->lateCallsAccepted.fetch_add(1) == 0) gRun->firstLateCall = what;
}

bool OnEnd(OSND_STREAM *, void *, int, void *);
bool OnSync(OSND_STREAM *, void *, int, void *);
bool OnOpen(OSND_STREAM *, void *, int, void *);
void OnRow(MusicSong *, int);

void Close(Party party, OSND_STREAM *s) {
  Add(gRun->closes[party]);
  if (!OSND_Stream_Close(s)) {
    Add(gRun->failedCloses[party]);
    std::fprintf(stderr, "[ many-parties ] a close by the %s answered false, error %d\n", kPartyNames[party],
                 OSND_GetError());
  }
}

// One random act of `party` on the stream.
void StreamAct(Party party, OSND_STREAM *s) {
  Add(gRun->acts[party]);
  switch (Pick(9)) {
    case 0:
    case 1:
      if (OSND_Stream_Play(OSND_FREE, s) >= 0) gRun->opened.store(true, std::memory_order_relaxed);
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
      static_cast<void>(OsndStream_IsReady(s) || OsndStream_OpenFailed(s));
      break;
  }
}

// A load of the round's song from the party's block: a thread's own copy,
// the first thread's for the loaded callback. Now and then the block is
// given too short, and the load fails; a thread loads at once now and then.
void Load(Party party, MusicSong *song) {
  Add(gRun->loads[party]);
  const Round &r = *gRound;
  const uint8_t *block = r.module[party == kSecondThread];
  const bool atOnce = party != kLoaded && Pick(3) == 0;
  const int length = Pick(4) ? r.moduleSize : 40;
  static_cast<void>(Music_LoadSong(song, reinterpret_cast<const char *>(block),
                                   OSND_MODE_MEMORY | OSND_MODE_LOOP_NORMAL | (atOnce ? 0 : OSND_MODE_NONBLOCKING), 0,
                                   length, nullptr, 0));
}

// A load (at once) that fails partway through damaged data, an IT module or
// a bank cut short, and on its failure a load of the same song whole, which
// must load unless refused: the failed load left the song as created. The
// first is refused, failing nothing, when the song is loaded or another load
// or its free is under way; so may the second be.
void LoadDamagedThenGood(Party party, MusicSong *song) {
  Add(gRun->loads[party]);
  const int damage = Pick(int(gDamaged->size()));
  const Damaged &data = (*gDamaged)[size_t(damage)];
  const auto load = [song](const std::vector<uint8_t> &bytes) {
    return Music_LoadSong(song, reinterpret_cast<const char *>(bytes.data()), OSND_MODE_MEMORY, 0, int(bytes.size()),
                          nullptr, 0) != nullptr;
  };
  if (load(data.cut) || OSND_GetError() == OSND_ERR_INVALID_PARAM) return;
  if (load(data.whole)) {
    Add(gRun->goodLoadsAfterADamagedOne[damage]);
  } else if (const int error = OSND_GetError(); error != OSND_ERR_INVALID_PARAM) {
    if (gRun->goodLoadsAfterADamagedOneFailed.fetch_add(1) == 0) gRun->firstErrorAfterADamagedLoad = error;
  }
}

// Whether the song may be loaded now: not before the threads' closes and
// frees in the rounds that leave its loads to them.
bool LoadsBegun() { return gRound->loads == Round::kQueued || gRound->loads == Round::kAtTheStart; }

// One random act of `party` on the song; the row callback, in the mixer,
// neither loads nor frees it.
void SongAct(Party party, MusicSong *song) {
  Add(gRun->acts[party]);
  switch (Pick(party == kRow ? 6 : 9)) {
    case 0:
      static_cast<void>(Music_PlaySong(song));
      break;
    case 1:
      static_cast<void>(Music_StopSong(song));
      break;
    case 2:
      static_cast<void>(Music_SetLooping(song, Pick(4) != 0));
      break;
    case 3:
      static_cast<void>(Music_SetTempo(song, 60 + Pick(200)));
      break;
    case 4:
      static_cast<void>(Music_SetCallback(song, MUSIC_CALLBACK_ROW, 0, Pick(4) ? OnRow : nullptr, 1 + Pick(2)));
      break;
    case 5:
      static_cast<void>(Music_IsLoaded(song) || Music_LoadFailed(song));
      break;
    case 6:  // the loaded callback's load, or a thread's of damaged data and then good
      if (!LoadsBegun()) break;
      if (party == kLoaded) Load(party, song);
      else LoadDamagedThenGood(party, song);
      break;
    default:  // a load, or a retry of one that failed
      if (LoadsBegun()) Load(party, song);
      break;
  }
}

// Adds a point to the stream; its place among the round's points, or -1.
int AddPoint(OSND_STREAM *s) {
  Round &r = *gRound;
  OSND_SYNCPOINT *point = OSND_Stream_AddSyncPoint(s, unsigned(Pick(1400)), "party");
  if (!point) return -1;
  Add(gRun->pointsAdded);
  const int at = r.pointCount.fetch_add(1, std::memory_order_relaxed);
  if (at >= kMaxPoints) return -1;
  r.points[at].store(point, std::memory_order_relaxed);
  return at;
}

// Deletes the round's point at `at` (perhaps deleted already, by another
// party or by the stream's move to another entry): no point is deleted twice.
void DeletePoint(int at) {
  Round &r = *gRound;
  OSND_SYNCPOINT *point = r.points[at].load(std::memory_order_relaxed);
  if (!point) return;
  if (!OSND_Stream_DeleteSyncPoint(point)) {
    if (r.deletes[at].load(std::memory_order_relaxed) > 0) Add(gRun->pointsDeletedAgain);
  } else {
    Add(gRun->pointsDeleted);
    if (r.deletes[at].fetch_add(1, std::memory_order_relaxed) > 0) Add(gRun->pointsDeletedTwice);
  }
}

// Adds a point to the stream, or deletes one added this round.
void PointAct(Party party, OSND_STREAM *s) {
  Add(gRun->acts[party]);
  const int count = std::min(gRound->pointCount.load(std::memory_order_relaxed), kMaxPoints);
  if (Pick(2) == 0 || count == 0) static_cast<void>(AddPoint(s));
  else DeletePoint(Pick(count));
}

// A stream's callback acts now and then, and closes its stream one time in
// twelve, after which its calls are refused.
void StreamCallbackActs(Party party, OSND_STREAM *s) {
  gRun->opened.store(true, std::memory_order_relaxed);
  if (!Live()) return;
  Add(gRun->called[party]);
  if (Pick(3)) return;
  if (party == kSync && Pick(3) == 0) return PointAct(party, s);
  if (Pick(12)) return StreamAct(party, s);
  Close(party, s);
  gOsndError.lastError.ClearOwn();
  Late(OSND_Stream_Play(OSND_FREE, s) < 0, "a stream's play after its callback's close");
}

bool OnEnd(OSND_STREAM *s, void *, int, void *) {
  StreamCallbackActs(kEnd, s);
  return true;
}
bool OnSync(OSND_STREAM *s, void *, int, void *) {
  StreamCallbackActs(kSync, s);
  return true;
}
bool OnOpen(OSND_STREAM *s, void *, int, void *) {
  StreamCallbackActs(kOpen, s);
  return true;
}

// Inside the mixer, many times a block.
void OnRow(MusicSong *song, int) {
  if (!Live()) return;
  Add(gRun->called[kRow]);
  if (Pick(3) == 0) SongAct(kRow, song);
}

// On the callback thread: tries a failed load again, or acts, and frees its
// song one time in ten, after which its calls are refused.
void OnLoaded(MusicSong *song, int) {
  if (!Live()) return;
  Add(gRun->called[kLoaded]);
  if (Music_LoadFailed(song) && Pick(3)) {
    Add(gRun->retries);
    return Load(kLoaded, song);
  }
  if (Pick(10)) return SongAct(kLoaded, song);
  Add(gRun->frees[kLoaded]);
  Music_FreeSong(song);
  gOsndError.lastError.ClearOwn();
  Late(!Music_PlaySong(song), "a song's play after its loaded callback's free");
}

// A DSP unit, under the mixer's lock: adds or deletes points of the round's
// stream, or keeps the lock a while, so that a call that waits for it (a
// song's play) is still waiting when another party acts; more often once
// the threads close and free what they share.
void *OnUnit(void *, void *buffer, int, void *) {
  if (!Live()) return buffer;
  Add(gRun->called[kUnit]);
  const bool finale = gRound->atFinale.load(std::memory_order_relaxed) > 0;
  const int pick = Pick(8);
  if (pick == 0) PointAct(kUnit, gRound->stream);
  if (pick == 1 || (finale && pick > 3)) std::this_thread::sleep_for(std::chrono::microseconds(100 + Pick(900)));
  return buffer;
}

class ManyParties : public NonRealtimeEngine {
 protected:
  void SetUp() override {
    NonRealtimeEngine::SetUp();
    tally = std::make_unique<Tally>();
    gRun = tally.get();
    baseline = SystemMemory_BytesInUse();
    bank = MixedBank();
    module = ShortRows();
    gModule = &module;
    const std::vector<uint8_t> it = ThreeSampleIt();
    damaged = {{"an IT module cut inside its sample headers", it, Cut(it, 600)},
               {"a bank cut inside its last entry's data", bank, Cut(bank, bank.size() - 100)}};
    gDamaged = &damaged;
    // The streamer's passes, and so its end and sync callbacks, and the
    // mixer, and so the song's rows and the DSP unit, come inside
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
    gRound = nullptr;
    gModule = nullptr;
    gDamaged = nullptr;
  }

  std::unique_ptr<Tally> tally;
  std::vector<uint8_t> bank, module;
  std::vector<Damaged> damaged;
  int64_t baseline = 0;
  std::atomic<bool> pumping{true};
  std::thread pump;
};

// The loading thread's load, at once, from the other thread's block, which
// that thread frees as soon as its free of the song, made meanwhile, has
// answered. The load loads unless refused (another load under way, or the
// free begun before it): the free waits for it.
void LoadBesideTheFree(Party party, MusicSong *song) {
  Add(gRun->loads[party]);
  Round &r = *gRound;
  const uint8_t *block = r.module[party == kFirstThread];
  r.loading.store(true, std::memory_order_relaxed);
  const bool loaded = Music_LoadSong(song, reinterpret_cast<const char *>(block),
                                     OSND_MODE_MEMORY | OSND_MODE_LOOP_NORMAL, 0, r.moduleSize, nullptr, 0) != nullptr;
  const int error = OSND_GetError();
  r.loading.store(false, std::memory_order_relaxed);
  r.loadedBesideTheFree.store(loaded, std::memory_order_relaxed);
  r.errorBesideTheFree.store(loaded ? OSND_ERR_NONE : error, std::memory_order_relaxed);
}

// An application thread's part of a round: acts at random moments; then,
// at one moment with the other thread, now and then deletes a point the
// other deletes at that moment too, and makes a call that a close or free
// then meets (a selection; a play or a load; in the rounds that leave the
// song's load beside its free, the loading thread's load from the other's
// block, which frees the song first); closes the stream (once its open has
// ended) and frees the song, in either order. It frees its song block as
// soon as its own free has answered, writing over it first (a load still
// reading it would read no song), and the bank once its close has; then
// makes a few calls more, which must be refused.
void ThreadPart(Party party, int acts) {
  Round &r = *gRound;
  OSND_STREAM *const s = r.stream;
  MusicSong *const song = r.song;
  if (r.loads == Round::kAtTheStart) {
    if (Pick(3)) Load(party, song);
    else LoadDamagedThenGood(party, song);
  }
  for (int i = 0; i < acts; ++i) {
    const int what = Pick(20);
    if (what < 10) StreamAct(party, s);
    else if (what < 17) SongAct(party, song);
    else PointAct(party, s);
    std::this_thread::sleep_for(std::chrono::microseconds(Pick(1500)));
  }
  if (r.deleteTogether && party == kFirstThread) r.together.store(AddPoint(s), std::memory_order_relaxed);
  if (!PollUntil([] { return gRun->opened.load(std::memory_order_relaxed); }, kActDeadlineMs))
    ADD_FAILURE() << "the open never ended";
  r.atFinale.fetch_add(1, std::memory_order_relaxed);
  if (!PollUntil([&r] { return r.atFinale.load(std::memory_order_relaxed) == 2; }, kActDeadlineMs))
    ADD_FAILURE() << "the other thread never came to the close";
  if (r.deleteTogether) {
    // As near one moment as a spin brings the two threads.
    r.atDelete.fetch_add(1, std::memory_order_relaxed);
    while (r.atDelete.load(std::memory_order_relaxed) < 2) {
    }
    if (const int at = r.together.load(std::memory_order_relaxed); at >= 0) DeletePoint(at);
  }
  if (Pick(2)) static_cast<void>(OSND_Stream_SetSubStream(s, Pick(4)));
  bool songFirst = Pick(2);
  if (r.loads == Round::kAtTheEnd) {
    Load(party, song);
  } else if (r.loads == Round::kBesideTheFree) {
    if (party == r.loader) LoadBesideTheFree(party, song);
    else songFirst = true;
  } else if (const int beside = Pick(4); beside < 2) {
    static_cast<void>(Music_PlaySong(song));
  } else if (beside == 2) {
    Load(party, song);
  }
  for (int k = 0; k < 2; ++k) {
    if ((k == 0) == songFirst) {
      Add(gRun->frees[party]);
      if (r.loads == Round::kBesideTheFree && party != r.loader)
        r.freedBesideTheLoad.store(r.loading.load(std::memory_order_relaxed), std::memory_order_relaxed);
      Music_FreeSong(song);
      // No load reads the song's block once the free has answered.
      uint8_t *const block = r.module[party == kSecondThread];
      std::memset(block, 0xEE, size_t(r.moduleSize));
      delete[] block;
    } else {
      Close(party, s);
    }
  }
  // Nor does the stream read its bank once the close has answered.
  if (party == kFirstThread) delete[] r.bank;
  gOsndError.lastError.ClearOwn();
  Late(OSND_Stream_Play(OSND_FREE, s) < 0, "a stream's play after its thread's close");
  Late(!OSND_Stream_SetSubStream(s, 1), "a selection after its thread's close");
  Late(!Music_PlaySong(song), "a song's play after its thread's free");
  Late(!Music_IsLoaded(song), "Music_IsLoaded after its thread's free");
  Late(!Music_SetTempo(song, 100), "a song's tempo after its thread's free");
  Late(!Music_LoadSong(song, reinterpret_cast<const char *>(gModule->data()), OSND_MODE_MEMORY, 0,
                       int(gModule->size()), nullptr, 0),
       "a song's load after its thread's free");
  const int points = std::min(r.pointCount.load(std::memory_order_relaxed), kMaxPoints);
  for (int at = 0; at < points; ++at)
    if (OSND_SYNCPOINT *point = r.points[at].load(std::memory_order_relaxed))
      Late(!OSND_Stream_DeleteSyncPoint(point), "a point's delete after its thread's close");
}

TEST_F(ManyParties, RandomCallsOnAStreamItsPointsAndASongNeverSeeACloseFailOrAFreedRead) {
  Tally &run = *tally;
  const char *given = std::getenv("QMV_MANY_PARTIES_SEED");
  run.seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("[ many-parties ] seed %u (QMV_MANY_PARTIES_SEED repeats it)\n", run.seed);
  SCOPED_TRACE("QMV_MANY_PARTIES_SEED=" + std::to_string(run.seed));
  std::vector<std::unique_ptr<SystemPauseCounter>> met;
  for (const State &state : kState) met.push_back(std::make_unique<SystemPauseCounter>(state.point));
  // A busy machine meets fewer of the states in a round: the run goes on past
  // its rounds until it has met each, and every party has acted, for a
  // minute at the most.
  constexpr int kRounds = 60;
  const auto start = std::chrono::steady_clock::now();
  const auto cap = start + std::chrono::seconds(60);
  auto unseen = [&] {
    std::string what;
    auto add = [&what](const std::string &one) { what += (what.empty() ? "" : ", ") + one; };
    for (int p = 0; p < kParties; ++p)
      if (run.acts[p] == 0) add(std::string("an act of the ") + kPartyNames[p]);
    if (run.closes[kEnd] + run.closes[kSync] + run.closes[kOpen] == 0) add("a callback's close");
    if (run.frees[kLoaded] == 0) add("the loaded callback's free");
    if (run.retries == 0) add("the loaded callback's retry");
    if (run.pointsDeletedAgain == 0) add("a delete of a point deleted already");
    if (run.loadsBesideAFree == 0) add("a blocking load beside a free of its song");
    for (size_t d = 0; d < damaged.size(); ++d)
      if (run.goodLoadsAfterADamagedOne[d] == 0)
        add(std::string("a load of good data on the failure of ") + damaged[d].what);
    for (int k = 0; k < kStates; ++k)
      if (met[size_t(k)]->Passes() == 0) add(kState[k].what);
    return what;
  };
  std::unique_ptr<Round> current;
  int round = 0;
  for (; round < kRounds || (!unseen().empty() && std::chrono::steady_clock::now() < cap); ++round) {
    // A round's parties wait for one another only for what must come: a
    // round that has not ended in this time has hung.
    Watchdog dog(kHangSeconds, "a round of several parties on a stream, a song and points");
    // The last round's records are gone: its callbacks have all returned.
    current = std::make_unique<Round>();
    Round &r = *current;
    gRound = &r;
    r.bank = Block(bank);
    r.bankSize = int(bank.size());
    r.module[0] = Block(module);
    r.module[1] = Block(module);
    r.moduleSize = int(module.size());
    run.live = false;
    run.opened = false;
    r.song = Music_CreateSong();
    ASSERT_NE(r.song, nullptr);
    ASSERT_TRUE(Music_SetLoadedCallback(r.song, OnLoaded));
    ASSERT_TRUE(Music_SetCallback(r.song, MUSIC_CALLBACK_ROW, 0, OnRow, 1));
    const decltype(r.loads) loads[] = {Round::kQueued, Round::kAtTheStart, Round::kAtTheEnd, Round::kBesideTheFree};
    r.loads = loads[round % 4];
    r.loader = Pick(2) ? kFirstThread : kSecondThread;
    r.deleteTogether = Pick(2);
    // From the first thread's block.
    if (r.loads == Round::kQueued) {
      ASSERT_NE(Music_LoadSong(r.song, reinterpret_cast<const char *>(r.module[0]),
                               OSND_MODE_MEMORY | OSND_MODE_NONBLOCKING | OSND_MODE_LOOP_NORMAL, 0, r.moduleSize,
                               nullptr, 0),
                nullptr);
    }
    r.stream = OpenWithCallback(
        [&] {
          return OSND_Stream_Open(reinterpret_cast<const char *>(r.bank), OSND_MODE_MEMORY | OSND_MODE_NONBLOCKING, 0,
                                  r.bankSize);
        },
        OnOpen);
    ASSERT_NE(r.stream, nullptr) << OSND_GetError();
    ASSERT_TRUE(OsndStream_SetEndCallback(r.stream, OnEnd, nullptr));
    ASSERT_TRUE(OsndStream_SetSyncCallback(r.stream, OnSync, nullptr));
    OSND_DSPUNIT *unit = OSND_DSP_Create(OnUnit, 500, nullptr);
    ASSERT_NE(unit, nullptr);
    OSND_DSP_SetActive(unit, true);
    // Half the rounds begin on a stream still opening, half on a ready one.
    if (round % 2) {
      ASSERT_TRUE(PollUntil([&r] { return OsndStream_IsReady(r.stream); }, kActDeadlineMs));
    }
    run.live = true;
    std::thread first(ThreadPart, kFirstThread, Pick(40));
    std::thread second(ThreadPart, kSecondThread, Pick(40));
    first.join();
    second.join();
    run.live = false;
    if (r.loads == Round::kBesideTheFree) {
      if (r.loadedBesideTheFree && r.freedBesideTheLoad) Add(run.loadsBesideAFree);
      const int error = r.errorBesideTheFree;
      if (error != OSND_ERR_NONE && error != OSND_ERR_INVALID_PARAM && run.loadsBesideAFreeFailed.fetch_add(1) == 0)
        run.firstErrorBesideAFree = error;
    }
    OSND_DSP_Free(unit);
    // The last party to let go frees a record: a callback under way may
    // still hold it for a moment.
    if (!PollUntil([&] { return SystemMemory_BytesInUse() == baseline; }, kActDeadlineMs)) {
      ADD_FAILURE() << "round " << round << ": " << SystemMemory_BytesInUse() - baseline
                    << " bytes still in use once every party let go";
      break;
    }
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("[ many-parties ] %d rounds in %lld ms\n", round, static_cast<long long>(took.count()));
  for (int p = 0; p < kParties; ++p)
    std::printf("[ many-parties ] %-22s %6ld called, %5ld acts, %3ld closes, %3ld frees, %3ld loads\n",
                kPartyNames[p], run.called[p].load(), run.acts[p].load(), run.closes[p].load(), run.frees[p].load(),
                run.loads[p].load());
  std::printf("[ many-parties ] %ld loads tried again by the loaded callback; %ld points added, %ld deleted, %ld "
              "deletes refused as the point was deleted already\n",
              run.retries.load(), run.pointsAdded.load(), run.pointsDeleted.load(), run.pointsDeletedAgain.load());
  std::printf("[ many-parties ] %ld blocking loads loaded beside a free of their song, %ld answered else; loads of "
              "good data on a damaged load's failure: %ld loaded after %s, %ld after %s, %ld answered else\n",
              run.loadsBesideAFree.load(), run.loadsBesideAFreeFailed.load(), run.goodLoadsAfterADamagedOne[0].load(),
              damaged[0].what, run.goodLoadsAfterADamagedOne[1].load(), damaged[1].what,
              run.goodLoadsAfterADamagedOneFailed.load());
  for (int k = 0; k < kStates; ++k)
    std::printf("[ many-parties ] met %5ld times: %s (%s)\n", met[size_t(k)]->Passes(), kState[k].what,
                kState[k].point);
  for (int p = 0; p < kParties; ++p)
    EXPECT_EQ(run.failedCloses[p].load(), 0) << "closes by the " << kPartyNames[p] << " answered false";
  EXPECT_EQ(run.pointsDeletedTwice.load(), 0) << "deletes of a point deleted already answered true";
  EXPECT_EQ(run.lateCallsAccepted.load(), 0) << "calls after their party's close or free were not refused, the first: "
                                             << run.firstLateCall;
  EXPECT_EQ(run.loadsBesideAFreeFailed.load(), 0)
      << "blocking loads beside a free of their song neither loaded nor were refused, the first with error "
      << run.firstErrorBesideAFree.load();
  EXPECT_EQ(run.goodLoadsAfterADamagedOneFailed.load(), 0)
      << "loads of good data on a damaged load's failure neither loaded nor were refused, the first with error "
      << run.firstErrorAfterADamagedLoad.load();
  // A run that never met a state has not tried it.
  EXPECT_EQ(unseen(), "") << "not met in " << round << " rounds";
}

}  // namespace

}  // namespace many_parties_test
