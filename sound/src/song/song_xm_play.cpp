// XM player: row update and tick effects, the volume column, envelopes,
// fade-out, auto-vibrato and the XM voice law (linear or Amiga frequencies).
#include "sound/src/song/song_xm.h"

#include "sound/src/song/song_s3m.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Effect numbers as they arrive in cell.effect. Numbers with no enumerator here have no case in
// RowEffect or TickEffect, so they fall to the default branch and do nothing.
enum XmEffect {
  kArpeggio = 0, kPortaUp, kPortaDown, kTonePorta, kVibrato, kPortaSlide, kVibratoSlide, kTremolo, kPan,
  kOffset, kVolumeSlide, kJump, kVolume, kBreak, kExtended, kSpeed, kGlobalVolume, kGlobalSlide,
  kKeyOff = 20, kEnvelopePosition = 21, kPanSlide = 25, kRetrigger = 27, kTremor = 29, kExtraFine = 33,
  kCallback = 35
};

// Upper bound used by SetPeriod. Porta up in TickEffect uses its own floor of 56 instead of going
// through SetPeriod.
constexpr int kMaxPeriod = 1 << 20;
// Starting fade-out level. XmVolume multiplies by it, so the voice stays at full level until a
// key-off starts lowering it.
constexpr int kFullFade = 65536;


// Note 0 is an empty cell, and key-off is its own value, so neither counts as a note to play.
bool HasNote(const MusicNote &cell) { return cell.note >= 1 && cell.note <= 254 && cell.note != XM_KEY_OFF; }
// A tone portamento from the volume column (Fx) slides to its note like
// effects 3 and 5 do; taken as a new note it would jump to the target.
bool IsPorta(const MusicNote &cell) {
  // A volume column in 0xF0..0xFF counts as portamento even when the effect column holds another
  // effect.
  return cell.effect == kTonePorta || cell.effect == kPortaSlide || (cell.volume >> 4) == 0xF;
}

// An out-of-range instrument number yields one shared default-constructed instrument, so callers
// always get a reference to read.
const MusicInstrument &InstrumentOf(MusicSong *song, const MusicChannel *ch) {
  static const MusicInstrument kEmpty{};
  return ch->instrument < song->instrumentCount ? song->instruments[ch->instrument] : kEmpty;
}

// The sample table entry the channel's note maps to in its instrument, -1 none.
int MappedSample(MusicSong *song, const MusicChannel *ch) {
  const MusicInstrument &ins = InstrumentOf(song, ch);
  // Notes above 95 all read the map entry for 95.
  const int slot = ins.sampleMap[std::min<int>(ch->note, 95)];
  // A slot past the instrument's own sample count or the per-instrument limit, or a null sample,
  // gives -1. The other helpers then fall back to the invalid sample, finetune 0 and relative note
  // 0.
  if (slot >= XM_SAMPLES_PER_INSTRUMENT || slot >= ins.sampleCount) return -1;
  const int index = ins.sampleBase + slot;
  return index < song->sampleCount && song->samples[index] ? index : -1;
}

// Never returns null, so callers may dereference the result without checking the index first.
OSND_SAMPLE *SampleAt(MusicSong *song, int index) {
  return index >= 0 && index < song->sampleCount && song->samples[index] ? song->samples[index]
                                                                        : Music_InvalidSample();
}

int Finetune(MusicSong *song, int index) {
  return index >= 0 && index < song->sampleCount ? song->sampleInfo[index].finetune : 0;
}

int RelativeNote(MusicSong *song, int index) {
  return index >= 0 && index < song->sampleCount ? song->sampleInfo[index].relativeNote : 0;
}

// Only sets the offset for this tick; the caller decides whether the position moves. On the row,
// RowEffect calls this without advancing. For example, depth 8 and a wave value of 100 give 800 >>
// 5 = 25, which becomes 24 once the low two bits are cleared.
void Vibrato(MusicChannel *ch, MusicVoice *v) {
  const int8_t q = ch->vibratoPosition;
  const int d = ((ch->vibratoDepth * S3m_WaveValue(ch->waveControl & 3, q)) >> 5) & ~3;
  // The sign flips with the half of the cycle: a negative position lowers the pitch by raising the
  // period.
  v->periodDelta = q < 0 ? d : -d;
  v->flags |= MUSIC_FLAG_FREQUENCY;
}

