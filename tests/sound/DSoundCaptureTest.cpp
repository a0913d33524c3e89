// DirectSound capture against a real device: a tone played through the
// DirectSound output (OpenAL Soft on a PulseAudio server of the test's own)
// into a null sink, recorded back from that sink's monitor through OpenAL
// Soft capture, and compared with what was played.
#include "PulseServerSupport.h"
#include "platform/dsound/DirectSoundLibrary.h"
#include "sound/include/osnd.h"
#include "sound/src/core/osnd_records.h"

#include "tests/SkipOutsideCi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace d_sound_capture_test {

namespace {

constexpr int kRate = 44100;
constexpr int kPeriod = 100;            // frames of one period of the played tone (441 Hz)
constexpr int kRecorded = kRate;        // one second recorded at a time
constexpr double kAmplitude = 12000.0;
constexpr size_t kWindow = 4 * kPeriod;  // the stretch compared at a time
constexpr double kSilence = 100.0;       // below any sample of the tone but its zero crossings

// Two tones in one period, so that a copy is not mistaken for a plain sine.
std::vector<int16_t> Tone() {
  std::vector<int16_t> data(kPeriod * 40);
  for (size_t i = 0; i < data.size(); ++i) {
    const double t = 2 * M_PI * double(i % kPeriod) / kPeriod;
    data[i] = int16_t(std::lround(kAmplitude * (0.7 * std::sin(t) + 0.3 * std::sin(5 * t + 1.0))));
  }
  return data;
}

// The best normalised correlation of `heard` (from `from`, over `frames`)
// with the tone at any of its phases, and the gain that goes with it.
struct Match {
  double correlation = 0, gain = 0;
};
Match BestMatch(const std::vector<int16_t> &heard, size_t from, size_t frames, const std::vector<int16_t> &tone) {
  Match best;
  for (int phase = 0; phase < kPeriod; ++phase) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < frames; ++i) {
      const double x = tone[(i + size_t(phase)) % size_t(kPeriod)], y = heard[from + i];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    if (xx <= 0 || yy <= 0) continue;
    const double c = xy / std::sqrt(xx * yy);
    if (c > best.correlation) best = {c, xy / xx};
  }
  return best;
}

bool Silent(const std::vector<int16_t> &heard, size_t from, size_t frames) {
  for (size_t i = from; i < from + frames; ++i)
    if (std::abs(heard[i]) > kSilence) return false;
  return true;
}

// The gain of the tone in a recording: the middle one of those of its
// periods that are the tone at one phase (most hold no cut), or 0 if none is.
double ToneGain(const std::vector<int16_t> &heard, const std::vector<int16_t> &tone) {
  std::vector<double> gains;
  for (size_t at = 0; at + kPeriod <= heard.size(); at += kPeriod) {
    if (Silent(heard, at, kPeriod)) continue;
    const Match match = BestMatch(heard, at, kPeriod, tone);
    if (match.correlation > 0.99) gains.push_back(match.gain);
  }
  if (gains.empty()) return 0;
  std::nth_element(gains.begin(), gains.begin() + gains.size() / 2, gains.end());
  return gains[gains.size() / 2];
}

// A recording laid against the tone. From the mixer to the monitor the sound
// is only scaled, at one rate, so the recording is the tone at one gain frame
// for frame, but for its rounding, and the sound's start fades in over the
// mixer's volume ramp. A starved output misses periods, which the sink plays
// as silence, or runs dry and starts the sound again, and a starved capture
// drops or repeats a stretch, which shifts the phase of what follows: the
// recording is made of parts, each silence, the tone at one phase, or the
// tone at one phase fading in, with cuts between them. Every frame must
// belong to such a part; anything else was not played.
//
// A frame fits the tone within 1% of its amplitude; the rounding moves it by
// a unit or two. A part of the tone is at least kShortestPart frames long, or
// ends the recording: a frame of noise often fits the tone at one of its
// phases, ten in a row at one phase never do, while a part of the tone lasts
// a stretch the output or the capture moves at once (hundreds of frames). A
// part of silence may be as short as the output's stall. Every cut measured
// fell between two frames, each fitting its own side; kStepFrames frame at a
// cut may still fit neither, for a frame torn between the two sides (the
// monitor mixes the sink's left and right into one); two in a row fail.
// Cuts are few: a window of four periods holds at most kMostCuts (a missed
// period and a dropped stretch may fall in one on a busy machine), and there
// are at least kToneWindowsPerCut windows of the whole tone for each cut.
constexpr double kFrameTolerance = 0.01;  // of the tone's amplitude at the recording's gain
constexpr size_t kFadeFrames = 128;        // the mixer's volume ramp at this rate
constexpr size_t kShortestPart = kPeriod / 10;
constexpr size_t kStepFrames = 1;
constexpr int kMostCuts = 2;
constexpr int kToneWindowsPerCut = 4;
struct Comparison {
  int tone = 0, cut = 0, foreign = 0;  // windows: the whole tone, with cuts, with anything else
  int cuts = 0;
  std::vector<double> gains;
  size_t firstForeign = 0;
};

