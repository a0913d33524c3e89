// Internet streams against a server of the test's own on 127.0.0.1: plain
// HTTP and ICY answers, redirects, buffering, titles, and hostile servers.
// Fixture sounds are made with sox, oggenc and lame at test time.
#include "HttpTestServerSupport.h"
#include "SoundTestSupport.h"
#include "WaitSupport.h"
#include "sound/src/stream/osnd_stream.h"
#include "sound/src/source/source_net.h"
#include "sound/src/format/format_tag.h"
#include "sound/src/format/mpeg/mpeg_decoder.h"
#include "sound/src/stream/osnd_nonblocking.h"
#include "sound/src/system/system_memory.h"
#include "sound/src/system/system_net.h"
#include "sound/src/system/system_pause.h"
#include "sound/src/system/system_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net_stream_test {

namespace {

using Clock = std::chrono::steady_clock;

std::string In(const std::string &name) { return TestFile("net", name); }
bool Shell(const std::string &command) { return RunQuiet(command); }
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using Events = std::vector<std::pair<std::string, std::string>>;
bool OnMetadata(char *name, char *value, void *user) {
  static_cast<Events *>(user)->emplace_back(name, value);
  return true;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

class NetStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 2 -b 16 " + In("tone.wav") + " synth 4 sine 440 sine 660 gain -3"));
    ASSERT_TRUE(Shell("oggenc -Q -q 0 -o " + In("tone.ogg") + " " + In("tone.wav")));
    ASSERT_TRUE(Shell("lame --quiet -b 64 " + In("tone.wav") + " " + In("tone.mp3")));
    ogg = ReadAll(In("tone.ogg"));
    mp3 = ReadAll(In("tone.mp3"));
    ASSERT_GT(ogg.size(), 1000u);
    ASSERT_GT(mp3.size(), 1000u);
  }
  static void TearDownTestSuite() { RemoveTestFiles("net"); }
  void SetUp() override {
    saved = gSystemNetSettings;
    OSND_SetOutput(OSND_OUTPUT_NOSOUND_NONREALTIME);
    ASSERT_TRUE(OSND_Init(44100, 8, 0));
  }
  void TearDown() override {
    OSND_Close();
    OSND_SetOutput(OSND_OUTPUT_NOSOUND);
    gSystemNetSettings = saved;
  }

  static OSND_STREAM *Open(const std::string &url, unsigned mode = 0) {
    return OSND_Stream_Open(url.c_str(), mode, 0, 0);
  }

  static int FrameBytes(const OSND_STREAM *s) {
    return ((s->mode & OSND_MODE_16BITS) ? 2 : 1) * ((s->mode & OSND_MODE_STEREO) ? 2 : 1);
  }

