// Script execution: sleeping and resuming, parents waiting for their
// children, parallel children ended with the body, nested updates beyond the
// depth limit, CallScriptFunction cut off at the first suspension, releases
// deferred to the end of the outermost run, frames that suspend deep in a
// call chain (scratch areas moved out, locals kept), and the scratch top
// back where it was after every run.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/GarbageCollector.h"
#include "ExecutionSupport.h"
#include "foundation/Alloc.h"
#include "script/NativeType.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "ScriptTestSupport.h"
#include "support/EeRunner.h"

namespace {

using namespace script_fixture;

// Caller has the same function once for each call kind: f0, f1 and f2
// write 5 to their result and set a, sleep, then set b and write 6.
std::string CallerClass() {
  std::string s = "class Caller\n  var int a\n  var int b\n";
  for (const char* kind : {"0", "1", "2"}) {
    s += std::string("  func f") + kind + "() -> int kind " + kind + R"(
    ldl 0
    imm 5
    st
    lea.i a
    imm 1
    st
    lit 1.0
    sleep
    lea.i b
    imm 1
    st
    ldl 0
    imm 6
    st
    ret
  end
)";
  }
  return s + "end\n";
}

const std::string kSource = R"(
package exs
class Sleeper
  var int stage
  func run() kind 2
    lea.i stage
    imm 1
    st
    lit 0.5
    sleep
    lea.i stage
    imm 2
    st
    ret
  end
  entry 0 run
end
class Family
  var int parentDone
  var int aDone
  var int bDone
  native forever()
  func a() kind 2
    lit 0.3
    sleep
    lea.i aDone
    imm 1
    st
    ret
  end
  func b() kind 2
    lit 0.6
    sleep
    lea.i bDone
    imm 1
    st
    ret
  end
  func run() kind 2
    pcall a
    pcall b
    yield
    lea.i parentDone
    imm 1
    st
    ret
  end
  func early() kind 2
    pcall b
    self
    platent forever
    lea.i parentDone
    imm 1
    st
    ret
  end
end
class Deep
  native recurse()
  func down()
    self
    ncall recurse
    ret
  end
end
)" + CallerClass() + R"(
class Releaser
  native drop()
  native nest()
  func inner()
    self
    ncall drop
    ret
  end
  func outer() kind 2
    self
    ncall nest
    ret
  end
  entry 0 outer
end
class Plain
  var int x
end
class Holder
  var int result
  var int childWrote
  func hold() kind 2
    local object<Plain> keep = new Plain
    lit 1.0
    sleep
    ret
  end
  func fork() kind 0
    local int shared
    branch joined
    lit 0.2
    sleep
    lea.l shared
    imm 7
    st
    ret
  joined:
    lea.i result
    ldl shared
    st
    join
  end
  func spawner()
    local int v
    branchgo done
    lit 0.2
    sleep
    lea.l v
    imm 1
    st
    lea.i childWrote
    imm 1
    st
    ret
  done:
    ret
  end
  native killSelf()
  func survive() kind 2
    self
    ncall killSelf
    lea.i result
    imm 3
    st
    ret
  end
  func main() kind 2
    call spawner
    lit 1.0
    sleep
    ret
  end
end
class Sync
  native note()
  func twice(int n) -> int
    self
    ncall note
    ldl 0
    ldl n
    ldl n
    add
    st
    ret
  end
end
class Chain
  var int depth
  var int reached
  var int sum
  func deep() stack 1000
    local int mine
    lea.i depth
    ldi depth
    imm 1
    add
    st
    lea.l mine
    ldi depth
    st
    ldi depth
    imm 6
    lt
    jz bottom
    call deep
    jmp out
  bottom:
    lea.i reached
    imm 1
    st
    lit 0.5
    sleep
    lea.i reached
    imm 2
    st
  out:
    lea.i sum
    ldi sum
    ldl mine
    add
    st
    ret
  end
  func top() kind 2
    call deep
    ret
  end
end
class Fib
  func fib(int n) -> int
    local int a
    local int b
    ldl n
    imm 2
    lt
    jz recurse
    ldl 0
    ldl n
    st
    ret
  recurse:
    lea.l a
    ldl n
    imm 1
    sub
    call fib
    lea.l b
    ldl n
    imm 2
    sub
    call fib
    ldl 0
    ldl a
    ldl b
    add
    st
    ret
  end
end
)";

