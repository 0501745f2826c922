// Compiled classes against the engine's types: initial values of every
// constant kind reach the variables of a new object; a package whose
// "position" disagrees with the engine's layout is reported, that class
// stays unbound and its values inert, while the other types bind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineTypesFixture.h"
#include "foundation/GarbageCollector.h"
#include "script/ScriptObject.h"
#include "support/EeRunner.h"
#include "world/regions/NamedPoint.h"
#include "world/scripts/ScriptObjects.h"

namespace {

using natives_test::EngineTypesTest;
using vrk::ScriptClass;
using vrk::Symbol;

const uint8_t* VariableData(vrk::ScriptObject* object, const char* name) {
  for (const vrk::ScriptVariable& v : object->GetClass()->Variables()) {
    if (v.GetNameIndex() == Symbol(name).GetIndex()) return object->GetInstanceData() + v.GetOffset();
  }
  ADD_FAILURE() << "no variable " << name;
  static const uint8_t none[16] = {};
  return none;
}

float FloatAt(const uint8_t* p, int i) {
  float f;
  std::memcpy(&f, p + 4 * i, 4);
  return f;
}

TEST_F(EngineTypesTest, InitialValuesOfEngineTypesReachNewObjects) {
  const std::string user = R"(
package vt_user
import native
class Placed extends basescript
  var native<position, 16, 16> where = floats 1.5 -2 3
  var native<rotation, 16, 16> facing
  var native<color, 16, 4> tint = floats 0.25 0.5 0.75 1
  var native<waypoints, 16, 4> route = waypoints (1, 2, 3, "gate", "north", 7, 0.5, 0.25, "", "", 9, "", 50, 1) (4, 5, 6, "yard", "", 0, 0, 0, "", "", 0, "", 100, 0)
  var native<waypoints, 16, 4> none = waypoints
end
)";
  ASSERT_EQ(LoadReporting(std::string(natives_test::kNativePackage) + user), "");
  ScriptClass* placed = Find("vt_user", "Placed");
  ASSERT_NE(placed, nullptr);
  // A class derived from "basescript" takes its type: objects are base-script objects.
  EXPECT_EQ(placed->GetNativeType(), vm_->FindNativeType(Symbol("native"), Symbol("basescript")));

  console::test::RunOnEe([&] {
    vrk::ScriptObject* object = placed->CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_NE(dynamic_cast<vrk::BaseScriptObject*>(object), nullptr);
    vrk::GarbageCollector::Pin(object);

    const uint8_t* where = VariableData(object, "where");
    EXPECT_EQ(FloatAt(where, 0), 1.5f);
    EXPECT_EQ(FloatAt(where, 1), -2.0f);
    EXPECT_EQ(FloatAt(where, 2), 3.0f);
    const uint8_t* facing = VariableData(object, "facing");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FloatAt(facing, i), 0.0f);
    const uint8_t* tint = VariableData(object, "tint");
    EXPECT_EQ(FloatAt(tint, 0), 0.25f);
    EXPECT_EQ(FloatAt(tint, 3), 1.0f);

    const auto* route = reinterpret_cast<const vrk::NamedPointList*>(VariableData(object, "route"));
    EXPECT_EQ(route->count, 2);
    ASSERT_EQ(route->points.GetCount(), 2);
    EXPECT_EQ(route->points[0].nameA, Symbol("gate"));
    EXPECT_EQ(route->points[0].valueA, 7);
    EXPECT_EQ(route->points[0].valueD, 9);
    EXPECT_EQ(route->points[0].valueE, 50.0f);
    EXPECT_EQ(route->points[0].flag, 1);
    EXPECT_EQ(route->points[1].position.z, 6.0f);
    const auto* none = reinterpret_cast<const vrk::NamedPointList*>(VariableData(object, "none"));
    EXPECT_EQ(none->count, 0);
    EXPECT_EQ(none->points.GetCount(), 0);

    vrk::GarbageCollector::Unpin(object);
    vrk::GarbageCollector::Get()->Collect();
  });
}

TEST_F(EngineTypesTest, AClassWhoseLayoutDisagreesIsReportedAndLeftUnboundWhileTheOthersBind) {
  // This package's "position" is twelve bytes: the engine's values are
  // sixteen, so its operations would write past every slot.
  std::string source = natives_test::kNativePackage;
  const std::string engine = "class position native 16 16";
  source.replace(source.find(engine), engine.size(), "class position native 4 12");
  source += R"(
package vt_wrong
import native
class Holder
  var native<position, 12, 4> p = floats 1 2 3
  var int after = 77
end
)";
  EXPECT_EQ(LoadReporting(source),
            "FATAL ERROR: Native type 'position' has inconsistent alignment/size!!!  A crash is inevitable.\n");

  ScriptClass* position = Find("native", "position");
  ASSERT_NE(position, nullptr);
  EXPECT_TRUE(position->IsBound());
  EXPECT_EQ(position->GetNativeType(), vm_->Natives().GetNativeDefault());
  EXPECT_EQ(Native("position", 0), nullptr);
  EXPECT_EQ(vm_->FindNativeType(Symbol("native"), Symbol("position"))->GetBoundClass(), nullptr);

  EXPECT_EQ(Find("native", "rotation")->GetNativeType(), vm_->FindNativeType(Symbol("native"), Symbol("rotation")));
  EXPECT_NE(Native("rotation", 0), nullptr);
  EXPECT_NE(Native("color", 0), nullptr);

  // Values of the refused type are left alone: the neighbour keeps its value.
  ScriptClass* holder = Find("vt_wrong", "Holder");
  ASSERT_NE(holder, nullptr);
  ASSERT_GE(holder->Variables().GetCount(), 1);
  EXPECT_EQ(holder->Variables()[0].GetType().GetNativeType(), vm_->Natives().GetNativeDefault());
  console::test::RunOnEe([&] {
    vrk::ScriptObject* object = holder->CreateObject();
    ASSERT_NE(object, nullptr);
    vrk::GarbageCollector::Pin(object);
    int32_t after = 0;
    std::memcpy(&after, VariableData(object, "after"), 4);
    EXPECT_EQ(after, 77);
    vrk::GarbageCollector::Unpin(object);
    vrk::GarbageCollector::Get()->Collect();
  });
}

}  // namespace
