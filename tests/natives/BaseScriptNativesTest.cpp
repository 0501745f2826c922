// The natives of "basescript" by function index: current state, the value
// makers, prints and traces (which hold their names only for the call),
// random numbers against the engine's generator, and distance.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineTypesFixture.h"
#include "foundation/GarbageCollector.h"
#include "foundation/Random.h"
#include "script/ScriptObject.h"
#include "support/EeRunner.h"
#include "support/EngineBlock.h"
#include "world/scripts/ScriptObjects.h"

namespace {

using console::test::EngineBlock;
using natives_test::EngineTypesTest;
using namespace script_fixture;

enum Index { kGetCurrentState, kMakePosition, kMakeRotation, kMakeColor, kPrintName, kPrintFloat, kTraceName,
             kTraceFloat, kRandomFloat, kRandomInt, kDistance };

class BaseScriptNativesTest : public EngineTypesTest {
 protected:
  void SetUp() override {
    EngineTypesTest::SetUp();
    ASSERT_EQ(LoadReporting(natives_test::kNativePackage), "");
  }

  // Calls native `index` with the arguments; the result block's first word.
  int32_t Call(int index, std::initializer_list<int32_t> arguments, ScriptObject* self = nullptr) {
    vrk::NativeFunction f = Native("basescript", index);
    EXPECT_NE(f, nullptr) << "function " << index;
    if (f == nullptr) return 0;
    int n = 0;
    for (int32_t a : arguments) args_.p[n++] = static_cast<uint32_t>(a);
    f(self, n, reinterpret_cast<int32_t*>(args_.p), Result());
    return Result()[0];
  }
  int32_t* Result() { return reinterpret_cast<int32_t*>(args_.p + 16); }
  static uint32_t Addr(const void* p) { return console::ToAddr(p); }

  EngineBlock args_{96};
};

TEST_F(BaseScriptNativesTest, DistanceIsTheLengthOfTheDifferenceIgnoringTheFourthWord) {
  EngineBlock positions(32);
  float* a = reinterpret_cast<float*>(positions.p);
  float* b = a + 4;
  const float cases[][8] = {
      {0, 0, 0, 0, 3, 4, 0, 0},
      {1, 1, 1, 100, 1, 1, 1, -100},
      {-1, 2, 2, 0, 1, 2, 2, 5},
  };
  const float expected[] = {5.0f, 0.0f, 2.0f};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(a, cases[i], sizeof cases[i]);
    EXPECT_EQ(AsFloat(Call(kDistance, {static_cast<int32_t>(Addr(a)), static_cast<int32_t>(Addr(b))})), expected[i]);
  }
  // Without the positions the result stays as it was.
  Result()[0] = 1234;
  EXPECT_EQ(Call(kDistance, {0, 0}), 1234);
  EXPECT_EQ(Call(kDistance, {static_cast<int32_t>(Addr(a)), 0}), 1234);
}

TEST_F(BaseScriptNativesTest, RandomIntOfAnEmptyRangeGivesLowWithoutDrawing) {
  const vrk::Random saved = vrk::GetRandom();
  EXPECT_EQ(Call(kRandomInt, {7, 3}), 7);
  vrk::Random expected = saved;
  EXPECT_EQ(vrk::GetRandom().Next(), expected.Next());  // the sequence did not move

  vrk::Random copy = vrk::GetRandom();
  EXPECT_EQ(Call(kRandomInt, {5, 5}), 5);
  copy.Next();  // one draw
  EXPECT_EQ(vrk::GetRandom().Next(), copy.Next());

  for (int i = 0; i < 50; ++i) {
    const int32_t r = Call(kRandomInt, {-3, 4});
    EXPECT_GE(r, -3);
    EXPECT_LE(r, 4);
  }
}

TEST_F(BaseScriptNativesTest, RandomFloatStaysInItsRangeAndAnEmptyRangeGivesItsBound) {
  for (float a : {0.0f, 2.5f, -7.0f}) EXPECT_EQ(AsFloat(Call(kRandomFloat, {FloatBits(a), FloatBits(a)})), a);
  for (int i = 0; i < 50; ++i) {
    const float r = AsFloat(Call(kRandomFloat, {FloatBits(1.0f), FloatBits(2.0f)}));
    EXPECT_GE(r, 1.0f);
    EXPECT_LT(r, 2.0f);
  }
}

TEST_F(BaseScriptNativesTest, MakersWriteTheirValuesInPlace) {
  Result()[3] = 0x11223344;
  Call(kMakePosition, {FloatBits(1.0f), FloatBits(2.0f), FloatBits(3.0f)});
  EXPECT_EQ(AsFloat(Result()[0]), 1.0f);
  EXPECT_EQ(AsFloat(Result()[2]), 3.0f);
  EXPECT_EQ(Result()[3], 0x11223344);  // the fourth word is not set
  Call(kMakeRotation, {FloatBits(4.0f), FloatBits(5.0f), FloatBits(6.0f)});
  EXPECT_EQ(AsFloat(Result()[1]), 5.0f);
  EXPECT_EQ(Result()[3], 0x11223344);
  Call(kMakeColor, {FloatBits(0.1f), FloatBits(0.2f), FloatBits(0.3f), FloatBits(0.4f)});
  EXPECT_EQ(AsFloat(Result()[3]), 0.4f);
}

TEST_F(BaseScriptNativesTest, PrintsAndTracesHoldTheirNamesOnlyForTheCall) {
  const Symbol name("vt_trace_name");
  const int refs = Refs(name);
  Result()[0] = 99;
  Call(kPrintName, {name.GetIndex()});
  Call(kTraceName, {name.GetIndex()});
  Call(kPrintFloat, {FloatBits(2.5f)});
  Call(kTraceFloat, {FloatBits(2.5f)});
  EXPECT_EQ(Refs(name), refs);
  EXPECT_EQ(Result()[0], 99);  // nothing is returned
}

TEST_F(BaseScriptNativesTest, GetCurrentStateReadsTheStateByteOfTheObject) {
  const std::string user = R"(
package vt_states
import native
class Walker extends basescript
  state idle
  state walking
  var int steps
end
)";
  ASSERT_EQ(LoadReporting(user), "");
  vrk::ScriptClass* walker = Find("vt_states", "Walker");
  ASSERT_NE(walker, nullptr);
  console::test::RunOnEe([&] {
    ScriptObject* object = walker->CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_NE(dynamic_cast<vrk::BaseScriptObject*>(object), nullptr);
    vrk::GarbageCollector::Pin(object);
    EXPECT_EQ(Call(kGetCurrentState, {}, object), 0);
    object->GetInstanceData()[0] = 1;
    EXPECT_EQ(Call(kGetCurrentState, {}, object), 1);
    // Without instance data the state is 0.
    object->FreeData();
    EXPECT_EQ(Call(kGetCurrentState, {}, object), 0);
    vrk::GarbageCollector::Unpin(object);
    vrk::GarbageCollector::Get()->Collect();
  });
}

}  // namespace