void VibratoAndAdvance(MusicChannel *ch, MusicVoice *v) {
  Vibrato(ch, v);
  ch->vibratoPosition = S3m_Advance(ch->vibratoPosition, ch->vibratoSpeed);
}

// Slide of A, 5 and 6: up by x when the memory has a high nibble, else down by y.
void VolumeSlide(MusicChannel *ch, MusicVoice *v) {
  // Example: memory 0x20 raises the volume by 2, memory 0x05 lowers it by 5, and memory 0x25
  // raises it by 2, ignoring the low nibble.
  const int m = ch->volumeSlideMemory;
  v->volume = m > 15 ? std::min(v->volume + (m >> 4), 64) : std::max(v->volume - (m & 15), 0);
  v->flags |= MUSIC_FLAG_VOLUME;
}

void SetPeriod(MusicVoice *v, int period) { v->period = std::clamp(period, 1, kMaxPeriod); }

// One tick of an envelope walk (points, sustain hold, loop), then the value.
void EnvelopeStep(MusicEnvelopeState &st, const MusicEnvelope &e, bool keyOff, MusicVoice *v, uint8_t flag) {
  // st.value is 16.16 fixed point and st.delta is the change per tick. Once st.finished is set,
  // Envelopes stops calling this.
  if (st.point < e.count) {
    // At (or, after L moved it, past) the next point's tick.
    if (st.tick == 0 || st.tick >= e.ticks[st.point]) {
      // Equal point ticks could otherwise send a loop round for ever.
      for (int guard = 0; guard <= 2 * MUSIC_ENVELOPE_POINTS; ++guard) {
        // Bit 4 of the type enables the loop. Jumping back also resets the tick to the loop
        // start's tick, so the following segment is timed from there.
        if ((e.type & 4) && st.point == e.loopEnd) {
          st.point = e.loopStart;
          st.tick = e.ticks[st.point];
        }
        // On the last point the value is held and the envelope is marked finished.
        if (st.point >= e.count - 1) {
          st.point = e.count - 1;
          st.current = e.values[st.point];
          st.value = st.current << 16;
          st.finished = 1;
          v->flags |= flag;
          return;
        }
        // Sustain returns before ++st.tick, so every later call lands on the same point again and
        // holds it until keyOff is set.
        if ((e.type & 2) && st.point == e.sustainStart && !keyOff) {
          st.current = e.values[st.point];
          st.value = st.current << 16;
          v->flags |= flag;
          return;
        }
        const int span = e.ticks[st.point + 1] - e.ticks[st.point];
        // Example: values 64 to 0 over 16 ticks give (-64 << 16) / 16, which is -4 << 16, a fall
        // of 4 per tick. Two points on the same tick give a delta of 0.
        st.delta = span ? ((e.values[st.point + 1] - e.values[st.point]) << 16) / span : 0;
        st.value = e.values[st.point] << 16;
        ++st.point;
        // Keeps looping only while the new point's tick has already been reached, as happens with
        // equal ticks or a loop jump.
        if (st.point >= e.count || st.tick < e.ticks[st.point]) break;
      }
    } else {
      // Envelope values lie in 0..64; a walk never leaves that range.
      st.value = int(std::clamp<int64_t>(int64_t(st.value) + st.delta, 0, 64 << 16));
    }
  }
  st.current = st.value >> 16;
  ++st.tick;
  v->flags |= flag;
}

// Envelopes and fade-out, run on every tick.
void Envelopes(MusicSong *song, MusicChannel *ch, MusicVoice *v) {
  const MusicInstrument &ins = InstrumentOf(song, ch);
  // Bit 1 enables the envelope. With the volume envelope off, a key-off sets its level to 0, and
  // XmVolume then gives silence at once.
  if (!(ins.volume.type & 1)) {
    if (v->keyOff) v->volumeEnvelope.current = 0;
  } else if (!v->volumeEnvelope.finished) {
    EnvelopeStep(v->volumeEnvelope, ins.volume, v->keyOff, v, MUSIC_FLAG_VOLUME);
  }
  if ((ins.pan.type & 1) && !v->panEnvelope.finished) EnvelopeStep(v->panEnvelope, ins.pan, v->keyOff, v, MUSIC_FLAG_PAN);
  if (v->keyOff) {
    // Example: ins.fadeOut 1024 brings the level down from kFullFade to 0 in 64 ticks after a
    // key-off.
    v->fadeOut = std::max(v->fadeOut - ins.fadeOut, 0);
    v->flags |= MUSIC_FLAG_VOLUME;
  }
}

