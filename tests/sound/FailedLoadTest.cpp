// A song load that fails, in any loader and at any point, blocking or in the
// background, leaves the song as it was created: the good file then loads
// into it as into a fresh song, and nothing of the failed attempt is kept.
#include "OsbWriterSupport.h"
#include "SongTestSupport.h"
#include "TrackerWriterSupport.h"
#include "WaitSupport.h"

#include "platform/dmusic/DirectMusic.h"
#include "sound/include/osnd_surface.h"
#include "sound/src/system/system_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace failed_load_test {

namespace {

using Bytes = std::vector<uint8_t>;

// The engine's allocator counting its allocations, the armed one failing.
std::atomic<int> gAllocations{0}, gFailAt{0};
void *CountingAlloc(size_t bytes) { return ++gAllocations == gFailAt ? nullptr : std::malloc(bytes); }

// A four-channel MOD: one 1,000-byte sample, played on the first row.
Bytes Mod() {
  Bytes b(1084 + 64 * 4 * 4, 0);
  std::memcpy(b.data(), "failed load", 11);
  b[20 + 22] = 500 >> 8;  // length in words
  b[20 + 23] = 500 & 0xFF;
  b[20 + 25] = 64;
  b[20 + 29] = 1;  // no loop
  b[950] = 1;
  std::memcpy(&b[1080], "M.K.", 4);
  b[1084] = 0x01;  // period 428, sample 1
  b[1085] = 0xAC;
  b[1086] = 0x10;
  for (int i = 0; i < 1000; ++i) b.push_back(uint8_t(i * 37));
  return b;
}

// A four-channel S3M: header, one order, the pointer table, one instrument
// at 112, one pattern at 176 whose first row plays it, its data at 256.
Bytes S3m() {
  Bytes b(256, 0);
  std::memcpy(b.data(), "failed load", 11);
  b[28] = 0x1A, b[29] = 16, b[32] = 1, b[34] = 1, b[36] = 1, b[40] = 0x20, b[41] = 0x13, b[42] = 2;
  std::memcpy(&b[44], "SCRM", 4);
  b[48] = 64, b[49] = 6, b[50] = 125, b[51] = 0x80 | 48;
  for (int k = 0; k < 32; ++k) b[64 + size_t(k)] = k < 4 ? uint8_t((k & 1) * 8 + k / 2) : 255;
  b[97] = 112 / 16, b[99] = 176 / 16;
  b[112] = 1, b[112 + 14] = 256 / 16, b[112 + 16] = 1000 & 0xFF, b[112 + 17] = 1000 >> 8, b[112 + 28] = 64;
  b[112 + 32] = 8363 & 0xFF, b[112 + 33] = 8363 >> 8;
  std::memcpy(&b[112 + 76], "SCRS", 4);
  b[176] = 4 + 63;  // packed bytes: row 0 (channel 0, C-4, instrument 1) and 63 empty rows
  b[178] = 32, b[179] = 0x40, b[180] = 1;
  for (int i = 0; i < 1000; ++i) b.push_back(uint8_t(128 + 100 * ((i / 20) & 1) - 50));
  return b;
}

// An instrument of every key on one sample: XM's own sample (slot 0), or IT's sample number.
TrackerInstrument Instrument(std::vector<TrackerSample> samples, int sample, size_t keys) {
  TrackerInstrument ins;
  ins.samples = std::move(samples);
  ins.sampleMap.assign(keys, sample);
  return ins;
}

Bytes Xm() {
  TrackerSong s;
  s.instruments = {Instrument({SineSample(1000, 40, 6000)}, 0, 96),
                   Instrument({SineSample(600, 24, 9000, true)}, 0, 96)};
  s.At(0, 0, 0) = {49, 1};
  s.At(0, 0, 1) = {52, 2};
  return s.Xm();
}

Bytes It() {
  TrackerSong s;
  s.itSamples = {SineSample(2000, 32, 8000, true), SineSample(1500, 40, 6000), SineSample(1000, 20, 7000, true)};
  s.itSamples[1].compressed = true;
  s.instruments = {Instrument({}, 1, 120), Instrument({}, 3, 120)};
  s.orders = {0, 1};
  s.At(0, 0, 0) = {61, 1};
  s.At(1, 0, 1) = {65, 2};
  return s.It();
}

const Bytes &kMidi = kOneNoteMidi;

uint32_t Dword(const Bytes &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
// Where an IT file's instrument and sample headers are: its offset tables follow the header and orders.
size_t ItSlot(const Bytes &b, int slot) { return 192 + size_t(b[32] | b[33] << 8) + 4 * size_t(slot); }

Bytes Cut(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); }
Bytes Poke(Bytes b, size_t at, std::vector<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
  return b;
}

struct Damage {
  std::string what;
  Bytes bytes;
};

struct Format {
  const char *name;
  Bytes good;
  std::vector<Damage> damages;  // beside "allocation n fails" for every allocation of its load
};

std::vector<Format> Formats() {
  const Bytes it = It(), xm = Xm(), s3m = S3m(), bank = Bank({Pcm16(2000), Pcm16(3000, 3), Pcm16(1000, 5)});
  std::vector<Format> formats = {
      {"bank",
       bank,
       {{"cut inside its last sample's data", Cut(bank, bank.size() - 100)},
        {"garbage over its second entry's header", Poke(bank, 24 + 64 + 32, Bytes(24, 0xFF))}}},
      {"MOD", Mod(), {}},
      {"S3M", s3m, {{"cut at its order list", Cut(s3m, 96)}, {"cut inside its pointer table", Cut(s3m, 98)}}},
      {"XM", xm, {{"a channel count past the limit", Poke(xm, 68, {65})}}},
      {"IT",
       it,
       {{"cut at 600 bytes", Cut(it, 600)},
        {"cut at 1/64 of its length", Cut(it, it.size() / 64)},
        {"cut at 1/16 of its length", Cut(it, it.size() / 16)},
        {"cut inside its third sample header", Cut(it, Dword(it, ItSlot(it, 4)) + 2)},
        {"its second sample header's offset moved off its tag",
         Poke(it, ItSlot(it, 3), {uint8_t(it[ItSlot(it, 3)] + 1)})},
        {"garbage over its first instrument header", Poke(it, Dword(it, ItSlot(it, 0)), Bytes(8, 0xA5))}}}};
  if (dmusic::DirectMusicSynth_SoundFont())
    formats.push_back({"MIDI",
                       kMidi,
                       {{"cut inside its track header", Cut(kMidi, 20)},
                        {"a header length past the file", Poke(kMidi, 4, {0x40, 0, 0, 6})}}});
  return formats;
}

// What a loaded song holds, as two songs are compared.
std::string Figures(const MusicSong *s) {
  std::ostringstream o;
  const auto hash = [&o](const void *data, size_t bytes) {
    o << ' ' << std::hash<std::string_view>{}(std::string_view(static_cast<const char *>(data), bytes));
  };
  o << "type " << int(s->type) << " '" << s->name << "' channels " << s->channelCount << " samples " << s->sampleCount
    << " instruments " << s->instrumentCount << " patterns " << s->patternCount << '/' << s->patternsAllocated
    << " speed " << s->defaultSpeed << " tempo " << s->defaultTempo << '/' << s->tempo << " volume " << s->masterVolume
    << '/' << s->globalVolume << '/' << s->initialGlobalVolume << " flags " << int(s->itFlags) << int(s->fastSlides)
    << int(s->linearSlides) << " player " << (s->tickCallback != nullptr) << (s->startHook != nullptr)
    << (s->midi != nullptr) << " restart " << s->restartOrder << " orders";
  for (int i = 0; i < s->orderCount; ++i) o << ' ' << int(s->orders[i]);
  o << " pans";
  hash(s->defaultPan, sizeof s->defaultPan);
  hash(s->channelVolumes, sizeof s->channelVolumes);
  for (int p = 0; p < s->patternsAllocated; ++p) {
    o << " rows " << s->patterns[p].rows;
    if (s->patterns[p].cells)
      hash(s->patterns[p].cells, size_t(s->patterns[p].rows * s->channelCount) * sizeof(MusicNote));
  }
  for (int i = 0; i < s->sampleCount; ++i) {
    const OSND_SAMPLE *x = s->samples[i];
    if (!x) {
      o << " no sample";
      continue;
    }
    o << " sample " << x->length << ' ' << x->mode << ' ' << x->loopStart << ' ' << x->loopLength;
    if (x->data) hash(x->data, x->length * ((x->mode & OSND_MODE_16BITS) ? 2u : 1u));
  }
  if (s->instruments) hash(s->instruments, size_t(s->instrumentCount) * sizeof(MusicInstrument));
  if (s->sampleInfo) hash(s->sampleInfo, size_t(s->sampleCount) * sizeof(MusicSampleInfo));
  return o.str();
}

class FailedLoad : public CapturedSong {
 protected:
  void SetUp() override {
    SystemMemory_BytesInUse();  // the pool made, before its allocator is replaced
    m_Alloc = std::exchange(gOsndMemory.alloc, CountingAlloc);
    CapturedSong::SetUp();
  }
  void TearDown() override {
    CapturedSong::TearDown();
    gOsndMemory.alloc = m_Alloc;
  }

