#include "world/scripts/BaseScriptNatives.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "foundation/Random.h"
#include "platform/TuneData.h"
#include "script/ScriptObject.h"
#include "script/NativeArguments.h"

namespace vrk {
namespace {

namespace args = native_args;

int32_t GetCurrentState(ScriptObject* self, int32_t, int32_t*, void* result) {
  const uint8_t* data = self != nullptr ? self->GetInstanceData() : nullptr;
  args::PutInt(result, data != nullptr ? data[0] : 0);
  return 0;
}

// Position, rotation and colour results are written in place; the fourth
// word of a position or rotation is left as it was.
template <int N>
int32_t MakeFloats(ScriptObject*, int32_t count, int32_t* arguments, void* result) {
  if (count < N || result == nullptr) return 0;
  auto* value = static_cast<float*>(result);
  for (int i = 0; i < N; ++i) value[i] = args::Float(arguments, i);
  return 0;
}

int32_t PrintName(ScriptObject*, int32_t count, int32_t* arguments, void*) {
  if (count < 1) return 0;
  const Symbol name = args::Name(arguments, 0);
  DebugPrintStub(name.GetText());
  return 0;
}

int32_t PrintFloat(ScriptObject*, int32_t count, int32_t* arguments, void*) {
  if (count < 1) return 0;
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(args::Float(arguments, 0)));
  DebugPrintStub(text);
  return 0;
}

// The name is held for the call, as for every name argument.
int32_t TraceName(ScriptObject*, int32_t count, int32_t* arguments, void*) {
  if (count < 1) return 0;
  const Symbol held = args::Name(arguments, 0);
  static_cast<void>(held);
  return 0;
}

int32_t TraceFloat(ScriptObject*, int32_t, int32_t*, void*) { return 0; }

int32_t RandomFloatNative(ScriptObject*, int32_t count, int32_t* arguments, void* result) {
  if (count < 2) return 0;
  args::PutFloat(result, RandomFloat(args::Float(arguments, 0), args::Float(arguments, 1)));
  return 0;
}

// An empty range (high below low) gives low without drawing a number.
int32_t RandomIntNative(ScriptObject*, int32_t count, int32_t* arguments, void* result) {
  if (count < 2) return 0;
  const int32_t low = args::Int(arguments, 0);
  const int32_t high = args::Int(arguments, 1);
  args::PutInt(result, high < low ? low : RandomInt(low, high));
  return 0;
}

// Without both positions the result stays as it was.
int32_t Distance(ScriptObject*, int32_t count, int32_t* arguments, void* result) {
  if (count < 2) return 0;
  const float* a = args::Value<float>(arguments, 0, 16);
  const float* b = args::Value<float>(arguments, 1, 16);
  if (a == nullptr || b == nullptr) return 0;
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  const float dz = a[2] - b[2];
  args::PutFloat(result, std::sqrt(dx * dx + dy * dy + dz * dz));
  return 0;
}

}  // namespace

void BindBaseScriptNatives(NativeType& type) {
  static constexpr NativeFunction kNatives[] = {
      &GetCurrentState, &MakeFloats<3>, &MakeFloats<3>, &MakeFloats<4>,     &PrintName, &PrintFloat,
      &TraceName,       &TraceFloat,    &RandomFloatNative, &RandomIntNative, &Distance,
  };
  for (size_t i = 0; i < std::size(kNatives); ++i) type.BindFunction(static_cast<int32_t>(i), kNatives[i]);
}

}  // namespace vrk
