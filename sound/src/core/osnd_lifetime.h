// The lifetime of a record two parties may share: a stream or a song, used by
// an application thread and by its own callback on an engine thread at once.
// One rule for every kind:
// - a record handed to the application is registered as live; every public
//   call on it looks it up there and holds it on entry, before its first wait
//   or read of the record, and lets go on return, so that a call arriving
//   after the record has gone is refused without reading it;
// - every engine thread that calls back with it holds it while it does;
// - a close (or free) marks it in one step under the lock the holds take,
//   and holds it too, so that of two closes one wins;
// - a call asked for once the mark is set is refused, and one that holds it
//   decides on the record's state under the lock that guards that state's
//   changes (looking at the mark again there), never on a read made before;
// - the record goes with its last hold, whichever party lets go last: it
//   leaves the registry in that step, under the hold lock, before its memory
//   is freed.
// The registry remembers the addresses of records that have gone: a close
// or free of one of them answers as a second close does (nothing left to
// do), and a pointer that was never a record is refused. An address leaves
// that memory when a newer record is registered there: a late call then acts
// on the newer record, which is what a program must never let happen.
// Records are zero-filled when made, which is an unheld, unmarked lifetime.
// Where a record passes from one thread to another, and what keeps it alive
// there: docs/handoffs.md.
#pragma once

#include <cstdint>

struct OsndLifetime {
  int holds;
  uint8_t closing;
  // The close that marked the record has ended its work: the engine reads
  // nothing the program gave the record any more.
  uint8_t closed;
};

// Enters a record into the registry of live records, as it is made for the
// application (before anyone else can be handed it).
void OsndLifetime_Register(OsndLifetime *life);
// Holds a record that no one can free meanwhile (an engine thread that found
// it in a list under that list's lock, or a caller that holds it already),
// marked or not. It is not looked up.
void OsndLifetime_Hold(OsndLifetime *life);
// Holds a live record for a call; false, holding nothing, once its close has
// begun, and for a record that has gone or never was one.
bool OsndLifetime_HoldOpen(OsndLifetime *life);
// What a close or free finds at its door.
enum class OsndDoor {
  kHeld,     // a live record, marked or not, now held by the caller
  kGone,     // a record that was there has gone: nothing is left to close
  kUnknown,  // no record is or was there that the registry remembers
};
// Holds a live record for its close or free, marked or not.
OsndDoor OsndLifetime_HoldAtClose(OsndLifetime *life);
// Marks the record as closing and holds it for the close; false when another
// close has begun (that one does the work). The caller holds the record.
bool OsndLifetime_BeginClose(OsndLifetime *life);
// The close that marked the record has ended its work (what the record
// read of the program's, a memory block, is no longer read): a close that
// waits for it returns.
void OsndLifetime_EndClose(OsndLifetime *life);
// For a close that found another under way (BeginClose answered false) and
// holds the record: waits until that close has ended its work, so that its
// answer comes no earlier than the first one's. Only for a close on an
// application thread: a close inside a callback of the engine must not wait,
// as the first close may be waiting for that callback to move on.
void OsndLifetime_WaitClosed(OsndLifetime *life);
// Lets go of a hold; true when it was the last one of a record being closed:
// the record has left the registry, and the caller then frees it (nothing
// else can reach it any more).
[[nodiscard]] bool OsndLifetime_LetGo(OsndLifetime *life);
// Whether the record's close has begun (it may still be held). For a record
// the caller holds, or can reach only through a list its close edits under a
// lock the caller holds.
bool OsndLifetime_Closing(const OsndLifetime *life);
// Whether a record the caller does not hold is live and its close has not
// begun, looked up in the registry: for a call that keeps the record by a
// lock its release takes before freeing it (a song call inside a DSP unit's
// callback, under the mixer's lock).
bool OsndLifetime_OpenUnheld(const OsndLifetime *life);