  // Everything the stream decodes: the prefilled half of its sample, then
  // decode steps until the source ends (the limit only catches a hang). While
  // the stream buffers, the test waits a little between steps, as the
  // streamer does between passes, and counts those steps in bufferingSteps.
  static std::vector<int16_t> Decode(OSND_STREAM *s, double maxSeconds = 60,
                                     std::atomic<int> *bufferingSteps = nullptr) {
    const unsigned half = OsndStream_SamplesToBytes(s, int(s->sample->length / 2));
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    std::vector<int16_t> out;
    EXPECT_TRUE(OSND_Sample_Lock(s->sample, 0, int(half), &p1, &p2, &l1, &l2));
    out.assign(static_cast<int16_t *>(p1), static_cast<int16_t *>(p1) + l1 / 2);
    OSND_Sample_Unlock(s->sample, p1, p2, l1, l2);
    auto *record = static_cast<OsndNetStream *>(s->formatState);
    const auto start = Clock::now();
    std::vector<int16_t> piece(4096);
    while (!(s->sourceEnded && s->decodeHeld == 0) && Seconds(start) < maxSeconds) {
      OsndStream_Decode(s, piece.data(), int(piece.size() * 2), nullptr);
      out.insert(out.end(), piece.begin(), piece.end());
      if (record && record->status == OSND_NET_BUFFERING) {
        if (bufferingSteps) ++*bufferingSteps;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    EXPECT_TRUE(s->sourceEnded) << "the stream did not end";
    return out;
  }

  // The file's own decode through the engine's Ogg Vorbis stream reader.
  static std::vector<int16_t> FileDecode(const std::string &path) {
    OSND_STREAM *s = OSND_Stream_Open(path.c_str(), 0, 0, 0);
    EXPECT_NE(s, nullptr);
    if (!s) return {};
    std::vector<int16_t> out(size_t(s->lengthPcm) * size_t(FrameBytes(s)) / 2);
    EXPECT_TRUE(OsndStream_Seek(s, 0, 0, true));
    for (size_t at = 0; at < out.size(); at += 4096)
      OsndStream_Decode(s, out.data() + at, int(std::min<size_t>(4096, out.size() - at) * 2), nullptr);
    OSND_Stream_Close(s);
    return out;
  }

  // Whether `heard` is `expected` with runs of silence put in (and silence
  // after it), the way a stream waiting for the network plays.
  static ::testing::AssertionResult HeardWithSilenceOnly(const std::vector<int16_t> &heard,
                                                         const std::vector<int16_t> &expected, size_t *inserted) {
    size_t i = 0, j = 0;
    *inserted = 0;
    while (i < expected.size() && j + 1 < heard.size()) {
      if (heard[j] == expected[i] && heard[j + 1] == expected[i + 1]) {
        i += 2;
      } else if (heard[j] == 0 && heard[j + 1] == 0) {
        ++*inserted;
      } else {
        return ::testing::AssertionFailure() << "differs at expected frame " << i / 2 << " heard frame " << j / 2;
      }
      j += 2;
    }
    if (i < expected.size()) return ::testing::AssertionFailure() << "only " << i / 2 << " frames heard";
    for (; j < heard.size(); ++j)
      if (heard[j] != 0) return ::testing::AssertionFailure() << "sound after the end at " << j / 2;
    return ::testing::AssertionSuccess();
  }

  static HttpReply Serve(const std::string &head, const std::string &body) {
    HttpReply r;
    r.head = head;
    r.body = body;
    return r;
  }

  static std::string ogg, mp3;
  SystemNetSettings saved;
};
std::string NetStream::ogg, NetStream::mp3;

}  // namespace

TEST(SystemNetUrl, SplitsHostPortPathAndEncodesCredentials) {
  char host[64], credentials[128], path[64];
  int port = 0;
  ASSERT_TRUE(SystemNet_SplitUrl("http://Aladdin:open sesame@radio.example:8000/live?x=1  ", host, 64, credentials,
                                 128, &port, path, 64));
  EXPECT_STREQ(host, "radio.example");
  EXPECT_EQ(port, 8000);
  EXPECT_STREQ(path, "/live?x=1");
  EXPECT_STREQ(credentials, "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  // An at sign after the first slash belongs to the path; no path asks for "/".
  ASSERT_TRUE(SystemNet_SplitUrl("HTTP:\\\\host/a@b", host, 64, credentials, 128, &port, path, 64));
  EXPECT_STREQ(host, "host");
  EXPECT_STREQ(credentials, "");
  EXPECT_EQ(port, 80);
  EXPECT_STREQ(path, "/a@b");
  ASSERT_TRUE(SystemNet_SplitUrl("http://host", host, 64, credentials, 128, &port, path, 64));
  EXPECT_STREQ(path, "/");
  EXPECT_FALSE(SystemNet_SplitUrl("ftp://host/", host, 64, credentials, 128, &port, path, 64));
  EXPECT_FALSE(SystemNet_SplitUrl("http://host/too-long-for-the-path-buffer", host, 64, credentials, 128, &port, path,
                                  16));
  // A port is 1 to 65535: anything else is refused, never taken modulo 65536.
  ASSERT_TRUE(SystemNet_SplitUrl("http://host:65535/", host, 64, credentials, 128, &port, path, 64));
  EXPECT_EQ(port, 65535);
  ASSERT_TRUE(SystemNet_SplitUrl("http://host:1", host, 64, credentials, 128, &port, path, 64));
  EXPECT_EQ(port, 1);
  for (const char *url : {"http://host:0/", "http://host:/", "http://host:65536/", "http://host:84301/x",
                          "http://host:4294967376/", "http://host:99999999999999999999/"})
    EXPECT_FALSE(SystemNet_SplitUrl(url, host, 64, credentials, 128, &port, path, 64)) << url;
  for (auto [plain, encoded] : {std::pair{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}}) {
    char *text = SystemNet_Base64Encode(plain);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, encoded);
    OSND_FREE_MEM(text);
  }
}

TEST_F(NetStream, OggOverHttpDecodesExactlyAsTheFileWhateverSelectsIt) {
  const std::vector<int16_t> expected = FileDecode(In("tone.ogg"));
  ASSERT_FALSE(expected.empty());
  const std::string length = "Content-Length: " + std::to_string(ogg.size());
  struct Case {
    std::string path, head;
  } cases[] = {
      {"/a/tone.ogg", OkHead({length, "Content-Type: audio/whatever"})},  // by name, with a length
      {"/LIVE.OGG", OkHead({"Server: test"})},                             // by name in capitals, no length
      {"/stream", OkHead({"Content-Type: application/ogg"})},               // by content type
      {"/x", OkHead({"Content-Type:\t application/x-ogg", "icy-name: Test Radio"}, "ICY 200 OK")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    HttpTestServer server([&](const std::string &) { return Serve(c.head, ogg); });
    OSND_STREAM *s = Open("http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + c.path);
    ASSERT_NE(s, nullptr) << OSND_GetError();
    EXPECT_EQ(s->source, OSND_SOURCE_NET);
    EXPECT_EQ(s->sample->defFrequency, 22050);
    EXPECT_TRUE(s->mode & OSND_MODE_STEREO);
    size_t inserted = 0;
    EXPECT_TRUE(HeardWithSilenceOnly(Decode(s), expected, &inserted));
    EXPECT_EQ(inserted, 0u) << "the whole stream was buffered before it played";
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "GET " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: ZIVE/3.75\r\n"
                                               "Icy-MetaData:1\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"
                                               "Connection: close\r\n\r\n");
    const void *value = nullptr;
    int size = 0;
    EXPECT_EQ(OsndTag_Find(s->tags, "icy-name", OSND_TAG_NET_HEADER, &value, &size), c.path == "/x");
    if (c.path == "/x") {
      EXPECT_STREQ(static_cast<const char *>(value), "Test Radio");
    }
    EXPECT_TRUE(OSND_Stream_Close(s));
  }
}

TEST_F(NetStream, RedirectsAreFollowedUpToSixteenAndFailuresRefuseTheOpen) {
  std::atomic<int> wrapTo{0};
  HttpTestServer server([&](const std::string &request) {
    if (request.rfind("GET /missing", 0) == 0) return Serve("HTTP/1.1 404 Not Found\r\n\r\n", "gone");
    if (request.rfind("GET /bad", 0) == 0) return Serve("HTTP/2 200 OK\r\n\r\n", ogg);
    if (request.rfind("GET /nowhere", 0) == 0) return Serve("HTTP/1.0 302 Found\r\nServer: x\r\n\r\n", "");
    // The chain server's port plus 65536: a port that wrapped would reach it.
    if (request.rfind("GET /wrap", 0) == 0)
      return Serve("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(wrapTo + 65536) + "/hop/0\r\n\r\n", "");
    return Serve("HTTP/1.1 500 Error\r\n\r\n", "");
  });
  // /hop/N redirects to /hop/N-1 (the codes taking turns); /hop/0 answers the stream.
  HttpTestServer chain([&](const std::string &request) {
    const size_t at = request.find("/hop/");
    const int n = at == std::string::npos ? 0 : std::atoi(request.c_str() + at + 5);
    if (n == 0) return Serve(OkHead({"Content-Type: application/ogg"}), ogg);
    const char *codes[] = {"301 Moved", "302 Found", "303 See Other", "307 Temporary"};
    return Serve("HTTP/1.1 " + std::string(codes[n % 4]) + "\r\nX: y\r\nLocation: http://127.0.0.1:" +
                     std::to_string(chain.Port()) + "/hop/" + std::to_string(n - 1) + "\r\n\r\n",
                 "");
  });
  OSND_STREAM *s = Open(chain.Url("/hop/16"));
  ASSERT_NE(s, nullptr) << "sixteen redirects are followed";
  EXPECT_EQ(chain.Requests().size(), 17u);
  EXPECT_TRUE(OSND_Stream_Close(s));
  EXPECT_EQ(Open(chain.Url("/hop/17")), nullptr) << "the seventeenth redirect fails";
  EXPECT_EQ(OSND_GetError(), OSND_ERR_FILE_FORMAT);
  EXPECT_EQ(chain.Requests().size(), 17u + 17u);
  wrapTo = chain.Port();
  EXPECT_EQ(Open(server.Url("/wrap")), nullptr);
  EXPECT_EQ(chain.Requests().size(), 17u + 17u) << "a redirect to a port past 65535 reached another port";
  for (const char *path : {"/missing", "/bad", "/nowhere", "/other"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Open(server.Url(path)), nullptr);
    EXPECT_EQ(OSND_GetError(), OSND_ERR_FILE_FORMAT);
  }
  EXPECT_EQ(std::string(gOsndNet.lastStatus), "HTTP/1.1 500 Error");
}

TEST_F(NetStream, IcyTitlesReachTheMetadataCallbackInOrderAndAudioSkipsTheBlocks) {
  const std::vector<std::string> blocks = {"StreamTitle='First Artist - First Song';StreamUrl='http://a/1';", "",
                                           "StreamTitle='Only A Title';", "StreamUrl='http://b/2';"};
  const int interval = 2000;
  const std::string body = IcyBody(mp3, interval, blocks);
  std::string frames;  // the audio as the data callback sees it
  HttpTestServer server([&](const std::string &) {
    return Serve(OkHead({"icy-metaint:" + std::to_string(interval), "icy-name:Test FM", "icy-br:64",
                         "ice-audio-info: channels=2"},
                        "ICY 200 OK"),
                 body);
  });
  OSND_STREAM *s = Open(server.Url("/"));
  ASSERT_NE(s, nullptr) << OSND_GetError();
  auto *record = static_cast<OsndNetStream *>(s->formatState);
  EXPECT_EQ(record->flags & OSND_NET_KIND_MASK, unsigned(OSND_NET_ICY));
  EXPECT_TRUE(record->flags & OSND_NET_MPEG);
  EXPECT_EQ(s->dataLength, 0x7FFFFFFFu) << "a live stream has no length";
  EXPECT_EQ(s->sample->defFrequency, 22050);
  Events events;
  ASSERT_TRUE(OSND_Stream_Net_SetMetadataCallback(s, OnMetadata, &events));
  record->dataCallback = [](void *bytes, int count, void *user) {
    static_cast<std::string *>(user)->append(static_cast<char *>(bytes), size_t(count));
    return true;
  };
  record->dataUserData = &frames;
  Decode(s);
  // Blocks come every interval bytes; the first may have been read during the
  // open, before the callback was set.
  Events expected;
  const size_t count = mp3.size() / interval;
  for (size_t b = 0; b < count; ++b) {
    switch (b % 4) {
      case 0:
        expected.emplace_back("ARTIST", "First Artist");
        expected.emplace_back("TITLE", "First Song");
        expected.emplace_back("StreamUrl", "http://a/1");
        break;
      case 2: expected.emplace_back("ARTIST", "Only A Title"); break;
      case 3: expected.emplace_back("StreamUrl", "http://b/2"); break;
    }
  }
  ASSERT_GE(events.size(), expected.size() - 3);
  EXPECT_TRUE(std::equal(events.rbegin(), events.rend(), expected.rbegin()));
  // Every byte handed on as audio is audio: the frames are the file's own,
  // from the first frame on, with no metadata byte among them.
  ASSERT_GT(frames.size(), mp3.size() / 2);
  EXPECT_NE(mp3.find(frames), std::string::npos);
  const void *value = nullptr;
  int size = 0;
  EXPECT_TRUE(OsndTag_Find(s->tags, "icy-br", OSND_TAG_NET_HEADER, &value, &size));
  EXPECT_STREQ(static_cast<const char *>(value), "64");
  EXPECT_TRUE(OsndTag_Find(s->tags, "ice-audio-info", OSND_TAG_NET_META, &value, &size));
  // Header tags name no artist or title: the stream's title is its address.
  EXPECT_EQ(std::string(s->sample->name), server.Url("/"));
  EXPECT_TRUE(OSND_Stream_Close(s));
}

TEST_F(NetStream, ASlowServerIsBridgedWithSilenceAndNothingIsLost) {
  const std::vector<int16_t> expected = FileDecode(In("tone.ogg"));
  // A ring smaller than the stream that must fill to 60 percent, and a
  // server that drips and stalls. The fill the open waits for is reached
  // before the stall, so the stall falls while the stream plays: were it
  // reached only after, the open would wait out the stall and a slow reader
  // would find the rest already there, hearing no gap at all. The stall
  // lasts until the reader has drained the ring and played three steps of
  // silence, however slow the reader is.
  gSystemNetSettings.receiveSize = 8000;
  gSystemNetSettings.prebuffer = gSystemNetSettings.rebuffer = 60;
  ASSERT_LT(gSystemNetSettings.receiveSize * 60 / 100, int(ogg.size() / 2));
  std::atomic<int> bufferingSteps{0};
  HttpTestServer server([&](const std::string &) {
    HttpReply r = Serve(OkHead({"Content-Type: application/ogg"}), ogg);
    r.piece = 700;
    r.pauseAt = int(ogg.size() / 2);
    r.gate = [&] { return bufferingSteps.load() >= 3; };
    r.dripMs = 5;
    return r;
  });
  OSND_STREAM *s = Open(server.Url("/slow"));
  ASSERT_NE(s, nullptr) << OSND_GetError();
  size_t inserted = 0;
  EXPECT_TRUE(HeardWithSilenceOnly(Decode(s, 60, &bufferingSteps), expected, &inserted));
  EXPECT_GE(bufferingSteps.load(), 3) << "the stall was not heard";
  EXPECT_GT(inserted, 2048u) << "the stall is heard as silence";
  EXPECT_TRUE(OSND_Stream_Close(s));
}

// A server that sends all but the last bytes of an ICY stream, pauses, then
// sends the rest and closes, again and again: each stream ends only once the
// server has closed and all it sent has been decoded. The reader asks for
// more without pause while it waits, and the reader, the socket thread and
// the server share one core, as on a single-core machine: the last bytes and
// the close then often come in the midst of the reader's check for the end.
TEST_F(NetStream, AStreamEndsOnlyAfterEverythingTheServerSentIsDecoded) {
  const int interval = 2000;
  std::vector<std::string> blocks;
  for (size_t b = 0; b <= mp3.size() / interval; ++b)
    blocks.push_back("StreamTitle='Round Artist - Song " + std::to_string(b) + "';");
  const std::string body = IcyBody(mp3, interval, blocks);
  const size_t titles = mp3.size() / interval;
  // A small ring that lets the stream play before the pause; a tail smaller
  // than the refill threshold, so only the close ends the buffering.
  gSystemNetSettings.receiveSize = 8000;
  gSystemNetSettings.prebuffer = gSystemNetSettings.rebuffer = 50;
  const size_t tail = 1500;
  cpu_set_t saved, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);  // threads started from here on inherit it
  [&] {
    HttpTestServer server([&](const std::string &) {
      HttpReply r = Serve(OkHead({"icy-metaint:" + std::to_string(interval)}, "ICY 200 OK"), body);
      r.pauseAt = int(body.size() - tail);
      r.pauseMs = 30;
      return r;
    }, 80);
    for (int round = 0; round < 80 && !HasFailure(); ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      OSND_STREAM *s = Open(server.Url("/live"));
      ASSERT_NE(s, nullptr) << OSND_GetError();
      auto *record = static_cast<OsndNetStream *>(s->formatState);
      Events events;
      ASSERT_TRUE(OSND_Stream_Net_SetMetadataCallback(s, OnMetadata, &events));
      std::string frames;
      record->dataCallback = [](void *bytes, int count, void *user) {
        static_cast<std::string *>(user)->append(static_cast<char *>(bytes), size_t(count));
        return true;
      };
      record->dataUserData = &frames;
      std::vector<uint8_t> piece(MPEG_MAX_FRAME_OUTPUT);
      const auto start = Clock::now();
      while (!(s->sourceEnded && s->decodeHeld == 0) && Seconds(start) < 60)
        OsndStream_Decode(s, piece.data(), int(piece.size()), nullptr);
      EXPECT_TRUE(s->sourceEnded) << "the stream did not end";
      EXPECT_EQ(record->received, mp3.size()) << "audio bytes read before the end";
      // Every frame up to the file's last was decoded, in order.
      ASSERT_GT(frames.size(), mp3.size() / 2);
      EXPECT_EQ(mp3.compare(mp3.size() - frames.size(), frames.size(), frames), 0) << "frames decoded";
      // Every title came, in order (the first may have come during the open).
      std::vector<std::string> heard;
      for (const auto &[name, value] : events)
        if (name == "TITLE") heard.push_back(value);
      ASSERT_GE(heard.size() + 1, titles);
      for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i], "Song " + std::to_string(titles - heard.size() + i));
      EXPECT_TRUE(OSND_Stream_Close(s));
    }
  }();
  EXPECT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
}

