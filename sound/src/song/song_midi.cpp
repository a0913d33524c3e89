/*
 * Plays MIDI songs through DirectMusic and feeds its software synthesizer into the engine as an
 * ordinary stream. One shared state holds the performance, port, loader, port caps and that
 * stream. MakeDirectMusic builds this state lazily on the first load or play, and
 * MusicFormatMidi_Shutdown closes the stream and releases the state. Loading checks the file's
 * magic, builds a segment from a memory copy or a path, and hangs a MidiSong on the song. Playing
 * downloads instruments when the port reports DLS, sets repeats and volume, starts the synth
 * stream, then plays the segment under the streams' decode lock; Stop and SetVolume need the port
 * to exist.
 */
#include "sound/src/song/song_midi.h"

#include "platform/dmusic/DirectMusic.h"
#include "platform/win32/WinLastError.h"
#include "platform/win32/WinRegistry.h"
#include "sound/src/output/output_dsound.h"
#include "sound/src/source/source_systemmixer.h"
#include "sound/src/stream/osnd_stream.h"
#include "sound/src/system/system_file.h"
#include "sound/src/system/system_string.h"

#include <algorithm>
#include <cstring>

using namespace dmusic;

// Per-song DirectMusic data stored in song->midi. Free releases segment, state and event. state is
// replaced on each play. data keeps the bytes of a memory file that the loader was pointed at, and
// only Free releases them. downloaded and standardMidiSet record segment parameters already
// applied.
struct MidiSong {
  IDirectMusicSegment *segment;
  IDirectMusicSegmentState *state;
  bool downloaded;
  int64_t referenceStart;
  MUSIC_TIME musicStart;
  bool standardMidiSet;
  uint8_t *data;
  SystemEventHandle event;
};

