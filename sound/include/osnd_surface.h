/* Every call a program may make on the sound engine, written down once: the
 * calls of osnd.h, the song calls, and the stream setters and state readers.
 * A program includes this header (it includes osnd.h) and calls nothing else
 * of the engine. The engine's own tests walk OSND_SURFACE below, so a call
 * added here without its place in them (what it answers on a record that has
 * gone, whether it waits for a DSP unit's callback, its row in the lifetime
 * rule's table) fails a test. */
#ifndef OSND_SURFACE_H
#define OSND_SURFACE_H

#include "sound/include/osnd.h"

#ifdef __cplusplus

/* Songs: a song is created empty, loaded (from a file or memory, at once or
 * in the background), played, and freed. Whatever a call is given is read
 * only while the call runs, but for a background load's memory block and
 * sample list, which are read until the song's load has ended: a program may
 * free them once Music_FreeSong made on one of its own threads (outside the
 * engine's callbacks) has returned, or the song-loaded callback (or
 * Music_IsLoaded or Music_LoadFailed) has said the load ended. A load that
 * fails leaves the song as it was created, ready for another load. */
struct MusicSong;
typedef void (*MusicCallbackFunction)(MusicSong *song, int parameter);
enum { MUSIC_CALLBACK_ROW = 0, MUSIC_CALLBACK_ORDER = 1, MUSIC_CALLBACK_ZXX = 2, MUSIC_CALLBACK_INSTRUMENT = 3 };

/* A created song is linked into the engine's song list. */
MusicSong *Music_CreateSong();
/* Stops, unlinks and frees the song with its patterns and samples. The first
 * free marks it, and the release comes when the last holder lets go (the
 * free itself, the song's loaded callback, or a song call under way on
 * another thread). A second free made on an application thread returns once
 * the first has ended its work and no load of the song, on any thread, reads
 * what the program gave it; one made inside a callback of the engine returns
 * at once. A song call asked for once the free has begun, or after the
 * song has gone, fails with OSND_ERR_INVALID_PARAM; a free of a song gone
 * returns, and of a pointer that never was a song sets OSND_ERR_INVALID_PARAM. */
void Music_FreeSong(MusicSong *song);
/* Loads into a created song. The sample list (indices) picks the samples a
 * sample bank loads; null loads them all. With OSND_MODE_NONBLOCKING the song
 * is queued for the background open thread and returned at once: its loaded
 * or load-failed flag follows, and its load-done callback is called. A load
 * of a song that is loaded, or whose load is queued or under way, is refused
 * (OSND_ERR_INVALID_PARAM) and queues nothing. A load that fails leaves the
 * song as it was created, the samples it had made freed without the mixer's
 * lock (no other party could name them): it returns as a good load does. */
MusicSong *Music_LoadSong(MusicSong *song, const char *nameOrData, unsigned mode, int offset, int length,
                          const int *sampleList, int sampleListCount);
/* Whether the song's last load has ended loaded, or failed, blocking or in the
 * background, whatever the mode of the load before it: never both, and
 * neither while a load is under way. False, with OSND_ERR_INVALID_PARAM, for a
 * song being freed or gone. */
bool Music_IsLoaded(const MusicSong *song);
bool Music_LoadFailed(const MusicSong *song);
/* Starts a loaded song from order 0 with its default speed and tempo. */
bool Music_PlaySong(MusicSong *song);
bool Music_StopSong(MusicSong *song);
/* 1 when set, -1 for a song that is not loaded, being freed or gone. */
int Music_SetLooping(MusicSong *song, bool looping);
/* Beats per minute (1 at the least); false for a song being freed or gone. */
bool Music_SetTempo(MusicSong *song, int bpm);
/* The song-loaded callback of background loads (null: none), made on the
 * engine's callback thread once a load has ended, loaded or failed, unless
 * the song's free has begun; set before the load is asked for, it is made for
 * that load. False, with OSND_ERR_INVALID_PARAM, for a song being freed or
 * gone. */
bool Music_SetLoadedCallback(MusicSong *song, MusicCallbackFunction function);
/* Installs (or with a null function removes) a callback; number is the
 * instrument number for instrument callbacks. */
bool Music_SetCallback(MusicSong *song, int type, int number, MusicCallbackFunction function, int step);

