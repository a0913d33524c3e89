/*
 * Gives one handle for reading disk files, buffered disk files, blocks of memory or files behind
 * application callbacks. A handle starts synchronous, so reads and seeks run at once. Once set
 * asynchronous, each read or seek goes as a request into a ring that one file thread serves in
 * order. The handle's position always follows the underlying file, while logicalPosition is where
 * the caller's queued requests will leave it, and Read, Seek and Tell use it while asynchronous. A
 * start offset and an end offset bound a window of the file. A pending count goes up with each
 * queued request and down as each is served, and close and the return to synchronous wait for it
 * to reach zero.
 */
#include "sound/src/system/system_file.h"

#include "sound/include/osnd.h"
#include "sound/src/system/system_error.h"
#include "sound/src/system/system_memory.h"
#include "sound/src/system/system_pause.h"

#include "sound/src/system/system_thread.h"
#include "sound/src/system/system_time.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The application's file functions, set together; a user-kind handle opens only when all five are
// present.
struct UserCallbacks {
  SystemFileOpenCallback open = nullptr;
  SystemFileCloseCallback close = nullptr;
  SystemFileReadCallback read = nullptr;
  SystemFileSeekCallback seek = nullptr;
  SystemFileTellCallback tell = nullptr;
} gUser;

// The request ring the file thread serves: one producer, one consumer.
constexpr unsigned kRingSlots = 64;

// For a read, countOrTarget is the byte count; for a seek, it is the absolute position already
// clamped by SystemFile_Seek.
struct FileRequest {
  int type;  // 0 read, 1 seek
  SystemFileHandle *handle;
  uint8_t *destination;
  int elementSize;
  int64_t countOrTarget;
  uint8_t done;
};

// written and served are free-running counters: the slot is counter % kRingSlots, and written -
// served, correct across unsigned wrap, is the number of requests waiting.
struct FileRing {
  FileRequest slots[kRingSlots];
  std::atomic<unsigned> written{0};
  std::atomic<unsigned> served{0};
  SystemEventHandle requestEvent = nullptr;
  std::atomic<bool> running{false};
  SystemThreadHandle thread = nullptr;
} gRing;

// kind carries flags such as SYSTEMFILE_BYTESWAP beside the kind itself, so it is masked before
// any comparison.
int Kind(const SystemFileHandle *h) { return int(h->kind & SYSTEMFILE_KIND_MASK); }

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Zero-fills what the file could not supply, so bytes of an earlier fill are never copied past the
// end of the file.
void FillBuffer(SystemFileHandle *h) {
  const size_t got = std::fread(h->data, 1, SYSTEMFILE_BUFFER_SIZE, h->stream);
  if (got < size_t(SYSTEMFILE_BUFFER_SIZE))
    std::memset(h->data + got, 0, SYSTEMFILE_BUFFER_SIZE - got);
  h->refill = 0;
}

// Clamps to the bytes left, then copies through the buffer, but whole buffers go straight to the
// destination when the buffer is empty and aligned; for example, with bufferOffset 2000 and 100
// bytes wanted, 48 bytes finish the buffer and set refill, and a fresh fill supplies the other 52.
int64_t ReadBuffered(uint8_t *dest, int64_t n, SystemFileHandle *h) {
  n = std::min(n, h->length - h->position);
  int64_t total = 0;
  while (total < n) {
    const int64_t remaining = n - total;
    int64_t moved = 0;
    if (remaining >= SYSTEMFILE_BUFFER_SIZE && h->bufferOffset == 0 && h->refill) {
      // Whole 2048-byte units go straight into the destination.
      const int64_t want = remaining / SYSTEMFILE_BUFFER_SIZE * SYSTEMFILE_BUFFER_SIZE;
      moved = int64_t(std::fread(dest + total, 1, size_t(want), h->stream));
      if (std::ferror(h->stream)) return -1;
    } else {
      if (h->refill) FillBuffer(h);
      moved = std::min<int64_t>(remaining, SYSTEMFILE_BUFFER_SIZE - h->bufferOffset);
      std::memcpy(dest + total, h->data + h->bufferOffset, size_t(moved));
      h->bufferOffset += int(moved);
      if (h->bufferOffset >= SYSTEMFILE_BUFFER_SIZE) {
        h->bufferOffset = 0;
        h->refill = 1;
      }
    }
    // A read that moves nothing (end of file) ends the loop instead of spinning.
    if (moved <= 0) break;
    total += moved;
  }
  h->position += total;
  return total;
}