// Each open ends by the line reader's idle limit or the server's close, far
// sooner than the open's own deadline, which a hang would wait for.
TEST_F(NetStream, HostileServersNeverCrashOrHang) {
  gSystemNetSettings.lineIdleMs = 300;
  gSystemNetSettings.openTimeoutMs = 60000;
  const std::string huge(200000, 'A');
  std::string manyLines;
  for (int i = 0; i < 5000; ++i) manyLines += "X-Filler: " + std::to_string(i) + "\r\n";
  const std::vector<HttpReply> replies = {
      Serve(std::string("\x00\xff\xfe garbage\r\n\r\n", 15), ogg),
      Serve("HTTP/1.1 200 OK\r\n" + huge, ""),
      Serve("HTTP/1.1 200 OK\r\nContent-Type: application/ogg\r\n" + manyLines + "\r\n", ogg),
      Serve(OkHead({"Content-Length: 99999999", "Content-Type: application/ogg"}), ogg.substr(0, 3000)),
      Serve(OkHead({"Content-Length: 10"}), mp3),
      Serve(OkHead({"Content-Type: application/ogg"}), ogg.substr(0, ogg.size() / 2)),
      Serve(OkHead({}), mp3.substr(0, 5001)),
      Serve(OkHead({"icy-metaint:1"}), std::string(20000, '\xff')),
      Serve(OkHead({"icy-metaint:4294967296999"}), mp3),
      Serve(OkHead({"icy-metaint:100"}), IcyBody(mp3, 100, {std::string(4080, 'S') + "StreamTitle='"})),
      Serve(OkHead({}), std::string(30000, '\0')),
      Serve("HTTP/1.1 301 Moved\r\nLocation: \r\n\r\n", ""),
      Serve("HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:1/\r\n\r\n", ""),
      Serve("", ""),
  };
  for (size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE("reply " + std::to_string(i));
    HttpReply reply = replies[i];
    HttpTestServer server([&](const std::string &) { return reply; });
    const auto start = Clock::now();
    OSND_STREAM *s = Open(server.Url("/x"));
    EXPECT_LT(Seconds(start), 20.0);
    if (s) {
      Decode(s);
      EXPECT_TRUE(OSND_Stream_Close(s));
    }
  }
  // A server that accepts and never answers: the header wait ends.
  HttpReply silent;
  silent.holdOpen = true;
  HttpTestServer server([&](const std::string &) { return silent; });
  const auto start = Clock::now();
  EXPECT_EQ(Open(server.Url("/")), nullptr);
  EXPECT_LT(Seconds(start), 20.0);
}

