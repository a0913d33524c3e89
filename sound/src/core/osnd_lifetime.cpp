#include "sound/src/core/osnd_lifetime.h"

#include "sound/src/system/system_pause.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

namespace {

// Guards every record's holds and mark, and the registry. Innermost: no other
// lock is taken while it is held, so any thread may take it under any engine
// lock.
std::mutex gHoldLock;
// Wakes the closes waiting for another close's work to end.
std::condition_variable gClosed;

struct Registry {
  std::unordered_set<const OsndLifetime *> live;
  // Addresses of records that have gone, each until a newer record is
  // registered there: as the heap hands freed blocks out again, about as
  // many as records ever lived at once.
  std::unordered_set<const OsndLifetime *> gone;
};

// Made on first use and never destroyed: a record may be let go of by an
// engine thread after the process's exit handlers ran.
Registry &TheRegistry() {
  static Registry *registry = new Registry;
  return *registry;
}

// Under the hold lock: the record's last hold has gone.
void Depart(const OsndLifetime *life) {
  Registry &r = TheRegistry();
  r.live.erase(life);
  r.gone.insert(life);
}

bool Live(const OsndLifetime *life) { return TheRegistry().live.count(life) != 0; }

std::atomic_ref<uint8_t> Mark(OsndLifetime *life) { return std::atomic_ref<uint8_t>(life->closing); }

}  // namespace

void OsndLifetime_Register(OsndLifetime *life) {
  SystemWaitingLock<std::mutex> guard(gHoldLock, "lifetime.hold-lock.waiting");
  Registry &r = TheRegistry();
  r.gone.erase(life);
  r.live.insert(life);
}

void OsndLifetime_Hold(OsndLifetime *life) {
  SystemWaitingLock<std::mutex> guard(gHoldLock, "lifetime.hold-lock.waiting");
  ++life->holds;
}

bool OsndLifetime_HoldOpen(OsndLifetime *life) {
  SystemWaitingLock<std::mutex> guard(gHoldLock, "lifetime.hold-lock.waiting");
  if (!Live(life) || Mark(life).load()) return false;
  ++life->holds;
  return true;
}

OsndDoor OsndLifetime_HoldAtClose(OsndLifetime *life) {
  SystemWaitingLock<std::mutex> guard(gHoldLock, "lifetime.hold-lock.waiting");
  if (!Live(life)) return TheRegistry().gone.count(life) ? OsndDoor::kGone : OsndDoor::kUnknown;
  ++life->holds;
  return OsndDoor::kHeld;
}

bool OsndLifetime_BeginClose(OsndLifetime *life) {
  SystemWaitingLock<std::mutex> guard(gHoldLock, "lifetime.hold-lock.waiting");
  if (Mark(life).load()) {
    // A second close beside the first (they may have met before: a test counts them).
    OSND_PAUSE_POINT("lifetime.close.second");
    return false;
  }
  // Checked and not yet marked: another close waits at the lock until the mark is set.
  OSND_PAUSE_POINT("lifetime.close.checked");
  Mark(life).store(1);
  ++life->holds;
  return true;
}

void OsndLifetime_EndClose(OsndLifetime *life) {
  {
    SystemWaitingLock<std::mutex> guard(gHoldLock, "lifetime.hold-lock.waiting");
    life->closed = 1;
  }
  gClosed.notify_all();
}

void OsndLifetime_WaitClosed(OsndLifetime *life) {
  std::unique_lock<std::mutex> guard(gHoldLock);
  if (life->closed) return;
  // A second close that waits for the first: where a test sees the two at once.
  guard.unlock();
  OSND_PAUSE_POINT("lifetime.close.waiting");
  guard.lock();
  gClosed.wait(guard, [life] { return life->closed != 0; });
}

bool OsndLifetime_LetGo(OsndLifetime *life) {
  SystemWaitingLock<std::mutex> guard(gHoldLock, "lifetime.hold-lock.waiting");
  if (--life->holds != 0 || !Mark(life).load()) return false;
  Depart(life);
  return true;
}

bool OsndLifetime_Closing(const OsndLifetime *life) {
  return std::atomic_ref<uint8_t>(const_cast<OsndLifetime *>(life)->closing).load() != 0;
}

bool OsndLifetime_OpenUnheld(const OsndLifetime *life) {
  SystemWaitingLock<std::mutex> guard(gHoldLock, "lifetime.hold-lock.waiting");
  return Live(life) && !OsndLifetime_Closing(life);
}