// What the test natives and tasks saw.
struct Log {
  // Sync.note: the exec running the call, and whether it was still alive
  // after the collector ran to the end of a cycle from inside the call.
  ScriptExec* noted = nullptr;
  uint32_t notedEntry = 0;
  bool collectInNote = false;
  bool notedAliveAfterCollect = false;
  int recursions = 0;
  int recursionTarget = 0;
  ScriptFunction* down = nullptr;
  ScriptFunction* inner = nullptr;
  uint32_t victim = 0;  // entry of the object the natives release
  bool victimAliveAfterDrop = false;
  bool victimAliveAfterNest = false;
  bool runningAfterKill = false;
  // The active-exec stack as the deepest native call saw it.
  int32_t deepestDepth = 0;
  bool deepestStackWhole = false;
};
Log g_log;

using exec_test::CountingTask;
using exec_test::g_tasks;

int32_t Recurse(ScriptObject* o, int32_t, int32_t*, void*) {
  if (++g_log.recursions < g_log.recursionTarget) vrk::CallScriptFunction(o, g_log.down, 0, nullptr, nullptr);
  return 0;
}

// Recurse, and at each depth notes whether every level of the active-exec
// stack names a distinct running exec (and nothing lies above the top).
int32_t RecurseAndLook(ScriptObject* o, int32_t count, int32_t* arguments, void* result) {
  const int32_t depth = vrk::GetActiveExecDepth();
  if (depth > g_log.deepestDepth) {
    std::set<ScriptExec*> seen;
    bool whole = vrk::GetActiveExec(depth) == nullptr;
    for (int32_t i = 0; i < depth; ++i) {
      ScriptExec* exec = vrk::GetActiveExec(i);
      whole = whole && exec != nullptr && vrk::IsExecActive(exec) && seen.insert(exec).second;
    }
    g_log.deepestDepth = depth;
    g_log.deepestStackWhole = whole;
  }
  return Recurse(o, count, arguments, result);
}

int32_t Drop(ScriptObject*, int32_t, int32_t*, void*) {
  vrk::ReleaseCollected(GarbageCollector::ObjectAt(g_log.victim));
  g_log.victimAliveAfterDrop = GarbageCollector::ObjectAt(g_log.victim) != nullptr;
  return 0;
}

// Kills the exec that runs the caller: nothing happens while it runs.
int32_t KillSelf(ScriptObject*, int32_t, int32_t*, void*) {
  ScriptExec* running = vrk::GetActiveExec(vrk::GetActiveExecDepth() - 1);
  running->Kill();
  g_log.runningAfterKill = running->IsRunning() && vrk::IsExecActive(running);
  return 0;
}

int32_t Note(ScriptObject*, int32_t, int32_t*, void*) {
  g_log.noted = vrk::GetActiveExec(vrk::GetActiveExecDepth() - 1);
  g_log.notedEntry = g_log.noted ? g_log.noted->GetEntryIndex() : 0;
  if (g_log.collectInNote) {
    GarbageCollector::Get()->Collect();
    g_log.notedAliveAfterCollect = GarbageCollector::ObjectAt(g_log.notedEntry) == g_log.noted;
  }
  return 0;
}

int32_t Nest(ScriptObject* o, int32_t, int32_t*, void*) {
  vrk::CallScriptFunction(o, g_log.inner, 0, nullptr, nullptr);
  g_log.victimAliveAfterNest = GarbageCollector::ObjectAt(g_log.victim) != nullptr;
  return 0;
}