// Servers that keep each of the open's own limits (the next header byte
// always comes before the line reader gives up; the body never stops) but
// never let it finish: the open fails with the network error at its one
// deadline. The servers stop after 60 s, which ends an open without one.
TEST_F(NetStream, AnOpenThatServersDripIntoEndsAtItsDeadline) {
  gSystemNetSettings.openTimeoutMs = 1500;
  ASSERT_GT(gSystemNetSettings.lineIdleMs, 1000);
  std::string filler;
  for (int i = 0; i < 1000; ++i) filler += "X-Filler: " + std::to_string(i) + "\r\n";
  struct Case {
    const char *name;
    HttpReply reply;
  };
  Case cases[] = {{"a header byte every 0.4 s", Serve("HTTP/1.1 200 OK\r\n", filler)},
                  {"a redirect byte every 0.4 s", Serve("HTTP/1.1 302 Found\r\n", filler)},
                  {"a status line byte every 0.4 s", Serve("", "HTTP/1.1 200 OK\r\n" + filler)},
                  {"a body too slow to buffer", Serve(OkHead({"Content-Type: application/ogg"}), ogg)}};
  cases[0].reply.piece = cases[1].reply.piece = cases[2].reply.piece = 1;
  cases[0].reply.dripMs = cases[1].reply.dripMs = cases[2].reply.dripMs = 400;
  cases[3].reply.piece = 10;
  cases[3].reply.dripMs = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer server([&](const std::string &) { return c.reply; }, 64, 60000);
    const auto start = Clock::now();
    EXPECT_EQ(Open(server.Url("/slow")), nullptr);
    EXPECT_EQ(OSND_GetError(), OSND_ERR_FILE_FORMAT);
    EXPECT_GT(Seconds(start), 1.3);
    EXPECT_LT(Seconds(start), 20.0) << "the open outlived its deadline";
  }
}

// A background open of an internet stream that a server holds (a header
// byte every 0.4 s) does not hold up the background opens of local files
// asked for after it; closing the internet stream still ends its open. The
// internet open lasts a minute unless closed, twice as long as the test
// waits for the local opens, which held up behind it would not be ready.
TEST_F(NetStream, ASlowInternetOpenDoesNotHoldUpLocalBackgroundOpens) {
  gSystemNetSettings.openTimeoutMs = 60000;
  std::string filler;
  for (int i = 0; i < 1000; ++i) filler += "X-Filler: " + std::to_string(i) + "\r\n";
  HttpReply slow = Serve("HTTP/1.1 200 OK\r\n", filler);
  slow.piece = 1;
  slow.dripMs = 400;
  HttpTestServer server([&](const std::string &) { return slow; });
  OSND_STREAM *net = Open(server.Url("/held"), OSND_MODE_NONBLOCKING);
  ASSERT_NE(net, nullptr);
  auto record = [&] { return static_cast<OsndNetStream *>(std::atomic_ref<void *>(net->netRecord).load()); };
  for (auto start = Clock::now(); !record() && Seconds(start) < 60;) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_NE(record(), nullptr) << "the internet open has not started";

  OSND_STREAM *file = Open(In("tone.wav"), OSND_MODE_NONBLOCKING);
  OSND_STREAM *memory = OSND_Stream_Open(ogg.data(), OSND_MODE_NONBLOCKING | OSND_MODE_MEMORY, 0, int(ogg.size()));
  ASSERT_NE(file, nullptr);
  ASSERT_NE(memory, nullptr);
  const auto asked = Clock::now();
  while (!(OsndStream_IsReady(file) && OsndStream_IsReady(memory)) && Seconds(asked) < 30)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(OsndStream_IsReady(file)) << "the local file waited behind the internet open";
  EXPECT_TRUE(OsndStream_IsReady(memory)) << "the stream from memory waited behind the internet open";
  EXPECT_FALSE(OsndStream_IsReady(net));
  EXPECT_FALSE(OsndStream_OpenFailed(net));

  const auto closing = Clock::now();
  EXPECT_TRUE(OSND_Stream_Close(net));
  EXPECT_LT(Seconds(closing), 20.0);
  // Closed once their opens have ended, however they ended.
  for (OSND_STREAM *s : {file, memory}) {
    for (auto start = Clock::now(); !OsndStream_IsReady(s) && !OsndStream_OpenFailed(s) && Seconds(start) < 60;)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(OSND_Stream_Close(s));
  }
}

// A server that sends an MP3 stream, then 30000 bytes in which no frame can
// be found, and closes: the stream ends after the audio, with no more than a
// few frames of silence, instead of playing silence while the reader works
// through the rest four bytes at a time.
TEST_F(NetStream, BytesWithoutAFrameAfterTheServerClosedEndTheStream) {
  HttpTestServer server([&](const std::string &) { return Serve(OkHead({}), mp3 + std::string(30000, 'U')); });
  OSND_STREAM *s = Open(server.Url("/tail"));
  ASSERT_NE(s, nullptr) << OSND_GetError();
  const std::vector<int16_t> heard = Decode(s);
  size_t last = 0;
  for (size_t i = 0; i < heard.size(); ++i)
    if (heard[i] != 0) last = i;
  const size_t channels = (s->mode & OSND_MODE_STEREO) ? 2 : 1;
  EXPECT_GT(last / channels, size_t(22050) * 3) << "the audio is heard";
  EXPECT_LT((heard.size() - last) / channels, size_t(22050) / 2) << "silence after the audio";
  EXPECT_TRUE(OSND_Stream_Close(s));
}

// Bytes that are no frame, put between two frames in the middle of a stream
// the server has sent whole and closed: the reader finds the next frame and
// goes on from it, and every frame after the bytes is decoded as in the
// stream without them.
TEST_F(NetStream, AFrameFoundAgainAfterBytesThatAreNoFrameIsDecodedAndSoIsTheRest) {
  auto decodedFrames = [&](const std::string &body, std::vector<size_t> *sizes) {
    HttpTestServer server([&](const std::string &) { return Serve(OkHead({}), body); });
    OSND_STREAM *s = Open(server.Url("/stream"));
    EXPECT_NE(s, nullptr) << OSND_GetError();
    if (!s) return std::vector<std::string>();
    std::vector<std::string> frames;
    auto *record = static_cast<OsndNetStream *>(s->formatState);
    record->dataCallback = [](void *bytes, int count, void *user) {
      static_cast<std::vector<std::string> *>(user)->emplace_back(static_cast<char *>(bytes), size_t(count));
      return true;
    };
    record->dataUserData = &frames;
    Decode(s);
    EXPECT_TRUE(OSND_Stream_Close(s));
    if (sizes)
      for (const std::string &frame : frames) sizes->push_back(frame.size());
    return frames;
  };
  std::vector<size_t> sizes;
  const std::vector<std::string> clean = decodedFrames(mp3, &sizes);
  ASSERT_GT(clean.size(), 20u);
  // The byte at which the middle frame starts.
  size_t at = mp3.size();
  for (size_t i = sizes.size(); i-- > sizes.size() / 2;) at -= sizes[i];
  const std::vector<std::string> heard = decodedFrames(mp3.substr(0, at) + std::string(300, 'U') + mp3.substr(at), nullptr);
  ASSERT_EQ(heard.size(), clean.size());
  EXPECT_TRUE(heard == clean);
}

