// Songs used through their calls beside another party: a load of a song
// whose load is queued or under way, a second free beside a first that waits
// for a load reading the program's memory block, the flag readers on a freed
// song, and songs released on two threads once the engine has closed.
#include "OsbWriterSupport.h"
#include "SongTestSupport.h"
#include "SoundTestSupport.h"
#include "TrackerWriterSupport.h"
#include "WaitSupport.h"

#include "platform/dmusic/DirectMusic.h"
#include "sound/include/osnd_surface.h"
#include "sound/src/song/music_core.h"
#include "sound/src/system/system_memory.h"
#include "sound/src/system/system_pause.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace song_surface_test {

namespace {

class SongSurface : public NonRealtimeEngine {
 protected:
  void SetUp() override {
    NonRealtimeEngine::SetUp();
    baseline = SystemMemory_BytesInUse();
  }
  void TearDown() override {
    RemoveTestFiles("SongSurface");
    NonRealtimeEngine::TearDown();
  }
  MusicSong *Load(MusicSong *song, bool background, const std::vector<uint8_t> &bytes) {
    return Music_LoadSong(song, reinterpret_cast<const char *>(bytes.data()),
                          OSND_MODE_MEMORY | (background ? OSND_MODE_NONBLOCKING : 0), 0, int(bytes.size()), nullptr,
                          0);
  }
  MusicSong *Load(MusicSong *song, bool background) { return Load(song, background, it); }