int64_t LowLevelRead(uint8_t *dest, int64_t n, SystemFileHandle *h) {
  switch (Kind(h)) {
    case SYSTEMFILE_DISK: {
      const size_t got = std::fread(dest, 1, size_t(n), h->stream);
      h->position += int64_t(got);
      return int64_t(got);
    }
    case SYSTEMFILE_MEMORY:
      // Clamped so the copy stays inside the block; a position at or past length reads nothing.
      n = std::max<int64_t>(0, std::min(n, h->length - h->position));
      std::memcpy(dest, h->data + h->position, size_t(n));
      h->position += n;
      return n;
    case SYSTEMFILE_USER: {
      if (!gUser.read) return -1;
      const int got = gUser.read(dest, int(n), h->userHandle);
      h->position += n;
      return got;
    }
    default:
      return ReadBuffered(dest, n, h);
  }
}

// Seeks to an absolute position of the underlying file.
int64_t LowLevelSeek(SystemFileHandle *h, int64_t target) {
  target = Clamp(target, 0, h->length);
  switch (Kind(h)) {
    case SYSTEMFILE_DISK:
      if (std::fseek(h->stream, long(target), SEEK_SET) != 0) return -1;
      h->position = target;
      return target;
    case SYSTEMFILE_MEMORY:
      h->position = target;
      return target;
    case SYSTEMFILE_USER:
      if (!gUser.seek) return 0;
      gUser.seek(h->userHandle, int(target), SEEK_SET);
      h->position = target;
      return target;
    default: {
      // position - bufferOffset is where the loaded window begins: with position 5000 and
      // bufferOffset 904 the window starts at 4096, so a target of 5100 stays inside, while 9000
      // sets bufferOffset 808 and seeks the file to 8192 for the next fill.
      const int64_t moved = target - h->position + h->bufferOffset;
      if (moved >= 0 && moved < SYSTEMFILE_BUFFER_SIZE) {
        h->bufferOffset = int(moved);  // inside the buffered window: no file access
      } else {
        h->refill = 1;
        h->bufferOffset = int(target % SYSTEMFILE_BUFFER_SIZE);
        std::fseek(h->stream, long(target - h->bufferOffset), SEEK_SET);
      }
      h->position = target;
      return target;
    }
  }
}