// The open would otherwise wait a minute for its deadline.
TEST_F(NetStream, ClosingAnOpenThatIsBufferingAbortsIt) {
  gSystemNetSettings.openTimeoutMs = 60000;
  HttpReply stalled = Serve(OkHead({"Content-Type: application/ogg"}), ogg.substr(0, 200));
  stalled.holdOpen = true;
  HttpTestServer server([&](const std::string &) { return stalled; });
  OSND_STREAM *s = Open(server.Url("/"), OSND_MODE_NONBLOCKING);
  ASSERT_NE(s, nullptr);
  // Wait until the open is buffering.
  const auto start = Clock::now();
  bool buffering = false;
  while (!buffering && Seconds(start) < 60) {
    auto *record = static_cast<OsndNetStream *>(std::atomic_ref<void *>(s->netRecord).load());
    buffering = record && record->status == OSND_NET_BUFFERING;
    if (!buffering) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(buffering) << "the open never buffered";
  const auto closing = Clock::now();
  EXPECT_TRUE(OSND_Stream_Close(s));
  EXPECT_LT(Seconds(closing), 20.0);
}

TEST_F(NetStream, ReceiveRingKeepsAByteFreeAndAnEmptyRingRebuffers) {
  gSystemNetSettings.receiveSize = 10;
  std::string payload;
  for (int i = 0; i < 100; ++i) payload += char('a' + i % 26);
  HttpTestServer server([&](const std::string &) { return Serve(payload, ""); });
  ASSERT_TRUE(SystemNet_Start() && SystemNet_StartThread());
  const winsock::SOCKET fd = SystemNet_CreateSocket(0);
  ASSERT_EQ(SystemNet_Connect(fd, "127.0.0.1", server.Port()), 0);
  SystemNetSocket *s = SystemNetSocket_Create(fd);
  ASSERT_NE(s, nullptr);
  ASSERT_GT(SystemNetSocket_Write(s, "GET / HTTP/1.1\r\n\r\n", 18), 0);
  int held = 0;
  for (auto start = Clock::now(); held < 9 && Seconds(start) < 30;) {
    SystemNetSocket_GetFill(s, &held, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The socket thread clears the pass mark in each pass, before it waits on
  // the socket: once it has cleared it twice, a whole pass has gone by with
  // the server's other bytes waiting to be read.
  for (int pass = 0; pass < 2; ++pass) {
    s->flags |= SYSTEMNET_PASS_A;
    EXPECT_TRUE(PollUntil([&] { return !(s->flags & SYSTEMNET_PASS_A); }, 60000)) << "the socket thread stopped";
  }
  SystemNetSocket_GetFill(s, &held, nullptr);
  EXPECT_EQ(held, 9) << "a ring of 10 bytes holds 9";
  char buffer[100];
  EXPECT_EQ(SystemNetSocket_Read(s, buffer, 20), 9);
  EXPECT_TRUE(s->flags & SYSTEMNET_BUFFERING) << "a read the ring could not serve starts buffering";
  EXPECT_EQ(SystemNetSocket_Read(s, buffer + 9, 20), 0) << "nothing is read while buffering";
  std::string got(buffer, 9);
  for (auto start = Clock::now(); got.size() < payload.size() && Seconds(start) < 30;) {
    const int n = SystemNetSocket_Read(s, buffer, 7);
    if (n > 0) got.append(buffer, size_t(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got, payload);
  SystemNetSocket_RequestClose(s);
}

namespace {

// A listener on 127.0.0.1 that never accepts, with its one-place queue taken
// by a connection of its own: a connect to it waits for an answer that never
// comes, as to a host that does not answer.
class UnansweringHost {
 public:
  UnansweringHost() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        listen(listener, 0) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
      return;
    filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (filler >= 0 && connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
      port = ntohs(address.sin_port);
  }
  ~UnansweringHost() {
    if (filler >= 0) close(filler);
    if (listener >= 0) close(listener);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
  int port = 0;

 private:
  int listener = -1, filler = -1;
};

// The net record of a background open, once the open has made it.
OsndNetStream *NetRecordOf(OSND_STREAM *s) {
  return static_cast<OsndNetStream *>(std::atomic_ref<void *>(s->netRecord).load());
}

bool WaitUntil(const std::function<bool()> &done, double seconds) {
  for (auto start = Clock::now(); !done();) {
    if (Seconds(start) > seconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

HttpReply HeaderDrip() {
  // One header line that never ends, a byte every 0.3 s: each byte comes
  // long before the line reader's idle limit.
  HttpReply r;
  r.head = "HTTP/1.1 200 OK\r\n";
  r.body = "X-Filler: " + std::string(200, 'x');
  r.piece = 1;
  r.dripMs = 300;
  return r;
}

}  // namespace

// The engine closed while internet streams open in the background, in each
// phase of an open: waiting for its connect, reading its header lines,
// buffering, and still waiting in the queue behind as many slow opens as may
// run at once. The close returns at once (not at the opens' deadline) and
// frees every record, the unopened ones included. The opens' deadline is a
// minute away, so that a close that waited for it fails its time.
TEST_F(NetStream, ClosingTheEngineInAnyPhaseOfAnOpenEndsItAtOnceAndFreesEverything) {
  gSystemNetSettings.openTimeoutMs = gSystemNetSettings.connectTimeoutMs = 60000;
  UnansweringHost unanswering;
  ASSERT_NE(unanswering.port, 0);
  HttpTestServer dripping([](const std::string &) { return HeaderDrip(); });
  HttpReply stalled;
  stalled.head = OkHead({"Content-Type: application/ogg"});
  stalled.body = ogg.substr(0, 200);
  stalled.holdOpen = true;
  HttpTestServer buffering([&](const std::string &) { return stalled; });
  struct Phase {
    const char *name;
    std::function<bool()> run;  // opens, and waits until the phase is reached
  };
  std::vector<OSND_STREAM *> opened;
  auto open = [&](const std::string &url) {
    OSND_STREAM *s = Open(url, OSND_MODE_NONBLOCKING);
    if (s) opened.push_back(s);
    return s;
  };
  auto reaches = [&](OSND_STREAM *s, int status) {
    return s && WaitUntil([&] { return NetRecordOf(s) && NetRecordOf(s)->status == status; }, 60);
  };
  const Phase phases[] = {
      {"connecting",
       [&] {
         // Held where it connects, then let into the connect.
         SystemPausePoint connecting("net.open.connecting");
         return open(unanswering.Url()) && connecting.WaitReached(60000);
       }},
      {"reading header lines",
       [&] {
         // Its request has reached the server, which has begun to drip the
         // answer's header lines.
         const size_t asked = dripping.Requests().size();
         OSND_STREAM *s = open(dripping.Url("/drip"));
         return reaches(s, OSND_NET_CONNECTING) && WaitUntil([&] { return dripping.Requests().size() > asked; }, 60);
       }},
      {"buffering", [&] { return reaches(open(buffering.Url("/stalled")), OSND_NET_BUFFERING); }},
      {"waiting in the queue",
       [&] {
         for (int i = 0; i < OSND_NONBLOCKING_NET_THREADS; ++i)
           if (!reaches(open(dripping.Url("/drip")), OSND_NET_CONNECTING)) return false;
         OSND_STREAM *queued = open(dripping.Url("/queued"));
         std::this_thread::sleep_for(std::chrono::milliseconds(200));
         return queued && !NetRecordOf(queued);
       }},
  };
  OSND_Close();
  for (const Phase &phase : phases) {
    SCOPED_TRACE(phase.name);
    const int64_t before = SystemMemory_BytesInUse();
    ASSERT_TRUE(OSND_Init(44100, 8, 0));
    opened.clear();
    EXPECT_TRUE(phase.run());
    const auto closing = Clock::now();
    OSND_Close();
    EXPECT_LT(Seconds(closing), 20.0);
    EXPECT_EQ(SystemMemory_BytesInUse(), before) << "bytes the engine left allocated";
  }
  ASSERT_TRUE(OSND_Init(44100, 8, 0));
}

// Internet streams open each in its own time: two stations that drip their
// headers, asked for first, hold up neither a quick station asked for after
// them nor local files, which still open in the order they were asked for.
// Closing a station that is connecting, reading headers or still queued
// ends its open at once. The slow opens last a minute unless closed, twice
// as long as the test waits for an open that would be held up behind them.
TEST_F(NetStream, AStationOpensInItsOwnTimeWhateverSlowOnesWereAskedForFirst) {
  gSystemNetSettings.openTimeoutMs = gSystemNetSettings.connectTimeoutMs = 60000;
  HttpTestServer dripping([](const std::string &) { return HeaderDrip(); });
  HttpTestServer quick([&](const std::string &) { return Serve(OkHead({"Content-Type: application/ogg"}), ogg); });
  OSND_STREAM *slow[2] = {Open(dripping.Url("/one"), OSND_MODE_NONBLOCKING), Open(dripping.Url("/two"), OSND_MODE_NONBLOCKING)};
  ASSERT_NE(slow[0], nullptr);
  ASSERT_NE(slow[1], nullptr);
  ASSERT_TRUE(WaitUntil([&] { return NetRecordOf(slow[0]) != nullptr; }, 60)) << "the slow open has not started";
  EXPECT_TRUE(WaitUntil([&] { return NetRecordOf(slow[1]) != nullptr; }, 30))
      << "the second slow station waits for the first";
  OSND_STREAM *fast = Open(quick.Url("/tone.ogg"), OSND_MODE_NONBLOCKING);
  ASSERT_NE(fast, nullptr);
  static std::mutex lock;
  static std::vector<OSND_STREAM *> completed;
  completed.clear();
  OSND_STREAMCALLBACK done = [](OSND_STREAM *s, void *, int, void *) {
    std::lock_guard<std::mutex> guard(lock);
    completed.push_back(s);
    return true;
  };
  std::vector<OSND_STREAM *> local;
  for (int i = 0; i < 3; ++i) {
    local.push_back(OpenWithCallback([&] { return Open(In("tone.wav"), OSND_MODE_NONBLOCKING); }, done));
    ASSERT_NE(local.back(), nullptr);
  }
  EXPECT_TRUE(WaitUntil([&] { return OsndStream_IsReady(fast); }, 30)) << "the quick station waited for the slow ones";
  ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> guard(lock); return completed.size() == 3; }, 60));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(completed, local) << "local opens complete in the order they were asked for";
  }
  for (OSND_STREAM *s : local) EXPECT_TRUE(OsndStream_IsReady(s));
  EXPECT_FALSE(OsndStream_IsReady(slow[0]) || OsndStream_IsReady(slow[1]) || OsndStream_OpenFailed(slow[0]) ||
               OsndStream_OpenFailed(slow[1]));

  // Closing: a station reading its headers, one still connecting, one
  // waiting in the queue behind as many slow opens as may run at once.
  UnansweringHost unanswering;
  ASSERT_NE(unanswering.port, 0);
  OSND_STREAM *connecting = Open(unanswering.Url(), OSND_MODE_NONBLOCKING);
  ASSERT_NE(connecting, nullptr);
  std::vector<OSND_STREAM *> filling;
  for (int i = 3; i < OSND_NONBLOCKING_NET_THREADS; ++i) {
    filling.push_back(Open(dripping.Url("/fill"), OSND_MODE_NONBLOCKING));
    ASSERT_NE(filling.back(), nullptr);
  }
  ASSERT_TRUE(WaitUntil([&] {
    for (OSND_STREAM *s : filling)
      if (!NetRecordOf(s)) return false;
    return true;
  }, 60));
  OSND_STREAM *queued = Open(dripping.Url("/queued"), OSND_MODE_NONBLOCKING);
  ASSERT_NE(queued, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(NetRecordOf(queued), nullptr) << "the last station is not waiting in the queue";
  for (OSND_STREAM *s : {queued, connecting, slow[0], slow[1]}) {
    const auto closing = Clock::now();
    EXPECT_TRUE(OSND_Stream_Close(s)) << OSND_GetError();
    EXPECT_LT(Seconds(closing), 20.0);
  }
  for (OSND_STREAM *s : filling) EXPECT_TRUE(OSND_Stream_Close(s));
  for (OSND_STREAM *s : local) EXPECT_TRUE(OSND_Stream_Close(s));
  EXPECT_TRUE(OSND_Stream_Close(fast));
}

// Stations closed from as many threads as may open at once, each close 5 ms
// after the one before, while half of them connect to a host that never
// answers and the others read header lines that trickle in: each close ends
// its own open at once, whatever the closes before and after it named. The
// opens' deadline is a minute away, so that a close that waited fails its time.
TEST_F(NetStream, ClosesFromSeveralThreadsAtOnceEachEndTheirOwnOpenAtOnce) {
  gSystemNetSettings.openTimeoutMs = gSystemNetSettings.connectTimeoutMs = 60000;
  UnansweringHost unanswering;
  ASSERT_NE(unanswering.port, 0);
  HttpTestServer dripping([](const std::string &) { return HeaderDrip(); });
  std::vector<OSND_STREAM *> stations;
  {
    // Every station held where it connects, then all let into their
    // connects together; the ones that get an answer then read header lines.
    std::vector<std::unique_ptr<SystemPausePoint>> connecting;
    for (int i = 0; i < OSND_NONBLOCKING_NET_THREADS; ++i)
      connecting.push_back(std::make_unique<SystemPausePoint>("net.open.connecting"));
    for (int i = 0; i < OSND_NONBLOCKING_NET_THREADS; ++i) {
      stations.push_back(Open(i % 2 ? dripping.Url("/drip") : unanswering.Url(), OSND_MODE_NONBLOCKING));
      ASSERT_NE(stations.back(), nullptr);
    }
    for (const auto &point : connecting) ASSERT_TRUE(point->WaitReached(60000)) << "a station did not connect";
  }
  for (size_t i = 1; i < stations.size(); i += 2)
    ASSERT_TRUE(WaitUntil([&] { return NetRecordOf(stations[i]) != nullptr; }, 60)) << "station " << i;
  std::vector<double> took(stations.size(), -1);
  std::vector<std::thread> closers;
  for (size_t i = 0; i < stations.size(); ++i)
    closers.emplace_back([&, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
      const auto closing = Clock::now();
      EXPECT_TRUE(OSND_Stream_Close(stations[i]));
      took[i] = Seconds(closing);
    });
  for (std::thread &closer : closers) closer.join();
  for (size_t i = 0; i < stations.size(); ++i)
    EXPECT_LT(took[i], 20.0) << "the close of station " << i << (i % 2 ? ", reading headers" : ", connecting");
}

namespace {

// Open-complete callbacks: each notes its stream and whether another callback
// was running when it began. One holds until the test lets it go; another
// closes a stream.
struct CallbackLog {
  std::mutex lock;
  std::vector<OSND_STREAM *> order;
  std::atomic<int> inside{0}, overlaps{0};
  OSND_STREAM *holder = nullptr, *closer = nullptr, *closed = nullptr;
  std::atomic<bool> release{false};
};
CallbackLog *gCallbacks = nullptr;

bool LoggedOpenCallback(OSND_STREAM *s, void *, int, void *) {
  CallbackLog &log = *gCallbacks;
  if (log.inside.fetch_add(1) > 0) ++log.overlaps;
  {
    std::lock_guard<std::mutex> guard(log.lock);
    log.order.push_back(s);
  }
  if (s == log.holder) WaitUntil([&] { return log.release.load(); }, 120);
  if (s == log.closer) {
    EXPECT_TRUE(OSND_Stream_Close(log.closed));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  --log.inside;
  return true;
}

}  // namespace

// Stations that open side by side and a local file finish one after another
// while the first station's callback still runs: their open-complete
// callbacks run one at a time, in the order the opens finished, as on a
// single open thread. The local file's callback closes the second station,
// whose open is done and whose callback waits its turn: that callback is
// never made, and nothing waits for it.
TEST_F(NetStream, OpenCallbacksRunOneAtATimeInTheOrderTheOpensFinished) {
  CallbackLog log;
  gCallbacks = &log;
  std::atomic<bool> answer[4] = {true, false, false, false};
  HttpTestServer stations([&](const std::string &request) {
    const size_t at = request.find("/station");
    const int index = at == std::string::npos ? 0 : request[at + 8] - '0';
    WaitUntil([&] { return answer[index].load(); }, 120);
    return Serve(OkHead({"Content-Type: application/ogg"}), ogg);
  });
  std::vector<OSND_STREAM *> station;
  for (int i = 0; i < 4; ++i) {
    station.push_back(Open(stations.Url("/station" + std::to_string(i)), OSND_MODE_NONBLOCKING));
    ASSERT_NE(station.back(), nullptr);
    OsndStream_SetOpenCallback(station.back(), LoggedOpenCallback);
  }
  log.holder = station[0];
  ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> guard(log.lock); return !log.order.empty(); }, 60));
  OSND_STREAM *local = Open(In("tone.wav"), OSND_MODE_NONBLOCKING);
  ASSERT_NE(local, nullptr);
  log.closer = local;
  log.closed = station[1];
  OsndStream_SetOpenCallback(local, LoggedOpenCallback);
  // Each open is let finish once the one before it has queued its callback
  // (an open is ready a moment before that): the order is then the test's.
  EXPECT_TRUE(WaitUntil([&] { return OsndNonBlocking_CompletionWaits(local); }, 60));
  answer[1] = true;  // its callback waits its turn, or its open is still running, when it is closed
  for (int i = 2; i < 4; ++i) {
    answer[i] = true;
    EXPECT_TRUE(WaitUntil([&] { return OsndNonBlocking_CompletionWaits(station[size_t(i)]); }, 60)) << "station " << i;
  }
  log.release = true;
  EXPECT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> guard(log.lock); return log.order.size() >= 4; }, 60));
  // A last open, asked for once every other open has ended or been closed:
  // its callback comes after any the others were still to get.
  OSND_STREAM *last = OpenWithCallback([&] { return Open(In("tone.wav"), OSND_MODE_NONBLOCKING); }, LoggedOpenCallback);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> guard(log.lock); return log.order.size() >= 5 && log.order.back() == last; }, 60));
  EXPECT_TRUE(WaitUntil([&] { return log.inside == 0; }, 60));
  EXPECT_EQ(log.overlaps, 0) << "callbacks ran side by side";
  EXPECT_EQ(log.order, (std::vector<OSND_STREAM *>{station[0], local, station[2], station[3], last}));
  for (OSND_STREAM *s : {station[0], station[2], station[3], local, last}) EXPECT_TRUE(OSND_Stream_Close(s));
  gCallbacks = nullptr;
}