void ResetEnvelope(MusicEnvelopeState &st, int current) { st = MusicEnvelopeState{0, 0, current << 16, current, 0, 0}; }

// Values 0x10..0x50 set the volume directly: 0x10 gives 0 and 0x50 gives 64. The other commands
// take their high nibble as the command and their low nibble as the amount.
void VolumeColumnRow(MusicChannel *ch, MusicVoice *v, int vc) {
  const int y = vc & 15;
  if (vc >= 0x10 && vc <= 0x50) {
    v->volume = vc - 16;
    v->flags |= MUSIC_FLAG_VOLUME;
    return;
  }
  switch (vc >> 4) {
    case 0x6:
    // 8x and 9x act only here, on the row. 6x and 7x are applied again on each later tick by
    // VolumeColumnTick.
    case 0x8: v->volume = std::max(v->volume - y, 0); break;
    case 0x7:
    case 0x9: v->volume = std::min(v->volume + y, 64); break;
    case 0xA: ch->vibratoSpeed = y; break;
    case 0xB: ch->vibratoDepth = y; break;
    // Example: C15 sets the pan to 240.
    case 0xC: v->pan = y * 16; break;
    case 0xD: v->pan = std::max(v->pan - y, 0); break;
    case 0xE: v->pan = std::min(v->pan + y, 255); break;
    case 0xF:
      // Speed nibble y is stored times 16. A zero nibble keeps the previous speed.
      if (y) ch->portaSpeed = y * 16;
      // ch->period already holds the period of this row's note, worked out in RowUpdate, so that
      // note becomes the slide's target.
      ch->portaTarget = ch->period;
      // Clearing the trigger makes the voice slide toward the note instead of restarting on it.
      v->flags &= ~MUSIC_FLAG_TRIGGER;
      break;
    default: return;
  }
  // The pan commands C, D and E mark pan. Every other command that reaches this line marks volume.
  v->flags |= (vc >> 4) >= 0xC && (vc >> 4) <= 0xE ? MUSIC_FLAG_PAN : MUSIC_FLAG_VOLUME;
}

void VolumeColumnTick(MusicChannel *ch, MusicVoice *v, int vc) {
  const int y = vc & 15;
  switch (vc >> 4) {
    case 0x6: v->volume = std::max(v->volume - y, 0); v->flags |= MUSIC_FLAG_VOLUME; break;
    case 0x7: v->volume = std::min(v->volume + y, 64); v->flags |= MUSIC_FLAG_VOLUME; break;
    // Only the depth comes from this column; the speed is the one left by an earlier Ax or effect
    // 4.
    case 0xB:
      ch->vibratoDepth = y;
      VibratoAndAdvance(ch, v);
      break;
    case 0xD: v->pan = std::max(v->pan - y, 0); v->flags |= MUSIC_FLAG_PAN; break;
    case 0xE: v->pan = std::min(v->pan + y, 255); v->flags |= MUSIC_FLAG_PAN; break;
    case 0xF: S3m_TonePortamento(ch, v); break;
    default: break;
  }
}

// What an instrument byte, the volume column and a key-off do on the row (or a delayed note's tick).
void InstrumentRow(MusicSong *song, MusicChannel *ch, MusicVoice *v, const MusicNote &cell) {
  // Defaults come from ch->sampleIndex, which RowUpdate, or DelayedNote's caller, has already
  // mapped for this row.
  if (cell.instrument > 0) {
    const OSND_SAMPLE *s = SampleAt(song, ch->sampleIndex);
    v->volume = std::clamp(s->defVolume, 0, 64);
    v->pan = std::clamp(s->defPan, 0, 255);
    // Volume envelope state starts at 64, which is full. Pan envelope state starts at 32, which
    // XmPan treats as no shift.
    ResetEnvelope(v->volumeEnvelope, 64);
    ResetEnvelope(v->panEnvelope, 32);
    v->fadeOut = kFullFade;
    v->autoVibratoPosition = 0;
    v->autoVibratoSweep = 0;
    v->keyOff = 0;
    S3m_RestartWaves(ch);
    ch->tremorCounter = 0;
    v->flags |= MUSIC_FLAG_VOLUME | MUSIC_FLAG_PAN;
  }
  // Comes after the instrument defaults so that a column volume overrides the sample's default
  // volume.
  if (cell.volume) VolumeColumnRow(ch, v, cell.volume);
  if (cell.note == XM_KEY_OFF || cell.effect == kKeyOff) v->keyOff = 1;
  // Walking the envelopes here makes the row's own tick count as the first envelope tick.
  Envelopes(song, ch, v);
}