// Reverses the bytes of each 2- or 4-byte element; other sizes, and a trailing partial element,
// stay as they are.
void SwapElements(uint8_t *p, int64_t bytes, int size) {
  if (size == 2) {
    for (int64_t i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
  } else if (size == 4) {
    for (int64_t i = 0; i + 3 < bytes; i += 4) {
      std::swap(p[i], p[i + 3]);
      std::swap(p[i + 1], p[i + 2]);
    }
  }
}

void FinishRead(SystemFileHandle *h, uint8_t *destination, int elementSize, int64_t got) {
  // Every read sets or clears the error flag, so it reflects only the latest read.
  h->error = got < 0;
  if (got > 0 && (h->kind & SYSTEMFILE_BYTESWAP)) SwapElements(destination, got, elementSize);
}

// Serves the requests queued so far, in order; only the ring's one consumer
// calls it (the file thread, or its stop once the thread has been joined).
void ServeQueued() {
  // served advances only after the request is done, so Queue cannot reuse a slot still in use, and
  // pending falls only after the data is in place, so a waiter never sees it half-written.
  while (gRing.served != gRing.written) {
    FileRequest &r = gRing.slots[gRing.served % kRingSlots];
    OSND_PAUSE_POINT("file.request.taken");
    if (r.type == 0)
      FinishRead(r.handle, r.destination, r.elementSize, LowLevelRead(r.destination, r.countOrTarget, r.handle));
    else
      LowLevelSeek(r.handle, r.countOrTarget);
    r.done = 1;
    __atomic_fetch_sub(&r.handle->pending, 1, __ATOMIC_ACQ_REL);
    ++gRing.served;
  }
}

unsigned FileThreadProc(void *) {
  for (;;) {
    // The stop is looked at before the ring: a thread that sees it still
    // serves every request queued before its wake, whose callers wait for it.
    const bool stopping = !gRing.running;
    ServeQueued();
    if (stopping) break;
    SystemThread_WaitEvent(gRing.requestEvent);
  }
  // The thread's last step: whatever it does before it ends is done.
  OSND_PAUSE_POINT("file.thread.leaving");
  return 0;
}

// Starts at most one thread; a failure undoes the event and the running mark, so a later call may
// try again.
bool StartFileThread() {
  if (gRing.thread) return true;
  gRing.requestEvent = SystemThread_CreateEvent();
  if (!gRing.requestEvent) return false;
  gRing.running = true;
  gRing.thread = SystemThread_Create("ZIVE file thread", FileThreadProc, nullptr, 2, 0);
  if (!gRing.thread) {
    gRing.running = false;
    SystemThread_CloseEvent(gRing.requestEvent);
    gRing.requestEvent = nullptr;
    return false;
  }
  return true;
}

// Sleeps 1 ms at a time while all 64 slots wait; pending is raised before written advances, so the
// consumer's decrement can never come before the increment.
void Queue(int type, SystemFileHandle *h, uint8_t *destination, int elementSize, int64_t countOrTarget) {
  while (gRing.written - gRing.served >= kRingSlots) SystemTime_Sleep(1);  // the ring is full
  FileRequest &r = gRing.slots[gRing.written % kRingSlots];
  r = FileRequest{type, h, destination, elementSize, countOrTarget, 0};
  __atomic_fetch_add(&h->pending, 1, __ATOMIC_ACQ_REL);
  ++gRing.written;
  OSND_PAUSE_POINT("file.request.written");
  SystemThread_SetEvent(gRing.requestEvent);
}

}  // namespace

// Turning synchronous first drains the queue, so position is current; turning asynchronous seeds
// logicalPosition from position and fails if SystemThread_NonRealtime reports true or no thread
// starts.
bool SystemFile_SetSynchronous(SystemFileHandle *h, bool synchronous) {
  if (!h) return false;
  if (synchronous) {
    SystemFile_WaitPending(h);
    h->synchronous = 1;
    return true;
  }
  if (SystemThread_NonRealtime() || !StartFileThread()) return false;
  h->logicalPosition = h->position;
  h->synchronous = 0;
  return true;
}

// Polls every 10 ms until every queued request of this handle has been served.
void SystemFile_WaitPending(SystemFileHandle *h) {
  if (!h) return;
  if (__atomic_load_n(&h->pending, __ATOMIC_ACQUIRE) > 0) OSND_PAUSE_POINT("file.close.waiting");
  while (__atomic_load_n(&h->pending, __ATOMIC_ACQUIRE) > 0) SystemTime_Sleep(10);
}

void SystemFile_SetUserCallbacks(SystemFileOpenCallback open, SystemFileCloseCallback close,
                                 SystemFileReadCallback read, SystemFileSeekCallback seek,
                                 SystemFileTellCallback tell) {
  gUser = UserCallbacks{open, close, read, seek, tell};
}

bool SystemFile_HasUserCallbacks() {
  return gUser.open && gUser.close && gUser.read && gUser.seek && gUser.tell;
}

