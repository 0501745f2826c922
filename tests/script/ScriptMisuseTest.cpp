// Scripts that misuse the execution machinery end with a report and leave
// everything else intact: state changes nested past the limit leave no
// scratch area held by the waiting exec; an ordinary native reached through
// a latent or child-call opcode is not run as a task; a loop that keeps
// starting children stops at the children limit; a value type's native may
// not be called on an address outside its value's block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ExecutionSupport.h"
#include "ScriptTestSupport.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"

namespace {

using vrk::ScriptExec;
using vrk::ScriptFrame;
using vrk::ScriptObject;

// The entry function of state `state` in class Ping: it counts the
// entries and, until there were 200, enters state `next` at once.
std::string PingEntry(const std::string& state, const std::string& next) {
  return "  func enter" + state + R"(() stack 3
    local int mark = 4242
    lea.i seen
    ldl mark
    st
    lea.i count
    ldi count
    imm 1
    add
    st
    ldi count
    imm 200
    lt
    jz done
    byte )" + next + R"(
    goto
  done:
    ret
  end
)";
}

class ScriptMisuseTest : public script_fixture::ScriptFixture {
 protected:
  // Runs one update of a new exec of name on o, capturing the reports.
  std::string RunCaptured(ScriptObject* o, const char* name) {
    ScriptExec* exec = Start(o, name);
    testing::internal::CaptureStderr();
    if (exec) exec->Update(0.0f);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(ScriptMisuseTest, StateChangesNestedPastTheLimitHoldNoScratchArea) {
  // Each state's entry function enters the other state at once, 200 times;
  // small frames, so that every level's area fits the scratchpad.
  Load(R"(
package misnest
class Ping
  state s0
  state s1
  state s2
  var int count
  var int seen
  func run0() stack 3
    byte 1
    goto
    ret
  end
)" + PingEntry("1", "2") + PingEntry("2", "1") + R"(
  func big() frame 15000
    ret
  end
  entry 0 run0
  entry 1 enter1
  entry 2 enter2
end
)");
  ScriptObject* o = Make(Class("misnest", "Ping"));
  testing::internal::CaptureStderr();
  o->Start();
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("nested"), std::string::npos) << report;
  auto* exec = dynamic_cast<ScriptExec*>(o->GetExec());
  ASSERT_NE(exec, nullptr);
  ScriptFrame* waiting = exec->GetTopFrame();
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->scratch, 0) << "a waiting exec holds a scratch area the callers gave back";
  EXPECT_EQ(vrk::ScriptScratch::GetTop(), 0u);

  // Another function's frame data takes the scratch bytes; the waiting
  // function's local keeps its value.
  vrk::CallScriptFunction(o, Function(o, "big"), 0, nullptr, nullptr);
  testing::internal::CaptureStderr();
  o->ContinueExec(0.0f);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Var(o, "seen"), 4242);
}

int32_t Ordinary(ScriptObject*, int32_t, int32_t*, void*) { return 1; }

TEST_F(ScriptMisuseTest, AnOrdinaryNativeIsNotStartedAsATask) {
  Load(R"(
package mislatent
class K
  var int after
  native ping()
  func viaLatent() kind 2
    self
    latent ping
    lea.i after
    imm 1
    st
    ret
  end
  func viaChild() kind 2
    ccall ping
    lea.i after
    imm 2
    st
    ret
  end
end
)");
  ScriptObject* k = Make(Class("mislatent", "K"));
  Function(k, "ping")->SetNativeCallback(&Ordinary);
  for (const char* name : {"viaLatent", "viaChild"}) {
    const std::string report = RunCaptured(k, name);
    EXPECT_NE(report.find("Script fault"), std::string::npos) << name << ": " << report;
    EXPECT_EQ(Var(k, "after"), 0) << name;
  }
}

TEST_F(ScriptMisuseTest, ALoopThatKeepsStartingChildrenStopsAtTheLimit) {
  Load(R"(
package misspawn
class Spawner
  var int n
  func run() kind 2
  top:
    lea.i n
    ldi n
    imm 1
    add
    st
    branchgo skip
    lit 1000.0
    sleep
    ret
  skip:
    jmp top
  end
end
)");
  ScriptObject* o = Make(Class("misspawn", "Spawner"));
  const std::string report = RunCaptured(o, "run");
  EXPECT_NE(report.find("too many children"), std::string::npos) << report.substr(0, 400);
  EXPECT_EQ(Var(o, "n"), vrk::kMaxChildrenPerExec + 1);
}

int32_t SetValue(ScriptObject* target, int32_t, int32_t* arguments, void*) {
  std::memcpy(static_cast<void*>(target), &arguments[0], 4);  // a value type's method writes its value
  return 0;
}

TEST_F(ScriptMisuseTest, AValueTypesNativeStaysInsideTheValue) {
  static script_test::ValueLog log;  // the type outlives the test body (objects die at tear-down)
  vrk::RefPtr<script_test::RecordingValueType> type(new script_test::RecordingValueType("misvalue", "RV", &log));
  vm_->AddNativeType(type.Get());
  Load(R"(
package misvalue
class RV native 4 8
  native set(int v)
end
class N
  var native<RV, 8, 4> val
  var int where
  func onItsValue()
    imm 7
    lea.i val
    ncall RV.set
    ret
  end
  func onARawAddress()
    imm 666
    ldi where
    ncall RV.set
    ret
  end
end
class Victim
  var int secret = 1234
end
)");
  ScriptObject* n = Make(Class("misvalue", "N"));
  ScriptObject* victim = Make(Class("misvalue", "Victim"));
  vrk::ScriptClass* rv = Class("misvalue", "RV");
  rv->Functions()[0].SetNativeCallback(&SetValue);
  SetVar(n, "where", static_cast<int32_t>(console::ToAddr(victim->GetInstanceData()) + VarOffset(victim, "secret")));

  EXPECT_EQ(RunCaptured(n, "onItsValue"), "");
  EXPECT_EQ(Var(n, "val"), 7);
  const std::string report = RunCaptured(n, "onARawAddress");
  EXPECT_NE(report.find("Script fault"), std::string::npos) << report;
  EXPECT_EQ(Var(victim, "secret"), 1234);
}

}  // namespace
