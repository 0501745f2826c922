// A script VM with the engine's native types registered, and assembled
// script packages loaded into it: the classes of package "native" are bound
// to the engine's descriptors as at start-up, so tests call natives through
// the function entries that binding filled.
#pragma once
#include "script/ScriptClass.h"
#include "scriptsupport/ScriptFixture.h"
#include "world/scripts/EngineNatives.h"

namespace natives_test {

// The engine's value and script-object classes of package "native" as
// compiled scripts declare them (layout: alignment, then size).
inline const char* kNativePackage = R"(
package native
class position native 16 16
  native GetX() -> float
  native GetY() -> float
  native GetZ() -> float
  native SetX(float x)
  native SetY(float y)
  native SetZ(float z)
  native Set(float x, float y, float z)
end
class color native 4 16
  native Set(float c0, float c1, float c2, float c3)
  native Set0(float c)
  native Set1(float c)
  native Set2(float c)
  native Set3(float c)
end
class modelsetmanager native 4 1
  native Request(string name)
  native Release(string name)
  native IsLoading() -> bool
end
class rotation native 16 16
  native GetX() -> float
  native GetY() -> float
  native GetZ() -> float
  native SetX(float degrees)
  native SetY(float degrees)
  native SetZ(float degrees)
  native Set(float x, float y, float z)
  native TurnZ(float degrees)
end
class terrain native 4 4
end
class waypoints native 4 16
  native GetCount() -> int
end
class basescript native 0 0
  native GetCurrentState() -> int
  native MakePosition(float x, float y, float z) -> native<position, 16, 16>
  native MakeRotation(float x, float y, float z) -> native<rotation, 16, 16>
  native MakeColor(float r, float g, float b, float a) -> native<color, 16, 4>
  native PrintName(string name)
  native PrintFloat(float value)
  native TraceName(string name)
  native TraceFloat(float value)
  native RandomFloat(float low, float high) -> float
  native RandomInt(int low, int high) -> int
  native Distance(native<position, 16, 16> a, native<position, 16, 16> b) -> float
end
)";

class EngineTypesTest : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override {
    OpenScripts(/*withStreamManager=*/true);
    vrk::RegisterEngineNativeTypes();
  }

  // The native callback that binding stored in function `index` of the
  // class, or null.
  static vrk::NativeFunction Native(const char* cls, int index) {
    vrk::ScriptClass* c = Find("native", cls);
    if (c == nullptr || index >= c->Functions().GetCount()) return nullptr;
    return c->Functions()[index].nativeCallback;
  }
};

}  // namespace natives_test