class ScriptExecTest : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override {
    g_log = Log();
    g_tasks = exec_test::TaskLog();
    ScriptFixture::SetUp();
    Load(kSource);
  }
  static ScriptClass* Class(const char* name) { return ScriptFixture::Class("exs", name); }
  ScriptObject* Make(const char* cls) { return ScriptFixture::Make(Class(cls)); }
};

TEST_F(ScriptExecTest, SleepingExecRunsAgainOnTheThirdUpdateOfATimeStepOfOneFifth) {
  ScriptObject* o = Make("Sleeper");
  o->Start();  // state 0's entry runs at once, up to its sleep
  auto* exec = dynamic_cast<ScriptExec*>(o->GetExec());
  ASSERT_NE(exec, nullptr);
  EXPECT_EQ(Var(o, "stage"), 1);
  EXPECT_FLOAT_EQ(exec->GetSleepTime(), 0.5f);
  EXPECT_EQ(exec->GetTopFrame()->stack.get(), nullptr);  // a suspended exec holds no value stack

  o->ContinueExec(0.2f);
  EXPECT_EQ(Var(o, "stage"), 1);
  o->ContinueExec(0.2f);
  EXPECT_EQ(Var(o, "stage"), 1);
  EXPECT_GT(exec->GetSleepTime(), 0.0f);
  o->ContinueExec(0.2f);
  EXPECT_EQ(Var(o, "stage"), 2);
  // The function ended: the exec was released and its time step spent.
  EXPECT_EQ(o->GetExec(), nullptr);

  // The same on an exec of its own, whose sleep time is visible afterwards.
  ScriptExec* own = Start(o, "run");
  own->Update(0.0f);
  for (int i = 0; i < 3; ++i) own->Update(0.2f);
  EXPECT_FALSE(own->IsRunning());
  EXPECT_EQ(own->GetSleepTime(), 0.0f);
}

TEST_F(ScriptExecTest, ParentWaitsUntilBothChildrenEnded) {
  ScriptObject* o = Make("Family");
  ScriptExec* exec = Start(o, "run");
  exec->Update(0.0f);  // starts a (0.3 s) and b (0.6 s) and yields
  EXPECT_TRUE(exec->HasChildren());
  exec->Update(0.25f);
  EXPECT_EQ(Var(o, "aDone"), 0);
  EXPECT_EQ(Var(o, "parentDone"), 0);
  exec->Update(0.25f);  // a ends; b still sleeps
  EXPECT_EQ(Var(o, "aDone"), 1);
  EXPECT_EQ(Var(o, "bDone"), 0);
  EXPECT_EQ(Var(o, "parentDone"), 0);
  EXPECT_TRUE(exec->IsRunning());
  exec->Update(0.25f);  // b ends first, then the parent runs in the same update
  EXPECT_EQ(Var(o, "bDone"), 1);
  EXPECT_EQ(Var(o, "parentDone"), 1);
  EXPECT_FALSE(exec->IsRunning());
  EXPECT_FALSE(exec->HasChildren());
  vrk::DrainPendingReleases();
}

TEST_F(ScriptExecTest, ParallelChildrenAreKilledWhenTheBodyEnds) {
  ScriptObject* o = Make("Family");
  Function(o, "forever")->SetLatentCallback(&exec_test::StartCountingTask);
  ScriptExec* exec = Start(o, "early");
  exec->Update(0.0f);  // starts b and a native task, then ends
  EXPECT_EQ(Var(o, "parentDone"), 1);
  EXPECT_FALSE(exec->IsRunning());
  EXPECT_FALSE(exec->HasChildren());
  EXPECT_EQ(g_tasks.kills, 1);
  EXPECT_EQ(g_tasks.updates, 1);  // its first update when it was started
  vrk::DrainPendingReleases();
  EXPECT_EQ(g_tasks.deleted, 1);
  // b never gets to finish.
  exec->Update(1.0f);
  EXPECT_EQ(Var(o, "bDone"), 0);
}

