// The sample data set's package "native" (data/scripts/native.vxs) against
// the registered engine types: it loads without a report (every layout
// agrees and every native index exists) and each registered type is bound
// to its class.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "EngineTypesFixture.h"

namespace {

namespace fs = std::filesystem;
using natives_test::EngineTypesTest;
using vrk::Symbol;

// The checkout's data folder: the build folder (bin/ holds this test) lies
// inside the checkout.
fs::path DataDir() {
  std::array<char, 4096> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  const fs::path exe(std::string(self.data(), n > 0 ? static_cast<size_t>(n) : 0));
  return exe.parent_path().parent_path().parent_path() / "data";
}

TEST_F(EngineTypesTest, TheSampleNativePackageAgreesWithTheRegisteredTypes) {
  const fs::path path = DataDir() / "scripts" / "native.vxs";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Load(source), "");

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
