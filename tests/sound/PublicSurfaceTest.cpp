// The public surface, the list of every call a program may make
// (sound/include/osnd_surface.h), walked by the checks that must cover each
// call: what a call answers on a stream, song or sync point that has gone, or
// on a pointer that never was one; the lifetime rule's table of
// docs/handoffs.md; and the public headers, which declare no call the list
// leaves out, whatever its name, and whose declarations name the record the
// list gives each call. A call added to the list without its case here, or
// its row there, or on another record than the one it takes, fails. The records are really freed before the late calls (the
// engine's memory is back where it was), so that the AddressSanitizer build
// reports any read of one; the pointer that never was a record points into
// memory poisoned there, and is seen unchanged in the other builds.
#include "SoundTestSupport.h"
#include "SurfaceListSupport.h"
#include "TrackerWriterSupport.h"
#include "sound/include/osnd_surface.h"
#include "sound/src/song/music_core.h"
#include "sound/src/stream/osnd_stream.h"
#include "sound/src/system/system_error.h"
#include "sound/src/system/system_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace public_surface_test {

namespace {

using Record = SurfaceRecord;
using Listed = SurfaceCall;

bool OnRecordThatMayGo(Record r) { return r == Record::STREAM || r == Record::SONG || r == Record::POINT; }

const char *Named(Record r) {
  switch (r) {
    case Record::NONE: return "none";
    case Record::CHANNEL: return "channel";
    case Record::SAMPLE: return "sample";
    case Record::UNIT: return "DSP unit";
    case Record::STREAM: return "stream";
    case Record::SONG: return "song";
    case Record::POINT: return "sync point";
  }
  return "?";
}

// How a call answers on a record that has gone: a close or free (`ends`)
// answers as a second one does, true or returning with no error; every other
// call answers its failure value with OSND_ERR_INVALID_PARAM. On a pointer
// that never was a record every call, a close or free too, is refused so.
// `refused` makes the call and says whether it answered its failure value (a
// call that answers nothing says so by its error alone).
struct LateCase {
  Record record;
  bool ends;
  std::function<bool(void *)> refused;
};

OSND_STREAM *S(void *p) { return static_cast<OSND_STREAM *>(p); }
MusicSong *G(void *p) { return static_cast<MusicSong *>(p); }
bool StreamCallback(OSND_STREAM *, void *, int, void *) { return true; }
bool MetadataCallback(char *, char *, void *) { return true; }
void SongCallback(MusicSong *, int) {}

class PublicSurface : public NonRealtimeEngine {
 protected:
  void SetUp() override {
    NonRealtimeEngine::SetUp();
    ASSERT_TRUE(WriteRawRamp(path, 60000));
    song = OneNoteIt();
    baseline = SystemMemory_BytesInUse();
  }
  void TearDown() override {
    NonRealtimeEngine::TearDown();
    RemoveTestFiles("public_surface");
  }

