#include "anim/AnimFunctionRegistry.h"

#include "anim/AnimActions.h"
#include "anim/AnimClass.h"
#include "anim/AnimStateMachine.h"

#include "foundation/Alloc.h"

namespace vrk {

namespace {

// The engine's tables. Kind 0 numbers KeepClipTime, KeepClipTimeWithOffsets,
// SetLayerTableOption, SetMotionLayer and NoAction; kind 3 numbers the
// built-in conditions 0 to 12 the same way.
const AnimActionFunction kActions[AnimFunctionRegistry::kEngineActions] = {
    &KeepClipTime, &KeepClipTimeWithOffsets, &SetLayerTableOption, &SetMotionLayer, &NoAction};
const AnimRecordFunction kRecords[AnimFunctionRegistry::kEngineRecords] = {nullptr};
const AnimCondition kConditions[AnimFunctionRegistry::kEngineConditions] = {
    &ConditionAlways,     &ConditionState,     &ConditionClip,          &ConditionSequence,     &ConditionRandom,
    &ConditionLayerState, &ConditionStateName, &ConditionClipAtEnd,     &ConditionSequenceEnded, &ConditionStateScope,
    &ConditionStateIsScope, &ConditionOwnState, &ConditionSequenceName};
const AnimDataMaker kMakers[AnimFunctionRegistry::kEngineData] = {&MakeNoData};
const AnimDataReader kReaders[AnimFunctionRegistry::kEngineData] = {&ReadNoData};

constexpr AnimFunctionTable<AnimActionFunction> kActionTable{kActions, AnimFunctionRegistry::kEngineActions};
constexpr AnimFunctionTable<AnimRecordFunction> kRecordTable{kRecords, AnimFunctionRegistry::kEngineRecords};
constexpr AnimFunctionTable<AnimCondition> kConditionTable{kConditions, AnimFunctionRegistry::kEngineConditions};
constexpr AnimFunctionTable<AnimDataMaker> kMakerTable{kMakers, AnimFunctionRegistry::kEngineData};
constexpr AnimFunctionTable<AnimDataReader> kReaderTable{kReaders, AnimFunctionRegistry::kEngineData};

}  // namespace

bool TestCondition(const AnimConditionRecord* record, const AnimClassData* data, AnimLayerPlayer* player,
                   const AnimState* state, void* context) {
  return record != nullptr && record->condition != nullptr &&
         record->condition(data, player, record->argument, state, context);
}

void NoAction(const void*, AnimLayerPlayer*, void*) {}

bool ConditionAlways(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*) { return true; }

namespace {

// The condition records a combinator's argument names: a typed value of
// type 8. With the class data at hand the second record of a pair must lie
// inside the class's records.
const AnimConditionRecord* Records(const AnimClassData* data, const void* argument, int32_t count) {
  const auto* v = static_cast<const AnimTypedValue*>(argument);
  if (v == nullptr || v->type != 8 || v->pointer == nullptr) return nullptr;
  const auto* records = static_cast<const AnimConditionRecord*>(v->pointer);
  if (data != nullptr && records + count > data->conditions.end()) return nullptr;
  return records;
}

}  // namespace

bool ConditionNot(const AnimClassData* data, AnimLayerPlayer* player, const void* argument, const AnimState* state,
                  void* context) {
  return !TestCondition(Records(data, argument, 1), data, player, state, context);
}

bool ConditionOr(const AnimClassData* data, AnimLayerPlayer* player, const void* argument, const AnimState* state,
                 void* context) {
  const AnimConditionRecord* records = Records(data, argument, 2);
  if (records == nullptr) return false;
  return TestCondition(&records[0], data, player, state, context) ||
         TestCondition(&records[1], data, player, state, context);
}

bool ConditionAnd(const AnimClassData* data, AnimLayerPlayer* player, const void* argument, const AnimState* state,
                  void* context) {
  const AnimConditionRecord* records = Records(data, argument, 2);
  if (records == nullptr) return false;
  return TestCondition(&records[0], data, player, state, context) &&
         TestCondition(&records[1], data, player, state, context);
}

AnimCustomData* MakeNoData(AnimClassData*, void*, const void*) { return nullptr; }
AnimCustomData* ReadNoData(ResourceInput&) { return nullptr; }

AnimActionFunction AnimFunctionRegistry::GetActionFunction(int32_t n) const { return kActionTable.Get(n); }
AnimRecordFunction AnimFunctionRegistry::GetRecordFunction(int32_t n) const { return kRecordTable.Get(n); }
AnimEventFunction AnimFunctionRegistry::GetEventFunction(int32_t) const { return nullptr; }

AnimCondition AnimFunctionRegistry::GetCondition(int32_t n) const {
  switch (n) {
    case kConditionNot: return &ConditionNot;
    case kConditionOr: return &ConditionOr;
    case kConditionAnd: return &ConditionAnd;
    default: return n >= 1024 ? nullptr : kConditionTable.Get(n);
  }
}

AnimDataMaker AnimFunctionRegistry::GetDataMaker(int32_t n) const { return kMakerTable.Get(n); }
AnimDataReader AnimFunctionRegistry::GetDataReader(int32_t n) const { return kReaderTable.Get(n); }

int32_t AnimFunctionRegistry::IndexOfActionFunction(AnimActionFunction f) const { return kActionTable.IndexOf(f); }
int32_t AnimFunctionRegistry::IndexOfRecordFunction(AnimRecordFunction f) const { return kRecordTable.IndexOf(f); }
int32_t AnimFunctionRegistry::IndexOfEventFunction(AnimEventFunction) const { return -1; }

int32_t AnimFunctionRegistry::IndexOfCondition(AnimCondition f) const {
  if (f == &ConditionNot) return kConditionNot;
  if (f == &ConditionOr) return kConditionOr;
  if (f == &ConditionAnd) return kConditionAnd;
  return kConditionTable.IndexOf(f);
}

int32_t AnimFunctionRegistry::IndexOfDataMaker(AnimDataMaker f) const { return kMakerTable.IndexOf(f); }
int32_t AnimFunctionRegistry::IndexOfDataReader(AnimDataReader f) const { return kReaderTable.IndexOf(f); }

void* AnimFunctionRegistry::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void AnimFunctionRegistry::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

}  // namespace vrk
