// The interpreter: assembled functions loaded through the package and group
// readers and run on script objects. A table of arithmetic, conversion,
// array, member, skip and cast cases (printed with their results); calls on
// self, on another object and through the dispatch tables in the object's
// state; native calls with a null object; latent natives; join, sleep and
// branches; and faults that end the frame with a report.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolManager.h"
#include "platform/StreamManager.h"
#include "script/NativeType.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptGroup.h"
#include "script/ScriptObject.h"
#include "script/ScriptPackage.h"
#include "ScriptTestSupport.h"
#include "script/ScriptVM.h"
#include "scriptsupport/ScriptFixture.h"
#include "tools/ScriptAssembler.h"

namespace {

using namespace script_fixture;


// ---------------------------------------------------------------------------
// Scripts.

// Every case of the table is one function returning its result.
const char* const kCalcSource = R"(
package itp_calc
class CalcBase
  var int baseVar
end
class Unrelated
  var int x
end
class Calc extends CalcBase
  var int[5] arr
  var int guard = 77
  func div_7_0() -> int
    ldl 0
    imm 7
    imm 0
    div
    st
    ret
  end
  func div_m7_0() -> int
    ldl 0
    imm -7
    imm 0
    div
    st
    ret
  end
  func div_0_0() -> int
    ldl 0
    imm 0
    imm 0
    div
    st
    ret
  end
  func mod_7_0() -> int
    ldl 0
    imm 7
    imm 0
    mod
    st
    ret
  end
  func mod_m7_2() -> int
    ldl 0
    imm -7
    imm 2
    mod
    st
    ret
  end
  func div_min_m1() -> int
    ldl 0
    lit -2147483648
    imm -1
    div
    st
    ret
  end
  func mod_min_m1() -> int
    ldl 0
    lit -2147483648
    imm -1
    mod
    st
    ret
  end
  func shl_1_33() -> int
    ldl 0
    imm 1
    imm 33
    shl
    st
    ret
  end
  func sar_m8_1() -> int
    ldl 0
    imm -8
    imm 1
    sar
    st
    ret
  end
  func f2i_m2_7() -> int
    ldl 0
    lit -2.7
    f2i
    st
    ret
  end
  func s2i_12abc() -> int
    ldl 0
    str "12abc"
    s2i
    st
    ret
  end
  func s2i_abc() -> int
    ldl 0
    str "abc"
    s2i
    st
    ret
  end
  func s2i_empty() -> int
    ldl 0
    short 0
    s2i
    st
    ret
  end
  func s2f_2_5() -> float
    ldl 0
    str "2.5"
    s2f
    st
    ret
  end
  func fdiv_1_0() -> float
    ldl 0
    lit 1.0
    lit 0.0
    fdiv
    st
    ret
  end
  func fdiv_m1_0() -> float
    ldl 0
    lit -1.0
    lit 0.0
    fdiv
    st
    ret
  end
  func fdiv_0_0() -> float
    ldl 0
    lit 0.0
    lit 0.0
    fdiv
    st
    ret
  end
  func arr_read5() -> int
    ldl 0
    lea.i arr
    imm 5
    bound 5
    ldx
    st
    ret
  end
  func arr_store5() -> int
    lea.i arr
    imm 5
    bound 5
    leax 4
    imm 99
    st
    ldl 0
    ldi guard
    st
    ret
  end
  func arr_store4() -> int
    lea.i arr
    imm 4
    bound 5
    leax 4
    imm 99
    st
    ldl 0
    lea.i arr
    imm 4
    bound 5
    ldx
    st
    ret
  end
  func member_null() -> int
    ldl 0
    imm 0
    ldm 4
    st
    ret
  end
  func member_self() -> int
    ldl 0
    self
    ldm Calc.guard
    st
    ret
  end
  func skip_word() -> int
    ldl 0
    imm 5
    word 0x81000000
    word 0xFF000003
    imm 2
    add
    st
    ret
  end
  func cast_kept() -> int
    ldl 0
    self
    cast CalcBase
    st
    ret
  end
  func cast_unrelated() -> int
    ldl 0
    self
    cast Unrelated
    st
    ret
  end
  func cast_null() -> int
    ldl 0
    imm 0
    cast CalcBase
    st
    ret
  end
end
)";

