// Run-time bounds of addresses on the value stack: every load, store, copy
// and address argument through an address must stay inside the block the
// address was taken from (frame data, instance data, a result). Hostile
// snippets fault with a report and leave the neighbouring memory alone;
// valid code of each kind still works.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "console/core/Memory.h"
#include "ExecutionSupport.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "ScriptTestSupport.h"

namespace {

using namespace script_fixture;

// Every hostile case is a function hN of class A (with a result function pN
// where the case needs one). A's variables name the victim V's data: target
// holds its address (so "ldi target" pushes a plain integer that names it),
// dist the distance from A's arr to it and back the distance from it to A's
// arr (indexes that lead out of a block into the other one).
struct HostileCase {
  const char* what;
  const char* run;  // body of hN(); PUT names pN
  const char* put;  // body of pN() -> int, or null
  bool viaPut;      // run pN() from native code with a result slot instead
  const char* report;
};

const char* const kOutside = "an address lies outside its block";
const char* const kArgument = "an argument address lies outside its block";

const HostileCase kHostile[] = {
    {"leax with a too-large element size, then a store", "lea.l buf\nimm 1\nleax 0x8F\nimm 0x5A\nst\nret", nullptr,
     false, kOutside},
    {"leax with a too-large element size, then a load", "lea.i out\nlea.l buf\nimm 1\nleax 0x8F\nimm 0\nldx\nst\nret",
     nullptr, false, kOutside},
    {"an index past the end of an array into the next block", "lea.i arr\nldi dist\nleax 1\nimm 0x5A\nst\nret",
     nullptr, false, kOutside},
    {"an indexed load past the end", "lea.i out\nlea.i arr\nimm 20\nldx\nst\nret", nullptr, false, kOutside},
    {"a store through an integer from data", "ldi target\nimm 0x5A\nst\nret", nullptr, false, kOutside},
    {"a byte store through an integer local", "lea.l r\nldi target\nst\nldl r\nimm 0x5A\nst.b\nret", nullptr, false,
     kOutside},
    {"a symbol store through an integer", "ldi target\nimm 1\nst.s\nret", nullptr, false, kOutside},
    {"a store through an address made by arithmetic", "lea.i arr\nldi dist\nadd\nimm 0x5A\nst\nret", nullptr, false,
     kOutside},
    {"a store through self", "self\nimm 0\nst\nret", nullptr, false, kOutside},
    {"a store from another object's data into this one's", "ldi peer\nlea.m 4\nldi back\nleax 1\nimm 0x5A\nst\nret",
     nullptr, false, kOutside},
    {"a copy of n bytes past the end of the instance", "lea.l buf\nlea.i arr\ncopy 64\nret", nullptr, false,
     kOutside},
    {"a copy of n bytes past the end of the frame", "lea.l buf\nlea.i arr\ncopy 16\nret", nullptr, false, kOutside},
    {"a copy into an integer", "ldi target\nlea.i arr\ncopy 16\nret", nullptr, false, kOutside},
    {"a copy of references into the next block", "lea.i arr\nldi dist\nleax 1\nlea.i b\ncopy.o 4\nret", nullptr,
     false, kOutside},
    {"a result address overwritten by the callee", "lea.l r\ncall PUT\nret",
     "lea.l 0\nldi target\nst\nldl 0\nimm 0x5A\nst\nret", false, kOutside},
    {"a result address moved past the result by the callee", "ret", "ldl 0\nimm 4\nleax 4\nimm 0x5A\nst\nret", true,
     kOutside},
    {"an array argument too short for the parameter", "lea.i b\ncall take\nret", nullptr, false, kArgument},
    {"an integer passed as an array argument", "ldi target\ncall take\nret", nullptr, false, kArgument},
    {"a result address outside its block", "ldi target\ncall PUT\nret", "ret", false,
     "a result address lies outside its block"},
};

std::string Replace(std::string text, const std::string& key, const std::string& with) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + with.size())) {
    text.replace(at, key.size(), with);
  }
  return text;
}

std::string HostileSource() {
  std::string source = R"(
package bnd
class V
  var int[4] data
end
class A
  var int[4] arr
  var int[4] b
  var int out
  var int target
  var int dist
  var int back
  var object<V> peer
  func take(int[16] a)
    ret
  end
)";
  for (size_t i = 0; i < std::size(kHostile); ++i) {
    const HostileCase& c = kHostile[i];
    const std::string n = std::to_string(i);
    if (c.put != nullptr) source += "  func p" + n + "() -> int\n" + c.put + "\n  end\n";
    source += "  func h" + n + "()\n    local int r\n    local int[2] buf\n" + Replace(c.run, "PUT", "p" + n) +
              "\n  end\n";
  }
  return source + "end\n";
}