// Memory mode comes first, then the callbacks when all five are set; otherwise the file is
// buffered, never plain disk.
int SystemFile_KindForMode(unsigned mode) {
  if (mode & OSND_MODE_MEMORY) return SYSTEMFILE_MEMORY;
  if (SystemFile_HasUserCallbacks()) return SYSTEMFILE_USER;
  return SYSTEMFILE_BUFFERED;
}

// A memory handle points at the caller's bytes without copying them, and close does not free them,
// so they must outlive the handle; endOffset -1 means the window has no end bound.
SystemFileHandle *SystemFile_Open(const void *nameOrData, int kind, int length) {
  if (!nameOrData) return nullptr;
  auto *h = static_cast<SystemFileHandle *>(OSND_ALLOC(int(sizeof(SystemFileHandle))));
  if (!h) {
    Osnd_SetError(OSND_ERR_MEMORY);
    return nullptr;
  }
  h->kind = unsigned(kind);
  h->synchronous = 1;
  h->endOffset = -1;
  bool ok = false;
  switch (kind) {
    case SYSTEMFILE_DISK:
    case SYSTEMFILE_BUFFERED:
      h->stream = std::fopen(static_cast<const char *>(nameOrData), "rb");
      if (!h->stream) break;
      std::fseek(h->stream, 0, SEEK_END);
      // A failed ftell (-1) yields length 0.
      h->length = std::max<long>(0, std::ftell(h->stream));
      std::fseek(h->stream, 0, SEEK_SET);
      if (kind == SYSTEMFILE_BUFFERED) {
        h->data = static_cast<uint8_t *>(OSND_ALLOC(SYSTEMFILE_BUFFER_SIZE));
        if (!h->data) {
          std::fclose(h->stream);
          break;
        }
        h->bufferOffset = 0;
        h->refill = 1;
      }
      ok = true;
      break;
    case SYSTEMFILE_MEMORY:
      if (length <= 0) break;
      h->data = static_cast<uint8_t *>(const_cast<void *>(nameOrData));
      h->length = length;
      ok = true;
      break;
    case SYSTEMFILE_USER:
      if (!SystemFile_HasUserCallbacks()) break;
      h->userHandle = gUser.open(static_cast<const char *>(nameOrData));
      if (!h->userHandle) break;
      gUser.seek(h->userHandle, 0, SEEK_END);
      h->length = std::max(0, gUser.tell(h->userHandle));
      gUser.seek(h->userHandle, 0, SEEK_SET);
      ok = true;
      break;
    default:
      break;
  }
  if (!ok) {
    OSND_FREE_MEM(h);
    return nullptr;
  }
  return h;
}

// Waits for queued requests first, so the file thread never touches a closed stream or a freed
// handle.
void SystemFile_Close(SystemFileHandle *h) {
  if (!h) return;
  SystemFile_WaitPending(h);
  switch (Kind(h)) {
    case SYSTEMFILE_DISK:
      std::fclose(h->stream);
      break;
    case SYSTEMFILE_BUFFERED:
      std::fclose(h->stream);
      OSND_FREE_MEM(h->data);
      break;
    case SYSTEMFILE_USER:
      if (gUser.close) gUser.close(h->userHandle);
      break;
    default:
      break;
  }
  OSND_FREE_MEM(h);
}

// Returns bytes, not elements, and an element size of 0 counts as 1; with endOffset 99, position
// 90, elementSize 4 and count 5, the 20 bytes shrink to the 8 of two whole elements, and an
// asynchronous read reports them before its destination is filled.
int SystemFile_Read(void *destination, int elementSize, int count, SystemFileHandle *h) {
  if (!h || !destination) return -1;
  if (elementSize == 0) elementSize = 1;
  if (elementSize < 0 || count < 0) return 0;
  int64_t n = int64_t(elementSize) * count;
  const int64_t p = h->synchronous ? h->position : h->logicalPosition;
  if (h->endOffset >= 0) {
    // Only whole elements up to and including the window's last byte.
    const int64_t available = std::max<int64_t>(0, h->endOffset - p + 1);
    if (n > available) n = available / elementSize * elementSize;
  }
  if (!h->synchronous) {
    // Reported at once; the file thread performs it in order.
    Queue(0, h, static_cast<uint8_t *>(destination), elementSize, n);
    h->logicalPosition += n;
    return int(n);
  }
  SystemFile_WaitPending(h);
  const int64_t got = LowLevelRead(static_cast<uint8_t *>(destination), n, h);
  FinishRead(h, static_cast<uint8_t *>(destination), elementSize, got);
  if (got < 0) return -1;
  h->logicalPosition += got;
  return int(got);
}