// Calls on self, on another object and through the dispatch table in the
// object's state; each implementation of hit writes its own mark into log
// of the object it runs on. nadd is native.
const char* const kCallSource = R"(package itp_calls
class Actor
  state idle
  state busy
  var int log
  var int result
  var int nres
  var int marker
  var object<Actor> other
  decl hit(int a) slot 0
  decl poke(int a) slot 1
  func hit_idle(int a) slot 0
    lea.i log
    ldl a
    imm 100
    add
    st
    ret
  end
  func hit_busy(int a) slot 0
    lea.i log
    ldl a
    imm 200
    add
    st
    ret
  end
  func poke_busy(int a) slot 1
    lea.i log
    imm 999
    st
    ret
  end
  func twice(int x) -> int
    ldl 0
    ldl x
    ldl x
    add
    st
    ret
  end
  native nadd(int a, int b) -> int
  func call_self()
    imm 1
    call hit_idle
    ret
  end
  func call_virtual()
    imm 2
    vcall hit
    ret
  end
  func call_static()
    imm 3
    scall Actor hit
    ret
  end
  func call_other()
    imm 4
    ldi other
    ocall hit_idle
    ret
  end
  func call_other_virtual()
    imm 5
    ldi other
    ovcall hit
    ret
  end
  func call_null_virtual()
    lea.i marker
    imm 9
    imm 6
    imm 0
    ovcall hit
    st
    ret
  end
  func call_unimplemented()
    lea.i marker
    imm 8
    imm 7
    vcall poke
    st
    ret
  end
  func call_result()
    lea.i result
    imm 21
    call twice
    lea.i marker
    imm 1
    st
    ret
  end
  func native_null()
    lea.i marker
    imm 42
    lea.i nres
    imm 1
    imm 2
    imm 0
    ncall nadd
    st
    ret
  end
  func native_bad()
    lea.i marker
    imm 43
    lea.i nres
    imm 1
    imm 2
    lit 134217984
    ncall nadd
    st
    ret
  end
  func native_self()
    lea.i nres
    imm 30
    imm 12
    self
    ncall nadd
    lea.i marker
    imm 5
    st
    ret
  end
  func native_call()
    lea.i nres
    imm 3
    imm 4
    call nadd
    lea.i marker
    imm 6
    st
    ret
  end
  dispatch 2
  impl 0 idle hit_idle
  impl 0 busy hit_busy
  impl 1 busy poke_busy
end
)";

// Execs that wait: join, sleep, child calls, branches and latent natives.
const char* const kRunSource = R"(package itp_run
class Runner
  var int step
  var int mark
  native wait(int frames) kind 2
  func child_sleep() kind 2
    lit 0.5
    sleep
    lea.i step
    ldi step
    imm 1
    add
    st
    ret
  end
  func join_none() kind 2
    lea.i step
    imm 10
    st
    join
    lea.i step
    imm 99
    st
    ret
  end
  func join_children() kind 2
    pcall child_sleep
    pcall child_sleep
    join
    lea.i step
    imm 99
    st
    ret
  end
  func wait_child() kind 2
    ccall child_sleep
    lea.i mark
    imm 1
    st
    ret
  end
  func sleeper() kind 2
    lit 0.5
    sleep
    lea.i step
    imm 1
    st
    ret
  end
  func branch_test() kind 2
    branchgo after
    lea.i step
    ldi step
    imm 1
    add
    st
    ret
  after:
    lea.i step
    ldi step
    imm 10
    add
    st
    join
    ret
  end
  func latent_wait() kind 2
    imm 3
    self
    latent wait
    lea.i mark
    imm 1
    st
    ret
  end
  func start_wait() kind 2
    start child_sleep 0
    lea.i mark
    imm 3
    st
    ret
  end
  func start_go() kind 2
    start child_sleep 1
    lea.i mark
    imm 4
    st
    join
    ret
  end
  func branch_wait() kind 2
    branch after
    lea.i step
    ldi step
    imm 1
    add
    st
    ret
  after:
    lea.i mark
    imm 9
    st
    ret
  end
  func latent_null() kind 2
    lea.i mark
    imm 7
    imm 3
    imm 0
    platent wait
    st
    ret
  end
end
)";

// Faults: each function marks 1, faults, and would mark 2 after the fault.
const char* const kFaultSource = R"(package itp_fault
class Faulty
  var int mark
  func f_underflow()
    lea.i mark
    imm 1
    st
    add
    lea.i mark
    imm 2
    st
    ret
  end
  func f_local() frame 8
    lea.i mark
    imm 1
    st
    ldl 400
    lea.i mark
    imm 2
    st
    ret
  end
  func f_overflow() stack 2
    lea.i mark
    imm 1
    st
    imm 1
    imm 2
    imm 3
    lea.i mark
    imm 2
    st
    ret
  end
  func f_instance()
    lea.i mark
    imm 1
    st
    ldi 4000
    lea.i mark
    imm 2
    st
    ret
  end
  func f_nested() kind 2
    lea.i mark
    ldi mark
    imm 1
    add
    st
    ccall f_nested
    ret
  end
  func f_offend()
    lea.i mark
    imm 1
    st
  end
end
)";

// Natives of the test classes, bound by function name.
struct NativeLog {
  int calls = 0;
  int32_t lastObject = 0;
  std::vector<int32_t> arguments;
};
NativeLog g_native;

int32_t NativeAdd(ScriptObject* object, int32_t count, int32_t* arguments, void* result) {
  ++g_native.calls;
  g_native.lastObject = static_cast<int32_t>(console::ToAddr(object));
  g_native.arguments.assign(arguments, arguments + count);
  const int32_t sum = arguments[0] + arguments[1];
  if (result) std::memcpy(result, &sum, 4);
  return 0;
}

// A task that runs for a number of updates (its first argument); the
// first Update comes from the call that starts it.
struct CountdownTask : vrk::ScriptTask {
  static inline int live = 0;
  explicit CountdownTask(int32_t updates) : left(updates) { ++live; }
  ~CountdownTask() override { --live; }
  bool IsRunning() override { return left > 0; }
  void Kill() override { left = 0; }
  void Update(float) override {
    if (left > 0) --left;
  }
  int32_t left;
};

