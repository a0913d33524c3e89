/*
 * Reads RIFF WAVE files as streams and as whole samples. FormatWav_WalkChunks walks the chunk list
 * and gathers the format, the first "data" chunk, cue points with their "adtl" labels, and the
 * first "smpl" loop. FormatWav_OpenStream uses it to fill an OsndFormatInfo. It picks one of three
 * paths: 8- or 16-bit PCM passed through as is, IMA ADPCM, or a WavConverter; for the last two it
 * keeps a heap WavState that FormatWav_DecodeBlock decodes with and FormatWav_Close frees.
 * OsndFormatWav_LoadSample opens the stream, reads the whole data chunk into a locked sample,
 * decodes or copies it, then sets loop points and frees the state.
 */
#include "sound/src/format/format_wav.h"

#include "sound/src/channel/osnd_sample.h"
#include "sound/src/format/format_imaadpcm.h"
#include "sound/src/format/format_wav_convert.h"
#include "sound/src/system/system_string.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kTagPcm = 1;
constexpr int kTagIma = 0x11;
// An extensible format's real tag is taken from the first byte of its subformat, at offset 24 of
// the "fmt " body.
constexpr int kTagExtensible = 0xFFFE;

// Decoding state of a WAV stream: IMA ADPCM blocks or a converter.
struct WavState {
  // When false, a decoding state relies on converter.tag being nonzero, which is how
  // FormatWav_OpenStream decides whether to keep a state at all.
  bool ima;
  WavFormat format;
  WavConverter converter;
};

uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

bool ReadExact(SystemFileHandle *f, void *buffer, int bytes) { return SystemFile_Read(buffer, 1, bytes, f) == bytes; }

// listData is the offset of the LIST body, and sync points are matched by id among the first
// cueCount. An "adtl" list seen before the "cue " chunk therefore names nothing.
void ReadLabels(SystemFileHandle *f, int64_t listData, uint32_t listSize, OsndSyncList *sync, uint32_t cueCount) {
  int64_t sub = listData + 4;  // after the list type
  for (int guard = 0; guard < 4096 && sub - listData + 4 < int64_t(listSize); ++guard) {
    SystemFile_Seek(f, sub, SEEK_SET);
    uint8_t h[12];
    if (!ReadExact(f, h, 8)) return;
    const uint32_t size = U32(h + 4);
    // Larger sizes end the walk so offsets and int read lengths stay in range.
    if (size > 0x7FFFFFFF) return;
    if (std::memcmp(h, "labl", 4) == 0 && size >= 4 && ReadExact(f, h + 8, 4)) {
      const uint32_t id = U32(h + 8);
      for (uint32_t i = 1; i <= cueCount; ++i) {
        OsndSyncPoint *p = OsndStream_GetSyncPoint(sync, int(i));
        if (!p || p == &sync->tail) break;
        if (p->id != id) continue;
        char text[256] = {};
        // The text is capped at 255 bytes so the terminator fits. A "labl" of size 10 reads 6
        // bytes after its id.
        const int length = int(std::min<uint32_t>(size - 4, 255));
        const int got = SystemFile_Read(text, 1, length, f);
        text[std::max(got, 0)] = '\0';
        std::memcpy(p->name, text, sizeof p->name);
        break;
      }
    }
    // Chunks are padded to even sizes, so a size of 7 moves the cursor 16 bytes.
    sub += 8 + int64_t(size) + (size & 1);
  }
}

// Only IMA ADPCM gets format-specific checks here. PCM widths and other tags are checked by
// FormatWav_OpenStream or the converter.
bool Validate(const WavFormat &w) {
  if (w.channels < 1 || w.rate < 1 || w.rate > 1000000 || w.blockAlign < 1) return false;
  if (w.tag == kTagIma) {
    return w.bits == 4 && w.channels <= 2 && w.samplesPerBlock >= 1 &&
           w.blockAlign >= ImaAdpcm_MinimumBlockAlign(w.channels, w.samplesPerBlock);
  }
  return true;
}

}  // namespace