namespace {

// One process-wide set of objects shared by every MIDI song. A non-null performance means creation
// was attempted, and a non-null port means it succeeded.
struct DirectMusicState {
  IDirectMusic *music = nullptr;
  IDirectMusicPerformance *performance = nullptr;
  IDirectMusicPort *port = nullptr;
  IDirectMusicLoader *loader = nullptr;
  DMUS_PORTCAPS caps{};
  OSND_STREAM *stream = nullptr;  // the synthesizer's output in the engine
};
DirectMusicState gMusic;

// Returns null both for a null song and for a song that carries no MIDI data, so callers test a
// single pointer.
MidiSong *SongData(MusicSong *song) { return song ? static_cast<MidiSong *>(song->midi) : nullptr; }

// The name of the port the MIDI mapper chose, empty when none is set.
std::string MapperPort() {
  HKEY key = nullptr;
  // When the current user's MIDI mapper key can't be opened, no port is preferred and an empty
  // name is returned.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Multimedia\\MIDIMap", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  // The buffer is one byte larger than the 256 the queries may fill, so a value that fills them
  // still ends in a terminator; strnlen below also stops at 256.
  char name[257] = {};
  DWORD size = 256;
  // CurrentInstrument is tried first. When it fails, size and buffer are reset so a failed read
  // leaves nothing behind before szPname is tried, and a failure of that second query yields an
  // empty name.
  if (RegQueryValueExA(key, "CurrentInstrument", nullptr, nullptr, reinterpret_cast<LPBYTE>(name), &size) !=
      ERROR_SUCCESS) {
    size = 256;
    std::memset(name, 0, sizeof(name));
    RegQueryValueExA(key, "szPname", nullptr, nullptr, reinterpret_cast<LPBYTE>(name), &size);
  }
  RegCloseKey(key);
  return std::string(name, strnlen(name, 256));
}

// Stops and closes the performance before releasing it, then releases port, loader and the
// DirectMusic object. Resetting the whole struct also clears caps and the stream pointer, so
// MakeDirectMusic can start from scratch.
void ReleaseDirectMusic() {
  if (gMusic.performance) {
    gMusic.performance->Stop(nullptr, nullptr, 0, 0);
    gMusic.performance->CloseDown();
    gMusic.performance->Release();
  }
  if (gMusic.port) gMusic.port->Release();
  if (gMusic.loader) gMusic.loader->Release();
  if (gMusic.music) gMusic.music->Release();
  gMusic = DirectMusicState{};
}

// Builds the shared objects once and returns whether a port exists. If port creation fails, the
// performance is kept, so every later call returns false at once without retrying.
bool MakeDirectMusic() {
  if (gMusic.performance) return gMusic.port != nullptr;
  // The synth is set to the engine's mix rate before the performance exists, but only when a rate
  // is known.
  if (gOsnd.mixRate > 0) {
    DirectMusicSynthSettings settings = DirectMusicSynth_Configuration();
    settings.rate = gOsnd.mixRate;
    DirectMusicSynth_Configure(settings);
  }
  void *object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                              IID_IDirectMusicPerformance, &object)))
    return false;
  gMusic.performance = static_cast<IDirectMusicPerformance *>(object);
  // Init fills gMusic.music. A failed Init or a null object tears down everything made so far.
  if (FAILED(gMusic.performance->Init(&gMusic.music, nullptr, nullptr)) || !gMusic.music) {
    ReleaseDirectMusic();
    return false;
  }
  if (FAILED(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                              IID_IDirectMusicLoader, &object))) {
    ReleaseDirectMusic();
    return false;
  }
  gMusic.loader = static_cast<IDirectMusicLoader *>(object);
  gMusic.loader->EnableCache(CLSID_DirectMusicSegment, false);

  // With no mapper name, port keeps the value it is initialised with here and goes to CreatePort
  // unchanged.
  GUID port{};
  const std::string wanted = MapperPort();
  if (!wanted.empty()) {
    bool found = false;
    DMUS_PORTCAPS caps{};
    caps.dwSize = sizeof(caps);
    for (DWORD i = 0; gMusic.music->EnumPort(i, &caps) == S_OK; ++i) {
      char narrow[129] = {};
      // Each wide char is narrowed to its low byte, up to 128 chars. The test is a prefix compare
      // over wanted.size() bytes, so a mapper name "Synth" matches an output port described as
      // "Synth A". When no output port matches, the default port is used.
      for (int c = 0; c < 128 && caps.wszDescription[c]; ++c) narrow[c] = char(caps.wszDescription[c]);
      if (caps.dwClass == DMUS_PC_OUTPUTCLASS && std::strncmp(narrow, wanted.c_str(), wanted.size()) == 0) {
        port = caps.guidPort;
        found = true;
        break;
      }
    }
    if (!found) gMusic.music->GetDefaultPort(&port);
  }
  DMUS_PORTPARAMS params{};
  params.dwSize = sizeof(params);
  params.dwValidParams = DMUS_PORTPARAMS_CHANNELGROUPS | DMUS_PORTPARAMS_EFFECTS;
  params.dwChannelGroups = 1;
  // If the chosen port can't be created or activated, the default port is tried once with the same
  // parameters. Only when that also fails does the call fail, leaving port null and the
  // performance in place.
  if (FAILED(gMusic.music->CreatePort(port, &params, &gMusic.port, nullptr)) || FAILED(gMusic.port->Activate(TRUE))) {
    if (gMusic.port) gMusic.port->Release();
    gMusic.port = nullptr;
    gMusic.music->GetDefaultPort(&port);
    if (FAILED(gMusic.music->CreatePort(port, &params, &gMusic.port, nullptr)) ||
        FAILED(gMusic.port->Activate(TRUE))) {
      if (gMusic.port) gMusic.port->Release();
      gMusic.port = nullptr;
      return false;
    }
  }
  // PChannel block 0 is assigned to group 1 of the port, the single channel group requested above.
  gMusic.performance->AddPort(gMusic.port);
  gMusic.performance->AssignPChannelBlock(0, gMusic.port, 1);
  // caps are filled from enumeration index 0; Play tests their DLS flag.
  gMusic.caps.dwSize = sizeof(gMusic.caps);
  gMusic.music->EnumPort(0, &gMusic.caps);
  return true;
}

