// The natives of "position", "rotation", "color", "waypoints" and
// "modelsetmanager", called through the function entries that binding the
// package "native" filled: getters and setters by function index, degrees
// against radians, and the model-set manager's queue.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineTypesFixture.h"
#include "foundation/Math.h"
#include "support/EngineBlock.h"
#include "world/models/ModelSetManager.h"
#include "world/regions/NamedPoint.h"

namespace {

using console::test::EngineBlock;
using natives_test::EngineTypesTest;
using namespace script_fixture;
using vrk::NativeFunction;

class NativeTypeNativesTest : public EngineTypesTest {
 protected:
  void SetUp() override {
    EngineTypesTest::SetUp();
    ASSERT_EQ(LoadReporting(natives_test::kNativePackage), "");
  }

  // Calls function `index` of class `cls` on the value with the arguments;
  // the result word.
  int32_t Call(const char* cls, int index, void* value, std::initializer_list<int32_t> arguments) {
    NativeFunction f = Native(cls, index);
    EXPECT_NE(f, nullptr) << cls << " function " << index;
    if (f == nullptr) return 0;
    auto* slots = reinterpret_cast<int32_t*>(block_.p);
    int n = 0;
    for (int32_t a : arguments) slots[n++] = a;
    auto* result = reinterpret_cast<int32_t*>(block_.p + 8);
    *result = 0x5A5A5A5A;
    f(static_cast<ScriptObject*>(value), n, slots, result);
    return *result;
  }
  float CallFloat(const char* cls, int index, void* value) {
    return AsFloat(Call(cls, index, value, {}));
  }