/* Streams: callbacks and playback settings a stream's owner sets, and the
 * state of an open made in the background. The end and sync setters fail
 * (false, OSND_ERR_INVALID_PARAM, nothing changed) on a stream whose close
 * has begun. Made outside the callback, a change waits for a call of it
 * already under way on the streamer: the changing thread must hold no lock
 * that the callback may take, and a callback must not wait for a thread that
 * may be changing its slot (closing its stream ends the wait). */
bool OsndStream_SetEndCallback(OSND_STREAM *stream, OSND_STREAMCALLBACK callback, void *userData);
bool OsndStream_SetSyncCallback(OSND_STREAM *stream, OSND_STREAMCALLBACK callback, void *userData);
/* May be set while the open runs in the background. */
void OsndStream_SetOpenCallback(OSND_STREAM *stream, OSND_STREAMCALLBACK callback);
OSND_STREAMCALLBACK OsndStream_GetOpenCallback(OSND_STREAM *stream);
/* -1 endless (with a looping mode), else the number of loops back; false
 * for a stream being closed, not yet ready, or inside a DSP unit's callback. */
bool OsndStream_SetLoopCount(OSND_STREAM *stream, int count);
/* Whether a stream opened in the background is ready to play, or its open
 * failed: false, with OSND_ERR_INVALID_PARAM, for a stream being closed or
 * gone. */
bool OsndStream_IsReady(OSND_STREAM *stream);
bool OsndStream_OpenFailed(OSND_STREAM *stream);

#endif /* __cplusplus */

/* The list. X(name, record, price) for every call above and in osnd.h:
 * - record: what the call names, that may have gone by the time it is made:
 *   NONE (the engine), CHANNEL, SAMPLE, UNIT, STREAM, SONG or POINT (a sync
 *   point). On a stream, song or point that has gone, a close answers true, a
 *   free returns, and every other call fails with OSND_ERR_INVALID_PARAM,
 *   reading nothing of it.
 * - price: whether a call made on another thread waits for a DSP unit's
 *   callback (which runs under the mixer's lock) to return: WAITS; RETURNS
 *   never; JOINS waits as it joins the mixer thread; SLOT waits when it
 *   allocates or loads into a given slot (it frees the sample there), not
 *   into a free one. */
