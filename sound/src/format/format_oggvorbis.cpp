/*
 * Decodes Ogg Vorbis through libvorbisfile, which reads the engine's file handle through the
 * callbacks below. FormatOggVorbis_OpenStream checks for the "OggS" magic and opens the decoder.
 * It then fills the OsndFormatInfo with a 16-bit signed mono or stereo format, the rate and
 * lengths, and the decoder as state, with FormatOggVorbis_Close as its close callback.
 * FormatOggVorbis_Read, FormatOggVorbis_Seek and FormatOggVorbis_Close all act on that state.
 * OsndFormatOggVorbis_LoadSample decodes a whole file into a sample in memory and closes the
 * decoder again.
 */
#include "sound/src/format/format_oggvorbis.h"

#include "sound/src/channel/osnd_sample.h"
#include "sound/src/format/format_tag.h"
#include "sound/src/system/system_string.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace {

// A hole is a gap in the data (a lost page); decoding goes on after it. Many
// holes in a row mean the data is damaged beyond use.
constexpr int kMaxHoles = 64;

size_t ReadProc(void *buffer, size_t size, size_t count, void *source) {
  if (size == 0 || count == 0) return 0;
  // The byte count is capped to fit the engine's int read, and the result is converted back to
  // whole items: with size 1 and 4096 requested, 4000 bytes read returns 4000. A failed read
  // returns 0.
  const int64_t bytes = int64_t(std::min<size_t>(size * count, 0x7FFFFFFF));
  const int got = SystemFile_Read(buffer, 1, int(bytes), static_cast<SystemFileHandle *>(source));
  return got > 0 ? size_t(got) / size : 0;
}

int SeekProc(void *source, ogg_int64_t offset, int whence) {
  auto *file = static_cast<SystemFileHandle *>(source);
  // The library expects 0 on success and -1 on failure.
  return SystemFile_Seek(file, offset, whence) < 0 ? -1 : 0;
}

long TellProc(void *source) { return long(SystemFile_Tell(static_cast<SystemFileHandle *>(source))); }

// No close procedure is given, so clearing the decoder never closes the engine's handle.
const ov_callbacks kCallbacks = {ReadProc, SeekProc, nullptr, TellProc};

}  // namespace

bool FormatOggVorbis_OpenStream(OsndFormatInfo *info) {
  SystemFileHandle *file = info->file;
  if (!file) return Osnd_Fail(OSND_ERR_FILE_FORMAT);
  char magic[4] = {};
  SystemFile_Seek(file, 0, SEEK_SET);
  if (SystemFile_Read(magic, 1, 4, file) != 4 || std::memcmp(magic, "OggS", 4) != 0)
    return Osnd_Fail(OSND_ERR_FILE_FORMAT);
  auto *vf = static_cast<OggVorbis_File *>(OSND_ALLOC(int(sizeof(OggVorbis_File))));
  if (!vf) return Osnd_Fail(OSND_ERR_MEMORY);
  // The file length is measured, then the file is rewound so the decoder opens from the start.
  SystemFile_Seek(file, 0, SEEK_END);
  const int64_t fileLength = SystemFile_Tell(file);
  SystemFile_Seek(file, 0, SEEK_SET);
  if (ov_open_callbacks(file, vf, nullptr, 0, kCallbacks) < 0) {
    OSND_FREE_MEM(vf);
    return Osnd_Fail(OSND_ERR_FILE_FORMAT);
  }
  vorbis_info *vi = ov_info(vf, -1);
  const ogg_int64_t total = ov_pcm_total(vf, 0);
  // Streams with more than two channels, no frames, more frames than fit in an int, or a rate
  // below 1 are refused, and the decoder is freed.
  if (!vi || vi->channels < 1 || vi->channels > 2 || total <= 0 || total > 0x7FFFFFFF || vi->rate < 1) {
    FormatOggVorbis_Close(vf);
    return Osnd_Fail(OSND_ERR_FILE_FORMAT);
  }
  if (info->tags) OsndTag_AddVorbisComments(ov_comment(vf, -1), info->tags);
  // The caller's other mode bits are kept; the output is always 16-bit signed.
  unsigned mode = info->mode & ~(OSND_MODE_8BITS | OSND_MODE_MONO | OSND_MODE_STEREO | OSND_MODE_UNSIGNED);
  mode |= OSND_MODE_16BITS | OSND_MODE_SIGNED | (vi->channels == 1 ? OSND_MODE_MONO : OSND_MODE_STEREO);
  info->mode = mode;
  info->rate = int(vi->rate);
  info->channels = vi->channels;
  // dataLength is the whole file length capped at 32 bits. decodedLength counts frames of the
  // first logical stream.
  info->dataLength = uint32_t(std::min<int64_t>(fileLength, 0xFFFFFFFF));
  info->decodedLength = uint32_t(total);
  info->state = vf;
  info->blockSize = 0;
  info->dataOffset = uint32_t(std::max<ogg_int64_t>(0, ov_raw_tell(vf)));
  const double seconds = ov_time_total(vf, -1);
  // A stream of 2.5 seconds gives 2500 ms.
  info->lengthMs = seconds > 0 ? int(seconds * 1000.0) : 0;
  info->loopStart = info->loopEnd = 0;
  info->source = OSND_SOURCE_OGG;
  info->callbacks.close = FormatOggVorbis_Close;
  info->callbacks.reset = nullptr;
  return true;
}