vrk::ScriptTask* NativeWait(ScriptObject*, int32_t count, int32_t* arguments) {
  ++g_native.calls;
  g_native.arguments.assign(arguments, arguments + count);
  return new CountdownTask(count > 0 ? arguments[0] : 0);
}

class BindingType : public vrk::NativeType {
 public:
  BindingType(const char* package, const char* cls)
      : NativeType(vrk::SymbolPair(Symbol(package)), vrk::SymbolPair(Symbol(cls))) {}
  bool Bind(ScriptClass* cls) override {
    NativeType::Bind(cls);
    for (int i = 0; i < cls->Functions().GetCount(); ++i) {
      const ScriptFunction& f = cls->Functions()[i];
      if (!f.declaration) continue;
      const std::string name = f.declaration->name.GetKey().GetText();
      if (name == "nadd") BindFunction(i, NativeAdd);
      if (name == "wait") BindFunctionB(i, NativeWait);
    }
    return true;
  }
};

// String and object stores, copies and state changes.
const char* const kStoreSource = R"(
package itp_store
class Store
  state idle
  state moved
  var string s
  var string[3] a
  var string[3] b
  var int mark
  var int tmp
  var object<Store> ref
  var object<Store>[2] refs
  func set_hello()
    lea.i s
    str "itp_hello"
    st.s
    ret
  end
  func set_empty()
    lea.i s
    short 0
    st.s
    ret
  end
  func fill_a()
    lea.i a
    imm 0
    bound 3
    leax 2
    str "itp_x"
    st.s
    lea.i a
    imm 2
    bound 3
    leax 2
    str "itp_y"
    st.s
    ret
  end
  func copy_strings()
    lea.i b
    lea.i a
    copy.s 3
    ret
  end
  func clear_tmp_as_string()
    lea.i tmp
    short 0
    st.s
    ret
  end
  func store_ref()
    lea.i ref
    ldi tmp
    st.o
    lea.i refs
    imm 1
    bound 2
    leax 4
    ldi tmp
    st.o
    ret
  end
  func copy_refs()
    lea.i refs
    lea.i ref
    copy.o 1
    ret
  end
  func goto_moved()
    imm 1
    goto
    lea.i mark
    imm 5
    st
    ret
  end
  func goto_bad()
    imm 2
    goto
    lea.i mark
    imm 5
    st
    ret
  end
  func on_moved()
    lea.i mark
    imm 7
    st
    ret
  end
  entry moved on_moved
end
)";

// ---------------------------------------------------------------------------
// Loading.

// Tests run against a VM and a collector of their own; scripts are
// assembled, then read through the package and group types.
class ScriptInterpreterTest : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override { OpenScripts(/*withStreamManager=*/true); }

  // Runs the function once on object; its 32-bit result.
  int32_t Call(ScriptObject* o, const char* name) {
    EeBlock result(16, 0xEE);
    vrk::CallScriptFunction(o, Function(o, name), 0, nullptr, result.p);
    return *result.p;
  }
  static void SetState(ScriptObject* o, uint8_t state) { o->GetInstanceData()[0] = state; }

  // Ends an exec made by Start and lets it go.
  void Finish(ScriptExec* exec) {
    exec->Kill();
    Unpin(exec);
    GarbageCollector::Get()->FreeObject(exec);
    vrk::DrainPendingReleases();  // children released while the exec ran
  }
};