#define OSND_SURFACE(X)                                \
  X(OSND_GetVersion, NONE, RETURNS)                    \
  X(OSND_GetError, NONE, RETURNS)                      \
  X(OSND_SetOutput, NONE, RETURNS)                     \
  X(OSND_SetMixer, NONE, RETURNS)                      \
  X(OSND_SetDriver, NONE, RETURNS)                     \
  X(OSND_SetPanSeperation, NONE, RETURNS)              \
  X(OSND_GetNumDrivers, NONE, RETURNS)                 \
  X(OSND_GetMixer, NONE, RETURNS)                      \
  X(OSND_GetOutputRate, NONE, RETURNS)                 \
  X(OSND_GetMaxChannels, NONE, RETURNS)                \
  X(OSND_GetChannelsPlaying, NONE, WAITS)              \
  X(OSND_SetSFXMasterVolume, NONE, WAITS)              \
  X(OSND_Init, NONE, JOINS)                            \
  X(OSND_Close, NONE, JOINS)                           \
  X(OSND_Update, NONE, WAITS)                          \
  X(OSND_PlaySound, CHANNEL, WAITS)                    \
  X(OSND_PlaySoundEx, CHANNEL, WAITS)                  \
  X(OSND_StopSound, CHANNEL, WAITS)                    \
  X(OSND_SetFrequency, CHANNEL, WAITS)                 \
  X(OSND_SetVolume, CHANNEL, WAITS)                    \
  X(OSND_SetVolumeAbsolute, CHANNEL, WAITS)            \
  X(OSND_SetPan, CHANNEL, WAITS)                       \
  X(Osnd_SetPanUnscaled, CHANNEL, WAITS)               \
  X(OSND_SetSurround, CHANNEL, WAITS)                  \
  X(OSND_SetPaused, CHANNEL, WAITS)                    \
  X(OSND_SetReserved, CHANNEL, WAITS)                  \
  X(OSND_SetLoopMode, CHANNEL, WAITS)                  \
  X(OSND_SetCurrentPosition, CHANNEL, WAITS)           \
  X(OSND_GetFrequency, CHANNEL, WAITS)                 \
  X(OSND_GetVolume, CHANNEL, WAITS)                    \
  X(OSND_GetMute, CHANNEL, WAITS)                      \
  X(OSND_GetPaused, CHANNEL, WAITS)                    \
  X(OSND_GetCurrentSample, CHANNEL, WAITS)             \
  X(OSND_GetCurrentPosition, CHANNEL, WAITS)           \
  X(OSND_IsPlaying, CHANNEL, WAITS)                    \
  X(OSND_3D_SetAttributes, CHANNEL, WAITS)             \
  X(OSND_Record_StartSample, SAMPLE, RETURNS)          \
  X(OSND_Record_Stop, NONE, RETURNS)                   \
  X(OSND_Sample_Alloc, SAMPLE, SLOT)                   \
  X(OSND_Sample_Load, SAMPLE, SLOT)                    \
  X(OSND_Sample_Free, SAMPLE, WAITS)                   \
  X(OSND_Sample_Upload, SAMPLE, RETURNS)               \
  X(OSND_Sample_Lock, SAMPLE, RETURNS)                 \
  X(OSND_Sample_Unlock, SAMPLE, RETURNS)               \
  X(OSND_Sample_SetMode, SAMPLE, WAITS)                \
  X(OSND_Sample_SetLoopPoints, SAMPLE, WAITS)          \
  X(OSND_Sample_SetDefaultsEx, SAMPLE, RETURNS)        \
  X(OSND_Sample_GetDefaultsEx, SAMPLE, RETURNS)        \
  X(OSND_Sample_GetDefaults, SAMPLE, RETURNS)          \
  X(OSND_Sample_SetMinMaxDistance, SAMPLE, RETURNS)    \
  X(OSND_Sample_GetMinMaxDistance, SAMPLE, RETURNS)    \
  X(OSND_Sample_GetLength, SAMPLE, RETURNS)            \
  X(OSND_Stream_Open, NONE, RETURNS)                   \
  X(OSND_Stream_Play, STREAM, WAITS)                   \
  X(OSND_Stream_PlayEx, STREAM, WAITS)                 \
  X(OSND_Stream_Stop, STREAM, WAITS)                   \
  X(OSND_Stream_Close, STREAM, WAITS)                  \
  X(OSND_Stream_SetPosition, STREAM, WAITS)            \
  X(OSND_Stream_GetPosition, STREAM, RETURNS)          \
  X(OSND_Stream_GetTime, STREAM, WAITS)                \
  X(OSND_Stream_SetSubStream, STREAM, WAITS)           \
  X(OSND_Stream_SetSubStreamSentence, STREAM, WAITS)   \
  X(OSND_Stream_AddSyncPoint, STREAM, WAITS)           \
  X(OSND_Stream_DeleteSyncPoint, POINT, RETURNS)       \
  X(OSND_Stream_Net_SetMetadataCallback, STREAM, RETURNS) \
  X(OsndStream_SetEndCallback, STREAM, RETURNS)        \
  X(OsndStream_SetSyncCallback, STREAM, RETURNS)       \
  X(OsndStream_SetOpenCallback, STREAM, RETURNS)       \
  X(OsndStream_GetOpenCallback, STREAM, RETURNS)       \
  X(OsndStream_SetLoopCount, STREAM, WAITS)            \
  X(OsndStream_IsReady, STREAM, RETURNS)               \
  X(OsndStream_OpenFailed, STREAM, RETURNS)            \
  X(OSND_DSP_Create, UNIT, WAITS)                      \
  X(OSND_DSP_Free, UNIT, WAITS)                        \
  X(OSND_DSP_SetPriority, UNIT, WAITS)                 \
  X(OSND_DSP_SetActive, UNIT, WAITS)                   \
  X(Music_CreateSong, NONE, WAITS)                     \
  X(Music_FreeSong, SONG, WAITS)                       \
  X(Music_LoadSong, SONG, RETURNS)                     \
  X(Music_IsLoaded, SONG, RETURNS)                     \
  X(Music_LoadFailed, SONG, RETURNS)                   \
  X(Music_PlaySong, SONG, WAITS)                       \
  X(Music_StopSong, SONG, WAITS)                       \
  X(Music_SetLooping, SONG, WAITS)                     \
  X(Music_SetTempo, SONG, WAITS)                       \
  X(Music_SetLoadedCallback, SONG, RETURNS)            \
  X(Music_SetCallback, SONG, WAITS)

#endif /* OSND_SURFACE_H */
