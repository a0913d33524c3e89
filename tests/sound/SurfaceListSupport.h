// The list of every call a program may make (sound/include/osnd_surface.h),
// as the checks that walk it read it.
#pragma once

#include "sound/include/osnd_surface.h"

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

// The list's own words for what a call names and what it waits for.
enum class SurfaceRecord { NONE, CHANNEL, SAMPLE, UNIT, STREAM, SONG, POINT };
enum class SurfacePrice { RETURNS, WAITS, JOINS, SLOT };

// What a call's declared type says of records: the record each parameter
// points to (NONE for a parameter of any other type), whether the first
// parameter is an int (a channel's number, a sample's slot, a setting), and
// the record the answer points to.
struct SurfaceType {
  std::vector<SurfaceRecord> parameters;
  bool intFirst = false;
  SurfaceRecord answer = SurfaceRecord::NONE;
};

// The record a pointer of type T points to, const or not.
template <class T>
constexpr SurfaceRecord SurfaceRecordPointedTo() {
  if constexpr (std::is_pointer_v<T>) {
    using R = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_same_v<R, OSND_STREAM>) return SurfaceRecord::STREAM;
    if constexpr (std::is_same_v<R, MusicSong>) return SurfaceRecord::SONG;
    if constexpr (std::is_same_v<R, OSND_SYNCPOINT>) return SurfaceRecord::POINT;
    if constexpr (std::is_same_v<R, OSND_SAMPLE>) return SurfaceRecord::SAMPLE;
    if constexpr (std::is_same_v<R, OSND_DSPUNIT>) return SurfaceRecord::UNIT;
  }
  return SurfaceRecord::NONE;
}

template <class Call>
struct SurfaceTypeOf;
template <class Answer, class... Parameters>
struct SurfaceTypeOf<Answer (*)(Parameters...)> {
  static SurfaceType Read() {
    using First = std::tuple_element_t<0, std::tuple<Parameters..., void>>;
    return {{SurfaceRecordPointedTo<Parameters>()...}, std::is_same_v<First, int>, SurfaceRecordPointedTo<Answer>()};
  }
};

struct SurfaceCall {
  std::string name;
  SurfaceRecord record;
  SurfacePrice price;
  SurfaceType type;  // read from the call's declaration
};

// Every listed call, each name taken as the call it names: a name that is no
// call of the public headers does not compile.
inline std::vector<SurfaceCall> SurfaceCalls() {
#define SURFACE_CALL(name, record, price)                                         \
  SurfaceCall{((void)&name, #name), SurfaceRecord::record, SurfacePrice::price, \
              SurfaceTypeOf<decltype(&name)>::Read()},
  return {OSND_SURFACE(SURFACE_CALL)};
#undef SURFACE_CALL
}