// The stream's refill callback. The byte count becomes 16-bit stereo frames of 4 bytes, so a
// request for 1024 bytes renders 256 frames. It always reports success.
bool RenderInto(OSND_STREAM *, void *destination, int bytes, void *) {
  DirectMusicSynth_Render(gMusic.performance, static_cast<int16_t *>(destination), bytes / 4);
  return true;
}

// The stream that carries the synthesizer into the mixer: made and started
// with the first song that plays, kept until the engine closes.
bool StartStream() {
  if (gMusic.stream) return true;
  const int rate = gOsnd.mixRate > 0 ? gOsnd.mixRate : 44100;
  const int block = gOsnd.blockLength > 0 ? gOsnd.blockLength : 256;
  // Buffer length is the engine's buffer milliseconds at the rate, at least one block, rounded
  // down to whole blocks. For example, 100 ms at 44100 Hz with 256-sample blocks gives 4410, which
  // becomes 4352 samples.
  const int samples = std::max(int(int64_t(gOsndStreams.bufferMs) * rate / 1000), block) / block * block;
  const unsigned mode = OSND_MODE_16BITS | OSND_MODE_STEREO | OSND_MODE_SIGNED | OSND_MODE_2D;
  // samples*4 bytes matches the 4-byte stereo frames that RenderInto fills.
  OSND_STREAM *s = OsndStream_Create(nullptr, RenderInto, samples * 4, mode, rate, nullptr, 2);
  if (!s) return false;
  OsndLifetime_Register(&s->life);  // closed and played as any stream
  SystemString_Copy(s->sample->name, "MIDI synthesizer");
  OsndStream_MarkReady(s);
  OsndStream_Link(s);
  // If the stream won't play, it is closed and gMusic.stream stays null, so the next play tries
  // again.
  if (OSND_Stream_Play(OSND_FREE, s) < 0) {
    OSND_Stream_Close(s);
    return false;
  }
  gMusic.stream = s;
  return true;
}

// Installed as the song's start hook by Load, so starting the song through the generic path plays
// its segment.
void StartHook(MusicSong *song) { MusicFormatMidi_Play(song); }

}  // namespace