TEST_F(ScriptExecTest, NestingBeyondOneHundredUpdatesReportsEachOverflow) {
  struct Case {
    int nesting;
    int reports;
  };
  for (const Case c : {Case{100, 0}, Case{101, 1}, Case{103, 3}}) {
    ScriptObject* o = Make("Deep");
    Function(o, "recurse")->nativeCallback = &Recurse;
    g_log.down = Function(o, "down");
    g_log.recursions = 0;
    g_log.recursionTarget = c.nesting;
    testing::internal::CaptureStderr();
    vrk::CallScriptFunction(o, g_log.down, 0, nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_log.recursions, c.nesting);
    int reports = 0;
    for (size_t at = out.find("FATAL ERROR: Script callstack overflowed... see log for stack.");
         at != std::string::npos; at = out.find("FATAL ERROR", at + 1)) {
      ++reports;
    }
    EXPECT_EQ(reports, c.reports) << c.nesting << " nested updates:\n" << out;
    EXPECT_EQ(vrk::GetActiveExecDepth(), 0);
  }
}

TEST_F(ScriptExecTest, CallsNestedToTheExecLimitKeepEveryActiveExecAndTheNextOneWaits) {
  ScriptObject* o = Make("Deep");
  Function(o, "recurse")->nativeCallback = &RecurseAndLook;
  g_log.down = Function(o, "down");
  g_log.recursionTarget = vrk::kMaxNestedExecs + 20;
  testing::internal::CaptureStderr();
  vrk::CallScriptFunction(o, g_log.down, 0, nullptr, nullptr);
  const std::string out = testing::internal::GetCapturedStderr();
  // The call made at the limit waits: its function never runs.
  EXPECT_EQ(g_log.recursions, vrk::kMaxNestedExecs);
  EXPECT_EQ(g_log.deepestDepth, vrk::kMaxNestedExecs);
  EXPECT_TRUE(g_log.deepestStackWhole);
  EXPECT_NE(out.find("waits for its next update"), std::string::npos) << out.substr(0, 400);
  EXPECT_EQ(vrk::GetActiveExecDepth(), 0);
  EXPECT_EQ(vrk::GetActiveExec(0), nullptr);
}