// ---------------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, TableOfEdgeCasesPrintsAndChecksEachResult) {
  Load(kCalcSource);
  ScriptClass* calc = Class("itp_calc", "Calc");
  ASSERT_NE(calc, nullptr);
  ScriptObject* o = Make(calc);
  ASSERT_NE(o, nullptr);
  const auto self = static_cast<int32_t>(console::ToAddr(o));

  struct Case {
    const char* function;
    const char* what;
    int32_t expected;
    bool isFloat;
  };
  const Case cases[] = {
      {"div_7_0", "7 / 0", INT_MAX, false},
      {"div_m7_0", "-7 / 0", INT_MIN, false},
      {"div_0_0", "0 / 0", 0, false},
      {"mod_7_0", "7 % 0", 0, false},
      {"mod_m7_2", "-7 % 2", -1, false},
      {"div_min_m1", "INT_MIN / -1", INT_MIN, false},
      {"mod_min_m1", "INT_MIN % -1", 0, false},
      {"shl_1_33", "1 << 33", 2, false},
      {"sar_m8_1", "-8 >> 1", -4, false},
      {"f2i_m2_7", "int(-2.7)", -2, false},
      {"s2i_12abc", "int(\"12abc\")", 12, false},
      {"s2i_abc", "int(\"abc\")", 0, false},
      {"s2i_empty", "int(\"\")", 0, false},
      {"s2f_2_5", "float(\"2.5\")", FloatBits(2.5f), true},
      {"fdiv_1_0", "1.0 / 0.0", FloatBits(FLT_MAX), true},
      {"fdiv_m1_0", "-1.0 / 0.0", FloatBits(-FLT_MAX), true},
      {"fdiv_0_0", "0.0 / 0.0", FloatBits(0.0f), true},
      {"arr_read5", "arr[5] of int[5] read", 0, false},
      {"arr_store5", "arr[5] = 99, then guard", 77, false},
      {"arr_store4", "arr[4] = 99, then arr[4]", 99, false},
      {"member_null", "null.member", 0, false},
      {"member_self", "self.guard", 77, false},
      {"skip_word", "5 [0x81000000 0xFF000003 skipped] + 2", 7, false},
      {"cast_kept", "self cast to its parent", self, false},
      {"cast_unrelated", "self cast to an unrelated class", 0, false},
      {"cast_null", "null cast", 0, false},
  };
  const int32_t before[5] = {11, 12, 13, 14, 15};
  const int arr = VarOffset(o, "arr");
  ASSERT_GE(arr, 0);
  ASSERT_EQ(VarOffset(o, "guard"), arr + 20);  // element 5 would be the guard
  std::memcpy(o->GetInstanceData() + arr, before, sizeof(before));
  ASSERT_EQ(Var(o, "guard"), 77);

  for (const Case& c : cases) {
    const int32_t got = Call(o, c.function);
    if (c.isFloat) {
      std::printf("  %-40s -> %.9g\n", c.what, AsFloat(got));
      EXPECT_EQ(got, c.expected) << c.what << ": " << AsFloat(got) << " expected " << AsFloat(c.expected);
    } else if (c.expected == self) {
      std::printf("  %-40s -> %s\n", c.what, got == self ? "self" : "another reference");
      EXPECT_EQ(got, c.expected) << c.what;
    } else {
      std::printf("  %-40s -> %d\n", c.what, got);
      EXPECT_EQ(got, c.expected) << c.what << ": " << got;
    }
  }
  // The stores through the checked index left the array alone but for the
  // in-range element.
  int32_t after[5];
  std::memcpy(after, o->GetInstanceData() + arr, sizeof(after));
  EXPECT_EQ(after[0], 11);
  EXPECT_EQ(after[3], 14);
  EXPECT_EQ(after[4], 99);
  EXPECT_EQ(Var(o, "guard"), 77);
}

TEST_F(ScriptInterpreterTest, CallsOnSelfOtherAndThroughTheDispatchTableOfTheObjectsState) {
  vm_->AddNativeType(new BindingType("itp_calls", "Actor"));
  Load(kCallSource);
  ScriptClass* actor = Class("itp_calls", "Actor");
  ASSERT_NE(actor, nullptr);
  ScriptObject* a = Make(actor);
  ScriptObject* b = Make(actor);
  ASSERT_TRUE(a && b);
  SetVar(a, "other", console::ToAddr(b));

  struct Case {
    const char* function;
    uint8_t stateA, stateB;
    int32_t logA, logB;  // -1: unchanged (0)
  };
  const Case cases[] = {
      {"call_self", 1, 0, 101, 0},           // a direct call ignores the state
      {"call_virtual", 0, 0, 102, 0},        // self, state 0: hit_idle
      {"call_virtual", 1, 0, 202, 0},        // self, state 1: hit_busy
      {"call_static", 1, 0, 203, 0},         // Actor's table, self's state
      {"call_other", 1, 1, 0, 104},          // direct call on another object
      {"call_other_virtual", 0, 1, 0, 205},  // the other object's state decides
      {"call_other_virtual", 1, 0, 0, 105},
  };
  for (const Case& c : cases) {
    SetState(a, c.stateA);
    SetState(b, c.stateB);
    SetVar(a, "log", 0);
    SetVar(b, "log", 0);
    Call(a, c.function);
    EXPECT_EQ(Var(a, "log"), c.logA) << c.function << " in state " << int{c.stateA};
    EXPECT_EQ(Var(b, "log"), c.logB) << c.function << " in state " << int{c.stateA};
  }

  // Calls that find nothing to call pop their arguments and go on: the
  // store after them finds its address and value.
  SetState(a, 0);
  SetVar(a, "log", 0);
  Call(a, "call_null_virtual");
  EXPECT_EQ(Var(a, "marker"), 9);
  Call(a, "call_unimplemented");  // slot 1 has no state-0 implementation
  EXPECT_EQ(Var(a, "marker"), 8);
  EXPECT_EQ(Var(a, "log"), 0);
  SetState(a, 1);
  Call(a, "call_unimplemented");
  EXPECT_EQ(Var(a, "log"), 999);

  // A script function's result reaches the address pushed for it, and the
  // caller goes on after the callee's frame ends.
  Call(a, "call_result");
  EXPECT_EQ(Var(a, "result"), 42);
  EXPECT_EQ(Var(a, "marker"), 1);
}