bool MusicFormatMidi_Load(MusicSong *song, SystemFileHandle *file, const char *name) {
  char magic[12] = {};
  SystemFile_Seek(file, 0, SEEK_SET);
  if (SystemFile_Read(magic, 1, 4, file) != 4) return Osnd_Fail(OSND_ERR_FILE_FORMAT);
  // Only a standard MIDI header or a RIFF container passes.
  if (std::memcmp(magic, "MThd", 4) != 0 && std::memcmp(magic, "RIFF", 4) != 0) return Osnd_Fail(OSND_ERR_FILE_FORMAT);
  if (std::memcmp(magic, "RIFF", 4) == 0) {
    SystemFile_Seek(file, 8, SEEK_SET);
    // For RIFF, bytes 8..15 land in magic[4..11]. A WAVE form followed by a fmt chunk, or an AVI
    // form followed by a LIST, is rejected; any other RIFF form goes on to the loader.
    if (SystemFile_Read(magic + 4, 1, 8, file) != 8 || std::memcmp(magic + 4, "WAVEfmt", 7) == 0 ||
        std::memcmp(magic + 4, "AVI LIST", 8) == 0)
      return Osnd_Fail(OSND_ERR_FILE_FORMAT);
  }
  // DirectMusic is made before any allocation, so a missing port fails without leaving song data
  // behind.
  if (!MakeDirectMusic()) return Osnd_Fail(OSND_ERR_UNINITIALISED);

  auto *midi = static_cast<MidiSong *>(OSND_ALLOC(int(sizeof(MidiSong))));
  if (!midi) return Osnd_Fail(OSND_ERR_MEMORY);
  song->type = MUSIC_TYPE_MIDI;
  // Memory files and loads without a name get an empty name; other names are cut to 255 chars.
  SystemString_CopyN(song->name, ((file->kind & SYSTEMFILE_KIND_MASK) == SYSTEMFILE_MEMORY || !name) ? "" : name, 255);
  song->name[255] = '\0';
  // Only the default: the tempo itself is the program's (Music_SetTempo may
  // be made while the song loads) until a play sets it from the default.
  song->defaultTempo = 125;
  song->startHook = StartHook;
  song->masterVolume = 255;

  DMUS_OBJECTDESC description{};
  description.dwSize = sizeof(description);
  description.guidClass = CLSID_DirectMusicSegment;
  // Frees the buffer and the MidiSong before reporting code. song->midi is not yet set at these
  // points, so the song keeps no pointer to them.
  auto failSong = [&](int code) {
    OSND_FREE_MEM(midi->data);
    OSND_FREE_MEM(midi);
    return Osnd_Fail(code);
  };
  const unsigned kind = file->kind & SYSTEMFILE_KIND_MASK;
  if (kind == SYSTEMFILE_MEMORY) {
    // A memory file is copied from its start offset to its length. The size must fit an int for
    // OSND_ALLOC, and the loader is given the copy's address and length.
    const int64_t length = file->length - file->startOffset;
    if (length <= 0 || length > 0x7FFFFFFF) return failSong(OSND_ERR_FILE_FORMAT);
    midi->data = static_cast<uint8_t *>(OSND_ALLOC(int(length)));
    if (!midi->data) return failSong(OSND_ERR_MEMORY);
    SystemFile_Seek(file, 0, SEEK_SET);
    if (SystemFile_Read(midi->data, 1, int(length), file) != int(length)) return failSong(OSND_ERR_FILE_FORMAT);
    description.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_MEMORY;
    description.llMemLength = length;
    description.pbMemData = midi->data;
  } else if (kind == SYSTEMFILE_DISK || kind == SYSTEMFILE_BUFFERED) {
    description.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_FILENAME | DMUS_OBJ_FULLPATH;
    // The path is widened byte by byte, up to MAX_PATH-1 chars. The zeroed description keeps the
    // wide string terminated.
    for (int i = 0; i < MAX_PATH - 1 && name && name[i]; ++i) description.wszFileName[i] = WCHAR(uint8_t(name[i]));
  } else {
    return failSong(OSND_ERR_FILE_BAD);
  }
  void *segment = nullptr;
  const HRESULT result = gMusic.loader->GetObject(&description, IID_IDirectMusicSegment, &segment);
  // A partial load, where some referenced content couldn't be found, still counts as a loaded
  // segment.
  if ((result != S_OK && result != DMUS_S_PARTIALLOAD) || !segment) return failSong(OSND_ERR_FILE_FORMAT);
  midi->segment = static_cast<IDirectMusicSegment *>(segment);
  // Each load creates its own event and makes it the performance's notification handle, replacing
  // the handle an earlier load set.
  midi->event = SystemThread_CreateEvent();
  gMusic.performance->AddNotificationType(GUID_NOTIFICATION_SEGMENT);
  gMusic.performance->SetNotificationHandle(midi->event, 0);
  song->midi = midi;
  return true;
}