// For each frame, where the longest part that starts there ends (the frame
// itself if none does).
std::vector<size_t> PartEnds(const std::vector<int16_t> &heard, double gain, const std::vector<int16_t> &tone) {
  const size_t end = heard.size();
  const double tolerance = kFrameTolerance * kAmplitude * gain;
  const auto fits = [&](size_t i, int phase, double fade) {
    return std::abs(heard[i] - fade * gain * tone[(i + size_t(phase)) % kPeriod]) <= tolerance;
  };
  std::vector<size_t> ends(end), toneEnds(end);
  for (size_t i = end, partEnd = end; i-- > 0;) {
    if (std::abs(heard[i]) > kSilence) partEnd = i;
    ends[i] = partEnd;
  }
  if (gain <= 0) return ends;
  for (int phase = 0; phase < kPeriod; ++phase) {
    for (size_t i = end, partEnd = end; i-- > 0;) {
      if (!fits(i, phase, 1)) partEnd = i;
      toneEnds[i] = partEnd;
    }
    for (size_t i = 0; i < end; ++i) {
      // A fade-in starts from nothing, and goes on as the tone at its phase.
      size_t frames = 0;
      while (frames < kFadeFrames && i + frames < end && fits(i + frames, phase, double(frames) / kFadeFrames))
        ++frames;
      const size_t fadeEnd = frames == kFadeFrames && i + frames < end ? toneEnds[i + frames] : i + frames;
      const size_t partEnd = std::max(toneEnds[i], fadeEnd);
      if (partEnd >= std::min(i + kShortestPart, end)) ends[i] = std::max(ends[i], partEnd);
    }
  }
  return ends;
}

void Compare(const std::vector<int16_t> &heard, const std::vector<int16_t> &tone, Comparison *out) {
  const size_t end = heard.size() / kWindow * kWindow;
  const double gain = ToneGain(heard, tone);
  if (gain > 0) out->gains.push_back(gain);
  const std::vector<size_t> ends = PartEnds(heard, gain, tone);

  // The fewest parts, the one that reaches furthest each time. The next part
  // may start inside the last (whose frames fit either), or after the frames
  // of a step.
  std::vector<int> cuts(end / kWindow, 0), unexplained(end / kWindow, 0);
  constexpr size_t kNone = ~size_t(0);
  for (size_t at = 0, start = kNone; at < end;) {
    size_t first = at, last = at;
    if (start != kNone) {
      first = std::max(start + 1, at - std::min(at, size_t(kPeriod)));
      last = std::min(at + kStepFrames, end - 1);
    }
    size_t next = at;
    for (size_t t = first; t <= last; ++t)
      if (ends[t] > ends[next]) next = t;
    if (ends[next] <= std::max(at, next)) {
      ++unexplained[at / kWindow];
      start = kNone;
      ++at;
      continue;
    }
    if (start != kNone) ++cuts[next / kWindow];
    start = next;
    at = ends[next];
  }
  for (size_t window = 0; window < end / kWindow; ++window) {
    out->cuts += cuts[window];
    if (unexplained[window] > 0 || cuts[window] > kMostCuts) {
      if (out->foreign++ == 0) out->firstForeign = window * kWindow;
    } else if (cuts[window] > 0) {
      ++out->cut;
    } else if (!Silent(heard, window * kWindow, kWindow)) {
      ++out->tone;
    }
  }
}

// Whether all that was compared was silence and the tone with few cuts.
bool Passes(const Comparison &heard) {
  return heard.foreign == 0 && heard.cuts * kToneWindowsPerCut <= heard.tone;
}

// Made-up recordings of one second, of the parts a recording may hold: the
// tone at one phase, at the gain the real chain has, silence, and noise.
class Recording {
 public:
  Recording &Tone(int phase, size_t frames) {
    const size_t shift = size_t((phase % kPeriod + kPeriod) % kPeriod);
    for (size_t end = heard.size() + frames; heard.size() < end;)
      heard.push_back(int16_t(std::lround(kGain * tone[(heard.size() + shift) % kPeriod])));
    return *this;
  }
  // The sound's start, or its start again after the output ran dry.
  Recording &FadeIn(int phase) {
    const size_t shift = size_t((phase % kPeriod + kPeriod) % kPeriod);
    for (size_t frame = 0; frame < kFadeFrames; ++frame) {
      const double fade = double(frame) / kFadeFrames;
      heard.push_back(int16_t(std::lround(fade * kGain * tone[(heard.size() + shift) % kPeriod])));
    }
    return *this;
  }
  Recording &Silence(size_t frames) {
    heard.resize(heard.size() + frames, 0);
    return *this;
  }
  Recording &Noise(size_t frames, std::mt19937 &random) {
    std::uniform_int_distribution<int> level(-int(kGain * kAmplitude), int(kGain * kAmplitude));
    for (size_t i = 0; i < frames; ++i) heard.push_back(int16_t(level(random)));
    return *this;
  }
  // The tone at `phase` to the end of the second.
  std::vector<int16_t> ToneToTheEnd(int phase) { return Tone(phase, kRecorded - heard.size()).heard; }
  static constexpr double kGain = 0.703;  // the centre pan's and the mix-down's
  std::vector<int16_t> heard;