class ScriptBoundsTest : public script_fixture::ScriptFixture {
 protected:
  // Runs name on o to its end (at most a few updates); the text written.
  std::string RunCaptured(ScriptObject* o, const char* name) {
    testing::internal::CaptureStderr();
    ScriptExec* exec = Start(o, name);
    for (int i = 0; i < 4 && exec->IsRunning(); ++i) exec->Update(1.0f);
    EXPECT_FALSE(exec->IsRunning());
    return testing::internal::GetCapturedStderr();
  }

  // What a recording value type did; outlives the objects (they go in
  // TearDown).
  script_test::ValueLog log_;
};

TEST_F(ScriptBoundsTest, HostileAccessesFaultAndLeaveNeighboursAlone) {
  Load(HostileSource().c_str());
  ScriptObject* victim = Make(Class("bnd", "V"));
  ScriptObject* attacker = Make(Class("bnd", "A"));
  ASSERT_NE(victim, nullptr);
  ASSERT_NE(attacker, nullptr);
  uint8_t* const data = victim->GetInstanceData() + 4;
  const int32_t mark = 0x11223344;
  for (int i = 0; i < 4; ++i) std::memcpy(data + 4 * i, &mark, 4);
  const std::vector<uint8_t> victimData(data, data + 16);
  const uint32_t arr = console::ToAddr(attacker->GetInstanceData() + VarOffset(attacker, "arr"));
  SetVar(attacker, "target", static_cast<int32_t>(console::ToAddr(data)));
  SetVar(attacker, "dist", static_cast<int32_t>(console::ToAddr(data) - arr));
  SetVar(attacker, "back", static_cast<int32_t>(arr - console::ToAddr(data)));
  SetVar(attacker, "peer", static_cast<int32_t>(console::ToAddr(victim)));  // both stay pinned
  const std::vector<uint8_t> attackerData(attacker->GetInstanceData(),
                                          attacker->GetInstanceData() + attacker->GetClass()->GetInstanceSize());

  for (size_t i = 0; i < std::size(kHostile); ++i) {
    const HostileCase& c = kHostile[i];
    SCOPED_TRACE(c.what);
    uint8_t header[4];
    std::memcpy(header, static_cast<void*>(attacker), 4);
    EeBlock result;
    std::string out;
    if (c.viaPut) {
      testing::internal::CaptureStderr();
      vrk::CallScriptFunction(attacker, Function(attacker, ("p" + std::to_string(i)).c_str()), 0, nullptr,
                              result.p);
      out = testing::internal::GetCapturedStderr();
    } else {
      // The frame's area lies at the top of the scratch area; what follows
      // it is free, and only the frames of calls write there.
      ScriptExec* exec = Start(attacker, ("h" + std::to_string(i)).c_str());
      const uint8_t* free = console::Scratchpad() + vrk::ScriptScratch::GetTop();
      const std::vector<uint8_t> freeData(free, free + 256);
      testing::internal::CaptureStderr();
      for (int update = 0; update < 4 && exec->IsRunning(); ++update) exec->Update(1.0f);
      out = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(exec->IsRunning());
      if (std::strstr(c.run, "call") == nullptr) {
        EXPECT_EQ(std::vector<uint8_t>(free, free + 256), freeData);
      }
    }

    EXPECT_NE(out.find("Script fault in class 'A' function "), std::string::npos) << out;
    EXPECT_NE(out.find(c.report), std::string::npos) << out;
    EXPECT_EQ(std::vector<uint8_t>(data, data + 16), victimData);
    EXPECT_EQ(std::vector<uint8_t>(attacker->GetInstanceData(),
                                   attacker->GetInstanceData() + attacker->GetClass()->GetInstanceSize()),
              attackerData);
    EXPECT_EQ(std::memcmp(header, static_cast<void*>(attacker), 4), 0);
    EXPECT_EQ(result.p[1], 0);  // past a native caller's result
    EXPECT_EQ(result.p[2], 0);
  }
}

// Valid code of every kind the checks cover.
const char* const kValidSource = R"(
package bndok
class A
  var int[4] arr
  var int[4] b
  var int out
  var int out2
  func fill()
    lea.i arr
    imm 3
    bound 4
    leax 4
    imm 9
    st
    lea.i out
    lea.i arr
    imm 3
    ldx
    st
    ret
  end
  func answer() -> int
    ldl 0
    imm 42
    st
    ret
  end
  func viaLocal()
    local int r
    lea.l r
    call answer
    lea.i out
    ldl r
    st
    ret
  end
  func intoArray()
    lea.i arr
    imm 1
    leax 4
    call answer
    ret
  end
  func copyArrays()
    lea.i b
    lea.i arr
    copy 16
    ret
  end
  func sum(int[4] a) -> int
    ldl 0
    lea.l a
    imm 0
    ldx
    lea.l a
    imm 3
    ldx
    add
    st
    ret
  end
  func passArray()
    lea.i out2
    lea.i arr
    call sum
    ret
  end
  func branchResult() -> int
    branch skip
    ldl 0
    imm 7
    st
    ret
  skip:
    join
    ret
  end
  func slow() -> int
    lit 0.5
    sleep
    ldl 0
    imm 43
    st
    ret
  end
  func waitForSlow()
    local int r
    lea.l r
    call slow
    lea.i out2
    ldl r
    st
    ret
  end
  func nap()
    lit 0.5
    sleep
    ret
  end
  func keepAddress()
    local int r
    lea.l r
    call nap
    imm 44
    st
    lea.i out
    ldl r
    st
    ret
  end