  std::map<std::string, LateCase> Cases() {
    const Record T = Record::STREAM, N = Record::SONG, P = Record::POINT;
    return {
        {"OSND_Stream_Play", {T, false, [](void *p) { return OSND_Stream_Play(OSND_FREE, S(p)) == -1; }}},
        {"OSND_Stream_PlayEx",
         {T, false, [](void *p) { return OSND_Stream_PlayEx(OSND_FREE, S(p), nullptr, false) == -1; }}},
        {"OSND_Stream_Stop", {T, false, [](void *p) { return !OSND_Stream_Stop(S(p)); }}},
        {"OSND_Stream_Close", {T, true, [](void *p) { return !OSND_Stream_Close(S(p)); }}},
        {"OSND_Stream_SetPosition", {T, false, [](void *p) { return !OSND_Stream_SetPosition(S(p), 0); }}},
        {"OSND_Stream_GetPosition", {T, false, [](void *p) { return OSND_Stream_GetPosition(S(p)) == 0; }}},
        {"OSND_Stream_GetTime", {T, false, [](void *p) { return OSND_Stream_GetTime(S(p)) == 0; }}},
        {"OSND_Stream_SetSubStream", {T, false, [](void *p) { return !OSND_Stream_SetSubStream(S(p), 0); }}},
        {"OSND_Stream_SetSubStreamSentence",
         {T, false,
          [](void *p) {
            const int list[] = {0, 0};
            return !OSND_Stream_SetSubStreamSentence(S(p), list, 2);
          }}},
        {"OSND_Stream_AddSyncPoint",
         {T, false, [](void *p) { return OSND_Stream_AddSyncPoint(S(p), 100, "late") == nullptr; }}},
        {"OSND_Stream_Net_SetMetadataCallback",
         {T, false, [](void *p) { return !OSND_Stream_Net_SetMetadataCallback(S(p), MetadataCallback, nullptr); }}},
        {"OsndStream_SetEndCallback",
         {T, false, [](void *p) { return !OsndStream_SetEndCallback(S(p), StreamCallback, nullptr); }}},
        {"OsndStream_SetSyncCallback",
         {T, false, [](void *p) { return !OsndStream_SetSyncCallback(S(p), StreamCallback, nullptr); }}},
        {"OsndStream_SetOpenCallback",
         {T, false,
          [](void *p) {
            OsndStream_SetOpenCallback(S(p), StreamCallback);
            return true;
          }}},
        {"OsndStream_GetOpenCallback", {T, false, [](void *p) { return OsndStream_GetOpenCallback(S(p)) == nullptr; }}},
        {"OsndStream_SetLoopCount", {T, false, [](void *p) { return !OsndStream_SetLoopCount(S(p), 2); }}},
        {"OsndStream_IsReady", {T, false, [](void *p) { return !OsndStream_IsReady(S(p)); }}},
        {"OsndStream_OpenFailed", {T, false, [](void *p) { return !OsndStream_OpenFailed(S(p)); }}},
        {"OSND_Stream_DeleteSyncPoint",
         {P, false, [](void *p) { return !OSND_Stream_DeleteSyncPoint(static_cast<OSND_SYNCPOINT *>(p)); }}},
        {"Music_FreeSong",
         {N, true,
          [](void *p) {
            Music_FreeSong(G(p));
            return OSND_GetError() == OSND_ERR_INVALID_PARAM;
          }}},
        {"Music_LoadSong",
         {N, false,
          [this](void *p) {
            return Music_LoadSong(G(p), reinterpret_cast<const char *>(song.data()), OSND_MODE_MEMORY, 0,
                                  int(song.size()), nullptr, 0) == nullptr;
          }}},
        {"Music_IsLoaded", {N, false, [](void *p) { return !Music_IsLoaded(G(p)); }}},
        {"Music_LoadFailed", {N, false, [](void *p) { return !Music_LoadFailed(G(p)); }}},
        {"Music_PlaySong", {N, false, [](void *p) { return !Music_PlaySong(G(p)); }}},
        {"Music_StopSong", {N, false, [](void *p) { return !Music_StopSong(G(p)); }}},
        {"Music_SetLooping", {N, false, [](void *p) { return Music_SetLooping(G(p), true) == -1; }}},
        {"Music_SetTempo", {N, false, [](void *p) { return !Music_SetTempo(G(p), 140); }}},
        {"Music_SetLoadedCallback", {N, false, [](void *p) { return !Music_SetLoadedCallback(G(p), SongCallback); }}},
        {"Music_SetCallback",
         {N, false, [](void *p) { return !Music_SetCallback(G(p), MUSIC_CALLBACK_ROW, 0, SongCallback, 1); }}},
    };
  }

  // Every listed call on a stream, song or point has a case, of its record,
  // and every case a listed call.
  void ExpectACaseForEveryListedCall(const std::map<std::string, LateCase> &cases) {
    std::set<std::string> listed;
    for (const Listed &call : SurfaceCalls()) {
      if (!OnRecordThatMayGo(call.record)) continue;
      listed.insert(call.name);
      const auto found = cases.find(call.name);
      if (found == cases.end()) {
        ADD_FAILURE() << call.name << " is listed on a " << Named(call.record)
                      << " but has no case of what it answers once that has gone";
      } else {
        EXPECT_EQ(Named(found->second.record), std::string(Named(call.record))) << call.name;
      }
    }
    for (const auto &[name, late] : cases)
      EXPECT_TRUE(listed.count(name)) << name << " has a case but is not listed on a stream, song or point";
  }