TEST_F(ScriptInterpreterTest, NativeCallsPopTheirArgumentsWithANullObject) {
  vm_->AddNativeType(new BindingType("itp_calls", "Actor"));
  Load(kCallSource);
  ScriptObject* a = Make(Class("itp_calls", "Actor"));
  ASSERT_NE(a, nullptr);
  g_native = NativeLog();

  Call(a, "native_null");
  EXPECT_EQ(g_native.calls, 0);
  EXPECT_EQ(Var(a, "marker"), 42);  // the arguments, the result and the object were popped
  EXPECT_EQ(Var(a, "nres"), 0);
  Call(a, "native_bad");  // an address that holds no object counts as null
  EXPECT_EQ(g_native.calls, 0);
  EXPECT_EQ(Var(a, "marker"), 43);

  Call(a, "native_self");
  EXPECT_EQ(g_native.calls, 1);
  EXPECT_EQ(g_native.lastObject, static_cast<int32_t>(console::ToAddr(a)));
  EXPECT_EQ(g_native.arguments, (std::vector<int32_t>{30, 12}));
  EXPECT_EQ(Var(a, "nres"), 42);
  EXPECT_EQ(Var(a, "marker"), 5);

  // A native reached through an ordinary call runs at once; the caller goes on.
  Call(a, "native_call");
  EXPECT_EQ(g_native.calls, 2);
  EXPECT_EQ(Var(a, "nres"), 7);
  EXPECT_EQ(Var(a, "marker"), 6);
}

TEST_F(ScriptInterpreterTest, JoinEndsTheFunctionOnceNoChildIsLeft) {
  Load(kRunSource);
  ScriptObject* o = Make(Class("itp_run", "Runner"));
  ASSERT_NE(o, nullptr);

  // Without children the join ends the function at once.
  ScriptExec* exec = Start(o, "join_none");
  exec->Update(0.0f);
  EXPECT_EQ(Var(o, "step"), 10);
  EXPECT_FALSE(exec->IsRunning());
  Finish(exec);

  // With two parallel children sleeping 0.5 s the join runs again at every
  // update until both have ended (third update of 0.2 s); then the function
  // ends there.
  SetVar(o, "step", 0);
  exec = Start(o, "join_children");
  exec->Update(0.0f);
  EXPECT_TRUE(exec->HasChildren());
  for (int i = 0; i < 2; ++i) {
    exec->Update(0.2f);
    EXPECT_EQ(Var(o, "step"), 0) << "update " << i + 1;
    EXPECT_TRUE(exec->IsRunning());
  }
  exec->Update(0.2f);
  EXPECT_EQ(Var(o, "step"), 2);
  EXPECT_FALSE(exec->HasChildren());
  EXPECT_FALSE(exec->IsRunning());
  Finish(exec);
}

TEST_F(ScriptInterpreterTest, SleepChildCallsBranchesAndLatentNativesWait) {
  vm_->AddNativeType(new BindingType("itp_run", "Runner"));
  Load(kRunSource);
  ScriptObject* o = Make(Class("itp_run", "Runner"));
  ASSERT_NE(o, nullptr);

  // Sleep 0.5 s stepped by 0.2 s: the code after it runs on the third update.
  ScriptExec* exec = Start(o, "sleeper");
  exec->Update(0.0f);
  EXPECT_GT(exec->GetSleepTime(), 0.0f);
  exec->Update(0.2f);
  exec->Update(0.2f);
  EXPECT_EQ(Var(o, "step"), 0);
  exec->Update(0.2f);
  EXPECT_EQ(Var(o, "step"), 1);
  EXPECT_FALSE(exec->IsRunning());
  Finish(exec);

  // A child call waits for its child.
  SetVar(o, "step", 0);
  exec = Start(o, "wait_child");
  exec->Update(0.0f);
  exec->Update(0.2f);
  exec->Update(0.2f);
  EXPECT_EQ(Var(o, "mark"), 0);
  exec->Update(0.2f);
  EXPECT_EQ(Var(o, "step"), 1);
  EXPECT_EQ(Var(o, "mark"), 1);
  Finish(exec);

  // A branch: the child continues after the instruction (step + 1) and ends;
  // the parent skips those words (step + 10) and joins it.
  SetVar(o, "step", 0);
  exec = Start(o, "branch_test");
  exec->Update(0.0f);
  EXPECT_EQ(Var(o, "step"), 11);
  exec->Update(0.0f);
  EXPECT_FALSE(exec->IsRunning());
  EXPECT_EQ(Var(o, "step"), 11);
  Finish(exec);

  // A latent native's task becomes a child: the caller waits until it ends.
  g_native = NativeLog();
  SetVar(o, "mark", 0);
  exec = Start(o, "latent_wait");
  exec->Update(0.0f);
  EXPECT_EQ(g_native.calls, 1);
  EXPECT_EQ(g_native.arguments, (std::vector<int32_t>{3}));
  EXPECT_EQ(CountdownTask::live, 1);
  exec->Update(0.1f);
  EXPECT_EQ(Var(o, "mark"), 0);
  exec->Update(0.1f);
  EXPECT_EQ(Var(o, "mark"), 1);
  vrk::DrainPendingReleases();
  EXPECT_EQ(CountdownTask::live, 0);  // released once it ended
  Finish(exec);

  // With a null object nothing is called; the arguments are popped and the
  // parallel form goes on.
  exec = Start(o, "latent_null");
  exec->Update(0.0f);
  EXPECT_EQ(g_native.calls, 1);
  EXPECT_EQ(Var(o, "mark"), 7);
  Finish(exec);
}