  // Loads, the background load waited for; answers whether the song loaded.
  static bool LoadInto(MusicSong *song, const Bytes &bytes, bool background, int failAt = 0) {
    gAllocations = 0;
    gFailAt = failAt;
    const unsigned mode = OSND_MODE_MEMORY | (background ? OSND_MODE_NONBLOCKING : 0u);
    bool loaded = Music_LoadSong(song, reinterpret_cast<const char *>(bytes.data()), mode, 0, int(bytes.size()),
                                 nullptr, 0) != nullptr;
    if (loaded && background) {
      EXPECT_TRUE(PollUntil([song] { return Music_IsLoaded(song) || Music_LoadFailed(song); }));
      loaded = Music_IsLoaded(song) && !Music_LoadFailed(song);
    }
    gFailAt = 0;
    return loaded;
  }

  // A few rows of the song, played from its start and stopped.
  std::vector<int16_t> Render(MusicSong *song) {
    const size_t from = captured.size();
    EXPECT_TRUE(Music_PlaySong(song));
    PlayFrames(from / 2 + 3 * kRowFrames);
    EXPECT_TRUE(Music_StopSong(song));
    Step(2);
    return std::vector<int16_t>(captured.begin() + long(from), captured.end());
  }

  void *(*m_Alloc)(size_t) = nullptr;
};

// The bytes of the record that differ from those it had when it was
// created, but for the song list's links (other songs are made and freed)
// and what a failed load's own bookkeeping writes: the free mark and holds,
// the claim, the queue node and pending request, and the failed flag.
std::string ChangedSinceCreated(const MusicSong *song, const Bytes &created) {
  const auto *now = reinterpret_cast<const uint8_t *>(song);
  const auto offset = [now](const void *field) { return size_t(static_cast<const uint8_t *>(field) - now); };
  const size_t ranges[][2] = {{offset(&song->channels), offset(&song->loadFailed)},
                              {offset(&song->midi), sizeof(MusicSong)}};
  size_t first = 0, count = 0;
  for (const auto &r : ranges)
    for (size_t at = r[0]; at < r[1]; ++at)
      if (now[at] != created[at] && count++ == 0) first = at;
  return count ? std::to_string(count) + " bytes, the first at offset " + std::to_string(first) : "";
}

}  // namespace