TEST_F(ScriptExecTest, CallScriptFunctionReturnsAtTheFirstSuspension) {
  // Every call kind: the first frame keeps its frame data on the heap
  // (kind 2) or in the area it took with its value stack.
  for (const char* name : {"f0", "f1", "f2"}) {
    ScriptObject* o = Make("Caller");
    EeBlock result;
    EXPECT_EQ(vrk::CallScriptFunction(o, Function(o, name), 0, nullptr, result.p), 1);
    EXPECT_EQ(Var(o, "a"), 1) << name;
    EXPECT_EQ(Var(o, "b"), 0) << name;  // the rest never runs
    EXPECT_EQ(*result.p, 5) << name;    // what was written before the sleep
    EXPECT_EQ(vrk::ScriptScratch::GetTop(), scratchTop_);
  }
  // Nothing to call.
  ScriptObject* o = Make("Caller");
  EXPECT_EQ(vrk::CallScriptFunction(o, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(vrk::CallScriptFunction(nullptr, Function(o, "f2"), 0, nullptr, nullptr), 0);
}

TEST_F(ScriptExecTest, ObjectsReleasedWhileScriptsRunAreFreedAfterTheOutermostRun) {
  ScriptObject* o = Make("Releaser");
  Function(o, "drop")->nativeCallback = &Drop;
  Function(o, "nest")->nativeCallback = &Nest;
  g_log.inner = Function(o, "inner");
  auto* victim = new CountingTask;
  g_log.victim = victim->GetEntryIndex();
  ASSERT_NE(g_log.victim, 0u);
  o->Start();  // outer -> nest -> CallScriptFunction(inner) -> drop
  EXPECT_TRUE(g_log.victimAliveAfterDrop);
  EXPECT_TRUE(g_log.victimAliveAfterNest);
  EXPECT_EQ(GarbageCollector::ObjectAt(g_log.victim), nullptr);
  EXPECT_EQ(g_tasks.deleted, 1);
  EXPECT_EQ(GarbageCollector::GetHolderCount(g_log.victim), 0u);
  // With no script running the release is immediate.
  auto* other = new CountingTask;
  vrk::ReleaseCollected(other);
  EXPECT_EQ(g_tasks.deleted, 2);
}

TEST_F(ScriptExecTest, SuspendingDeepInACallChainKeepsEveryFrame) {
  // Six nested frames of about 4 KB each: the later ones do not fit the
  // scratchpad and come from the heap. The deepest one sleeps; the frames
  // below keep their locals while the exec waits.
  ScriptObject* o = Make("Chain");
  ScriptExec* exec = Start(o, "top");
  exec->Update(0.0f);
  EXPECT_EQ(Var(o, "depth"), 6);
  EXPECT_EQ(Var(o, "reached"), 1);
  EXPECT_EQ(vrk::ScriptScratch::GetTop(), scratchTop_);
  exec->Update(0.25f);
  EXPECT_EQ(Var(o, "reached"), 1);
  // Other scripts use the scratchpad meanwhile.
  ScriptObject* other = Make("Caller");
  EeBlock result;
  vrk::CallScriptFunction(other, Function(other, "f0"), 0, nullptr, result.p);
  exec->Update(0.25f);
  EXPECT_EQ(Var(o, "reached"), 2);
  EXPECT_EQ(Var(o, "sum"), 1 + 2 + 3 + 4 + 5 + 6);
  EXPECT_FALSE(exec->IsRunning());
}

// Script-to-script calls with a parameter and a result, nested deeper than
// the run keeps callers for: each result lands in its caller's local.
TEST_F(ScriptExecTest, NestedScriptCallsDeliverTheirResults) {
  ScriptObject* o = Make("Fib");
  ScriptFunction* fib = Function(o, "fib");
  EeBlock slots;
  const struct {
    int32_t n;
    int32_t expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {10, 55}, {17, 1597}, {24, 46368}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    slots.p[0] = c.n;
    slots.p[1] = -1;
    EXPECT_EQ(vrk::CallScriptFunction(o, fib, 1, slots.p, slots.p + 1), 1);
    EXPECT_EQ(slots.p[1], c.expected);
    EXPECT_EQ(vrk::ScriptScratch::GetTop(), scratchTop_);
  }
}

TEST_F(ScriptExecTest, CallsFromNativeCodeShareOneExecThatTheCollectorStillSeesAndFrees) {
  ScriptObject* o = Make("Sync");
  Function(o, "note")->nativeCallback = &Note;
  ScriptFunction* twice = Function(o, "twice");
  EeBlock slots;
  const auto call = [&](int32_t n) {
    slots.p[0] = n;
    slots.p[1] = 0;
    EXPECT_EQ(vrk::CallScriptFunction(o, twice, 1, slots.p, slots.p + 1), 1);
    EXPECT_EQ(slots.p[1], 2 * n);
    EXPECT_EQ(vrk::ScriptScratch::GetTop(), scratchTop_);
  };

  // A call that ended leaves its exec for the next one: no new object.
  call(2);
  ScriptExec* const first = g_log.noted;
  const uint32_t firstEntry = g_log.notedEntry;
  ASSERT_NE(firstEntry, 0u);
  const uint32_t objects = GarbageCollector::Get()->GetCount();
  call(5);
  EXPECT_EQ(g_log.noted, first);
  EXPECT_EQ(GarbageCollector::Get()->GetCount(), objects);

  // A call that waits still runs up to its wait, and the next call works.
  ScriptObject* waiter = Make("Caller");
  EeBlock result;
  vrk::CallScriptFunction(waiter, Function(waiter, "f2"), 0, nullptr, result.p);
  EXPECT_EQ(*result.p, 5);
  call(6);

  // The running exec is a root while a whole cycle runs inside the call.
  g_log.collectInNote = true;
  call(7);
  EXPECT_TRUE(g_log.notedAliveAfterCollect);
  g_log.collectInNote = false;

  // Idle, the kept exec is garbage like any other: a collection frees it,
  // and the next call makes another.
  const uint32_t keptEntry = g_log.notedEntry;
  GarbageCollector::Get()->Collect();
  EXPECT_EQ(GarbageCollector::ObjectAt(keptEntry), nullptr);
  call(1);
  EXPECT_NE(g_log.notedEntry, 0u);

  // While a sweep runs, the idle exec (unmarked: nothing reached it) is not
  // used; the call's own exec survives a sweep finished inside the call.
  GarbageCollector* gc = GarbageCollector::Get();
  gc->StartCycle();
  console::test::RunOnEe([&] {
    while (GarbageCollector::s_phase == GarbageCollector::kPhaseMark) gc->Step(1);
  });
  ASSERT_EQ(GarbageCollector::s_phase, GarbageCollector::kPhaseSweep);
  g_log.collectInNote = true;
  call(9);
  EXPECT_TRUE(g_log.notedAliveAfterCollect);
  g_log.collectInNote = false;
  call(3);
}

}  // namespace

namespace {

// Frames built from hand-made records: arguments copied by kind (values
// passed by address are copy-constructed, a bad address gives the default),
// the result address in word 0, locals from their initial values, and
// everything released again when the frame goes.
class ScriptFrameTest : public script_fixture::ScriptFixture {};

TEST_F(ScriptFrameTest, ArgumentsLocalsAndResultAddressFillTheFrameData) {
  using namespace script_test;
  using vrk::ScriptKind;
  ValueLog log;
  RefPtr<RecordingValueType> vecType(new RecordingValueType("frames", "vec", &log));
  RefPtr<ScriptClass> vec = MakeClass("vec", 0);
  vecType->Bind(vec.Get());
  RefPtr<ScriptClass> owner = MakeClass("frameowner", 4);

  owner->Declarations().Add(vrk::ScriptFunctionDecl());
  vrk::ScriptFunctionDecl& decl = owner->Declarations().Back();
  decl.cls = owner.Get();
  decl.result = Basic(ScriptKind::kInt);
  auto param = [&](const vrk::ScriptType& type, uint16_t offset) {
    vrk::ScriptVariable v;
    v.GetType() = type;
    v.SetOffset(offset);
    decl.parameters.Add(v);
  };
  const vrk::ScriptType vecValue = ClassType(ScriptKind::kNative, vec.Get(), "vec");
  param(Basic(ScriptKind::kInt), 4);
  param(Basic(ScriptKind::kString), 8);
  param(vecValue, 12);
  param(vecValue, 20);
  param(ArrayOf(Basic(ScriptKind::kInt), 2), 28);
  owner->Functions().Add(ScriptFunction());
  ScriptFunction& fn = owner->Functions().Back();
  fn.declaration = &decl;
  fn.frameSize = 40;
  fn.stackDepth = 4;
  vrk::ScriptVariable local;
  local.GetType() = Basic(ScriptKind::kInt);
  local.SetOffset(36);
  local.SetInitialWord(9);
  fn.locals.Add(local);

  // Argument slots and the values passed by address, in EE memory.
  auto* block = static_cast<int32_t*>(vrk::Alloc::s_defAllocator->Alloc(64, 0));
  int32_t* args = block;
  int32_t* vecArg = block + 8;
  int32_t* arrayArg = block + 10;
  vecArg[0] = 7;
  vecArg[1] = 1;
  arrayArg[0] = 3;
  arrayArg[1] = 4;
  const Symbol hello("frame-hello");
  const int helloRefs = Refs(hello);
  args[0] = 42;
  args[1] = hello.GetIndex();
  args[2] = static_cast<int32_t>(console::ToAddr(vecArg));
  args[3] = 0x12345678;  // not an address of EE memory
  args[4] = static_cast<int32_t>(console::ToAddr(arrayArg));
  EeBlock result;

  for (const int32_t kind : {0, 2, 3}) {
    SCOPED_TRACE(kind);
    log = ValueLog();
    auto* exec = new ScriptExec(nullptr, nullptr, 0, nullptr, nullptr);
    Pin(exec);
    EXPECT_FALSE(exec->IsRunning());
    testing::internal::CaptureStderr();
    vrk::ScriptFrame* frame = exec->PushFrame(kind, nullptr, &fn, 5, args, result.p);
    const std::string report = testing::internal::GetCapturedStderr();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(report.find("an argument address lies outside memory"), std::string::npos) << report;
    EXPECT_EQ(frame->kind, kind);
    EXPECT_EQ(frame->stackIndex, -1);
    EXPECT_EQ(frame->stack.get() == nullptr, kind == 0);  // kind 0 gets its value stack when it runs
    const uint8_t* data = frame->locals.get();
    auto word = [&](int offset) {
      int32_t w;
      std::memcpy(&w, data + offset, 4);
      return w;
    };
    EXPECT_EQ(static_cast<uint32_t>(word(0)), console::ToAddr(result.p));
    EXPECT_EQ(word(4), 42);
    EXPECT_EQ(word(8) & 0xFFFF, hello.GetIndex());
    EXPECT_EQ(Refs(hello), helloRefs + 1);
    EXPECT_EQ(word(12), 7);   // copied from the value passed by address
    EXPECT_EQ(word(20), -1);  // the default value
    EXPECT_EQ(word(28), 3);
    EXPECT_EQ(word(32), 4);
    EXPECT_EQ(word(36), 9);
    EXPECT_EQ(log.constructs, 2);
    EXPECT_EQ(log.copies, 1);
    exec->PopFrame();
    EXPECT_EQ(Refs(hello), helloRefs);
    EXPECT_EQ(log.destroys, 2);
    EXPECT_EQ(vrk::ScriptScratch::GetTop(), scratchTop_);
  }

  // Missing arguments get default values.
  auto* exec = new ScriptExec(nullptr, nullptr, 0, nullptr, nullptr);
  Pin(exec);
  vrk::ScriptFrame* frame = exec->PushFrame(2, nullptr, &fn, 1, args, nullptr);
  ASSERT_NE(frame, nullptr);
  int32_t w;
  std::memcpy(&w, frame->locals.get() + 8, 4);
  EXPECT_EQ(w & 0xFFFF, 0);
  std::memcpy(&w, frame->locals.get() + 0, 4);
  EXPECT_EQ(w, 0);  // no result address
  exec->Kill();
  EXPECT_FALSE(exec->IsRunning());
  EXPECT_EQ(vrk::ScriptScratch::GetTop(), scratchTop_);
  vrk::Alloc::s_defAllocator->Free(block);
}

TEST_F(ScriptFrameTest, ScratchAreasAreTakenInStackOrderAndFallBackToTheHeap) {
  const uint32_t top = vrk::ScriptScratch::GetTop();
  bool fromScratch = false;
  uint32_t saved = 0;
  void* a = vrk::ScriptScratch::Take(20, &fromScratch, &saved);
  EXPECT_TRUE(fromScratch);
  EXPECT_EQ(saved, top);
  EXPECT_EQ(console::ToAddr(a), console::kScratchpad + top);
  EXPECT_EQ(vrk::ScriptScratch::GetTop(), top + 32);  // rounded up to 16
  bool bigFromScratch = true;
  uint32_t bigSaved = 0;
  void* big = vrk::ScriptScratch::Take(console::kScratchpadSize, &bigFromScratch, &bigSaved);
  ASSERT_NE(big, nullptr);
  EXPECT_FALSE(bigFromScratch);
  EXPECT_TRUE(console::InEeMain(console::ToAddr(big)));
  EXPECT_EQ(vrk::ScriptScratch::GetTop(), top + 32);
  vrk::ScriptScratch::Give(big, bigFromScratch, bigSaved);
  vrk::ScriptScratch::Give(a, fromScratch, saved);
  EXPECT_EQ(vrk::ScriptScratch::GetTop(), top);
}

}  // namespace

namespace {

TEST_F(ScriptExecTest, SuspendedExecsKeepWhatTheirFramesAndChildrenReference) {
  ScriptClass* plain = Class("Plain");
  ScriptObject* o = Make("Holder");
  const int before = plain->GetObjectCount();
  ScriptExec* exec = Start(o, "hold");
  exec->Update(0.0f);  // a local holds a new object; the exec sleeps
  EXPECT_EQ(plain->GetObjectCount(), before + 1);
  GarbageCollector::Get()->Collect();
  EXPECT_EQ(plain->GetObjectCount(), before + 1);
  exec->Update(2.0f);  // the frame ends and lets go of it
  EXPECT_FALSE(exec->IsRunning());
  GarbageCollector::Get()->Collect();
  EXPECT_EQ(plain->GetObjectCount(), before);

  // Children reachable only through their parent survive a collection.
  ScriptObject* family = Make("Family");
  ScriptExec* parent = Start(family, "run");
  parent->Update(0.0f);
  GarbageCollector::Get()->Collect();
  for (int i = 0; i < 3; ++i) {
    parent->Update(0.25f);
    GarbageCollector::Get()->Collect();
  }
  EXPECT_EQ(Var(family, "aDone"), 1);
  EXPECT_EQ(Var(family, "bDone"), 1);
  EXPECT_EQ(Var(family, "parentDone"), 1);
}

TEST_F(ScriptExecTest, BranchesShareTheFrameDataOfTheFrameTheyContinue) {
  // The frame that branches keeps its data in its scratch area; when it
  // waits, the data moves and the branch follows it.
  ScriptObject* o = Make("Holder");
  ScriptExec* exec = Start(o, "fork");
  exec->Update(0.0f);
  EXPECT_TRUE(exec->HasChildren());
  EXPECT_EQ(vrk::ScriptScratch::GetTop(), scratchTop_);
  ScriptObject* other = Make("Caller");  // scratch reused meanwhile
  EeBlock result;
  vrk::CallScriptFunction(other, Function(other, "f0"), 0, nullptr, result.p);
  exec->Update(0.25f);
  EXPECT_EQ(Var(o, "result"), 7);
  EXPECT_FALSE(exec->IsRunning());

  // A branch cannot outlive the frame whose data it shares: it ends with it.
  ScriptExec* main = Start(o, "main");
  main->Update(0.0f);
  EXPECT_FALSE(main->HasChildren());
  EXPECT_TRUE(main->IsRunning());
  main->Update(0.5f);
  EXPECT_EQ(Var(o, "childWrote"), 0);
  vrk::DrainPendingReleases();
}

}  // namespace

namespace {

TEST_F(ScriptExecTest, KillingARunningExecWaitsForItsFramesToEnd) {
  ScriptObject* o = Make("Holder");
  Function(o, "killSelf")->nativeCallback = &KillSelf;
  ScriptExec* exec = Start(o, "survive");
  exec->Update(0.0f);
  EXPECT_TRUE(g_log.runningAfterKill);
  EXPECT_EQ(Var(o, "result"), 3);  // the function went on after the native
  EXPECT_FALSE(exec->IsRunning());

  // A stopped top frame makes the next update kill the exec.
  ScriptExec* sleeper = Start(Make("Sleeper"), "run");
  sleeper->Update(0.0f);
  ASSERT_TRUE(sleeper->IsRunning());
  sleeper->GetTopFrame()->stopped = 1;
  sleeper->Update(1.0f);
  EXPECT_FALSE(sleeper->IsRunning());
}

}  // namespace
