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
// The states the lifetime rule is about are made, not waited for: at the
// close, one party's call is stopped at a pause point of the engine and the
// other's made while it stands there (two threads on one processor would
// almost never bring such calls together by themselves). The run counts the
// states those meetings reached by the pause points the engine passed in
// them, and the loads after a damaged load by their answers, and goes on
// until it has met each, within a cap. QMV_MANY_PARTIES_SEED repeats a run's
// picks.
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
#include <functional>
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
enum { kTwoCloses, kCloseBesideSelection, kLoadBesideLoad, kFreeBesidePlay, kTwoDeletes, kStates };
const State kState[kStates] = {
    {"lifetime.close.second", "two closes (or frees) at once"},
    {"queue.selection.waiting", "a close beside a selection under way"},
    {"song.load.busy", "a load beside a load"},
    {"song.play.freed", "a free beside a play"},
    {"sync.delete.beside", "two deletes of one point at once"},
};

// The meeting a call of this thread is a party of, while it is made.
thread_local const void *tMeeting = nullptr;

// Two calls brought together at one step of the engine: the first stops at
// the pause point `at` (on its own thread, or on whichever thread comes
// there: an open thread working on the party's request), and the second is
// made while it stands there. The first goes on once the second has answered
// or has come to one of `wakes`, where it begins to wait for the first. The
// meeting reached its state when a party of it passed the state's point after
// the first had stopped. Only a party's thread, inside the meeting, looks at
// the meeting from a point: a thread that passes one later touches nothing.
class Meeting {
 public:
  // By the party that stops, or asks the engine's thread to, before it does.
  void Arm(const char *state, const std::vector<const char *> &wakes, const char *at, bool anyThread = false) {
    const void *key = this;
    m_Stop = std::make_unique<SystemPausePoint>(at, [key, anyThread] { return anyThread || tMeeting == key; });
    m_State = std::make_unique<SystemPausePoint>(state, [this] {
      if (tMeeting == this && m_Stop->Reached()) m_Met = true;
      return false;
    });
    for (const char *wake : wakes)
      m_Wakes.push_back(std::make_unique<SystemPausePoint>(wake, [this] {
        if (tMeeting == this) m_Stop->Release();
        return false;
      }));
    m_Armed.store(true, std::memory_order_release);
  }
  void First(const std::function<void()> &call) {
    Made(call);
    m_Ended = true;
  }
  // Made once the first stands at its point, or `over` (by default, the first
  // call's end) answers true; the meeting ends with the first call. Answers
  // whether the meeting reached its state.
  bool Second(const std::function<void()> &call, const std::function<bool()> &over = {}) {
    if (!PollUntil([this] { return m_Armed.load(std::memory_order_acquire); }, kActDeadlineMs)) {
      ADD_FAILURE() << "a meeting's first party never came";
      call();
      return false;
    }
    if (!PollUntil([&] { return m_Stop->Reached() || (over ? over() : m_Ended.load()); }, kActDeadlineMs))
      ADD_FAILURE() << "a meeting's first call neither stopped nor ended";
    Made(call);
    m_Stop->Release();
    if (!over && !PollUntil([this] { return m_Ended.load(); }, kActDeadlineMs))
      ADD_FAILURE() << "a meeting's first call never ended";
    m_Wakes.clear();
    m_State.reset();
    m_Stop.reset();
    return m_Met;
  }