end
)";

TEST_F(ScriptBoundsTest, ValidAccessesOfEveryKindStillWork) {
  Load(kValidSource);
  ScriptObject* o = Make(Class("bndok", "A"));
  ASSERT_NE(o, nullptr);
  auto element = [&](const char* array, int i) {
    int32_t w;
    std::memcpy(&w, o->GetInstanceData() + VarOffset(o, array) + 4 * i, 4);
    return w;
  };

  std::string out = RunCaptured(o, "fill");  // element store and indexed load
  EXPECT_EQ(element("arr", 3), 9);
  EXPECT_EQ(Var(o, "out"), 9);

  out += RunCaptured(o, "viaLocal");  // result written through ldl 0 into a local
  EXPECT_EQ(Var(o, "out"), 42);
  out += RunCaptured(o, "intoArray");  // ... into an array element
  EXPECT_EQ(element("arr", 1), 42);

  EeBlock result;  // ... and into a native caller's result
  vrk::CallScriptFunction(o, Function(o, "answer"), 0, nullptr, result.p);
  EXPECT_EQ(result.p[0], 42);
  vrk::CallScriptFunction(o, Function(o, "branchResult"), 0, nullptr, result.p + 1);
  EXPECT_EQ(result.p[1], 7);  // written by the branch's continuation frame

  out += RunCaptured(o, "copyArrays");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(element("b", i), element("arr", i)) << i;

  out += RunCaptured(o, "passArray");  // arr[0] + arr[3]
  EXPECT_EQ(Var(o, "out2"), element("arr", 0) + 9);

  // The callee writes the result after a sleep: the caller's frame data
  // has moved out of the scratch area meanwhile, and the result address
  // with it.
  // The same for an address into the caller's own frame data that waits on
  // its value stack during the call.
  testing::internal::CaptureStderr();
  for (const char* name : {"waitForSlow", "keepAddress"}) {
    ScriptExec* exec = Start(o, name);
    exec->Update(0.0f);  // up to the sleep: both frames move to the heap
    EXPECT_TRUE(exec->IsRunning()) << name;
    exec->Update(1.0f);
    EXPECT_FALSE(exec->IsRunning()) << name;
  }
  out += testing::internal::GetCapturedStderr();
  EXPECT_EQ(Var(o, "out2"), 43);
  EXPECT_EQ(Var(o, "out"), 44);

  EXPECT_EQ(out.find("Script fault"), std::string::npos) << out;
}

// Copies of native values (st.n, copy.n) check both ends as well.
TEST_F(ScriptBoundsTest, NativeValueCopiesStayInsideTheirBlocks) {
  vrk::RefPtr<script_test::RecordingValueType> type(new script_test::RecordingValueType("bndnat", "RV", &log_));
  vm_->AddNativeType(type.Get());
  Load(R"(
package bndnat
class RV native 4 8
end
class N size 24
  var native<RV>[2] vals @4
  var int tail @20
  func copyOne()
    lea.i vals
    lea.i vals
    imm 1
    leax 8
    st.n RV
    ret
  end
  func copyTwo()
    lea.i vals
    lea.i vals
    copy.n 2 RV
    ret
  end
  func storePastEnd()
    lea.i vals
    imm 3
    leax 8
    lea.i vals
    st.n RV
    ret
  end
  func copyPastEnd()
    lea.i vals
    lea.i vals
    imm 1
    leax 8
    copy.n 3 RV
    ret
  end
end
)");
  ScriptObject* o = Make(Class("bndnat", "N"));
  ASSERT_NE(o, nullptr);
  std::string out = RunCaptured(o, "copyOne");
  out += RunCaptured(o, "copyTwo");  // source and destination the same: nothing to copy
  EXPECT_EQ(out.find("Script fault"), std::string::npos) << out;
  EXPECT_EQ(log_.copies, 1);

  const std::pair<const char*, const char*> faults[] = {{"storePastEnd", "  at word 4: st.n RV\n"},
                                                        {"copyPastEnd", "  at word 4: copy.n 3 RV\n"}};
  for (const auto& [name, instruction] : faults) {
    out = RunCaptured(o, name);
    EXPECT_NE(out.find(kOutside), std::string::npos) << name << ": " << out;
    EXPECT_NE(out.find(instruction), std::string::npos) << name << ": " << out;
  }
  EXPECT_EQ(log_.copies, 1);  // nothing was copied
}

}  // namespace