// A failed read leaves b at 0, so failure and a zero byte look alike.
int SystemFile_ReadByte(SystemFileHandle *h) {
  uint8_t b = 0;
  SystemFile_Read(&b, 1, 1, h);
  return b;
}

int SystemFile_ReadWord(SystemFileHandle *h) {
  uint8_t b[2] = {0, 0};
  SystemFile_Read(b, 2, 1, h);
  // Assembled low byte first; with SYSTEMFILE_BYTESWAP the two bytes have already been exchanged.
  return b[0] | (b[1] << 8);
}

// Every whence resolves to an absolute position inside the window
// [start offset, end offset + 1] before the handle moves.
int64_t SystemFile_Seek(SystemFileHandle *h, int64_t offset, int whence) {
  // With start 100, end 199 and length 1000, SEEK_END 0 gives 200 and SEEK_SET 150 gives 250,
  // clamped to 200; the result is absolute, while Tell is relative to the start offset.
  if (!h) return -1;
  int64_t target;
  const int64_t current = h->synchronous ? h->position : h->logicalPosition;
  switch (whence) {
    case SEEK_SET: target = h->startOffset + offset; break;
    case SEEK_CUR: target = current + offset; break;
    case SEEK_END: target = (h->endOffset >= 0 ? h->endOffset + 1 : h->length) + offset; break;
    default: h->logicalPosition = -1; return -1;
  }
  const int64_t windowEnd = h->endOffset >= 0 ? std::min(h->endOffset + 1, h->length) : h->length;
  target = Clamp(target, std::min(h->startOffset, windowEnd), windowEnd);
  if (!h->synchronous) {
    Queue(1, h, nullptr, 0, target);
    h->logicalPosition = target;
    return target;
  }
  SystemFile_WaitPending(h);
  const int64_t result = LowLevelSeek(h, target);
  h->logicalPosition = result;
  return result;
}

int64_t SystemFile_Tell(SystemFileHandle *h) {
  if (!h) return -1;
  if (!h->synchronous) return h->logicalPosition - h->startOffset;
  int64_t p = h->position;
  // For the user kind, the callback's tell replaces the position the handle tracks.
  if (Kind(h) == SYSTEMFILE_USER) p = gUser.tell ? gUser.tell(h->userHandle) : 0;
  return p - h->startOffset;
}

void SystemFile_SetStartOffset(SystemFileHandle *h, int64_t offset) {
  if (h) h->startOffset = offset;
}

void SystemFile_SetEndOffset(SystemFileHandle *h, int64_t lastByte) {
  if (h) h->endOffset = lastByte;
}

void SystemFile_StopThread() {
  if (!gRing.thread) return;
  // Stopped by the join alone: the thread may already be awake (a request
  // left its wake set) and see the mark at once, so nothing it would signal
  // on its way out can be counted on to exist yet.
  gRing.running = false;
  OSND_PAUSE_POINT("file.stop.cleared");
  SystemThread_SetEvent(gRing.requestEvent);
  SystemThread_CloseThread(gRing.thread);  // joins
  // A request queued after the thread's last look has no one else to serve
  // it, and its handle's close would wait for it for ever.
  ServeQueued();
  // Closed only after the join and the last serve, so no thread can still wait on the event.
  SystemThread_CloseEvent(gRing.requestEvent);
  gRing.thread = nullptr;
  gRing.requestEvent = nullptr;
}
