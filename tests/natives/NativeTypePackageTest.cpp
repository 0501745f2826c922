// The sample data set's package "native" (data/scripts/native.vxs) against
// the registered engine types: it loads without a report (every layout
// agrees and every native index exists) and each registered type is bound
// to its class.
#include <gtest/gtest.h>

#include <string>

#include "EngineTypesFixture.h"

namespace {

using natives_test::EngineTypesTest;
using vrk::Symbol;

TEST_F(EngineTypesTest, TheSampleNativePackageAgreesWithTheRegisteredTypes) {
  const std::string source = script_fixture::ReadSampleScript("native.vxs");
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(LoadReporting(source), "");

  const char* classes[] = {"position", "sound", "soundscript", "color", "creature", "fsfx", "modelsetmanager",
                           "rotation", "soundgroup", "terrain", "timer", "waypoints", "basecreaturescript",
                           "basescript", "creaturescript"};
  int registered = 0;
  for (const char* name : classes) {
    SCOPED_TRACE(name);
    vrk::ScriptClass* cls = Find("native", name);
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->IsBound());
    vrk::NativeType* type = vm_->FindNativeType(Symbol("native"), Symbol(name));
    if (type == nullptr) continue;
    ++registered;
    EXPECT_EQ(cls->GetNativeType(), type);
    EXPECT_EQ(type->GetBoundClass(), cls);
  }
  EXPECT_GE(registered, 7);
}

}  // namespace
