// The animation function registry: animation classes are data and name
// functions by number, one numbering per kind:
//   0 action functions, run on state changes
//   1 record functions, named by a class's function records
//   2 event functions, run by timed events
//   3 conditions of transitions (besides 1024 NOT, 1025 OR, 1026 AND)
//   4 data makers, a table parallel to kind 5
//   5 custom-data readers
// The engine's registry numbers its own functions from 0; a game registry
// derives from it and numbers its functions after the engine's, so the
// engine's numbers are the same in every game.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"

namespace vrk {

class AnimClassData;
class AnimCustomData;
class AnimLayerPlayer;
class ResourceInput;
struct AnimState;

using AnimActionFunction = void (*)(const void* argument, AnimLayerPlayer* player, void* context);
using AnimRecordFunction = void (*)(const void* argument, AnimLayerPlayer* player, void* context);
using AnimEventFunction = void (*)(const void* argument, void* context, float from, float to);
using AnimCondition = bool (*)(const AnimClassData* data, AnimLayerPlayer* player, const void* argument,
                               const AnimState* state, void* context);
// A data maker builds an object for its owner's class data from an
// argument (a typed value of that class); the second argument is unused.
using AnimDataMaker = AnimCustomData* (*)(AnimClassData* owner, void* unused, const void* argument);
using AnimDataReader = AnimCustomData* (*)(ResourceInput& input);

// A resolved condition of a class: its argument and its function. A
// condition's argument is its typed value; the combinators' typed value (of
// type 8) names one record (NOT) or the first of two consecutive ones (OR,
// AND).
struct AnimConditionRecord {
  const void* argument = nullptr;
  AnimCondition condition = nullptr;
};

// Tests one record; a record without a function never holds.
bool TestCondition(const AnimConditionRecord* record, const AnimClassData* data, AnimLayerPlayer* player,
                   const AnimState* state, void* context);

// The engine's built-in functions that need nothing but their arguments.
void NoAction(const void* argument, AnimLayerPlayer* player, void* context);
bool ConditionAlways(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionNot(const AnimClassData* data, AnimLayerPlayer* player, const void* argument, const AnimState* state,
                  void* context);
bool ConditionOr(const AnimClassData* data, AnimLayerPlayer* player, const void* argument, const AnimState* state,
                 void* context);
bool ConditionAnd(const AnimClassData* data, AnimLayerPlayer* player, const void* argument, const AnimState* state,
                  void* context);
AnimCustomData* MakeNoData(AnimClassData* owner, void* unused, const void* argument);
AnimCustomData* ReadNoData(ResourceInput& input);

// One kind's table: a count and the entries (an entry may be empty).
template <class F>
struct AnimFunctionTable {
  const F* entries = nullptr;
  int32_t count = 0;

  F Get(int32_t n) const { return n >= 0 && n < count ? entries[n] : nullptr; }
  int32_t IndexOf(F f) const {
    for (int32_t i = 0; i < count; ++i) {
      if (entries[i] == f) return i;
    }
    return -1;
  }
};

class AnimFunctionRegistry {
 public:
  static constexpr MemCategory kCategory = kMemVrkAnim;
  static constexpr int32_t kConditionNot = 1024;
  static constexpr int32_t kConditionOr = 1025;
  static constexpr int32_t kConditionAnd = 1026;

  // The engine's table sizes.
  static constexpr int32_t kEngineActions = 5;
  static constexpr int32_t kEngineRecords = 1;
  static constexpr int32_t kEngineEvents = 0;
  static constexpr int32_t kEngineConditions = 13;
  static constexpr int32_t kEngineData = 1;

  // The registry carries no state; the manager frees it through this
  // virtual destructor.
  virtual ~AnimFunctionRegistry() = default;

  virtual AnimActionFunction GetActionFunction(int32_t n) const;
  virtual AnimRecordFunction GetRecordFunction(int32_t n) const;
  virtual AnimEventFunction GetEventFunction(int32_t n) const;
  virtual AnimCondition GetCondition(int32_t n) const;
  virtual AnimDataMaker GetDataMaker(int32_t n) const;
  virtual AnimDataReader GetDataReader(int32_t n) const;
  virtual int32_t IndexOfActionFunction(AnimActionFunction f) const;
  virtual int32_t IndexOfRecordFunction(AnimRecordFunction f) const;
  virtual int32_t IndexOfEventFunction(AnimEventFunction f) const;
  virtual int32_t IndexOfCondition(AnimCondition f) const;
  virtual int32_t IndexOfDataMaker(AnimDataMaker f) const;
  virtual int32_t IndexOfDataReader(AnimDataReader f) const;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;
};

// What a game registry does for one kind: its own table numbered after the
// engine's count of that kind, everything else the engine's answer.
template <class F>
F LookUpAfterEngine(const AnimFunctionTable<F>& game, int32_t engineCount, int32_t n, F engineAnswer) {
  const int64_t at = static_cast<int64_t>(n) - engineCount;
  if (at >= 0 && at < game.count) return game.entries[at];
  return engineAnswer;
}
template <class F>
int32_t IndexAfterEngine(const AnimFunctionTable<F>& game, int32_t engineCount, F f, int32_t engineAnswer) {
  const int32_t at = game.IndexOf(f);
  return at >= 0 ? engineCount + at : engineAnswer;
}

}  // namespace vrk