 private:
  void Made(const std::function<void()> &call) {
    tMeeting = this;
    call();
    tMeeting = nullptr;
  }
  std::unique_ptr<SystemPausePoint> m_Stop, m_State;
  std::vector<std::unique_ptr<SystemPausePoint>> m_Wakes;
  std::atomic<bool> m_Armed{false}, m_Ended{false}, m_Met{false};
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
  // one thread's blocking load stopped as it reads while the other's load
  // comes; or made at once by one thread (`first`) from the other's block,
  // stopped as it reads while the other frees the song.
  enum { kQueued, kAtTheStart, kAtTheEnd, kBesideTheFree } loads = kQueued;
  // The party whose call stops in the round's meetings (its delete of the
  // point it adds, its close, its play in the rounds that queue the load, its
  // load) while the other's delete, close, free or load comes.
  Party first = kFirstThread;
  // What the threads' closes meet: each other, the first's own selection on
  // the open thread (the other closes after it), or whatever comes.
  enum { kCloseBesideClose, kCloseBesideOwnSelection, kCloseBesideAnything } closes = kCloseBesideClose;
  bool deleteTogether = false;    // whether the threads delete one point at once
  std::atomic<int> together{-1};  // that point, the first's add (-1 when none was added)
  Meeting deleting, closing, freeing;
  std::atomic<bool> closedBesideOwnSelection{false};
  // A close or free begun by any party: a selection or load it meets may
  // never come.
  std::atomic<bool> closeBegun{false}, songFreeBegun{false};
  // The load beside the free: whether the free came to wait for it as it
  // read, whether it loaded, and its error.
  std::atomic<bool> freeWaitedForTheLoad{false}, loadedBesideTheFree{false};
  std::atomic<int> errorBesideTheFree{OSND_ERR_NONE};
  std::atomic<int> atFinale{0};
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
  // Blocking loads that loaded while their song's free waited for them, and
  // those beside a free that answered other than loaded or refused.
  std::atomic<long> loadsBesideAFree{0}, loadsBesideAFreeFailed{0};
  // Loads of good data made on a damaged load's failure that loaded, by the
  // damage (gDamaged's), and those that answered other than loaded or refused.
  std::atomic<long> goodLoadsAfterADamagedOne[2]{}, goodLoadsAfterADamagedOneFailed{0};
  std::atomic<long> met[kStates]{};  // meetings that reached each state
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
  gRound->closeBegun.store(true, std::memory_order_relaxed);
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

// Set on the thread whose load passes its reading step: that load was taken,
// not refused.
thread_local bool tLoadRead = false;

// A load (at once) that fails partway through damaged data, an IT module or
// a bank cut short, and on its failure a load of the same song whole, which
// must load unless refused: the failed load left the song as created. The
// first is refused, failing nothing, when the song is loaded or another load
// or its free is under way; so may the second be. Whether the second was
// taken is seen by its passing the load's reading step, not by the error
// code, which is the last any thread set (the open thread's loaders set
// theirs beside it).
void LoadDamagedThenGood(Party party, MusicSong *song) {
  Add(gRun->loads[party]);
  const int damage = Pick(int(gDamaged->size()));
  const Damaged &data = (*gDamaged)[size_t(damage)];
  const auto load = [song](const std::vector<uint8_t> &bytes) {
    return Music_LoadSong(song, reinterpret_cast<const char *>(bytes.data()), OSND_MODE_MEMORY, 0, int(bytes.size()),
                          nullptr, 0) != nullptr;
  };
  if (load(data.cut) || OSND_GetError() == OSND_ERR_INVALID_PARAM) return;
  tLoadRead = false;
  bool loaded = false;
  {
    // Stops no one: it only marks the passing thread.
    SystemPausePoint read("song.load.reading", [] {
      tLoadRead = true;
      return false;
    });
    loaded = load(data.whole);
  }
  if (loaded) {
    Add(gRun->goodLoadsAfterADamagedOne[damage]);
  } else if (tLoadRead && gRun->goodLoadsAfterADamagedOneFailed.fetch_add(1) == 0) {
    gRun->firstErrorAfterADamagedLoad = OSND_GetError();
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
  gRound->songFreeBegun.store(true, std::memory_order_relaxed);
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

// A blocking load of the round's song from `block`: its error, none when it
// loaded.
int LoadAtOnce(Party party, MusicSong *song, const uint8_t *block) {
  Add(gRun->loads[party]);
  const unsigned mode = OSND_MODE_MEMORY | OSND_MODE_LOOP_NORMAL;
  if (Music_LoadSong(song, reinterpret_cast<const char *>(block), mode, 0, gRound->moduleSize, nullptr, 0))
    return OSND_ERR_NONE;
  return OSND_GetError();
}

// The first thread's load, at once, from the other thread's block, which
// that thread frees as soon as its free of the song, made as the load reads,
// has answered. The load loads: the free waits for it.
void LoadBesideTheFree(Party party, MusicSong *song) {
  Round &r = *gRound;
  const int error = LoadAtOnce(party, song, r.module[party == kFirstThread]);
  r.loadedBesideTheFree.store(error == OSND_ERR_NONE, std::memory_order_relaxed);
  r.errorBesideTheFree.store(error, std::memory_order_relaxed);
}

// The party's free of the song. No load reads the song's block once the free
// has answered: the block is written over and freed.
void FreeSong(Party party, MusicSong *song) {
  Round &r = *gRound;
  Add(gRun->frees[party]);
  Music_FreeSong(song);
  uint8_t *const block = r.module[party == kSecondThread];
  std::memset(block, 0xEE, size_t(r.moduleSize));
  delete[] block;
}

// The states the close is about, made by the two threads' meetings, in
// which the round's first party stops. Answers in `closed` and `freed`
// whether a meeting made the party's close and free.
void Meetings(Party party, bool &closed, bool &freed) {
  Round &r = *gRound;
  OSND_STREAM *const s = r.stream;
  MusicSong *const song = r.song;
  const bool first = party == r.first;
  const auto count = [](bool met, int state) {
    if (met) Add(gRun->met[state]);
  };
  if (r.deleteTogether) {
    // Two deletes of one point: the first stops before it looks the point up,
    // and finds it taken by the second.
    if (first) {
      const int at = AddPoint(s);
      r.together.store(at, std::memory_order_relaxed);
      r.deleting.Arm(kState[kTwoDeletes].point, {}, "sync.delete.looking");
      r.deleting.First([at] {
        if (at >= 0) DeletePoint(at);
      });
    } else {
      const bool met = r.deleting.Second([&r] {
        if (const int at = r.together.load(std::memory_order_relaxed); at >= 0) DeletePoint(at);
      });
      count(met, kTwoDeletes);
    }
  }
  if (r.closes == Round::kCloseBesideClose) {
    // The first close stops once it has marked the stream; the second finds
    // the mark and waits for it.
    const auto close = [party, s] { Close(party, s); };
    if (first) {
      r.closing.Arm(kState[kTwoCloses].point, {"lifetime.close.waiting"}, "stream.close.marked");
      r.closing.First(close);
    } else {
      count(r.closing.Second(close), kTwoCloses);
    }
    closed = true;
  } else if (r.closes == Round::kCloseBesideOwnSelection && first) {
    // The open thread stops in the selection the first asked for (unless a
    // close took it back, or it ended first); its close then waits for it
    // (and the other's close, if one came first, for both). Armed once the
    // selection is asked: the open thread stops holding the stream-decode
    // lock, which the ask takes, so a selection a callback asked for just
    // before would hold the ask until the stop's time ran out.
    if (!PollUntil([&] { return OsndStream_IsReady(s) || r.closeBegun.load(std::memory_order_relaxed); },
                   kActDeadlineMs))
      ADD_FAILURE() << "the stream never became ready";
    const bool asked = OSND_Stream_SetSubStream(s, Pick(4));
    r.closing.Arm(kState[kCloseBesideSelection].point, {"queue.done.waiting", "lifetime.close.waiting"},
                  "queue.selection.selected", true);
    count(r.closing.Second([party, s] { Close(party, s); },
                           [&] {
                             return !asked || r.closeBegun.load(std::memory_order_relaxed) || OsndStream_IsReady(s);
                           }),
          kCloseBesideSelection);
    r.closedBesideOwnSelection = true;
    closed = true;
  } else if (r.closes == Round::kCloseBesideAnything && Pick(2)) {
    static_cast<void>(OSND_Stream_SetSubStream(s, Pick(4)));
  }
  const auto free = [party, song, &freed] {
    FreeSong(party, song);
    freed = true;
  };
  switch (r.loads) {
    case Round::kQueued:
      // The first's play stops once it holds the song (loaded by now, unless
      // its load failed or its loaded callback freed it); the second's free
      // marks it meanwhile.
      if (first) {
        if (!PollUntil(
                [&] {
                  return r.songFreeBegun.load(std::memory_order_relaxed) || Music_IsLoaded(song) ||
                         Music_LoadFailed(song);
                },
                kActDeadlineMs))
          ADD_FAILURE() << "the song's load never ended";
        r.freeing.Arm(kState[kFreeBesidePlay].point, {"song.free.marked"}, "song.call.held");
        r.freeing.First([song] { static_cast<void>(Music_PlaySong(song)); });
      } else {
        count(r.freeing.Second(free), kFreeBesidePlay);
      }
      break;
    case Round::kAtTheEnd:
      // The first's blocking load stops as it reads; the second's load comes.
      if (first) {
        r.freeing.Arm(kState[kLoadBesideLoad].point, {}, "song.load.reading");
        r.freeing.First([&] { LoadAtOnce(party, song, r.module[party == kSecondThread]); });
      } else {
        count(r.freeing.Second([party, song] { Load(party, song); }), kLoadBesideLoad);
      }
      break;
    case Round::kBesideTheFree:
      // The first's blocking load from the second's block stops as it reads;
      // the second's free comes to wait for it.
      if (first) {
        r.freeing.Arm("song.free.claim-waiting", {"song.free.claim-waiting"}, "song.load.reading");
        r.freeing.First([party, song] { LoadBesideTheFree(party, song); });
      } else {
        r.freeWaitedForTheLoad = r.freeing.Second(free);
      }
      break;
    default:
      if (const int beside = Pick(4); beside < 2) static_cast<void>(Music_PlaySong(song));
      else if (beside == 2) Load(party, song);
      break;
  }
}

// An application thread's part of a round: acts at random moments; then
// meets the other thread at the close (see Meetings) and makes its close and
// free that no meeting made, in either order. It frees its song block as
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
  if (!PollUntil([] { return gRun->opened.load(std::memory_order_relaxed); }, kActDeadlineMs))
    ADD_FAILURE() << "the open never ended";
  r.atFinale.fetch_add(1, std::memory_order_relaxed);
  if (!PollUntil([&r] { return r.atFinale.load(std::memory_order_relaxed) == 2; }, kActDeadlineMs))
    ADD_FAILURE() << "the other thread never came to the close";
  bool closed = false, freed = false;
  Meetings(party, closed, freed);
  const bool songFirst = Pick(2);
  for (int k = 0; k < 2; ++k) {
    if ((k == 0) == songFirst) {
      if (!freed) FreeSong(party, song);
    } else if (!closed) {
      // Not before the first's close beside its own selection.
      if (r.closes == Round::kCloseBesideOwnSelection &&
          !PollUntil([&r] { return r.closedBesideOwnSelection.load(); }, kActDeadlineMs))
        ADD_FAILURE() << "the other thread never closed beside its selection";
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
      if (run.met[k] == 0) add(kState[k].what);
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
    r.first = Pick(2) ? kFirstThread : kSecondThread;
    const decltype(r.closes) closes[] = {Round::kCloseBesideClose, Round::kCloseBesideOwnSelection,
                                         Round::kCloseBesideAnything};
    r.closes = closes[round / 4 % 3];
    r.deleteTogether = Pick(2);
    // From the first thread's block, now and then too short: the loaded
    // callback then sees it fail, and may try it again.
    if (r.loads == Round::kQueued) {
      ASSERT_NE(Music_LoadSong(r.song, reinterpret_cast<const char *>(r.module[0]),
                               OSND_MODE_MEMORY | OSND_MODE_NONBLOCKING | OSND_MODE_LOOP_NORMAL, 0,
                               Pick(4) ? r.moduleSize : 40, nullptr, 0),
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
      if (r.loadedBesideTheFree && r.freeWaitedForTheLoad) Add(run.loadsBesideAFree);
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
    std::printf("[ many-parties ] met %5ld times: %s (%s)\n", run.met[k].load(), kState[k].what,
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