// Every socket of the network layer taken by an open station: one more
// station is refused at once, with the error that says why, rather than left
// unserved until its open gives up; a station closed gives its socket back.
TEST_F(NetStream, AStationBeyondTheSocketTableIsRefusedAtOnceAndSaysWhy) {
  HttpTestServer server([&](const std::string &) { return Serve(OkHead({}), mp3); }, 2 * SYSTEMNET_SLOTS);
  std::vector<OSND_STREAM *> open;
  for (int i = 0; i < SYSTEMNET_SLOTS; ++i) {
    open.push_back(Open(server.Url("/tone.mp3")));
    ASSERT_NE(open.back(), nullptr) << "station " << i << ", error " << OSND_GetError();
  }
  const auto asked = Clock::now();
  EXPECT_EQ(Open(server.Url("/one-too-many.mp3")), nullptr);
  EXPECT_LT(Seconds(asked), 1.0);
  EXPECT_EQ(OSND_GetError(), OSND_ERR_NET_SOCKETS);
  EXPECT_TRUE(OSND_Stream_Close(open.back()));
  open.back() = Open(server.Url("/after-a-close.mp3"));
  EXPECT_NE(open.back(), nullptr) << "error " << OSND_GetError();
  for (OSND_STREAM *s : open) EXPECT_TRUE(!s || OSND_Stream_Close(s));
}