// Every loader, damaged at several places (cut short, bad bytes over a
// header, each allocation of its load failing in turn), loaded blocking and
// in the background, and the good file loaded after it in the same mode (a
// damaged file's in the other mode too). A loader that failed after making
// tables left them in the song, and every later load of it failed as a
// damaged file; one that failed after setting fields left them set. A failed
// blocking load did not say it failed, and a good blocking load after a
// failed background one left the song saying both loaded and failed.
TEST_F(FailedLoad, AFailedLoadLeavesTheSongAsCreatedAndTheGoodFileLoadsInto) {
  const struct {
    bool failed, retried;  // in the background
  } kModes[] = {{false, false}, {true, true}, {true, false}, {false, true}};
  for (const Format &format : Formats()) {
    MusicSong *counted = Music_CreateSong();
    ASSERT_TRUE(LoadInto(counted, format.good, false)) << format.name << ": " << OSND_GetError();
    const int allocations = gAllocations;
    Music_FreeSong(counted);
    std::vector<std::pair<Damage, int>> rows;
    for (const Damage &d : format.damages) rows.push_back({d, 0});
    for (int n = 1; n <= allocations; ++n)
      rows.push_back(
          {{"allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " failing", format.good}, n});
    for (const auto &[damage, failAt] : rows) {
      for (const auto &modes : kModes) {
        if (failAt && modes.failed != modes.retried) continue;
        const auto mode = [](bool background) { return background ? "in the background" : "blocking"; };
        const std::string what =
            std::string(format.name) + ", " + damage.what + ", " + mode(modes.failed) + ", then " + mode(modes.retried);
        SCOPED_TRACE(what);
        Watchdog watchdog(kHangSeconds, what);
        const int64_t baseline = SystemMemory_BytesInUse();
        MusicSong *song = Music_CreateSong();
        const Bytes created(reinterpret_cast<const uint8_t *>(song), reinterpret_cast<const uint8_t *>(song + 1));
        const bool damagedLoaded = LoadInto(song, damage.bytes, modes.failed, failAt);
        EXPECT_FALSE(damagedLoaded) << "the damaged file loaded";
        if (!damagedLoaded) {
          EXPECT_TRUE(Music_LoadFailed(song) && !Music_IsLoaded(song)) << "the failed load does not say it failed";
          EXPECT_EQ(ChangedSinceCreated(song, created), "") << "bytes of the record the failed load left changed";
          EXPECT_TRUE(LoadInto(song, format.good, modes.retried)) << "the good file was refused: " << OSND_GetError();
          EXPECT_TRUE(Music_IsLoaded(song) && !Music_LoadFailed(song)) << "the loaded song does not say only loaded";
          MusicSong *fresh = Music_CreateSong();
          EXPECT_TRUE(LoadInto(fresh, format.good, false));
          if (Music_IsLoaded(song) && Music_IsLoaded(fresh)) {
            EXPECT_EQ(Figures(song), Figures(fresh));
            if (song->type != MUSIC_TYPE_MIDI) {
              const std::vector<int16_t> ours = Render(song);
              EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [](int16_t v) { return v != 0; })) << "silent";
              EXPECT_EQ(ours, Render(fresh)) << "the song plays otherwise than a fresh one";
            }
          }
          Music_FreeSong(fresh);
        }
        Music_FreeSong(song);
        EXPECT_TRUE(PollUntil([baseline] { return SystemMemory_BytesInUse() == baseline; }))
            << SystemMemory_BytesInUse() - baseline << " bytes kept";
      }
    }
  }
}

}  // namespace failed_load_test
