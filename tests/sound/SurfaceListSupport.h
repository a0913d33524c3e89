// The list of every call a program may make (sound/include/osnd_surface.h),
// as the checks that walk it read it.
#pragma once

#include "sound/include/osnd_surface.h"

#include <string>
#include <vector>

// The list's own words for what a call names and what it waits for.
enum class SurfaceRecord { NONE, CHANNEL, SAMPLE, UNIT, STREAM, SONG, POINT };
enum class SurfacePrice { RETURNS, WAITS, JOINS, SLOT };

struct SurfaceCall {
  std::string name;
  SurfaceRecord record;
  SurfacePrice price;
};

// Every listed call, each name taken as the call it names: a name that is no
// call of the public headers does not compile.
inline std::vector<SurfaceCall> SurfaceCalls() {
#define SURFACE_CALL(name, record, price) SurfaceCall{((void)&name, #name), SurfaceRecord::record, SurfacePrice::price},
  return {OSND_SURFACE(SURFACE_CALL)};
#undef SURFACE_CALL
}