namespace {

std::function<void(OSND_STREAM *)> gOnOpen;
bool CallOnOpen(OSND_STREAM *s, void *, int, void *) {
  gOnOpen(s);
  return true;
}

}  // namespace

// A station's open-complete callback that runs for a long time holds up no
// open: a station and a local file asked for meanwhile are ready at once.
// The engine closed inside a callback, and started again there or by the
// caller: every later open gets its callback.
TEST_F(NetStream, OpenCallbacksHoldUpNoOpenAndMayRestartTheEngine) {
  std::atomic<bool> answer{true}, hold{true}, release{false}, restart{false}, initInside{false}, restarted{false};
  std::atomic<int> calls{0};
  HttpTestServer stations([&](const std::string &) {
    WaitUntil([&] { return answer.load(); }, 120);
    return Serve(OkHead({"Content-Type: application/ogg"}), ogg);
  });
  gOnOpen = [&](OSND_STREAM *) {
    const int n = ++calls;
    if (n == 1 && hold) WaitUntil([&] { return release.load(); }, 120);
    if (n == 3 && restart.exchange(false)) {
      OSND_Close();  // frees the three streams
      if (initInside) OSND_Init(44100, 8, 0);
      restarted = true;
    }
  };
  auto open = [&](const std::string &name) {
    return OpenWithCallback([&] { return Open(name, OSND_MODE_NONBLOCKING); }, CallOnOpen);
  };
  // The first callback is held until both later opens are ready: were they
  // held up behind it, they would not be.
  OSND_STREAM *holder = open(stations.Url("/holder"));
  ASSERT_TRUE(WaitUntil([&] { return calls.load() == 1; }, 60));
  OSND_STREAM *station = open(stations.Url("/station")), *local = open(In("tone.ogg"));
  EXPECT_TRUE(WaitUntil([&] { return OsndStream_IsReady(station) && OsndStream_IsReady(local); }, 60))
      << "an open waited behind a callback";
  EXPECT_EQ(calls.load(), 1);
  release = true;
  EXPECT_TRUE(WaitUntil([&] { return calls.load() == 3; }, 60));
  for (OSND_STREAM *s : {holder, station, local}) EXPECT_TRUE(OSND_Stream_Close(s));
  hold = false;
  for (const bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "started again in the callback" : "started again by the caller");
    calls = 0;
    initInside = inside;
    restarted = false;
    restart = true;
    answer = false;  // the three finish together
    for (int i = 0; i < 3; ++i) ASSERT_NE(open(stations.Url("/first")), nullptr);
    answer = true;
    ASSERT_TRUE(WaitUntil([&] { return restarted.load(); }, 60));
    if (!inside) {
      ASSERT_TRUE(OSND_Init(44100, 8, 0)) << OSND_GetError();
    }
    calls = 0;
    std::vector<OSND_STREAM *> later;
    for (int i = 0; i < 6; ++i) {
      later.push_back(open(stations.Url("/later")));
      ASSERT_NE(later.back(), nullptr) << OSND_GetError();
    }
    EXPECT_TRUE(WaitUntil([&] { return std::all_of(later.begin(), later.end(), OsndStream_IsReady); }, 60));
    EXPECT_TRUE(WaitUntil([&] { return calls.load() == 6; }, 60)) << calls.load() << " callbacks";
    for (OSND_STREAM *s : later) EXPECT_TRUE(OSND_Stream_Close(s));
  }
  gOnOpen = nullptr;
}

namespace {

// Closes the engine and starts it again on the real-time or the non-realtime
// no-sound output.
void StartOn(bool realtime) {
  OSND_Close();
  OsndOutputNoSound.mixerThread = 1;
  ASSERT_TRUE(OSND_SetOutput(realtime ? OSND_OUTPUT_NOSOUND : OSND_OUTPUT_NOSOUND_NONREALTIME));
  ASSERT_TRUE(OSND_Init(44100, 8, 0)) << OSND_GetError();
}

// Runs the engine until done holds: the real-time output plays by itself,
// the non-realtime one is mixed here.
bool PlayUntil(bool realtime, const std::function<bool()> &done, double seconds) {
  return WaitUntil([&] {
    if (!realtime) OSND_Update();
    return done();
  }, seconds);
}

}  // namespace