// Every output pointer may be null. Returns true only when a "data" chunk was found, plus a "fmt "
// chunk when format is asked for. A missing "data" chunk returns false without setting an error.
bool FormatWav_WalkChunks(SystemFileHandle *f, WavFormat *format, int64_t *dataOffset, uint32_t *dataLength,
                          OsndSyncList *sync, uint32_t *loopStart, uint32_t *loopEnd) {
  uint8_t riff[12];
  SystemFile_Seek(f, 0, SEEK_SET);
  if (!ReadExact(f, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0) return Osnd_Fail(OSND_ERR_FILE_FORMAT);
  // The RIFF size counts from offset 8, so a size of 36 ends the walk at byte 44.
  const int64_t riffEnd = 8 + int64_t(U32(riff + 4));
  int64_t data = -1;
  uint32_t dataSize = 0, cueCount = 0;
  bool haveFormat = false;
  int64_t header = 12;
  // The guard caps the work on files made of many tiny chunks.
  for (int guard = 0; guard < 65536 && header < riffEnd; ++guard) {
    SystemFile_Seek(f, header, SEEK_SET);
    uint8_t h[8];
    if (!ReadExact(f, h, 8)) break;  // a short read ends the walk
    const uint32_t size = U32(h + 4);
    if (size > 0x7FFFFFFF) break;
    if (std::memcmp(h, "fmt ", 4) == 0 && format && size >= 16) {
      // The buffer is zero-filled, so fields beyond a short chunk read as 0.
      uint8_t b[40] = {};
      SystemFile_Read(b, 1, int(std::min<uint32_t>(size, 40)), f);
      WavFormat w{};
      w.tag = U16(b);
      w.channels = U16(b + 2);
      w.rate = U32(b + 4);
      w.bytesPerSecond = U32(b + 8);
      w.blockAlign = U16(b + 12);
      w.bits = U16(b + 14);
      // In an IMA "fmt " body, offset 16 holds the extra size and offset 18 holds the samples per
      // block.
      w.samplesPerBlock = size >= 20 ? U16(b + 18) : 0;
      if (w.tag == kTagExtensible) w.tag = size >= 25 ? b[24] : 0;
      *format = w;
      haveFormat = true;
    } else if (std::memcmp(h, "data", 4) == 0 && data == -1) {
      data = header + 8;
      dataSize = size;
    } else if (std::memcmp(h, "cue ", 4) == 0 && sync) {
      uint8_t c[24];
      if (size >= 4 && ReadExact(f, c, 4)) {
        // The count is capped to the 24-byte entries the chunk holds: size 52 allows 2. Each entry
        // has its id at offset 0 and its sample position at offset 20.
        const uint32_t count = std::min<uint32_t>(U32(c), (size - 4) / 24);
        if (count > 0) {
          // Earlier points are replaced only by a "cue " chunk that has entries.
          OsndStream_FreeSyncPoints(sync);
          cueCount = 0;
          for (uint32_t i = 0; i < count && ReadExact(f, c, 24); ++i) {
            OsndSyncPoint *p = OsndStream_AddSyncPointNode(sync, U32(c + 20), "");
            if (!p) break;
            p->id = U32(c);
            ++cueCount;
          }
        }
      }
    } else if (std::memcmp(h, "LIST", 4) == 0 && sync && size >= 4) {
      uint8_t type[4];
      if (ReadExact(f, type, 4) && std::memcmp(type, "adtl", 4) == 0) ReadLabels(f, header + 8, size, sync, cueCount);
    } else if (std::memcmp(h, "smpl", 4) == 0) {
      uint8_t s[60];
      // The 36-byte "smpl" header is followed by the first loop record, whose start and end sit at
      // offsets 44 and 48.
      if (size >= 60 && ReadExact(f, s, 60) && loopStart && loopEnd) {
        *loopStart = U32(s + 44);
        *loopEnd = U32(s + 48);
      }
    }
    header += 8 + int64_t(size) + (size & 1);
  }
  if (format && !haveFormat) return Osnd_Fail(OSND_ERR_FILE_FORMAT);
  // A missing "data" chunk leaves the error unset; callers set one themselves.
  if (data < 0) return false;
  // A "data" size beyond the end of the file is cut to what the file holds.
  SystemFile_Seek(f, 0, SEEK_END);
  const int64_t fileEnd = SystemFile_Tell(f);
  // For example, data at 44 with a size of 1000 in a 500-byte file becomes 456.
  if (data + int64_t(dataSize) > fileEnd) dataSize = uint32_t(std::max<int64_t>(0, fileEnd - data));
  if (dataOffset) *dataOffset = data;
  if (dataLength) *dataLength = dataSize;
  return true;
}

bool FormatWav_OpenStream(OsndFormatInfo *info) {
  WavFormat w{};
  int64_t dataOffset = -1;
  uint32_t dataLength = 0, loopStart = 0, loopEnd = 0;
  if (!FormatWav_WalkChunks(info->file, &w, &dataOffset, &dataLength, info->syncPoints, &loopStart, &loopEnd)) {
    if (info->syncPoints) OsndStream_FreeSyncPoints(info->syncPoints);
    // This covers the walk that failed without setting an error, such as one that found no "data"
    // chunk.
    if (gOsndError.lastError == OSND_ERR_NONE) Osnd_SetError(OSND_ERR_FILE_FORMAT);
    return false;
  }
  // Sync points the walk collected are released on every refusal after it.
  auto refuse = [&](int code) {
    if (info->syncPoints) OsndStream_FreeSyncPoints(info->syncPoints);
    return Osnd_Fail(code);
  };
  if (w.tag == 0x50 || w.tag == 0x55) return refuse(OSND_ERR_FILE_FORMAT);  // MPEG audio: the MPEG reader's
  if (!Validate(w)) return refuse(OSND_ERR_FILE_FORMAT);
  WavState state{};
  uint64_t decoded;
  int outBits = 16;
  if (w.tag == kTagPcm && (w.bits == 8 || w.bits == 16)) {
    // The block size must be exactly one frame: stereo 16-bit needs 4.
    if (w.channels > 2 || w.blockAlign != w.channels * w.bits / 8) return refuse(OSND_ERR_FILE_FORMAT);
    decoded = dataLength;
    outBits = w.bits;
  } else if (w.tag == kTagIma) {
    const uint64_t blocks = dataLength / uint32_t(w.blockAlign);
    // Only whole blocks count. For example, 1000 bytes with blockAlign 256 and 505 samples per
    // block in mono gives 3 blocks of 1010 bytes, 3030 in all; the trailing 232 bytes are dropped.
    decoded = blocks * uint64_t(w.samplesPerBlock) * uint64_t(w.channels) * 2;
    state.ima = true;
  } else {
    if (!WavConverter_Open(w.tag, w.bits, w.channels, w.blockAlign, &state.converter))
      return refuse(OSND_ERR_FILE_FORMAT);
    decoded = WavConverter_Size(&state.converter, dataLength);
  }
  // Larger lengths would not survive the later int and 32-bit casts.
  if (decoded > 0x7FFFFFFF) return refuse(OSND_ERR_FILE_BAD);
  info->state = nullptr;
  // Plain PCM keeps no state; FormatWav_DecodeBlock then yields nothing and LoadSample reads the
  // bytes raw.
  if (state.ima || state.converter.tag) {
    auto *copy = static_cast<WavState *>(OSND_ALLOC(int(sizeof(WavState))));
    if (!copy) return refuse(OSND_ERR_MEMORY);
    state.format = w;
    *copy = state;
    info->state = copy;
  }
  // The masked bits are cleared before the width, sign and channel layout are set afresh.
  unsigned mode = info->mode & ~0x1F8u;
  mode |= outBits == 8 ? (OSND_MODE_8BITS | OSND_MODE_UNSIGNED) : (OSND_MODE_16BITS | OSND_MODE_SIGNED);
  mode |= w.channels == 1 ? OSND_MODE_MONO : OSND_MODE_STEREO;
  info->mode = mode;
  info->rate = int(w.rate);
  info->channels = w.channels;
  info->dataLength = dataLength;
  info->decodedLength = uint32_t(decoded);
  info->dataOffset = uint32_t(dataOffset);
  info->blockSize = w.blockAlign;
  info->lengthMs = 0;
  info->loopStart = loopStart;
  info->loopEnd = loopEnd;
  info->source = OSND_SOURCE_WAV;
  info->callbacks.close = FormatWav_Close;
  info->callbacks.reset = nullptr;
  return true;
}

bool FormatWav_Close(void *state) {
  OSND_FREE_MEM(state);
  return true;
}

// *destinationBytes holds the room on entry and the bytes written on return.
bool FormatWav_DecodeBlock(void *p, const uint8_t *source, int sourceBytes, uint8_t *destination,
                           int *destinationBytes) {
  auto *state = static_cast<WavState *>(p);
  const int room = std::max(*destinationBytes, 0);
  *destinationBytes = 0;
  if (!state) return true;
  if (state->ima) {
    const WavFormat &w = state->format;
    const int blockBytes = w.samplesPerBlock * w.channels * 2;
    // This takes whole blocks up to the smaller of source and room. For example, 1024 source bytes
    // at blockAlign 256 allow 4 blocks, but room 2000 with 1010-byte blocks allows 1.
    const int blocks = std::min(sourceBytes / w.blockAlign, blockBytes > 0 ? room / blockBytes : 0);
    auto *out = reinterpret_cast<int16_t *>(destination);
    // A damaged block header ends this call; the size reported stays whole so
    // that positions keep their pace.
    if (w.channels == 1)
      ImaAdpcm_DecodeMono(source, out, blocks, w.blockAlign, w.samplesPerBlock, 1);
    else
      ImaAdpcm_DecodeStereo(source, out, blocks, w.blockAlign, w.samplesPerBlock);
    *destinationBytes = blocks * blockBytes;
    return true;
  }
  *destinationBytes = WavConverter_Convert(&state->converter, source, sourceBytes, reinterpret_cast<int16_t *>(destination), room);
  return true;
}

OSND_SAMPLE *OsndFormatWav_LoadSample(SystemFileHandle *file, int index, unsigned mode, const char *name) {
  OsndFormatInfo info{};
  info.file = file;
  info.mode = mode;
  if (!FormatWav_OpenStream(&info)) {
    Osnd_SetError(OSND_ERR_FILE_FORMAT);
    return nullptr;
  }
  const unsigned m = info.mode;
  // Decoded bytes are turned into frames: 4000 bytes of 16-bit stereo gives 1000.
  uint32_t samples = info.decodedLength;
  if (m & OSND_MODE_16BITS) samples /= 2;
  if (m & OSND_MODE_STEREO) samples /= 2;
  if (samples < 1) {
    FormatWav_Close(info.state);
    Osnd_SetError(OSND_ERR_FILE_BAD);
    return nullptr;
  }
  OSND_SAMPLE *sample =
      OsndFormat_AllocSample(index, int(samples), m & ~(OSND_MODE_UNSIGNED | OSND_MODE_IMA_ADPCM), mode, info.rate);
  if (!sample) {
    FormatWav_Close(info.state);
    return nullptr;
  }
  void *p1 = nullptr, *p2 = nullptr;
  unsigned l1 = 0, l2 = 0;
  // Only the first region is filled, so the lock must return p1.
  if (!OSND_Sample_Lock(sample, 0, int(info.decodedLength), &p1, &p2, &l1, &l2) || !p1) {
    FormatWav_Close(info.state);
    OsndSample_Destroy(sample);
    Osnd_SetError(OSND_ERR_MEMORY);
    return nullptr;
  }
  // The walk left the file at its end, so reading starts again at the data.
  SystemFile_Seek(file, info.dataOffset, SEEK_SET);
  int produced = 0;
  if (info.state) {
    // The whole data chunk is read in one go and decoded in a single call.
    auto *buffer = static_cast<uint8_t *>(OSND_ALLOC(int(info.dataLength) + 1));
    if (!buffer) {
      OSND_Sample_Unlock(sample, p1, p2, l1, l2);
      FormatWav_Close(info.state);
      OsndSample_Destroy(sample);
      Osnd_SetError(OSND_ERR_MEMORY);
      return nullptr;
    }
    const int got = std::max(0, SystemFile_Read(buffer, 1, int(info.dataLength), file));
    // The decoder gets the whole locked region as room.
    produced = int(l1);
    FormatWav_DecodeBlock(info.state, buffer, got, static_cast<uint8_t *>(p1), &produced);
    OSND_FREE_MEM(buffer);
  } else {
    const int element = (m & OSND_MODE_16BITS) ? 2 : 1;
    produced = std::max(0, SystemFile_Read(p1, element, int(l1) / element, file));
    if (m & OSND_MODE_8BITS) {
      auto *bytes = static_cast<uint8_t *>(p1);
      // 8-bit WAV data is unsigned, and flipping the top bit makes it signed: 0x80 (silence)
      // becomes 0x00 and 0xFF becomes 0x7F.
      for (unsigned i = 0; i < l1; ++i) bytes[i] ^= 0x80;
    }
  }
  // A short file leaves silence behind what it held.
  if (unsigned(produced) < l1) std::memset(static_cast<uint8_t *>(p1) + produced, 0, l1 - unsigned(produced));
  OSND_Sample_Unlock(sample, p1, p2, l1, l2);
  sample->mode = (sample->mode & ~OSND_MODE_UNSIGNED) | OSND_MODE_SIGNED;
  // For example, a "smpl" loop of 100..5000 in a 4000-frame sample becomes 100..3999, and the mode
  // turns to looping unless the caller asked for LOOP_OFF.
  if (info.loopEnd > info.loopStart && info.loopStart < samples) {
    OsndSample_SetLoopPoints(sample, int(info.loopStart), int(std::min(info.loopEnd, samples - 1)));
    if (!(mode & OSND_MODE_LOOP_OFF))
      OsndSample_SetMode(sample, OSND_MODE_LOOP_NORMAL);
  } else if (samples > 1) {
    // Without a usable loop, the points span the whole sample but the mode is left unchanged.
    OsndSample_SetLoopPoints(sample, 0, int(samples) - 1);
  }
  // The state is freed on success too; the sample keeps no link to it.
  FormatWav_Close(info.state);
  return OsndFormat_LoadedSample(sample, name);
}