 private:
  const std::vector<int16_t> tone = d_sound_capture_test::Tone();
};

Comparison Compared(const std::vector<int16_t> &heard) {
  Comparison compared;
  Compare(heard, Tone(), &compared);
  return compared;
}

// A seed for a made-up recording's noise: QMV_CAPTURE_RULE_SEED repeats one.
unsigned NoiseSeed() {
  const char *given = std::getenv("QMV_CAPTURE_RULE_SEED");
  const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("[ capture-rule ] seed %u (QMV_CAPTURE_RULE_SEED repeats it)\n", seed);
  return seed;
}

}  // namespace

TEST(DSoundCapture, WhatIsPlayedIntoTheSinkIsRecordedFromItsMonitor) {
  PulseServer server(kRate);
  if (!server.Running()) {
    QMV_SKIP_OUTSIDE_CI("pulseaudio could not be started:\n" + server.Output());
  }
  // OpenAL Soft on the test's server only: its default output is the null
  // sink and its default capture device that sink's monitor.
  setenv("ALSOFT_DRIVERS", "pulse", 1);
  platform::dsound::RegisterDirectSoundLibrary();
  ASSERT_TRUE(OSND_SetOutput(OSND_OUTPUT_DSOUND));
  ASSERT_TRUE(OSND_Init(kRate, 8, 0)) << OSND_GetError();

  const std::vector<int16_t> tone = Tone();
  OSND_SAMPLE *played = OSND_Sample_Alloc(-1, int(tone.size()),
                                          OSND_MODE_16BITS | OSND_MODE_MONO | OSND_MODE_LOOP_NORMAL, kRate, 255, 128, 255);
  ASSERT_NE(played, nullptr);
  ASSERT_TRUE(OSND_Sample_Upload(played, tone.data(), OSND_MODE_16BITS | OSND_MODE_MONO | OSND_MODE_SIGNED));
  ASSERT_GE(OSND_PlaySound(OSND_FREE, played), 0) << OSND_GetError();

  // Seconds are recorded until half a second of whole windows of the tone has
  // been heard, or anything else: the output's latency and a starved output's
  // gaps are silence, and only make this take longer (the limit only catches
  // a tone that never comes).
  OSND_SAMPLE *recorded = OSND_Sample_Alloc(-1, kRecorded, OSND_MODE_16BITS | OSND_MODE_MONO, kRate, 255, 128, 255);
  ASSERT_NE(recorded, nullptr);
  Comparison heard;
  int seconds = 0;
  const int wanted = int(kRate / 2 / kWindow);
  for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
       heard.tone < wanted && heard.foreign == 0 && std::chrono::steady_clock::now() < limit; ++seconds) {
    ASSERT_TRUE(OSND_Record_StartSample(0, recorded, false)) << OSND_GetError();
    while (gOsnd.recording && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    OSND_Record_Stop();
    std::vector<int16_t> samples(kRecorded);
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    ASSERT_TRUE(OSND_Sample_Lock(recorded, 0, kRecorded * 2, &p1, &p2, &l1, &l2));
    ASSERT_EQ(l1, unsigned(kRecorded * 2));
    std::copy_n(static_cast<const int16_t *>(p1), kRecorded, samples.begin());
    OSND_Sample_Unlock(recorded, p1, p2, l1, l2);
    const int foreign = heard.foreign;
    Compare(samples, tone, &heard);
    if (heard.foreign > foreign && foreign == 0) heard.firstForeign += size_t(seconds) * kRecorded;
  }
  OSND_Close();
  OSND_SetOutput(OSND_OUTPUT_NOSOUND);
  unsetenv("ALSOFT_DRIVERS");

  // What was heard is the tone: the same wave (the monitor mixes the sink's
  // two sides into the recorded one) at a level the output's centre pan and
  // the mix-down leave within 10 dB, with nothing else between its parts.
  EXPECT_GE(heard.tone, wanted) << "windows of the tone in " << seconds << " s recorded";
  EXPECT_TRUE(Passes(heard)) << heard.foreign << " windows not made of silence and the tone, the first at frame "
                             << heard.firstForeign << "; " << heard.cuts << " cuts in " << heard.cut << " windows, "
                             << heard.tone << " windows of the tone whole";
  ASSERT_FALSE(heard.gains.empty());
  std::sort(heard.gains.begin(), heard.gains.end());
  const double gain = heard.gains[heard.gains.size() / 2];
  EXPECT_GT(gain, 0.3);
  EXPECT_LT(gain, 3.0);
}