bool FormatOggVorbis_Read(void *state, uint8_t *destination, int *bytes) {
  auto *vf = static_cast<OggVorbis_File *>(state);
  const int want = *bytes;
  *bytes = 0;
  if (!vf || want <= 0) return vf != nullptr;
  for (int holes = 0; holes < kMaxHoles; ++holes) {
    // The arguments ask for little-endian, 2-byte, signed output; the result is the number of
    // bytes written.
    const long got = ov_read(vf, reinterpret_cast<char *>(destination), want, 0, 2, 1, nullptr);
    // A hole is skipped and decoding is tried again, up to kMaxHoles times. The end of the stream
    // or an error returns false with zero bytes.
    if (got == OV_HOLE) continue;
    if (got <= 0) return false;
    *bytes = int(got);
    return true;
  }
  return false;
}

bool FormatOggVorbis_Close(void *state) {
  auto *vf = static_cast<OggVorbis_File *>(state);
  if (!vf) return false;
  // The engine closes its own file handle; the library must not.
  vf->datasource = nullptr;
  ov_clear(vf);
  OSND_FREE_MEM(vf);
  return true;
}

bool FormatOggVorbis_Seek(void *state, bool bySample, int64_t value, bool lapping, uint32_t *pcmPosition) {
  auto *vf = static_cast<OggVorbis_File *>(state);
  if (!vf) return false;
  int result;
  // bySample chooses a PCM-frame seek over a raw byte seek; lapping picks the variants that
  // crossfade with the audio already decoded.
  if (bySample)
    result = lapping ? ov_pcm_seek_lap(vf, value) : ov_pcm_seek(vf, value);
  else
    result = lapping ? ov_raw_seek_lap(vf, value) : ov_raw_seek(vf, value);
  if (result != 0) return false;
  *pcmPosition = uint32_t(std::max<ogg_int64_t>(0, ov_pcm_tell(vf)));
  return true;
}

OSND_SAMPLE *OsndFormatOggVorbis_LoadSample(SystemFileHandle *file, int index, unsigned mode, const char *name) {
  OsndTag *tags = nullptr;
  OsndFormatInfo info{};
  info.file = file;
  info.mode = mode;
  info.tags = &tags;
  if (!FormatOggVorbis_OpenStream(&info)) {
    Osnd_SetError(OSND_ERR_FILE_FORMAT);
    return nullptr;
  }
  // Tags are collected only to be freed, because a loaded sample keeps none.
  if (tags) OsndTag_FreeList(&tags);
  const bool stereo = info.mode & OSND_MODE_STEREO;
  const int samples = int(info.decodedLength);
  OSND_SAMPLE *sample = OsndFormat_AllocSample(index, samples, info.mode, mode, info.rate);
  if (!sample) {
    FormatOggVorbis_Close(info.state);
    return nullptr;
  }
  // The buffer size is 2 bytes per channel per frame: 1000 stereo frames take 4000 bytes.
  const int bytes = samples * 2 * (stereo ? 2 : 1);
  void *p1 = nullptr, *p2 = nullptr;
  unsigned l1 = 0, l2 = 0;
  if (OSND_Sample_Lock(sample, 0, bytes, &p1, &p2, &l1, &l2) && p1) {
    // Only the first locked region is filled, reading until FormatOggVorbis_Read stops.
    OsndFormat_FillSample(static_cast<uint8_t *>(p1), l1, FormatOggVorbis_Read, info.state);
    OSND_Sample_Unlock(sample, p1, p2, l1, l2);
  }
  // The loop covers the whole sample.
  if (samples > 1) OsndSample_SetLoopPoints(sample, 0, samples - 1);
  FormatOggVorbis_Close(info.state);
  return OsndFormat_LoadedSample(sample, name);
}