  // A stream opened, played and closed; a song created, loaded and freed; a
  // point deleted (its stream open), or whose stream was closed. The engine's
  // memory is back where it was: the record has gone. The stream a deleted
  // point leaves open is `keep`, closed once the call has been made. Null
  // when the record could not be made.
  void *Gone(Record record, bool pointOfClosedStream, OSND_STREAM **keep) {
    const unsigned mode = OSND_MODE_RAW | OSND_MODE_16BITS | OSND_MODE_STEREO | OSND_MODE_LOOP_NORMAL;
    void *gone = nullptr;
    if (record == Record::SONG) {
      MusicSong *s = Music_CreateSong();
      if (!s) return nullptr;
      EXPECT_NE(Music_LoadSong(s, reinterpret_cast<const char *>(song.data()), OSND_MODE_MEMORY, 0,
                               int(song.size()), nullptr, 0),
                nullptr);
      EXPECT_TRUE(Music_PlaySong(s));
      Music_FreeSong(s);
      gone = s;
    } else {
      OSND_STREAM *s = OSND_Stream_Open(path.c_str(), mode, 0, 0);
      if (!s) return nullptr;
      EXPECT_GE(OSND_Stream_Play(OSND_FREE, s), 0);
      gone = s;
      if (record == Record::POINT) {
        const int64_t before = SystemMemory_BytesInUse();
        OSND_SYNCPOINT *point = OSND_Stream_AddSyncPoint(s, 1000, "point");
        if (!point) {
          EXPECT_TRUE(OSND_Stream_Close(s));
          return nullptr;
        }
        gone = point;
        if (!pointOfClosedStream) {
          EXPECT_TRUE(OSND_Stream_DeleteSyncPoint(point));
          EXPECT_EQ(SystemMemory_BytesInUse(), before) << "the deleted point was not freed";
          *keep = s;
          return gone;
        }
      }
      EXPECT_TRUE(OSND_Stream_Close(s));
    }
    EXPECT_EQ(SystemMemory_BytesInUse(), baseline) << "the " << Named(record) << " was not freed";
    return gone;
  }

  const std::string path = TestFile("public_surface", "ramp.raw");
  std::vector<uint8_t> song;
  int64_t baseline = 0;
};

// Each listed call on a stream, a song or a sync point that has gone: a close
// answers true, a free returns, and every other call answers its failure value
// with OSND_ERR_INVALID_PARAM, makes nothing, and reads nothing of the record.
TEST_F(PublicSurface, EveryListedCallOnARecordGoneAnswersAsTheReadmeSays) {
  const std::map<std::string, LateCase> cases = Cases();
  ExpectACaseForEveryListedCall(cases);
  for (const auto &[name, late] : cases) {
    for (const bool ofClosedStream : {false, true}) {
      if (ofClosedStream && late.record != Record::POINT) continue;
      SCOPED_TRACE(name + " on a " + Named(late.record) + (ofClosedStream ? " whose stream was closed" : " gone"));
      OSND_STREAM *keep = nullptr;
      void *gone = Gone(late.record, ofClosedStream, &keep);
      if (!gone) {
        ADD_FAILURE() << "the " << Named(late.record) << " could not be made: error " << OSND_GetError();
        continue;
      }
      Osnd_ResetError();
      const bool refused = late.refused(gone);
      if (late.ends) {
        EXPECT_FALSE(refused) << name << " of a record gone did not answer as a second one does";
        EXPECT_EQ(OSND_GetError(), OSND_ERR_NONE) << name;
      } else {
        EXPECT_TRUE(refused) << name << " did not answer its failure value";
        EXPECT_EQ(OSND_GetError(), OSND_ERR_INVALID_PARAM) << name;
      }
      if (keep) {
        EXPECT_TRUE(OSND_Stream_Close(keep));
      }
      EXPECT_EQ(SystemMemory_BytesInUse(), baseline) << name << " made or kept something of a record gone";
    }
  }
}

// Memory no record ever was at: poisoned in the AddressSanitizer build, so
// that a read of it is reported; elsewhere seen unchanged after each call.
alignas(64) unsigned char gNeverARecord[std::max({sizeof(OSND_STREAM), sizeof(MusicSong), sizeof(OsndSyncPoint)})];

TEST_F(PublicSurface, EveryListedCallOnAPointerThatNeverWasARecordIsRefused) {
  const std::map<std::string, LateCase> cases = Cases();
  ExpectACaseForEveryListedCall(cases);
  std::memset(gNeverARecord, 0xA5, sizeof gNeverARecord);
  const std::vector<unsigned char> pattern(std::begin(gNeverARecord), std::end(gNeverARecord));
  for (const auto &[name, late] : cases) {
    SCOPED_TRACE(name);
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(gNeverARecord, sizeof gNeverARecord);
#endif
    Osnd_ResetError();
    const bool refused = late.refused(gNeverARecord);
    const int error = OSND_GetError();
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(gNeverARecord, sizeof gNeverARecord);
#endif
    EXPECT_TRUE(refused) << name << " did not refuse a pointer that never was a " << Named(late.record);
    EXPECT_EQ(error, OSND_ERR_INVALID_PARAM) << name;
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), gNeverARecord)) << name << " wrote into it";
    EXPECT_EQ(SystemMemory_BytesInUse(), baseline) << name << " made something";
  }
}