TEST_F(ScriptInterpreterTest, StartAndBranchEitherWaitOrGoOn) {
  Load(kRunSource);
  ScriptObject* o = Make(Class("itp_run", "Runner"));
  ASSERT_NE(o, nullptr);
  struct Case {
    const char* function;
    int32_t markAtOnce;   // after the first update
    int updatesToMark;    // further updates of 0.2 s until the final mark
    int32_t finalMark;
    int32_t finalStep;
  };
  const Case cases[] = {
      {"start_wait", 0, 3, 3, 1},   // n = 0: waits for the child
      {"start_go", 4, 3, 4, 1},     // n != 0: goes on, then joins
      {"branch_wait", 0, 1, 9, 1},  // the parent yields after the branch
  };
  for (const Case& c : cases) {
    SetVar(o, "step", 0);
    SetVar(o, "mark", 0);
    ScriptExec* exec = Start(o, c.function);
    exec->Update(0.0f);
    EXPECT_EQ(Var(o, "mark"), c.markAtOnce) << c.function;
    for (int i = 0; i < c.updatesToMark; ++i) exec->Update(0.2f);
    EXPECT_EQ(Var(o, "mark"), c.finalMark) << c.function;
    EXPECT_EQ(Var(o, "step"), c.finalStep) << c.function;
    EXPECT_FALSE(exec->IsRunning()) << c.function;
    Finish(exec);
  }
}

TEST_F(ScriptInterpreterTest, FaultsEndTheFrameWithAReport) {
  Load(kFaultSource);
  ScriptClass* faulty = Class("itp_fault", "Faulty");
  ScriptObject* o = Make(faulty);
  ASSERT_NE(o, nullptr);
  struct Case {
    const char* function;
    const char* report;
  };
  const Case cases[] = {
      {"f_underflow", "value stack underflow"},
      {"f_overflow", "value stack overflow"},
      {"f_local", "a local offset lies outside the frame"},
      {"f_instance", "an instance offset lies outside the instance data"},
      {"f_offend", "the program counter ran off the end of the code"},
  };
  for (const Case& c : cases) {
    SetVar(o, "mark", 0);
    ScriptExec* exec = Start(o, c.function);
    testing::internal::CaptureStderr();
    exec->Update(0.0f);
    const std::string out = testing::internal::GetCapturedStderr();
    int index = -1;
    for (int i = 0; i < faulty->Functions().GetCount(); ++i) {
      if (&faulty->Functions()[i] == Function(faulty, c.function)) index = i;
    }
    const std::string expected =
        "Script fault in class 'Faulty' function " + std::to_string(index) + ": " + c.report + "\n";
    EXPECT_NE(out.find(expected), std::string::npos) << c.function << " reported: " << out;
    EXPECT_EQ(Var(o, "mark"), 1) << c.function;  // ran up to the fault, not past it
    EXPECT_FALSE(exec->IsRunning()) << c.function;
    Finish(exec);
  }
}

// Instructions counted against the update's budget: straight code, a
// literal's inline word (no instruction), a loop's jumps, a call's frame,
// and a loop that holds a literal, an instruction run out of the loop's
// registers, and a call.
const char* const kCountSource = R"(
package itp_count
class Counted
  func straight()
    imm 1
    pop
    lit 5
    pop
    ret
  end
  func loop()
    local int i
    lea.l i
    imm 3
    st
  top:
    ldl i
    jz done
    lea.l i
    ldl i
    imm 1
    sub
    st
    jmp top
  done:
    ret
  end
  func caller()
    imm 7
    pop
    call straight
    ret
  end
  func mixed()
    local int i
    lea.l i
    imm 2
    st
  top:
    ldl i
    jz done
    lit 9
    imm 1
    bound 4
    pop
    pop
    call straight
    lea.l i
    ldl i
    imm 1
    sub
    st
    jmp top
  done:
    ret
  end
end
)";

TEST_F(ScriptInterpreterTest, EveryInstructionCountsAgainstTheUpdatesBudget) {
  Load(kCountSource);
  ScriptObject* o = Make(Class("itp_count", "Counted"));
  ASSERT_NE(o, nullptr);
  const struct {
    const char* function;
    uint32_t instructions;
  } cases[] = {
      {"straight", 5},
      {"loop", 3 + 4 * 2 + 3 * 6 + 1},
      {"caller", 4 + 5},
      {"mixed", 3 + 2 * (14 + 5) + 3},
  };
  for (const auto& c : cases) {
    ScriptExec* exec = Start(o, c.function);
    exec->Update(0.0f);
    EXPECT_EQ(vrk::InstructionsThisUpdate(), c.instructions) << c.function;
    EXPECT_FALSE(exec->IsRunning()) << c.function;
    Finish(exec);
  }
}