void AutoVibrato(MusicSong *song, MusicChannel *ch, MusicVoice *v) {
  const MusicInstrument &ins = InstrumentOf(song, ch);
  const int position = v->autoVibratoPosition & 255;
  int value;
  switch (ins.vibratoType & 3) {
    case 0: value = Music_Sine256(position); break;
    // The square wave is ±64. Cases 2 and 3 are opposite ramps: position 64 gives -32 with type 2
    // and +32 with type 3.
    case 1: value = position < 128 ? 64 : -64; break;
    case 2: value = (128 - ((position + 128) % 256)) >> 1; break;
    default: value = (128 - ((384 - position) % 256)) >> 1; break;
  }
  value *= ins.vibratoDepth;
  // The sweep ramps the depth in. Example: with a sweep of 4, the scaling goes 0/4, 1/4, 2/4, 3/4
  // and then 4/4 from the fifth call on.
  if (ins.vibratoSweep) value = value * v->autoVibratoSweep / ins.vibratoSweep;
  // Adds to rather than replaces periodDelta, so it stacks on any vibrato or arpeggio set earlier
  // in the same tick.
  v->periodDelta += value >> 6;
  v->autoVibratoSweep = std::min(v->autoVibratoSweep + 1, ins.vibratoSweep);
  v->autoVibratoPosition = (position + ins.vibratoRate) & 255;
  v->flags |= MUSIC_FLAG_FREQUENCY;
}

// Moves the volume envelope to tick p. Example: ticks {0, 10, 20} and p = 15 pick the segment
// 10..20, interpolate 5 ticks in, and set the tick to 15 and the next point to 2.
void EnvelopePosition(MusicSong *song, MusicChannel *ch, MusicVoice *v, int p) {
  const MusicEnvelope &e = InstrumentOf(song, ch).volume;
  if (!(e.type & 1)) return;
  MusicEnvelopeState &st = v->volumeEnvelope;
  int i = 0;
  while (i < e.count - 1 && e.ticks[i + 1] < p) ++i;
  if (i < e.count - 1) {
    const int span = e.ticks[i + 1] - e.ticks[i];
    st.delta = span ? ((e.values[i + 1] - e.values[i]) << 16) / span : 0;
    st.value = (e.values[i] << 16) + st.delta * std::max(p - e.ticks[i], 0);
    st.current = st.value >> 16;
    st.tick = std::max(p, e.ticks[i]);
    st.point = i + 1;
    st.finished = 0;
  } else {
    // A p past the last point, or an envelope with only one point, jumps to the final value and
    // ends the walk.
    st.current = e.values[std::max(e.count - 1, 0)];
    st.value = st.current << 16;
    st.finished = 1;
  }
}