  const std::vector<uint8_t> it = OneNoteIt();
  int64_t baseline = 0;
};

// The song list seen from a song in it: how many other nodes the ring holds
// (the list's head among them), or -1 when a link's back link does not name
// it or the ring does not close.
int SongsInList(MusicSong *song) {
  int count = 0;
  for (OsndListNode *n = song->link.next; n != &song->link; n = n->next, ++count)
    if (n->next->prev != n || count > 100000) return -1;
  return count;
}

// A second load of one song while its first is queued, under way on the open
// thread (stopped as it takes it) or made on another thread (stopped once
// claimed) is refused and queues nothing: the first loads the song, the queue
// goes on (a background open of a raw file made after it ends), and the
// engine closes. Twice linked, the song's queue node pointed at itself and
// the open thread took it for ever.
TEST_F(SongSurface, ALoadOfASongWhoseLoadIsQueuedOrUnderWayIsRefused) {
  enum First { kQueued, kUnderWay, kBlocking };
  const struct {
    const char *what;
    First first;
    bool secondBlocking;
  } kRows[] = {{"a background load beside one queued", kQueued, false},
               {"a background load beside one under way", kUnderWay, false},
               {"a blocking load beside a background one queued", kQueued, true},
               {"a blocking load beside a background one under way", kUnderWay, true},
               {"a background load beside a blocking one", kBlocking, false},
               {"a blocking load beside a blocking one", kBlocking, true}};
  const std::string raw = TestFile("SongSurface", "ramp.raw");
  ASSERT_TRUE(WriteRawRamp(raw, 4000));
  const std::vector<int16_t> pcm(2000, 100);
  static std::atomic<int> gCallbacks;
  for (const auto &row : kRows) {
    SCOPED_TRACE(row.what);
    Watchdog watchdog(kHangSeconds, row.what);
    if (!gOsnd.initialised) {
      ASSERT_TRUE(OSND_Init(44100, 8, 0));
    }
    gCallbacks = 0;
    MusicSong *song = Music_CreateSong();
    EXPECT_TRUE(Music_SetLoadedCallback(song, [](MusicSong *, int) { ++gCallbacks; }));
    OSND_STREAM *busy = nullptr;
    std::thread blocking;
    {
      std::optional<SystemPausePoint> first;
      if (row.first == kQueued) {
        first.emplace("stream.open.filling");  // the open thread busy with another open
        busy = OSND_Stream_Open(reinterpret_cast<const char *>(pcm.data()),
                                OSND_MODE_MEMORY | OSND_MODE_RAW | OSND_MODE_16BITS | OSND_MODE_NONBLOCKING, 0,
                                int(pcm.size() * 2));
        ASSERT_TRUE(first->WaitReached());
        ASSERT_EQ(Load(song, true), song) << OSND_GetError();
      } else if (row.first == kUnderWay) {
        first.emplace("queue.work.taken");
        ASSERT_EQ(Load(song, true), song) << OSND_GetError();
        ASSERT_TRUE(first->WaitReached());
      } else {
        first.emplace("song.load.reading", OnSecondParty);
        blocking = SecondParty([this, song] { EXPECT_EQ(Load(song, false), song) << OSND_GetError(); });
        EXPECT_TRUE(first->WaitReached());
      }
      EXPECT_EQ(Load(song, row.secondBlocking), nullptr) << "a second load of the song was taken";
      EXPECT_EQ(OSND_GetError(), OSND_ERR_INVALID_PARAM);
      EXPECT_FALSE(Music_IsLoaded(song) || Music_LoadFailed(song)) << "the refused load changed the song";
    }
    if (blocking.joinable()) blocking.join();
    EXPECT_TRUE(PollUntil([song] { return Music_IsLoaded(song); })) << "the first load did not end";
    const int callbacks = row.first == kBlocking ? 0 : 1;
    EXPECT_TRUE(PollUntil([callbacks] { return gCallbacks == callbacks; }));
    Music_FreeSong(song);
    OSND_STREAM *after = OSND_Stream_Open(
        raw.c_str(), OSND_MODE_RAW | OSND_MODE_16BITS | OSND_MODE_STEREO | OSND_MODE_NONBLOCKING, 0, 0);
    ASSERT_NE(after, nullptr) << OSND_GetError();
    EXPECT_TRUE(PollUntil([after] { return OsndStream_IsReady(after); })) << "the queue stopped";
    EXPECT_TRUE(OSND_Stream_Close(after));
    if (busy) {
      EXPECT_TRUE(OSND_Stream_Close(busy));
    }
    OSND_Close();
    EXPECT_EQ(gCallbacks.load(), callbacks);
  }
}

// The open thread stopped with a background load about to read the
// program's memory block; the application's free waits for it; a second free
// (of another thread of the program) must not return before the first has,
// as its owner frees the block on that return (AddressSanitizer: the load
// reads the freed block).
TEST_F(SongSurface, ASecondFreeReturnsOnlyOnceTheFirstHasEndedTheLoadReadingTheBlock) {
  auto block = std::make_unique<std::vector<uint8_t>>(it);
  MusicSong *song = Music_CreateSong();
  SystemPausePoint reading("song.load.reading");
  ASSERT_EQ(Load(song, true, *block), song) << OSND_GetError();
  ASSERT_TRUE(reading.WaitReached());
  SystemPausePoint waiting("queue.done.waiting");
  std::thread first([song] { Music_FreeSong(song); });
  ASSERT_TRUE(waiting.WaitReached()) << "the first free did not wait for the load";
  waiting.Release();
  EXPECT_TRUE(ActWaits(
      "lifetime.close.waiting",
      [&] {
        Music_FreeSong(song);
        block.reset();
      },
      [&] { reading.Release(); }))
      << "the second free returned while the first still waited for the load reading the block";
  first.join();
  EXPECT_TRUE(PollUntil([this] { return SystemMemory_BytesInUse() == baseline; }));
}

// A program's memory block that it can take away at once: once Gone, a read
// of it faults in every build, not only under AddressSanitizer.
class RevocableBlock {
 public:
  explicit RevocableBlock(const std::vector<uint8_t> &bytes)
      : m_Size(bytes.size()), m_Mapped((bytes.size() + size_t(getpagesize()) - 1) / getpagesize() * getpagesize()) {
    void *mapped = mmap(nullptr, m_Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    m_Data = static_cast<uint8_t *>(mapped);
    std::memcpy(m_Data, bytes.data(), bytes.size());
  }
  ~RevocableBlock() { munmap(m_Data, m_Mapped); }
  RevocableBlock(const RevocableBlock &) = delete;
  RevocableBlock &operator=(const RevocableBlock &) = delete;
  const char *Data() const { return reinterpret_cast<const char *>(m_Data); }
  int Size() const { return int(m_Size); }
  void Gone() { mprotect(m_Data, m_Mapped, PROT_NONE); }

 private:
  size_t m_Size, m_Mapped;
  uint8_t *m_Data;
};

// A blocking load made on one thread of the program and a free of its song
// on another, the program taking the block the song is loaded from away on
// the free's answer, as the README allows: the free returns only once the
// load reads the block no more. Each source is freed while its load is
// stopped as it begins to read (the free must be found waiting for it) and
// 0 to 4 ms after the load began. Before, the free returned in a few
// milliseconds and the load read the block gone (a fault).
TEST_F(SongSurface, AFreeReturnsOnlyOnceABlockingLoadOnAnotherThreadHasStoppedReadingTheBlock) {
  const std::vector<uint8_t> bank = Bank({Pcm16(400000), Pcm16(400000, 3), Pcm16(400000, 5)});
  const struct {
    const char *what;
    const std::vector<uint8_t> &bytes;
  } kSources[] = {{"a module", it}, {"a bank of three long entries", bank}};
  Watchdog watchdog(kHangSeconds, "frees beside blocking loads");
  for (const auto &source : kSources) {
    for (int delayMs = -1; delayMs <= 4; ++delayMs) {
      SCOPED_TRACE(std::string(source.what) + (delayMs < 0 ? ", the load stopped" : ", freed after ms ") +
                   (delayMs < 0 ? "" : std::to_string(delayMs)));
      RevocableBlock block(source.bytes);
      MusicSong *song = Music_CreateSong();
      auto load = [&block, song] {
        Music_LoadSong(song, block.Data(), OSND_MODE_MEMORY, 0, block.Size(), nullptr, 0);
      };
      auto freeAndTakeBack = [&block, song] {
        Music_FreeSong(song);
        block.Gone();
      };
      if (delayMs < 0) {
        SystemPausePoint reading("song.load.reading", OnSecondParty);
        std::thread loader = SecondParty(load);
        ASSERT_TRUE(reading.WaitReached());
        EXPECT_TRUE(ActWaits("song.free.claim-waiting", freeAndTakeBack, [&] { reading.Release(); }))
            << "the free did not wait for the load";
        loader.join();
      } else {
        std::thread loader(load);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        freeAndTakeBack();
        loader.join();
      }
    }
  }
  EXPECT_TRUE(PollUntil([this] { return SystemMemory_BytesInUse() == baseline; }));
}

// A blocking load on another thread, begun before the song's first free
// (stopped as it begins to read the block), and a second free on an
// application thread, the block taken away on its answer: wherever the first
// free was made, the second returns only once the load reads the block no
// more. A first free made inside a callback (the song's loaded callback,
// after a background load that failed; a stream's end callback) does not
// wait for the load, and the second free returned at once: the load then
// read the block gone (a fault).
std::atomic<bool> gFirstFreeEnded{false};

TEST_F(SongSurface, ASecondFreeReturnsOnlyOnceABlockingLoadBegunBeforeTheFirstStoppedReadingTheBlock) {
  enum FirstFree { kApplication, kLoadedCallback, kEndCallback };
  const struct {
    const char *what;
    FirstFree first;
    const char *secondWaits;  // where the second free is found waiting
  } kRows[] = {{"the first free on another application thread", kApplication, "lifetime.close.waiting"},
               {"the first free in the song's loaded callback", kLoadedCallback, "song.free.claim-waiting"},
               {"the first free in a stream's end callback", kEndCallback, "song.free.claim-waiting"}};
  const std::string missing = TestFile("SongSurface", "missing.it");
  const std::vector<int16_t> pcm(400, 100);
  for (const auto &row : kRows) {
    SCOPED_TRACE(row.what);
    Watchdog watchdog(kHangSeconds, row.what);
    RevocableBlock block(it);
    MusicSong *song = Music_CreateSong();
    gFirstFreeEnded = false;
    // The callback of a failed background load, held until the blocking
    // load has begun: the failed load gave its claim back before.
    std::optional<SystemPausePoint> callback;
    if (row.first == kLoadedCallback) {
      callback.emplace("callbacks.record-held");
      ASSERT_TRUE(Music_SetLoadedCallback(song, [](MusicSong *own, int) {
        Music_FreeSong(own);
        gFirstFreeEnded = true;
      }));
      ASSERT_EQ(Music_LoadSong(song, missing.c_str(), OSND_MODE_NONBLOCKING, 0, 0, nullptr, 0), song);
      ASSERT_TRUE(callback->WaitReached());
    }
    SystemPausePoint reading("song.load.reading", OnSecondParty);
    std::thread loader = SecondParty(
        [&block, song] { Music_LoadSong(song, block.Data(), OSND_MODE_MEMORY, 0, block.Size(), nullptr, 0); });
    ASSERT_TRUE(reading.WaitReached());
    std::thread first;
    OSND_STREAM *stream = nullptr;
    if (row.first == kApplication) {
      SystemPausePoint marked("song.free.marked");
      first = std::thread([song] { Music_FreeSong(song); });
      ASSERT_TRUE(marked.WaitReached());
    } else if (row.first == kLoadedCallback) {
      callback->Release();
      ASSERT_TRUE(PollUntil([] { return gFirstFreeEnded.load(); }));
    } else {
      stream = OSND_Stream_Open(reinterpret_cast<const char *>(pcm.data()),
                                OSND_MODE_MEMORY | OSND_MODE_RAW | OSND_MODE_16BITS, 0, int(pcm.size() * 2));
      ASSERT_NE(stream, nullptr) << OSND_GetError();
      ASSERT_TRUE(OsndStream_SetEndCallback(
          stream,
          [](OSND_STREAM *, void *, int, void *own) {
            Music_FreeSong(static_cast<MusicSong *>(own));
            gFirstFreeEnded = true;
            return true;
          },
          song));
      ASSERT_GE(OSND_Stream_Play(OSND_FREE, stream), 0);
      for (int update = 0; update < 1000 && !gFirstFreeEnded; ++update) OSND_Update();
      ASSERT_TRUE(gFirstFreeEnded) << "the stream's end callback was not made";
    }
    EXPECT_TRUE(ActWaits(
        row.secondWaits,
        [&] {
          Music_FreeSong(song);
          block.Gone();
        },
        [&] { reading.Release(); }))
        << "the second free returned while the load still read the block";
    loader.join();
    if (first.joinable()) first.join();
    if (stream) {
      EXPECT_TRUE(OSND_Stream_Close(stream));
    }
  }
  EXPECT_TRUE(PollUntil([this] { return SystemMemory_BytesInUse() == baseline; }));
}

// Once a program sees a background load failed, the song is free for the
// next load, asked at once. The failed mark was set a moment before the load
// let go of the song, and a load asked in between was refused (about 2 in
// 1,000 tries, more under ThreadSanitizer). The mark and the claim's end are
// one step under the queue lock: no state lies between them where a pause
// point could stop the load, so the window is sought by many tries, at least
// kLeast of them however slow the machine (the watchdog bounds a hang), and
// more while the time allows.
TEST_F(SongSurface, ALoadAskedTheMomentTheLastIsSeenFailedIsTaken) {
  constexpr int kLeast = 1000, kTries = 10000;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  const std::string missing = TestFile("SongSurface", "missing.it");
  MusicSong *song = Music_CreateSong();
  Watchdog watchdog(kHangSeconds, "loads asked as the last is seen failed");
  int refused = 0, tries = 0;
  for (; tries < kTries && (tries < kLeast || std::chrono::steady_clock::now() < until); ++tries) {
    if (Music_LoadSong(song, missing.c_str(), OSND_MODE_NONBLOCKING, 0, 0, nullptr, 0) != song) {
      ++refused;
      // The refused load left the last one's claim: wait for its end.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // Spins a moment, to see the mark the moment it is set, then sleeps: on
    // one processor the open thread must run to end the load.
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (!Music_LoadFailed(song))
      if (std::chrono::steady_clock::now() > spinUntil) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  EXPECT_EQ(refused, 0) << "of " << tries << " loads asked as the last was seen failed";
  Music_FreeSong(song);
}

// The tempo is the program's while its song loads: a MIDI load set it
// without the mixer's lock that Music_SetTempo writes it under
// (ThreadSanitizer: a race), and over the program's own tempo.
TEST_F(SongSurface, ATempoSetWhileAMidiSongLoadsIsLeftToTheProgram) {
  if (!dmusic::DirectMusicSynth_SoundFont()) GTEST_SKIP() << "no General MIDI sound font: no MIDI songs";
  const std::vector<uint8_t> &midi = kOneNoteMidi;
  MusicSong *song = Music_CreateSong();
  ASSERT_TRUE(Music_SetTempo(song, 90));
  EXPECT_EQ(Load(song, false, midi), song) << OSND_GetError();
  EXPECT_EQ(song->tempo, 90) << "the load set the tempo over the program's";
  Music_FreeSong(song);
  // And beside the load, on another thread.
  song = Music_CreateSong();
  std::atomic<bool> loading{true};
  std::thread setter([&] {
    while (loading) EXPECT_TRUE(Music_SetTempo(song, 80));
  });
  EXPECT_EQ(Load(song, false, midi), song) << OSND_GetError();
  loading = false;
  setter.join();
  Music_FreeSong(song);
}

// A program polls the flags after a background load; once the song is freed
// they answer false with OSND_ERR_INVALID_PARAM and read nothing of it
// (AddressSanitizer: a read of the freed record).
TEST_F(SongSurface, TheFlagReadersOfAFreedSongAreRefusedAndReadNothing) {
  for (bool (*read)(const MusicSong *) : {Music_IsLoaded, Music_LoadFailed}) {
    MusicSong *song = Music_CreateSong();
    ASSERT_EQ(Load(song, false), song) << OSND_GetError();
    Music_FreeSong(song);
    EXPECT_FALSE(read(song));
    EXPECT_EQ(OSND_GetError(), OSND_ERR_INVALID_PARAM);
  }
}

// Songs outlive the engine. A song-loaded callback closes it and holds its
// song while the application frees that song; then, with no mixer (nor its
// lock), the callback thread's let-go releases the song while the
// application frees other songs on two threads, one of them freeing a song's
// samples first: unlinks and the walks of a sample's free, at once. The song
// list stays whole (ThreadSanitizer: a race on it; unguarded, a walk could
// spin for ever, and the next start wait for ever to join the thread).
TEST_F(SongSurface, SongsReleasedOnTwoThreadsAfterTheEnginesCloseKeepTheListWhole) {
  constexpr int kRounds = 20, kSongs = 40;
  Watchdog watchdog(kHangSeconds, "songs released after the engine's close");
  MusicSong *keeper = Music_CreateSong();
  const int before = SongsInList(keeper);
  ASSERT_GT(before, 0);
  static std::atomic<bool> gClosed, gLetGo;
  for (int round = 0; round < kRounds; ++round) {
    if (!gOsnd.initialised) {
      ASSERT_TRUE(OSND_Init(44100, 8, 0));  // joins the last round's callback thread
    }
    std::vector<MusicSong *> songs;
    for (int i = 0; i < kSongs; ++i) {
      songs.push_back(Music_CreateSong());
      ASSERT_EQ(Load(songs.back(), false), songs.back()) << OSND_GetError();
    }
    gClosed = gLetGo = false;
    MusicSong *held = Music_CreateSong();
    EXPECT_TRUE(Music_SetLoadedCallback(held, [](MusicSong *, int) {
      OSND_Close();
      gClosed = true;
      PollUntil([] { return gLetGo.load(); });
    }));
    ASSERT_EQ(Load(held, true), held) << OSND_GetError();
    ASSERT_TRUE(PollUntil([] { return gClosed.load(); }));
    Music_FreeSong(held);  // released by the callback thread's let-go
    std::thread other([&songs] {
      for (int i = kSongs / 2; i < kSongs; ++i) {
        OSND_Sample_Free(songs[i]->samples[0]);
        Music_FreeSong(songs[i]);
      }
    });
    gLetGo = true;
    for (int i = 0; i < kSongs / 2; ++i) Music_FreeSong(songs[i]);
    other.join();
  }
  OSND_Close();  // joins the callback thread, after its let-go
  EXPECT_EQ(SongsInList(keeper), before) << "the song list is broken or keeps a released song";
  Music_FreeSong(keeper);
}

}  // namespace

}  // namespace song_surface_test