TEST_F(ScriptInterpreterTest, StringStoresAndCopiesKeepSymbolCounts) {
  Load(kStoreSource);
  ScriptObject* o = Make(Class("itp_store", "Store"));
  ASSERT_NE(o, nullptr);
  const Symbol hello("itp_hello"), x("itp_x"), y("itp_y");
  const int helloRefs = script_fixture::Refs(hello);
  const int xRefs = script_fixture::Refs(x);

  Call(o, "set_hello");
  EXPECT_EQ(static_cast<uint16_t>(Var(o, "s")), hello.GetIndex());
  EXPECT_EQ(script_fixture::Refs(hello), helloRefs + 1);
  Call(o, "set_hello");  // the same symbol again: no new reference
  EXPECT_EQ(script_fixture::Refs(hello), helloRefs + 1);
  Call(o, "set_empty");
  EXPECT_EQ(static_cast<uint16_t>(Var(o, "s")), 0);
  EXPECT_EQ(script_fixture::Refs(hello), helloRefs);

  Call(o, "fill_a");
  Call(o, "copy_strings");
  const int b = VarOffset(o, "b");
  uint16_t copied[3];
  std::memcpy(copied, o->GetInstanceData() + b, sizeof(copied));
  EXPECT_EQ(copied[0], x.GetIndex());
  EXPECT_EQ(copied[1], 0);
  EXPECT_EQ(copied[2], y.GetIndex());
  EXPECT_EQ(script_fixture::Refs(x), xRefs + 2);  // a[0] and b[0]
  Call(o, "copy_strings");                     // equal elements are left alone
  EXPECT_EQ(script_fixture::Refs(x), xRefs + 2);
}

// A string store or copy releases only references that script string slots
// took: an index planted in an int variable, or in a string slot behind the
// interpreter's back, does not drop a count that something else holds.
TEST_F(ScriptInterpreterTest, StringStoresNeverReleaseASymbolScriptsDidNotHold) {
  Load(kStoreSource);
  ScriptObject* o = Make(Class("itp_store", "Store"));
  ASSERT_NE(o, nullptr);
  const Symbol held("itp_held_elsewhere");
  const int refs = script_fixture::Refs(held);
  const uint16_t index = held.GetIndex();
  uint8_t* data = o->GetInstanceData();

  std::memcpy(data + VarOffset(o, "tmp"), &index, sizeof index);
  Call(o, "clear_tmp_as_string");
  EXPECT_EQ(script_fixture::Refs(held), refs) << "a store over an int released the symbol";

  std::memcpy(data + VarOffset(o, "b"), &index, sizeof index);  // b[0], planted
  Call(o, "copy_strings");
  EXPECT_EQ(script_fixture::Refs(held), refs) << "a copy over a planted slot released the symbol";

  // What scripts did take they still give back.
  const Symbol hello("itp_hello");
  const int helloRefs = script_fixture::Refs(hello);
  Call(o, "set_hello");
  EXPECT_EQ(script_fixture::Refs(hello), helloRefs + 1);
  Call(o, "set_empty");
  EXPECT_EQ(script_fixture::Refs(hello), helloRefs);
}

TEST_F(ScriptInterpreterTest, ObjectStoresShadeTheStoredObjectDuringMarking) {
  Load(kStoreSource);
  ScriptClass* cls = Class("itp_store", "Store");
  ScriptObject* o = Make(cls);
  ASSERT_NE(o, nullptr);
  ScriptObject* target = cls->CreateObject();  // referenced only by what the script stores
  ASSERT_NE(target, nullptr);
  SetVar(o, "tmp", console::ToAddr(target));

  GarbageCollector::Get()->StartCycle();
  ASSERT_EQ(GarbageCollector::s_phase, GarbageCollector::kPhaseMark);
  ASSERT_FALSE(target->IsMarked());
  Call(o, "store_ref");
  EXPECT_TRUE(target->IsMarked());
  EXPECT_EQ(static_cast<uint32_t>(Var(o, "ref")), console::ToAddr(target));
  const int refs = VarOffset(o, "refs");
  uint32_t words[2];
  std::memcpy(words, o->GetInstanceData() + refs, sizeof(words));
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], console::ToAddr(target));
  Call(o, "copy_refs");
  std::memcpy(words, o->GetInstanceData() + refs, sizeof(words));
  EXPECT_EQ(words[0], console::ToAddr(target));

  // The stored reference keeps the object through the cycle.
  GarbageCollector::Get()->Collect();
  EXPECT_EQ(GarbageCollector::ObjectAt(target->GetEntryIndex()), target);
}

TEST_F(ScriptInterpreterTest, GotoChangesTheStateAndEndsTheFrame) {
  Load(kStoreSource);
  ScriptObject* o = Make(Class("itp_store", "Store"));
  ASSERT_NE(o, nullptr);
  Call(o, "goto_bad");  // no state 2: nothing changes, but the frame ends
  EXPECT_EQ(o->GetState(), 0);
  EXPECT_EQ(Var(o, "mark"), 0);
  Call(o, "goto_moved");  // the new state's entry function ran; the caller ended
  EXPECT_EQ(o->GetState(), 1);
  EXPECT_EQ(Var(o, "mark"), 7);
}