// A play-list whose open-complete callbacks each open the next entry in the
// background while the application closes the engine: the close returns, an
// open asked for once the close began is refused as on a closed engine, no
// callback comes after it and no engine thread is left, on either output.
TEST_F(NetStream, CloseReturnsWhileOpenCallbacksOpenTheNextEntry) {
  HttpTestServer stations([&](const std::string &) { return Serve(OkHead({"Content-Type: application/ogg"}), ogg); });
  struct {
    std::atomic<bool> closing{false}, sawClosing{false};
    std::atomic<int> calls{0}, refused{0}, wrong{0}, lateRefused{0};
    std::string next;
    std::atomic<SystemPausePoint *> begun{nullptr};
  } list;
  gOnOpen = [&](OSND_STREAM *s) {
    ++list.calls;
    // The first callback to see the close coming waits until the close has
    // begun (the test's thread stopped just after the close took the
    // engine), then opens: that open must be refused. The close goes on
    // once it has been asked.
    const bool late = list.closing && !list.sawClosing.exchange(true);
    if (late) {
      EXPECT_TRUE(list.begun.load()->WaitReached(60000)) << "the close did not begin";
    }
    if (OSND_STREAM *next = Open(list.next, OSND_MODE_NONBLOCKING)) {
      OsndStream_SetOpenCallback(next, CallOnOpen);
      list.wrong += late;
    } else {
      const bool refused = list.closing && OSND_GetError() == OSND_ERR_UNINITIALISED;
      ++(refused ? list.refused : list.wrong);
      list.lateRefused += late && refused;
    }
    if (late) list.begun.load()->Release();
    OSND_Stream_Close(s);
  };
  for (const bool realtime : {true, false}) {
    for (const std::string &entry : {In("tone.ogg"), stations.Url("/entry")}) {
      SCOPED_TRACE(entry + (realtime ? " real-time" : " non-realtime"));
      StartOn(realtime);
      list.closing = list.sawClosing = false;
      list.calls = list.wrong = list.refused = list.lateRefused = 0;
      list.next = entry;
      const std::thread::id closer = std::this_thread::get_id();
      SystemPausePoint begun("engine.close.taken", [closer] { return std::this_thread::get_id() == closer; });
      list.begun = &begun;
      // The callbacks that follow are set inside a callback, before the
      // callback thread can make the next.
      OSND_STREAM *first = OpenWithCallback([&] { return Open(entry, OSND_MODE_NONBLOCKING); }, CallOnOpen);
      ASSERT_NE(first, nullptr);
      ASSERT_TRUE(WaitUntil([&] { return list.calls.load() >= 4; }, 60));
      list.closing = true;
      ASSERT_TRUE(WaitUntil([&] { return list.sawClosing.load(); }, 60));
      {
        Watchdog dog(90, "OSND_Close beside open callbacks that open");
        OSND_Close();
      }
      EXPECT_TRUE(begun.Reached());
      // No engine thread is left, so no callback can come after the close.
      EXPECT_EQ(EngineThreadsAfterClose(), 0);
      EXPECT_EQ(list.lateRefused.load(), 1) << "the open asked for once the close began";
      EXPECT_GT(list.refused.load(), 0);
      EXPECT_EQ(list.wrong.load(), 0);
    }
  }
  gOnOpen = nullptr;
}

namespace {
std::atomic<OSND_STREAM *> gCloseInCallback{nullptr};
std::atomic<int> gClosedInCallback{0};
void CloseTheNamedStream() {
  if (OSND_STREAM *s = gCloseInCallback.exchange(nullptr)) gClosedInCallback += OSND_Stream_Close(s) ? 1 : 100;
}
bool CloseOnEnd(OSND_STREAM *, void *, int, void *) {
  CloseTheNamedStream();
  return true;
}
bool CloseOnTitle(char *, char *, void *) {
  CloseTheNamedStream();
  return true;
}
}  // namespace

// A callback the streamer makes (a stream's end, a station's title) closes a
// station whose open still waits on its server: the close returns, on either
// output.
TEST_F(NetStream, StreamerCallbacksMayCloseAStationStillOpening) {
  std::atomic<bool> answer{false};
  const std::string titled = IcyBody(mp3, 2000, {"StreamTitle='One';"});
  HttpTestServer server([&](const std::string &request) {
    if (request.find("/held") == std::string::npos) return Serve(OkHead({"icy-metaint:2000"}, "ICY 200 OK"), titled);
    WaitUntil([&] { return answer.load(); }, 120);
    return Serve(OkHead({"Content-Type: application/ogg"}), ogg);
  });
  for (const bool realtime : {true, false}) {
    for (const bool byEnd : {true, false}) {
      SCOPED_TRACE(std::string(byEnd ? "end" : "title") + (realtime ? " real-time" : " non-realtime"));
      StartOn(realtime);
      OSND_STREAM *held = Open(server.Url("/held"), OSND_MODE_NONBLOCKING);
      ASSERT_NE(held, nullptr);
      ASSERT_TRUE(WaitUntil([&] { return NetRecordOf(held) != nullptr; }, 60));
      OSND_STREAM *player = byEnd ? Open(In("tone.wav")) : Open(server.Url("/titled"));
      ASSERT_NE(player, nullptr) << OSND_GetError();
      if (byEnd) {
        ASSERT_TRUE(OSND_Stream_SetPosition(player, player->dataLength - 4000));
        OsndStream_SetEndCallback(player, CloseOnEnd, nullptr);
      } else {
        ASSERT_TRUE(OSND_Stream_Net_SetMetadataCallback(player, CloseOnTitle, nullptr));
      }
      gClosedInCallback = 0;
      gCloseInCallback = held;
      ASSERT_GE(OSND_Stream_Play(OSND_FREE, player), 0);
      {
        Watchdog dog(90, "a streamer callback closing a station still opening");
        EXPECT_TRUE(PlayUntil(realtime, [] { return gClosedInCallback.load() != 0; }, 60));
        EXPECT_EQ(gClosedInCallback.load(), 1);
        EXPECT_TRUE(OSND_Stream_Close(player));
      }
    }
  }
  answer = true;
}

// A station's title callback cleared while one title is announced: the titles
// taken with it do not come once the clear has returned. The first call holds
// on until its slot is clear (the clear waits for that call, which ends once
// the slot is clear); a title still taken for a call would be made within the
// streamer's next passes.
TEST_F(NetStream, ATitleCallbackClearedWhileOneRunsGetsNoMore) {
  const std::string titled = IcyBody(mp3, 100, {"StreamTitle='One';"});
  HttpTestServer server([&](const std::string &) { return Serve(OkHead({"icy-metaint:100"}, "ICY 200 OK"), titled); });
  StartOn(true);
  OSND_STREAM *s = Open(server.Url("/titled"));
  ASSERT_NE(s, nullptr) << OSND_GetError();
  static std::atomic<int> titles;
  titles = 0;
  ASSERT_TRUE(OSND_Stream_Net_SetMetadataCallback(s, [](char *, char *, void *station) {
    return ++titles > 1 || PollUntil([station] {
      SystemLockGuard list(gOsndStreams.listLock);
      return static_cast<OsndNetStream *>(static_cast<OSND_STREAM *>(station)->formatState)->metadataCallback == nullptr;
    }, kActDeadlineMs);
  }, s));
  ASSERT_GE(OSND_Stream_Play(OSND_FREE, s), 0);
  ASSERT_TRUE(WaitUntil([] { return titles.load() > 0; }, 60));
  ASSERT_TRUE(OSND_Stream_Net_SetMetadataCallback(s, nullptr, nullptr));
  PassStreamer(3);
  EXPECT_EQ(titles.load(), 1) << "titles after the clear";
}

}  // namespace net_stream_test