bool MusicFormatMidi_Play(MusicSong *song) {
  if (!MakeDirectMusic()) return Osnd_Fail(OSND_ERR_UNINITIALISED);
  MidiSong *midi = SongData(song);
  if (!midi || !midi->segment) return Osnd_Fail(OSND_ERR_FILE_BAD);
  // On a DLS port the segment is marked once as a standard MIDI file. Any earlier download is then
  // unloaded before a new download, so each play holds exactly one. A failed download returns
  // false without setting an error.
  if (gMusic.caps.dwFlags & DMUS_PC_DLS) {
    if (!midi->standardMidiSet) {
      midi->segment->SetParam(GUID_StandardMIDIFile, DMUS_SEG_ALLTRACKS, 0, 0, nullptr);
      midi->standardMidiSet = true;
    }
    if (midi->downloaded) midi->segment->SetParam(GUID_Unload, DMUS_SEG_ALLTRACKS, 0, 0, gMusic.performance);
    if (FAILED(midi->segment->SetParam(GUID_Download, DMUS_SEG_ALLTRACKS, 0, 0, gMusic.performance))) return false;
    midi->downloaded = true;
  }
  // A looping song repeats forever; otherwise the segment plays once.
  midi->segment->SetRepeats(song->looping ? DMUS_SEG_REPEAT_INFINITE : 0);
  MusicFormatMidi_SetVolume(song);
  if (!StartStream()) return Osnd_Fail(OSND_ERR_PLAY);
  // The previous segment state is released before PlaySegment fills in a new one.
  if (midi->state) midi->state->Release();
  midi->state = nullptr;
  // The stream decodes under this lock: the song starts between two refills.
  SystemLockGuard guard(gOsndStreams.decodeLock);
  if (FAILED(gMusic.performance->PlaySegment(midi->segment, DMUS_SEGF_DEFAULT, 0, &midi->state)))
    return Osnd_Fail(OSND_ERR_PLAY);
  // The start is kept in both music time and reference time. When the start time can't be read,
  // both keep their earlier values.
  if (midi->state && SUCCEEDED(midi->state->GetStartTime(&midi->musicStart)))
    gMusic.performance->MusicToReferenceTime(midi->musicStart, &midi->referenceStart);
  return true;
}

void MusicFormatMidi_Stop(MusicSong *song) {
  // Returns nothing, so failures are only recorded through Osnd_SetError.
  if (!gMusic.port) {
    Osnd_SetError(OSND_ERR_UNINITIALISED);
    return;
  }
  MidiSong *midi = SongData(song);
  if (!midi) {
    Osnd_SetError(OSND_ERR_FILE_BAD);
    return;
  }
  if (midi->segment) {
    // This stops the whole performance, not just this segment, and rewinds the segment's start
    // point to 0 so the next play begins at the top.
    gMusic.performance->Stop(nullptr, nullptr, 0, 0);
    midi->segment->SetStartPoint(0);
  }
  if (midi->state) midi->state->Release();
  midi->state = nullptr;
  song->playing = 0;
}

bool MusicFormatMidi_SetVolume(MusicSong *song) {
  if (!gMusic.port) return Osnd_Fail(OSND_ERR_UNINITIALISED);
  if (!SongData(song)) return Osnd_Fail(OSND_ERR_FILE_BAD);
  // The master volume, clamped to 0..255, indexes OsndVolumeTable. The entry plus 1000 goes to the
  // performance's master volume as a 4-byte value.
  int32_t value = OsndVolumeTable[std::clamp(song->masterVolume, 0, 255)] + 1000;
  gMusic.performance->SetGlobalParam(GUID_PerfMasterVolume, &value, 4);
  // A hardware synthesizer's line of the system mixer follows the song too.
  OsndSystemMixerWin32_SetVolume(OSND_SYSTEMMIXER_SYNTH, std::clamp(song->masterVolume, 0, 255));
  return true;
}

// Releases only what Load made; the shared DirectMusic objects stay. Clearing song->midi makes a
// second Free do nothing.
void MusicFormatMidi_Free(MusicSong *song) {
  MidiSong *midi = SongData(song);
  if (!midi) return;
  if (midi->state) midi->state->Release();
  if (midi->segment) midi->segment->Release();
  if (midi->event) SystemThread_CloseEvent(midi->event);
  OSND_FREE_MEM(midi->data);
  OSND_FREE_MEM(midi);
  song->midi = nullptr;
}

void MusicFormatMidi_Shutdown() {
  // The stream is closed before the performance it renders from is released.
  if (gMusic.stream) OSND_Stream_Close(gMusic.stream);
  gMusic.stream = nullptr;
  ReleaseDirectMusic();
}

// Null until a play has started the stream, and null again after Shutdown.
OSND_STREAM *MusicFormatMidi_Stream() { return gMusic.stream; }