TEST_F(ScriptInterpreterTest, ChildCallsNestedTooDeeplyEndWithAReport) {
  Load(kFaultSource);
  ScriptObject* o = Make(Class("itp_fault", "Faulty"));
  ASSERT_NE(o, nullptr);
  ScriptExec* exec = Start(o, "f_nested");  // starts itself as a child, forever
  testing::internal::CaptureStderr();
  exec->Update(0.0f);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("child calls nested too deeply"), std::string::npos);
  EXPECT_NE(out.find("FATAL ERROR: Script callstack overflowed"), std::string::npos);
  EXPECT_EQ(Var(o, "mark"), 200);  // one level per active exec up to the limit
  // The next update unwinds the whole chain: each parent ends after its child.
  testing::internal::CaptureStderr();
  exec->Update(0.0f);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(exec->IsRunning());
  Finish(exec);
}

// Pairs the loop runs in one step (a constant and the operation on it, a
// comparison and its conditional jump, a load and the constant after it)
// against the same code with a nop between each pair, which keeps them
// apart: the results match, and the counts differ by the nops alone.
struct PairedProgram {
  const char* name;
  const char* body;  // stores its outcome into `result`
  int32_t value;     // the outcome, worked out by hand
  uint32_t nopsRun;  // the nops the apart form runs
};
const PairedProgram kPairedPrograms[] = {
    // ((7 - 5) * -3 >> 2) + 9 = 7, below 8.
    {"constants", "lea.i result\nimm 7\nimm 5\nsub\nimm -3\nmul\nimm 2\nsar\nimm 9\nadd\nimm 8\nlt\nst\n", 1, 7},
    // 3 * (6 + 5 + ... + 1); the test of i runs 7 times, the body 6.
    {"countdown",
     "lea.i result\nimm 0\nst\nlea.l i\nimm 6\nst\ntop:\nldl i\nimm 0\neq\nnot\njz done\nlea.i result\nldi result\n"
     "ldl i\nimm 3\nmul\nadd\nst\nlea.l i\nldl i\nimm 1\nsub\nst\njmp top\ndone:\n",
     63, 2 + 4 * 7 + 4 * 6},
    // i counts -1 to 5; the last body sees i = 4.
    {"compare_jump",
     "lea.l i\nimm -2\nst\ntop:\nlea.l i\nldl i\nimm 1\nadd\nst\nldl i\nimm 5\nlt\njz done\nlea.i result\nldl i\n"
     "imm 4\neq\nst\njmp top\ndone:\n",
     1, 1 + 5 * 7 + 3 * 6},
};

// The body with a nop after every constant, local load, comparison and `not`.
std::string ApartPairs(const char* body) { return script_test::WithNopsAfter(body, {"imm", "eq", "lt", "not", "ldl"}); }

TEST_F(ScriptInterpreterTest, PairedInstructionsGiveTheResultsAndCountsOfSeparateOnes) {
  std::string source = "package itp_pairs\nclass Pairs\n  var int result\n";
  for (const PairedProgram& p : kPairedPrograms) {
    source += std::string("  func ") + p.name + "()\n    local int i\n" + p.body + "    ret\n  end\n";
    source += std::string("  func ") + p.name + "_apart()\n    local int i\n" + ApartPairs(p.body) + "    ret\n  end\n";
  }
  source += "  func get() -> int\n    ldl 0\n    ldi result\n    st\n    ret\n  end\nend\n";
  Load(source.c_str());
  ScriptObject* o = Make(Class("itp_pairs", "Pairs"));
  ASSERT_NE(o, nullptr);
  const auto run = [&](const std::string& name, int32_t* result, uint32_t* count) {
    ScriptExec* exec = Start(o, name.c_str());
    exec->Update(0.0f);
    *count = vrk::InstructionsThisUpdate();
    EXPECT_FALSE(exec->IsRunning()) << name;
    Finish(exec);
    *result = Call(o, "get");
  };
  for (const PairedProgram& p : kPairedPrograms) {
    int32_t together = 0, apart = 0;
    uint32_t togetherCount = 0, apartCount = 0;
    run(p.name, &together, &togetherCount);
    run(std::string(p.name) + "_apart", &apart, &apartCount);
    EXPECT_EQ(together, p.value) << p.name;
    EXPECT_EQ(apart, p.value) << p.name;
    EXPECT_EQ(apartCount - togetherCount, p.nopsRun) << p.name;
  }
}

// A runaway loop of paired instructions still faults at its jump once the
// budget has run out, and at a pair's second instruction when its checks fail.
TEST_F(ScriptInterpreterTest, PairedInstructionsFaultWhereSeparateOnesDo) {
  Load(R"(
package itp_pair_fault
class PairFault
  func runaway()
  top:
    imm 1
    imm 0
    lt
    jz top
    ret
  end
  func underflow()
    imm 2
    add
    ret
  end
end
)");
  ScriptObject* o = Make(Class("itp_pair_fault", "PairFault"));
  ASSERT_NE(o, nullptr);
  const struct {
    const char* function;
    const char* report;
  } cases[] = {
      {"runaway", "  at word 3: jz -4\n"},
      {"underflow", "  at word 1: add\n"},
  };
  for (const auto& c : cases) {
    ScriptExec* exec = Start(o, c.function);
    testing::internal::CaptureStderr();
    exec->Update(0.0f);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(c.report), std::string::npos) << c.function << ": " << out;
    EXPECT_FALSE(exec->IsRunning()) << c.function;
    Finish(exec);
  }
}

}  // namespace