// Codes 1-5 subtract 1, 2, 4, 8 or 16, and codes 9-13 add the same amounts. Codes 0 and 8 leave
// the volume as it is. Example: volume 48 with code 6 gives 32.
int RetriggerVolume(int volume, int code) {
  static const int kSteps[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
  switch (code & 15) {
    case 6: volume = volume * 2 / 3; break;
    case 7: volume /= 2; break;
    case 14: volume = volume * 3 / 2; break;
    case 15: volume *= 2; break;
    default: volume += kSteps[code & 15]; break;
  }
  return std::clamp(volume, 0, 64);
}

void ExtendedRow(MusicSong *song, MusicChannel *ch, MusicVoice *v, int x, int y) {
  switch (x) {
    case 0x1:
      if (y) ch->finePortaUpMemory = uint8_t(y);
      // The fine steps share the ×4 scale of effects 1 and 2 but are applied once, on the row
      // only.
      SetPeriod(v, v->period - ch->finePortaUpMemory * 4);
      break;
    case 0x2:
      if (y) ch->finePortaDownMemory = uint8_t(y);
      SetPeriod(v, v->period + ch->finePortaDownMemory * 4);
      break;
    // E4 replaces the low nibble of waveControl, which Vibrato reads through & 3. E7 replaces the
    // high nibble.
    case 0x4: ch->waveControl = uint8_t((ch->waveControl & 0xF0) | y); break;
    case 0x5:
      // This writes the finetune into the song's sample data, so it also applies to later notes on
      // that sample.
      if (ch->sampleIndex >= 0) song->sampleInfo[ch->sampleIndex].finetune = y;
      break;
    case 0x6:
      Music_PatternLoop(song, ch, y);
      break;
    case 0x7: ch->waveControl = uint8_t((ch->waveControl & 0x0F) | (y << 4)); break;
    case 0x8:
      v->pan = y * 16;
      v->flags |= MUSIC_FLAG_PAN;
      break;
    case 0xA:
      // EA and EB share one memory, so a zero parameter on either repeats the last fine slide
      // amount given to either.
      if (y) ch->fineVolumeMemory = uint8_t(y);
      v->volume = std::min(v->volume + ch->fineVolumeMemory, 64);
      v->flags |= MUSIC_FLAG_VOLUME;
      break;
    case 0xB:
      if (y) ch->fineVolumeMemory = uint8_t(y);
      v->volume = std::max(v->volume - ch->fineVolumeMemory, 0);
      v->flags |= MUSIC_FLAG_VOLUME;
      break;
    case 0xD:
      // This drops the low four flag bits the row set and restores the values saved in RowUpdate
      // before this row's changes. As a result, nothing of the new note is heard until TickEffect
      // reaches the delay tick.
      v->flags &= 0xF0;
      v->volume = ch->keptVolume;
      v->period = ch->keptPeriod;
      v->pan = ch->keptPan;
      break;
    // Example: y = 2 at speed 6 stores 12.
    case 0xE: song->patternDelay = y * song->speed; break;
    default: break;
  }
}

void RowEffect(MusicSong *song, MusicChannel *ch, MusicVoice *v, const MusicNote &cell) {
  const int p = cell.parameter, x = p >> 4, y = p & 15;
  switch (cell.effect) {
    case kPortaUp:
      if (p) ch->portaUpMemory = uint8_t(p);
      break;
    case kPortaDown:
      if (p) ch->portaDownMemory = uint8_t(p);
      break;
    case kTonePorta:
    case kPortaSlide:
      if (cell.effect == kTonePorta && p) ch->portaSpeed = p;
      if (cell.effect == kPortaSlide && p) ch->volumeSlideMemory = uint8_t(p);
      // Effects 3 and 5 share this path. Only 3 stores a slide speed and only 5 stores a volume
      // slide, which TickEffect applies on later ticks.
      S3m_HoldForPortamento(ch, v);
      break;
    case kVibrato:
      if (x) ch->vibratoSpeed = x;
      if (y) ch->vibratoDepth = y;
      Vibrato(ch, v);
      break;
    case kVibratoSlide:
      if (p) ch->volumeSlideMemory = uint8_t(p);
      Vibrato(ch, v);
      break;
    case kTremolo:
      if (x) ch->tremoloSpeed = x;
      if (y) ch->tremoloDepth = y;
      break;
    case kPan:
      v->pan = p;
      v->flags |= MUSIC_FLAG_PAN;
      break;
    case kOffset: {
      if (p) ch->sampleOffset = p;
      // The channel's sample: the dummy voice may still name a sample of a song freed since.
      S3m_SampleOffset(v, SampleAt(song, ch->sampleIndex), unsigned(ch->sampleOffset) * 256);
      break;
    }
    case kVolumeSlide:
      if (p) ch->volumeSlideMemory = uint8_t(p);
      break;
    case kJump: Music_PositionJump(song, p); break;
    case kVolume:
      v->volume = std::min(p, 64);
      v->flags |= MUSIC_FLAG_VOLUME;
      break;
    case kBreak: Music_PatternBreak(song, p); break;
    case kExtended:
      ExtendedRow(song, ch, v, x, y);
      break;
    case kSpeed:
      // Values below 32 set ticks per row; 32 and above go to Music_ApplyTempo.
      if (p < 32)
        song->speed = p;
      else
        Music_ApplyTempo(song, p);
      break;
    case kGlobalVolume:
      song->globalVolume = std::min(p, 64);
      v->flags |= MUSIC_FLAG_VOLUME;
      break;
    case kGlobalSlide:
      if (p) song->globalSlideMemory = uint8_t(p);
      break;
    case kEnvelopePosition: EnvelopePosition(song, ch, v, p); break;
    case kPanSlide:
      if (p) ch->panSlideMemory = uint8_t(p);
      v->flags |= MUSIC_FLAG_PAN;
      break;
    case kRetrigger:
      if (p) {
        // A zero parameter keeps the previous code and interval, so a bare effect 27 repeats them.
        ch->retriggerCode = x;
        ch->retriggerInterval = y;
      }
      break;
    case kTremor: S3m_TremorRow(ch, v, p); break;
    case kExtraFine:
      if (x == 1) {
        if (y) ch->extraFineUpMemory = uint8_t(y);
        // X1 and X2 move the period by the memory alone, a quarter of the step that E1 and E2 use.
        SetPeriod(v, v->period - ch->extraFineUpMemory);
      } else if (x == 2) {
        if (y) ch->extraFineDownMemory = uint8_t(y);
        SetPeriod(v, v->period + ch->extraFineDownMemory);
      }
      break;
    case kCallback: Music_QueueCallback(song, MUSIC_CALLBACK_ZXX, p); break;
    default: break;
  }
}

// v is passed by reference so the caller carries on with the voice Music_VoiceForNote returns.
void DelayedNote(MusicSong *song, MusicChannel *ch, MusicVoice *&v, const MusicNote &cell) {
  v = Music_VoiceForNote(song, ch, v, SampleAt(song, ch->sampleIndex));
  v->sampleToPlay = SampleAt(song, ch->sampleIndex);
  v->sampleIndex = ch->sampleIndex;
  v->period = ch->period;
  v->flags |= MUSIC_FLAG_TRIGGER | MUSIC_FLAG_FREQUENCY;
  // Applies the instrument defaults, the volume column and any key-off on the delay tick instead
  // of on the row.
  InstrumentRow(song, ch, v, cell);
}

void TickEffect(MusicSong *song, MusicChannel *ch, MusicVoice *&v, const MusicNote &cell) {
  const int p = cell.parameter, x = p >> 4, y = p & 15;
  const int tick = song->tick;
  switch (cell.effect) {
    case kArpeggio:
      // On each third tick starting with tick 0, the base note plays. The tick after it adds x
      // semitones, and the next adds y.
      if (p && tick % 3 != 0) {
        const int step = tick % 3 == 1 ? x : y;
        if (song->linearSlides) {
          // A linear period drops by 64 per semitone, matching Xm_NotePeriod. Example: x = 4 gives
          // -256.
          v->periodDelta = -64 * step;
        } else {
          const int f = Finetune(song, ch->sampleIndex);
          // Amiga periods are not evenly spaced, so the offset is the difference between two
          // looked-up note periods.
          v->periodDelta = Xm_NotePeriod(song, ch->realNote + step, f) - Xm_NotePeriod(song, ch->realNote, f);
        }
        v->flags |= MUSIC_FLAG_FREQUENCY;
      }
      break;
    case kPortaUp:
      v->periodDelta = 0;
      v->period = std::max(v->period - ch->portaUpMemory * 4, 56);
      v->flags |= MUSIC_FLAG_FREQUENCY;
      break;
    case kPortaDown:
      v->periodDelta = 0;
      SetPeriod(v, v->period + ch->portaDownMemory * 4);
      v->flags |= MUSIC_FLAG_FREQUENCY;
      break;
    case kTonePorta: S3m_TonePortamento(ch, v); break;
    case kVibrato: VibratoAndAdvance(ch, v); break;
    case kPortaSlide:
      S3m_TonePortamento(ch, v);
      VolumeSlide(ch, v);
      break;
    case kVibratoSlide:
      VibratoAndAdvance(ch, v);
      VolumeSlide(ch, v);
      break;
    case kTremolo: S3m_Tremolo(ch, v); break;
    case kVolumeSlide: VolumeSlide(ch, v); break;
    case kExtended:
      switch (x) {
        case 0x9:
          // E9y sets the trigger on each tick that is a multiple of y. y = 0 does nothing.
          if (y && tick % y == 0) v->flags |= MUSIC_FLAG_TRIGGER | MUSIC_FLAG_VOLUME | MUSIC_FLAG_FREQUENCY;
          break;
        case 0xC:
          if (tick == y) {
            v->volume = 0;
            v->flags |= MUSIC_FLAG_VOLUME;
          }
          break;
        case 0xD:
          // Only the ticks before the note are held: after it, its
          // envelopes and fade-out must be heard.
          if (tick == y)
            DelayedNote(song, ch, v, cell);
          else if (tick < y)
            v->flags &= 0xF0;
          break;
        default: break;
      }
      break;
    // No voice flags are set here; ApplyAll sees that the global volume changed and marks every
    // voice.
    case kGlobalSlide: {
      const int m = song->globalSlideMemory;
      song->globalVolume = m > 15 ? std::min(song->globalVolume + (m >> 4), 64)
                                  : std::max(song->globalVolume - (m & 15), 0);
      break;
    }
    case kPanSlide: {
      const int m = ch->panSlideMemory;
      v->pan = m > 15 ? std::min(v->pan + (m >> 4), 255) : std::max(v->pan - (m & 15), 0);
      v->flags |= MUSIC_FLAG_PAN;
      break;
    }
    case kRetrigger:
      // An interval of 0 turns the retrigger off.
      if (ch->retriggerInterval != 0 && tick % ch->retriggerInterval == 0) {
        v->volume = RetriggerVolume(v->volume, ch->retriggerCode);
        v->flags |= MUSIC_FLAG_TRIGGER | MUSIC_FLAG_VOLUME;
      }
      break;
    case kTremor: S3m_Tremor(ch, v); break;
    default: break;
  }
}

// Volume, pan and frequency of an XM voice.
int XmVolume(MusicSong *song, const MusicChannel *, const MusicVoice *v) {
  const double volume = std::clamp(v->volume + v->volumeDelta, 0, 64);
  const double envelope = std::clamp(v->volumeEnvelope.current, 0, 64);
  const double global = std::clamp(song->globalVolume, 0, 64);
  // The full-scale product 64 × 64 × 65536 × 64 is 2^34, and the divisor is 2^43. At full levels
  // the result is therefore masterVolume × 255 / 512.
  return int(std::lround(volume * envelope * double(v->fadeOut) * global * double(song->masterVolume) * 255.0 /
                         8796093022208.0));
}

int XmPan(MusicSong *, const MusicChannel *, const MusicVoice *v) {
  const int pan = std::clamp(v->pan, 0, 255);
  const int envelope = std::clamp(v->panEnvelope.current, 0, 64);
  // The envelope's swing is scaled by how far the pan is from the nearest edge. Example: a centre
  // pan of 128 with envelope 64 gives 128 + 4 × 32, clamped to 255. A pan of 0 is never shifted.
  return std::clamp((128 - std::abs(pan - 128)) / 32 * (envelope - 32) + pan, 0, 255);
}

int XmFrequency(MusicSong *song, const MusicChannel *, const MusicVoice *v) {
  const int period = std::max(1, v->period + v->periodDelta);
  // Linear: 768 period units make one octave, and period 4608 gives 8363 Hz. Amiga: the rate is
  // 14317056 divided by the period.
  int hz = song->linearSlides ? int(std::lround(8363.0 * std::exp2((4608.0 - period) / 768.0)))
                              : 14317056 / period;
  hz = std::min(hz, 1 << 24);
  // A negative rate signals that the voice's channel is playing the sample backwards.
  return v->channel && v->channel->direction == OSND_DIR_BACKWARD ? -hz : hz;
}

const MusicVoiceLaw kXmLaw{XmVolume, XmPan, XmFrequency};

// Voices are applied once every channel has run its effects, so that a
// global volume change (G, H) is heard on every channel in the same tick.
void ApplyAll(MusicSong *song, int globalVolumeBefore) {
  for (int c = 0; c < song->channelCount; ++c) {
    MusicChannel *ch = &song->songChannels[c];
    if (song->globalVolume != globalVolumeBefore)
      for (OsndListNode *n = ch->voices.next; n && n != &ch->voices; n = n->next)
        MusicVoice_FromLink(n)->flags |= MUSIC_FLAG_VOLUME;
    Music_ApplyVoices(song, ch, &kXmLaw);
  }
}

void RowUpdate(MusicSong *song) {
  const int globalVolume = song->globalVolume;
  for (int c = 0; c < song->channelCount; ++c) {
    MusicChannel *ch = &song->songChannels[c];
    const MusicNote cell = *Music_CurrentCell(song, c);
    const bool porta = IsPorta(cell);
    if (cell.instrument > 0) {
      // With portamento the channel keeps its old instrument and note, but the instrument callback
      // is still queued.
      if (!porta) ch->instrument = uint8_t(cell.instrument - 1);
      Music_QueueCallback(song, MUSIC_CALLBACK_INSTRUMENT, cell.instrument);
    }
    if (HasNote(cell) && !porta) ch->note = uint8_t(cell.note - 1);
    // Remapped on every row, even without a note, since the note or instrument may have changed.
    ch->sampleIndex = MappedSample(song, ch);
    MusicVoice *v = Music_FirstVoice(ch);
    if (!porta) {
      v->sampleToPlay = SampleAt(song, ch->sampleIndex);
      v->sampleIndex = ch->sampleIndex;
    }
    // Saved before this row's changes so that a delayed note (ED) can restore them.
    ch->keptPeriod = v->period;
    ch->keptPan = v->pan;
    ch->keptVolume = v->volume;
    if (ch->previousEffect == kTremolo && cell.effect != kTremolo)
      v->volume = std::clamp(v->volume + v->volumeDelta, 0, 64);
    ch->previousEffect = cell.effect;
    v->volumeDelta = 0;
    v->flags = 0;
    if (HasNote(cell)) {
      // A portamento on the dummy voice has nothing to slide, so it starts the note as a new
      // voice.
      if (!porta || v == Music_DummyVoice()) {
        v = Music_VoiceForNote(song, ch, v, SampleAt(song, ch->sampleIndex));
        v->sampleToPlay = SampleAt(song, ch->sampleIndex);
        v->sampleIndex = ch->sampleIndex;
      }
      // The sample's relative note shifts the note played. Example: cell note 49 with relative
      // note -12 gives realNote 36.
      ch->realNote = std::clamp(RelativeNote(song, ch->sampleIndex) + cell.note - 1, 0, 118);
      ch->period = Xm_NotePeriod(song, ch->realNote, Finetune(song, ch->sampleIndex));
      // With portamento the voice keeps its current period; ch->period holds the new note's period
      // for Fx to aim at.
      if (!porta) v->period = ch->period;
      v->flags = MUSIC_FLAG_TRIGGER;
    }
    v->flags |= MUSIC_FLAG_VOLUME | MUSIC_FLAG_FREQUENCY;
    v->periodDelta = 0;
    // The order matters: instrument defaults and the volume column come first, effects can then
    // override them, and auto-vibrato adds to whatever offset the effects left.
    InstrumentRow(song, ch, v, cell);
    RowEffect(song, ch, v, cell);
    AutoVibrato(song, ch, v);
  }
  ApplyAll(song, globalVolume);
}

void TickEffects(MusicSong *song) {
  const int globalVolume = song->globalVolume;
  for (int c = 0; c < song->channelCount; ++c) {
    MusicChannel *ch = &song->songChannels[c];
    MusicVoice *v = Music_FirstVoice(ch);
    const MusicNote &cell = *Music_CurrentCell(song, c);
    // Offsets are cleared on every tick, so vibrato, tremolo and arpeggio change the level or
    // pitch for one tick only.
    v->volumeDelta = 0;
    v->periodDelta = 0;
    v->flags = 0;
    Envelopes(song, ch, v);
    VolumeColumnTick(ch, v, cell.volume);
    TickEffect(song, ch, v, cell);
    AutoVibrato(song, ch, v);
  }
  ApplyAll(song, globalVolume);
}

void Tick(MusicSong *song) { Music_CommonTick(song, 0, RowUpdate, TickEffects); }

}  // namespace

int Xm_NotePeriod(const MusicSong *song, int realNote, int finetune) {
  // 64 units per note. Example: realNote 48 with finetune 0 gives 4608, which XmFrequency turns
  // into 8363 Hz.
  if (song->linearSlides) return 7680 - realNote * 64 - finetune / 2;
  // r is clamped to MUSIC_NOTES - 2, so the table index r + 2 is at most MUSIC_NOTES.
  const int r = std::clamp(realNote, 0, MUSIC_NOTES - 2);
  const int t = kMusicPeriodTable[r + 1];
  // Finetune counts 128ths of the gap to a neighbouring note. A negative finetune steps toward
  // entry r, and a zero or positive one toward entry r + 2.
  if (finetune < 0 && r > 0) return t + (t - kMusicPeriodTable[r]) * finetune / 128;
  return t + (kMusicPeriodTable[r + 2] - t) * finetune / 128;
}

// From here on, the song's ticks go through Music_CommonTick, with RowUpdate on rows and
// TickEffects on the ticks between them.
void Xm_InstallPlayer(MusicSong *song) { song->tickCallback = Tick; }