TEST(CaptureRule, TheToneWholePasses) {
  const Comparison heard = Compared(Recording().ToneToTheEnd(37));
  EXPECT_TRUE(Passes(heard));
  EXPECT_GT(heard.tone, 100);
  EXPECT_EQ(heard.cuts, 0);
}

// Silence, then the sound's start; the output runs dry and starts it again.
TEST(CaptureRule, TheSoundsStartsFadingInPass) {
  const Comparison heard =
      Compared(Recording().Silence(7700).FadeIn(28).Tone(28, 20000).Silence(4).FadeIn(32).ToneToTheEnd(32));
  EXPECT_TRUE(Passes(heard));
  EXPECT_EQ(heard.cuts, 3);
}

// A stretch the capture dropped, then a period the output missed (as long
// as one measured), both in one window; the tone goes on where it stopped.
TEST(CaptureRule, APhaseShiftThenAMissedPeriodInOneWindowPass) {
  const Comparison heard = Compared(Recording().Tone(37, 20100).Tone(41, 150).Silence(441).ToneToTheEnd(41 - 441));
  EXPECT_TRUE(Passes(heard));
  EXPECT_EQ(heard.cuts, 3);
  EXPECT_EQ(heard.cut, 2);
}

// A gap of silence with the tone on either side, in one window.
TEST(CaptureRule, ASilenceGapPasses) {
  const Comparison heard = Compared(Recording().Tone(37, 20100).Silence(200).ToneToTheEnd(37 - 200));
  EXPECT_TRUE(Passes(heard));
  EXPECT_EQ(heard.cuts, 2);
  EXPECT_EQ(heard.cut, 1);
}

TEST(CaptureRule, ANoiseBurstInEveryThirdWindowFails) {
  const unsigned seed = NoiseSeed();
  SCOPED_TRACE("QMV_CAPTURE_RULE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> length(10, 40), at(0, kWindow - 40);
  Recording recording;
  for (size_t window = 0; window + 1 < kRecorded / kWindow; ++window) {
    if (window % 3 != 2) {
      recording.Tone(37, kWindow);
      continue;
    }
    const size_t before = at(random), noise = length(random);
    recording.Tone(37, before).Noise(noise, random).Tone(37, kWindow - before - noise);
  }
  const Comparison heard = Compared(recording.ToneToTheEnd(37));
  EXPECT_FALSE(Passes(heard));
  EXPECT_GE(heard.foreign, 35);
}

// A click of two frames: more than a cut's step.
TEST(CaptureRule, AClickOfTwoFramesFails) {
  Recording recording;
  recording.Tone(37, 20100);
  for (const int16_t click : {20000, -20000}) recording.heard.push_back(click);
  const Comparison heard = Compared(recording.ToneToTheEnd(37));
  EXPECT_FALSE(Passes(heard));
  EXPECT_EQ(heard.foreign, 1);
}

// A cut in every window, each window otherwise the tone at one phase.
TEST(CaptureRule, ARecordingOfNothingButCutsFails) {
  Recording recording;
  recording.Tone(0, kWindow / 2);
  for (int phase = 7; recording.heard.size() + kWindow < kRecorded; phase += 7) recording.Tone(phase, kWindow);
  const Comparison heard = Compared(recording.ToneToTheEnd(0));
  EXPECT_FALSE(Passes(heard));
  EXPECT_EQ(heard.foreign, 0);
  EXPECT_GT(heard.cuts, 100);
}

TEST(CaptureRule, ARecordingShiftedByOneByteFails) {
  const std::vector<int16_t> whole = Recording().ToneToTheEnd(37);
  std::vector<int16_t> shifted(whole.size() - 1);
  std::memcpy(shifted.data(), reinterpret_cast<const char *>(whole.data()) + 1, shifted.size() * 2);
  const Comparison heard = Compared(shifted);
  EXPECT_FALSE(Passes(heard));
  EXPECT_GT(heard.foreign, 100);
}

TEST(CaptureRule, WhiteNoiseFails) {
  const unsigned seed = NoiseSeed();
  SCOPED_TRACE("QMV_CAPTURE_RULE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(-32768, 32767);
  std::vector<int16_t> noise(kRecorded);
  for (int16_t &frame : noise) frame = int16_t(level(random));
  const Comparison heard = Compared(noise);
  EXPECT_FALSE(Passes(heard));
  EXPECT_GT(heard.foreign, 100);
}

}  // namespace d_sound_capture_test
