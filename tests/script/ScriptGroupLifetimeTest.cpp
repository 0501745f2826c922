// Groups end to end with their objects: destroying a group stops the objects
// of every class before any class gives up its records (a derived class's
// objects hold values of their parents' variables and may run their
// parents' functions); the size word after the last link section is read
// and not used; code and attach lists of a class that binds later in the
// same group get the native type it will bind to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ExecutionSupport.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "ScriptTestSupport.h"
#include "tools/ScriptAssembler.h"

namespace {

using namespace script_fixture;

const char* kFamily = R"(
package lifetime
class RV native 4 8
end
class Base size 16
  var native<RV, 8, 4> v @4
  func run() kind 2 frame 8
    local native<RV, 8, 4> l @0
    lit 100.0
    sleep
    ret
  end
  entry 0 run
end
class Kid extends Base size 16
end
)";

class ScriptGroupLifetimeTest : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    type_ = RefPtr<script_test::RecordingValueType>(new script_test::RecordingValueType("lifetime", "RV", &log_));
    vm_->AddNativeType(type_.Get());
  }

  // Reads one assembled chunk from body bytes; the result (or null).
  RefObject* Read(const tools::ChunkFileResource& chunk, const std::vector<uint8_t>& body) {
    script_fixture::Body input(body, chunk.locals);
    ::ResourceType* type = script_fixture::TypeFor(*vm_, chunk);
    return script_fixture::ReadOnEe(type, input.input, Symbol(chunk.name.c_str()));
  }

  script_test::ValueLog log_;
  RefPtr<script_test::RecordingValueType> type_;
};

TEST_F(ScriptGroupLifetimeTest, DestroyingAGroupReleasesInheritedValuesAndRunningFrames) {
  Load(kFamily);
  ScriptClass* base = Class("lifetime", "Base");
  Make(Class("lifetime", "Base"));
  Make(Class("lifetime", "Kid"));  // holds Base's variable
  ScriptObject* running = Make(Class("lifetime", "Kid"));
  running->Start();  // sleeps in Base's state-0 function, with a local value
  auto* exec = dynamic_cast<ScriptExec*>(running->GetExec());
  ASSERT_NE(exec, nullptr);
  ASSERT_NE(exec->GetTopFrame(), nullptr);
  EXPECT_EQ(exec->GetTopFrame()->function.get(), &base->Functions()[0]);
  // Base and Kid objects made their instance values; Base too runs on Start,
  // so count what exists now.
  const int made = log_.constructs;
  ASSERT_GE(made, 4);

  loaded_.clear();  // the group goes
  EXPECT_EQ(log_.destroys, made);
}

TEST_F(ScriptGroupLifetimeTest, TheWordAfterTheLastLinkSectionIsNotUsed) {
  tools::AssembledScripts scripts;
  std::string error;
  ASSERT_TRUE(tools::AssembleScripts("package trailing\nclass TrailingA\n  var int x = 5\nend\n", &scripts, &error))
      << error;
  ASSERT_EQ(scripts.chunks.size(), 2u);
  loaded_.emplace_back(Read(scripts.chunks[0], scripts.chunks[0].body));
  std::vector<uint8_t> body = scripts.chunks[1].body;
  ASSERT_GE(body.size(), 4u);
  const uint32_t anything = 0x1234;
  std::memcpy(&body[body.size() - 4], &anything, 4);
  testing::internal::CaptureStdout();
  RefObject* group = Read(scripts.chunks[1], body);
  const std::string report = testing::internal::GetCapturedStdout();
  loaded_.emplace_back(group);
  EXPECT_NE(group, nullptr) << report;
  EXPECT_EQ(report, "");
}

TEST_F(ScriptGroupLifetimeTest, ANativeTypeOfTheSameGroupIsFoundBeforeItBinds) {
  Load(R"(
package lifetime
class Before size 16
  func h()
    st.n RV
    ret
  end
  attach RV @4
end
class RV native 4 8
  func h()
    st.n RV
    ret
  end
end
class After
  func h()
    st.n RV
    ret
  end
end
)");
  const uint32_t expected = console::ToAddr(type_.Get());
  for (const char* name : {"Before", "RV", "After"}) {
    ScriptClass* cls = Class("lifetime", name);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Functions()[0].code.get()[1], expected) << name;
  }
  ScriptClass* before = Class("lifetime", "Before");
  ASSERT_EQ(before->AttachList().GetCount(), 1);
  EXPECT_EQ(before->AttachList()[0].type.get(), type_.Get());
}

}  // namespace