// Why the list's record of a call disagrees with the call's declared type;
// empty when they agree. A call given a stream, a song or a sync point
// (whichever parameter) is listed on it, the records that may have gone and
// that the checks above walk, and a call listed on one is given it; a call
// given a sample or a DSP unit first is listed on it. A call listed on a
// channel is given the channel's number first; on a sample, is given one or
// answers one it made in a slot; on a DSP unit, is given one or answers one
// it made; on none, is given no record (a stream's open and a song's
// creation answer the record they made).
std::string Disagreement(const Listed &call) {
  const SurfaceType &type = call.type;
  auto given = [&type](Record r) { return std::count(type.parameters.begin(), type.parameters.end(), r) > 0; };
  const std::string listed = std::string(" but listed on ") + Named(call.record);
  for (const Record r : {Record::STREAM, Record::SONG, Record::POINT}) {
    if (given(r) && call.record != r) return std::string("is given a ") + Named(r) + listed;
    if (!given(r) && call.record == r) return std::string("is listed on a ") + Named(r) + " but not given one";
  }
  const Record first = type.parameters.empty() ? Record::NONE : type.parameters[0];
  if ((first == Record::SAMPLE || first == Record::UNIT) && call.record != first)
    return std::string("is given a ") + Named(first) + " first" + listed;
  switch (call.record) {
    case Record::CHANNEL:
      if (!type.intFirst) return "is listed on a channel but not given a channel's number first";
      break;
    case Record::SAMPLE:
      if (!given(Record::SAMPLE) && !(type.answer == Record::SAMPLE && type.intFirst))
        return "is listed on a sample but neither given one nor answers one made in a slot";
      break;
    case Record::UNIT:
      if (!given(Record::UNIT) && type.answer != Record::UNIT)
        return "is listed on a DSP unit but neither given one nor answers one";
      break;
    case Record::NONE:
      for (const Record r : type.parameters)
        if (r != Record::NONE) return std::string("is given a ") + Named(r) + listed;
      break;
    default:
      break;
  }
  return "";
}

// The record the list gives each call is the one the call's declaration
// names: a call on a stream, a song or a point listed on another record, or
// on none, would escape the checks that walk the calls on those.
TEST_F(PublicSurface, EveryListedCallsRecordIsTheOneItsDeclarationNames) {
  for (const Listed &call : SurfaceCalls()) EXPECT_EQ(Disagreement(call), "") << call.name;
}

std::string Read(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The calls the first column of a row of the table names: `_PlayEx` after
// `OSND_Stream_Play` is `OSND_Stream_PlayEx`.
std::vector<std::string> CallsOfRow(const std::string &cell) {
  static const std::regex name("`([A-Za-z_][A-Za-z0-9_]*)`");
  std::vector<std::string> calls;
  std::string prefix;
  for (auto m = std::sregex_iterator(cell.begin(), cell.end(), name); m != std::sregex_iterator(); ++m) {
    const std::string n = (*m)[1];
    if (n[0] == '_') {
      calls.push_back(prefix + n.substr(1));
    } else {
      calls.push_back(n);
      prefix = n.substr(0, n.rfind('_') + 1);
    }
  }
  return calls;
}

// docs/handoffs.md's rule table has a row, a hold and its decisions, for every
// listed call on a stream, a song or a point and for the calls that make a
// stream or a song; and no row names a call the list lacks.
TEST_F(PublicSurface, TheLifetimeRulesTableHasARowForEveryListedCallOnAStreamSongOrPoint) {
  const std::string text = Read(QMV_SOURCE_DIR "/docs/handoffs.md");
  const size_t section = text.find("\n## Records: one lifetime rule\n");
  ASSERT_NE(section, std::string::npos) << "docs/handoffs.md has no rule section";
  const size_t end = text.find("\n## ", section + 1);
  std::istringstream lines(text.substr(section, end == std::string::npos ? std::string::npos : end - section));
  std::map<std::string, int> rows;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 3u) << "a row of other than three cells: " << line;
    for (const std::string &call : CallsOfRow(cells[0])) {
      EXPECT_NE(cells[1].find_first_not_of(' '), std::string::npos) << call << ": no hold";
      EXPECT_NE(cells[2].find_first_not_of(' '), std::string::npos) << call << ": no decisions";
      ++rows[call];
    }
  }
  ASSERT_FALSE(rows.empty()) << "the rule section has no table";
  std::set<std::string> listed;
  for (const Listed &call : SurfaceCalls()) {
    if (!OnRecordThatMayGo(call.record) && call.name != "OSND_Stream_Open" && call.name != "Music_CreateSong")
      continue;
    listed.insert(call.name);
    EXPECT_EQ(rows[call.name], 1) << call.name << " has " << rows[call.name] << " rows in the rule's table";
  }
  for (const auto &[call, count] : rows)
    EXPECT_TRUE(listed.count(call)) << "the rule's table has a row for " << call << ", which the list lacks";
}

