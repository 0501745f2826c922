// The stream form of a "waypoints" constant, as a compiled class's initial
// values hold it: the type reads a list, and a list it accepts is built into
// a value, copied, counted and released.
#include <cstdint>

#include "fuzz/FuzzTarget.h"
#include "foundation/Alloc.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "script/NativeType.h"
#include "world/scripts/EngineNativeTypes.h"
#include "world/regions/NamedPoint.h"

VX_FUZZ_TARGET(waypoints_constant) {
  vrk::Alloc::EnsureInit();
  vrk::RefPtr<vrk::NativeType> type(vrk::NewWaypointsType());
  vrk::MemoryInputStream input(data, static_cast<uint32_t>(size));
  input.PushLimit(static_cast<uint32_t>(size));
  void* constant = type->NewConstantFromStream(input);
  input.EndChunk();
  if (constant == nullptr) return;
  alignas(4) uint8_t value[2][sizeof(vrk::NamedPointList)];
  type->ConstructValue(value[0], constant);
  type->ConstructValue(value[1], nullptr);
  type->CopyValue(value[1], value[0]);
  volatile int32_t points = reinterpret_cast<vrk::NamedPointList*>(value[1])->points.GetCount();
  static_cast<void>(points);
  type->DestroyValue(value[0]);
  type->DestroyValue(value[1]);
  type->DeleteConstant(constant);
}