  EngineBlock block_{64};
  EngineBlock value_{32};
  float* Quad() { return reinterpret_cast<float*>(value_.p); }
};

TEST_F(NativeTypeNativesTest, PositionGettersAndSettersByIndexLeaveTheFourthWord) {
  Quad()[3] = 99.0f;
  Call("position", 6, Quad(), {FloatBits(1.0f), FloatBits(2.0f), FloatBits(3.0f)});
  EXPECT_EQ(Quad()[0], 1.0f);
  EXPECT_EQ(Quad()[1], 2.0f);
  EXPECT_EQ(Quad()[2], 3.0f);
  EXPECT_EQ(Quad()[3], 99.0f);
  struct Case {
    int set;
    int get;
    float value;
  };
  for (const Case& c : {Case{3, 0, -5.5f}, Case{4, 1, 7.25f}, Case{5, 2, 1e6f}}) {
    Call("position", c.set, Quad(), {FloatBits(c.value)});
    EXPECT_EQ(CallFloat("position", c.get, Quad()), c.value) << "index " << c.get;
  }
  EXPECT_EQ(Quad()[3], 99.0f);
}

TEST_F(NativeTypeNativesTest, RotationsHoldRadiansAndShowDegrees) {
  // SetX/Y/Z take degrees; GetX/Y/Z give them back within rounding.
  for (int axis = 0; axis < 3; ++axis) {
    Call("rotation", 3 + axis, Quad(), {FloatBits(90.0f)});
    EXPECT_FLOAT_EQ(Quad()[axis], vrk::kHalfPi);
    EXPECT_NEAR(CallFloat("rotation", axis, Quad()), 90.0f, 1e-4f);
  }
  Call("rotation", 6, Quad(), {FloatBits(180.0f), FloatBits(-45.0f), FloatBits(0.0f)});
  EXPECT_FLOAT_EQ(Quad()[0], vrk::kPi);
  EXPECT_FLOAT_EQ(Quad()[1], -vrk::kPi / 4);
  EXPECT_EQ(Quad()[2], 0.0f);
  // TurnZ adds: 360 degrees is one turn.
  Call("rotation", 7, Quad(), {FloatBits(360.0f)});
  EXPECT_FLOAT_EQ(Quad()[2], vrk::kTwoPi);
  Call("rotation", 7, Quad(), {FloatBits(-90.0f)});
  EXPECT_NEAR(CallFloat("rotation", 2, Quad()), 270.0f, 1e-3f);
}

TEST_F(NativeTypeNativesTest, ColorSettersSetOneOrAllComponents) {
  Call("color", 0, Quad(), {FloatBits(0.1f), FloatBits(0.2f), FloatBits(0.3f), FloatBits(0.4f)});
  EXPECT_EQ(Quad()[0], 0.1f);
  EXPECT_EQ(Quad()[3], 0.4f);
  for (int i = 0; i < 4; ++i) {
    Call("color", 1 + i, Quad(), {FloatBits(static_cast<float>(i + 10))});
    EXPECT_EQ(Quad()[i], static_cast<float>(i + 10));
  }
}

TEST_F(NativeTypeNativesTest, NativesWithoutTheirReceiverOrArgumentsDoNothing) {
  // No receiver: getters leave the result as it was.
  EXPECT_EQ(Call("position", 0, nullptr, {}), 0x5A5A5A5A);
  EXPECT_EQ(Call("rotation", 2, nullptr, {}), 0x5A5A5A5A);
  EXPECT_EQ(Call("waypoints", 0, nullptr, {}), 0x5A5A5A5A);
  Call("position", 6, nullptr, {FloatBits(1.0f), FloatBits(2.0f), FloatBits(3.0f)});
  Call("rotation", 7, nullptr, {FloatBits(1.0f)});
  Call("color", 1, nullptr, {FloatBits(1.0f)});
  // Too few arguments: nothing changes.
  Quad()[0] = 1.0f;
  Quad()[2] = 3.0f;
  Call("position", 6, Quad(), {FloatBits(8.0f)});
  Call("rotation", 6, Quad(), {FloatBits(8.0f)});
  Call("color", 0, Quad(), {FloatBits(8.0f), FloatBits(8.0f)});
  Call("position", 3, Quad(), {});
  EXPECT_EQ(Quad()[0], 1.0f);
  EXPECT_EQ(Quad()[2], 3.0f);
}

TEST_F(NativeTypeNativesTest, WaypointsCountThePointsOfTheirList) {
  auto* list = new (value_.p) vrk::NamedPointList();
  EXPECT_EQ(Call("waypoints", 0, list, {}), 0);
  list->points.Add(vrk::NamedPoint(vrk::Vector3(1.0f, 0.0f, 0.0f)));
  list->points.Add(vrk::NamedPoint(vrk::Vector3(2.0f, 0.0f, 0.0f)));
  EXPECT_EQ(Call("waypoints", 0, list, {}), 2);
  list->~NamedPointList();
}

TEST_F(NativeTypeNativesTest, ModelSetNativesQueueReleaseAndReportLoading) {
  const Symbol tank("vt_tank_set");
  const Symbol jeep("vt_jeep_set");
  // Before the world has a manager the natives do nothing.
  ASSERT_EQ(vrk::GetModelSetManager(), nullptr);
  Call("modelsetmanager", 0, value_.p, {tank.GetIndex()});
  EXPECT_EQ(Call("modelsetmanager", 2, value_.p, {}) & 0xFF, 0);

  vrk::CreateModelSetManager();
  vrk::ModelSetManager* manager = vrk::GetModelSetManager();
  Call("modelsetmanager", 0, value_.p, {tank.GetIndex()});
  Call("modelsetmanager", 0, value_.p, {tank.GetIndex()});  // queued once
  Call("modelsetmanager", 0, value_.p, {jeep.GetIndex()});
  Call("modelsetmanager", 0, value_.p, {0});  // no name: nothing
  EXPECT_EQ(manager->GetQueuedCount(), 2);
  EXPECT_EQ(Call("modelsetmanager", 2, value_.p, {}) & 0xFF, 1);

  manager->Update();
  EXPECT_TRUE(manager->IsHeld(tank));
  EXPECT_TRUE(manager->IsQueued(jeep));
  // Releasing drops a queued request as well as a held set.
  Call("modelsetmanager", 1, value_.p, {jeep.GetIndex()});
  EXPECT_EQ(Call("modelsetmanager", 2, value_.p, {}) & 0xFF, 0);
  Call("modelsetmanager", 1, value_.p, {tank.GetIndex()});
  EXPECT_FALSE(manager->IsHeld(tank));

  // A locked manager ignores both.
  manager->SetLocked(true);
  Call("modelsetmanager", 0, value_.p, {tank.GetIndex()});
  EXPECT_EQ(manager->GetQueuedCount(), 0);
  manager->SetLocked(false);
  Call("modelsetmanager", 0, value_.p, {tank.GetIndex()});
  manager->Update();
  manager->SetLocked(true);
  Call("modelsetmanager", 1, value_.p, {tank.GetIndex()});
  EXPECT_TRUE(manager->IsHeld(tank));
  vrk::DestroyModelSetManager();
}

TEST_F(NativeTypeNativesTest, TerrainBindsNoNatives) {
  vrk::ScriptClass* terrain = Find("native", "terrain");
  ASSERT_NE(terrain, nullptr);
  EXPECT_TRUE(terrain->IsBound());
  EXPECT_EQ(terrain->GetNativeType(), vm_->FindNativeType(Symbol("native"), Symbol("terrain")));
}

}  // namespace