// The functions a header's text declares, whatever their names: every
// statement (text between `;`, `{` and `}`) outside comments and preprocessor
// lines that has the shape `type name(...)`. The headers hold besides only
// typedefs (the callbacks' function pointer types among them, which declare
// no call), enumerations, forward declarations and the `extern "C"` block; a
// statement with a parenthesis of any other shape, but for an enumeration's
// values, goes to `unread`, so that no declaration passes unseen.
void ReadDeclarations(std::string text, std::set<std::string> *declared, std::vector<std::string> *unread) {
  // What is neither comment nor preprocessor line (a macro runs on over
  // lines that end in a backslash).
  text = std::regex_replace(text, std::regex("/\\*[^*]*\\*+(?:[^/*][^*]*\\*+)*/"), " ");
  text = std::regex_replace(text, std::regex("//[^\n]*"), " ");
  text = std::regex_replace(text, std::regex("\\\\\n"), " ");
  text = std::regex_replace(text, std::regex("(^|\n)[ \t]*#[^\n]*"), "\n");
  static const std::regex typedefStatement("^\\s*typedef\\b");
  // Type words and stars, then the name, then the parenthesis.
  static const std::regex function("^\\s*(?:[A-Za-z_][A-Za-z0-9_]*[\\s*&]+)+([A-Za-z_][A-Za-z0-9_]*)\\s*$");
  std::istringstream statements(std::regex_replace(text, std::regex("[{}]"), ";"));
  for (std::string statement; std::getline(statements, statement, ';');) {
    const size_t paren = statement.find('(');
    if (paren == std::string::npos || std::regex_search(statement, typedefStatement)) continue;
    const std::string head = statement.substr(0, paren);
    if (head.find('=') != std::string::npos) continue;  // a value given (an enumeration's), no declaration
    std::smatch m;
    if (std::regex_match(head, m, function))
      declared->insert(m[1]);
    else
      unread->push_back(std::regex_replace(statement, std::regex("\\s+"), " "));
  }
}

// The calls the public headers declare are the list's: a call declared
// there and left out of the list would escape every check that walks it.
TEST_F(PublicSurface, EveryCallThePublicHeadersDeclareIsListed) {
  std::set<std::string> declared;
  for (const char *header : {"/sound/include/osnd.h", "/sound/include/osnd_surface.h"}) {
    const std::string text = Read(std::string(QMV_SOURCE_DIR) + header);
    ASSERT_FALSE(text.empty()) << header;
    std::vector<std::string> unread;
    ReadDeclarations(text, &declared, &unread);
    for (const std::string &statement : unread)
      ADD_FAILURE() << header << " holds a statement read neither as a declaration nor as a typedef: "
                    << statement;
  }
  std::set<std::string> listed;
  for (const Listed &entry : SurfaceCalls()) listed.insert(entry.name);
  EXPECT_EQ(listed.size(), SurfaceCalls().size()) << "the list names a call twice";
  for (const std::string &name : declared) EXPECT_TRUE(listed.count(name)) << name << " is declared but not listed";
  for (const std::string &name : listed) EXPECT_TRUE(declared.count(name)) << name << " is listed but not declared";
}

}  // namespace

}  // namespace public_surface_test
