// Script groups: assembled "bscripts" bodies read through the group type's
// load request step by step: classes entered in their package, parents,
// state-entry and dispatch tables (unlisted states take the state-0
// function), code fix-ups, native binding and the layout check, initial
// values, the key-class rule, the version message, resumption after the
// budget runs out, destruction with the last reference, and damaged bodies
// refused with a report.
#include "script/ScriptGroup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "foundation/GarbageCollector.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/LoadRequest.h"
#include "platform/StreamManager.h"
#include "script/ScriptClass.h"
#include "script/ScriptObject.h"
#include "script/ScriptPackage.h"
#include "ScriptTestSupport.h"
#include "script/ScriptVM.h"
#include "tools/ScriptAssembler.h"

namespace {

using vrk::GarbageCollector;
using vrk::RefObject;
using vrk::RefPtr;
using vrk::ScriptClass;
using vrk::ScriptFunction;
using vrk::ScriptGroupLoader;
using vrk::Symbol;

// A chunk body in a memory input whose symbol table is the chunk's locals.
// `trickle` > 0 makes only that many more bytes count as buffered per step.
class ChunkBody : public vrk::MemoryInputStream {
 public:
  explicit ChunkBody(const tools::ChunkFileResource& chunk)
      : MemoryInputStream(chunk.body.data(), static_cast<uint32_t>(chunk.body.size())) {
    for (const auto& name : chunk.locals) table_.Add(Symbol(name.c_str()));
    SetSymbolTable(&table_);
  }
  ~ChunkBody() override { SetSymbolTable(nullptr); }

 private:
  vrk::SymbolTable table_;
};

uint32_t Addr(const void* p) { return console::ToAddr(p); }

// What loading one source gave.
struct Loaded {
  std::vector<RefPtr<RefObject>> results;  // one per chunk, in order
  std::string report;                      // everything reported
};

class ScriptGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ownManager_ = GetStreamManager() == nullptr;
    if (ownManager_) CreateStreamManager();
    ASSERT_EQ(GarbageCollector::Get(), nullptr);
    GarbageCollector::Create();
    vm_ = RefPtr<vrk::ScriptVM>(new vrk::ScriptVM);
  }
  void TearDown() override {
    ScriptGroupLoader::SetBudget(ScriptGroupLoader::kDefaultBudget);
    keep_.clear();
    GarbageCollector::Get()->Collect();
    EXPECT_EQ(GarbageCollector::Destroy(), 1);
    vm_ = RefPtr<vrk::ScriptVM>();
    if (ownManager_) DestroyStreamManager();
  }

  static tools::AssembledScripts Assemble(const std::string& source) {
    tools::AssembledScripts scripts;
    std::string error;
    EXPECT_TRUE(tools::AssembleScripts(source, &scripts, &error)) << error;
    return scripts;
  }

  // Reads one chunk through its type's load request, stepping it to the end.
  RefPtr<RefObject> LoadChunk(const tools::ChunkFileResource& chunk, int* steps = nullptr) {
    ChunkBody body(chunk);
    ::ResourceType* type = script_test::TypeFor(*vm_, chunk);
    std::unique_ptr<LoadRequest> request(type->BeginLoad(body, Symbol(chunk.name.c_str())));
    if (!request) return nullptr;
    int n = 0;
    // Stepped on the EE: the loader's time budget reads the EE's cycle counter.
    console::test::RunOnEe([&] {
      while (request->GetStatus() != LoadRequest::kFinished && n < 100000) ++n;
    });
    if (steps) *steps = n;
    return RefPtr<RefObject>(request->GetResult());
  }

  // Assembles source and reads every chunk; the results stay held by the
  // fixture (and are returned).
  Loaded Load(const std::string& source) {
    Loaded out;
    const tools::AssembledScripts scripts = Assemble(source);
    testing::internal::CaptureStderr();
    for (const tools::ChunkFileResource& chunk : scripts.chunks) out.results.push_back(LoadChunk(chunk));
    out.report = testing::internal::GetCapturedStderr();
    for (const auto& r : out.results) keep_.push_back(r);
    return out;
  }

  static ScriptClass* Find(const char* package, const char* name) {
    return vrk::ScriptPackage::FindClass(Symbol(package), Symbol(name));
  }
  static ScriptFunction* Fn(ScriptClass* cls, const char* name) {
    for (int i = 0; cls && i < cls->Functions().GetCount(); ++i) {
      ScriptFunction& f = cls->Functions()[i];
      if (f.declaration && std::strcmp(f.declaration->name.GetKey().GetText(), name) == 0) return &f;
    }
    ADD_FAILURE() << "no function " << name;
    return nullptr;
  }
  // The state table of a slot as words (count first).
  static std::vector<uint32_t> Slot(const ScriptClass* cls, uint32_t slot) {
    const uint32_t* states = console::FromAddr<uint32_t>(cls->GetDispatchTable()[slot]);
    if (states == nullptr) return {};
    return std::vector<uint32_t>(states, states + 1 + states[0]);
  }

  RefPtr<vrk::ScriptVM> vm_;
  std::vector<RefPtr<RefObject>> keep_;
  bool ownManager_ = false;
};

TEST_F(ScriptGroupTest, BuildsParentStateEntryAndDispatchTables) {
  const Loaded loaded = Load(R"(
package gt_tab
class GtBase
  state Idle
  state Walk
  state Run
  state Fly
  var int x
  func idle()
    ret
  end
  func fly()
    ret
  end
  func enter()
    ret
  end
  entry 0 enter
  entry Run enter
  dispatch 2
  impl 0 Idle idle
  impl 0 Fly fly
  impl 1 0 fly
  states 1 3
end
class GtChild extends GtBase
  func walk()
    ret
  end
  dispatch 3
  impl 2 1 walk
end
)");
  ASSERT_EQ(loaded.results.size(), 2u) << loaded.report;
  EXPECT_EQ(loaded.report, "");
  ScriptClass* base = Find("gt_tab", "GtBase");
  ScriptClass* child = Find("gt_tab", "GtChild");
  ASSERT_TRUE(base && child);
  EXPECT_EQ(loaded.results[1].Get(), base);  // the group's first class is the resource
  EXPECT_EQ(base->GetGroup(), child->GetGroup());
  EXPECT_TRUE(base->IsBound());
  EXPECT_TRUE(child->IsBound());
  EXPECT_EQ(child->GetParent(), base);
  EXPECT_EQ(base->GetPackage(), vrk::ScriptPackage::FindPackage(Symbol("gt_tab")));
  ASSERT_EQ(base->States().GetCount(), 4);
  EXPECT_EQ(base->States()[3], Symbol("Fly"));

  // State entries: states 0 and 2 listed of 3; the child takes the table over.
  const uint32_t fIdle = Addr(Fn(base, "idle")), fFly = Addr(Fn(base, "fly")), fEnter = Addr(Fn(base, "enter"));
  ASSERT_EQ(base->GetStateEntryCount(), 3);
  EXPECT_EQ(std::vector<uint32_t>(base->GetStateEntries(), base->GetStateEntries() + 3),
            (std::vector<uint32_t>{fEnter, 0, fEnter}));
  EXPECT_EQ(child->GetStateEntries(), base->GetStateEntries());
  EXPECT_EQ(child->GetStateEntryCount(), 3);

  // States 0 and 3 of 4 listed: 1 and 2 run the state-0 function; a slot
  // listing only state 0 of 3 fills the states after it the same way.
  ASSERT_EQ(base->GetSlotCount(), 2);
  EXPECT_EQ(Slot(base, 0), (std::vector<uint32_t>{4, fIdle, fIdle, fIdle, fFly}));
  EXPECT_EQ(Slot(base, 1), (std::vector<uint32_t>{3, fFly, fFly, fFly}));

  // The child copies the parent's slots and adds its own.
  ASSERT_EQ(child->GetSlotCount(), 3);
  EXPECT_EQ(child->GetDispatchTable()[0], base->GetDispatchTable()[0]);
  EXPECT_EQ(child->GetDispatchTable()[1], base->GetDispatchTable()[1]);
  EXPECT_EQ(Slot(child, 2), (std::vector<uint32_t>{2, 0, Addr(Fn(child, "walk"))}));
  EXPECT_EQ(child->GetImplementation(0, 3), Fn(base, "fly"));
  EXPECT_EQ(child->GetImplementation(0, 9), Fn(base, "idle"));  // beyond the count: state 0
}

// A native class and a value type of a package loaded before the scripts.
int32_t NativeBar(vrk::ScriptObject*, int32_t, int32_t*, void*) { return 7; }

class BindingType : public vrk::NativeType {
 public:
  BindingType(const char* package, const char* name, int32_t size, int32_t alignment, int32_t barIndex = -1)
      : NativeType(vrk::SymbolPair(Symbol(package)), vrk::SymbolPair(Symbol(name)), size, alignment, 0),
        barIndex_(barIndex) {}
  bool Bind(ScriptClass* cls) override {
    const bool ok = NativeType::Bind(cls);
    if (barIndex_ >= 0) BindFunction(barIndex_, &NativeBar);
    ++binds;
    return ok;
  }
  int binds = 0;

 private:
  int32_t barIndex_;
};

// Reads an int32 constant (and only that) from the initial-value bytes.
class IntConstantType : public vrk::NativeType {
 public:
  explicit IntConstantType(const char* name)
      : NativeType(vrk::SymbolPair(Symbol("gt_values")), vrk::SymbolPair(Symbol(name)), 4, 4, 0) {}
  void* NewConstantFromStream(vrk::ResourceInput& input) override {
    ++made;
    // Constants live in EE memory (the variable keeps a 32-bit address).
    auto* value = static_cast<int32_t*>(vrk::Alloc::s_defAllocator->Alloc(4, 0));
    *value = input.ReadI32();
    return value;
  }
  void DeleteConstant(void* constant) override {
    ++deleted;
    vrk::Alloc::s_defAllocator->Free(constant);
  }
  int made = 0;
  int deleted = 0;
};

TEST_F(ScriptGroupTest, BindsNativeTypesAndReportsAnInconsistentLayout) {
  RefPtr<BindingType> type(new BindingType("gt_nat", "GtNat", 16, 4, 1));
  vm_->AddNativeType(type.Get());
  const Loaded loaded = Load(R"(
package gt_nat
class GtNat native 4 12
  native foo()
  native bar()
end
class GtNatChild extends GtNat
end
class GtPlain
end
)");
  EXPECT_EQ(loaded.report,
            "FATAL ERROR: Native type 'GtNat' has inconsistent alignment/size!!!  A crash is inevitable.\n");
  ScriptClass* nat = Find("gt_nat", "GtNat");
  ASSERT_NE(nat, nullptr);
  EXPECT_TRUE(nat->IsBound());  // loading went on
  // The type whose values would not fit is not bound: the class binds no
  // natives and its values take the native default.
  EXPECT_EQ(type->binds, 0);
  EXPECT_EQ(nat->GetNativeType(), vm_->Natives().GetNativeDefault());
  EXPECT_EQ(nat->Functions()[1].nativeCallback, nullptr);
  // Without a registered type: the parent's, else the plain default.
  EXPECT_EQ(Find("gt_nat", "GtNatChild")->GetNativeType(), vm_->Natives().GetNativeDefault());
  EXPECT_EQ(Find("gt_nat", "GtPlain")->GetNativeType(), vm_->Natives().GetPlainDefault());

  // A record that agrees with its type loads without a word and binds.
  RefPtr<BindingType> exact(new BindingType("gt_nat2", "GtExact", 12, 4, 1));
  vm_->AddNativeType(exact.Get());
  EXPECT_EQ(Load("package gt_nat2\nclass GtExact native 4 12\n  native foo()\n  native bar()\nend\n"
                 "class GtExactChild extends GtExact\nend\n").report, "");
  ScriptClass* exactClass = Find("gt_nat2", "GtExact");
  EXPECT_EQ(exactClass->GetNativeType(), exact.Get());
  EXPECT_EQ(exact->binds, 1);
  EXPECT_EQ(exactClass->Functions()[1].nativeCallback, &NativeBar);  // by function index
  EXPECT_EQ(exactClass->Functions()[0].nativeCallback, nullptr);
  EXPECT_EQ(Find("gt_nat2", "GtExactChild")->GetNativeType(), exact.Get());
}

TEST_F(ScriptGroupTest, FixupsWriteTheirWordsAndTheClassHoldsTheNames) {
  RefPtr<BindingType> natType(new BindingType("gt_fixlib", "GtVec", 4, 4));
  vm_->AddNativeType(natType.Get());
  const Loaded loaded = Load(R"(
package gt_fixlib
class GtVec native 4 4
end
package gt_fix
import gt_fixlib
class GtFix
  var native<GtVec> v
  func target()
    ret
  end
  func code()
    str "fix_hello"
    cast GtVec
    st.n GtVec
    vcall target
    call target
    scall GtFix target
    ret
  end
end
)");
  ASSERT_EQ(loaded.report, "");
  ScriptClass* fix = Find("gt_fix", "GtFix");
  ASSERT_NE(fix, nullptr);
  ScriptFunction* code = Fn(fix, "code");
  ScriptFunction* target = Fn(fix, "target");
  ASSERT_EQ(code->codeWords, 12u);
  const uint32_t* w = code->code.get();
  const uint32_t decl = Addr(target->declaration.get());
  EXPECT_EQ(w[0], 0x05000000u | Symbol("fix_hello").GetIndex());  // kind 0
  EXPECT_EQ(w[1], 0x7E000000u | Symbol("GtVec").GetIndex());      // kind 1
  EXPECT_EQ(w[3], Addr(natType.Get()));                           // kind 3
  EXPECT_EQ(w[5], decl);                                          // kind 4
  EXPECT_EQ(w[7], Addr(target));                                  // kind 5
  EXPECT_EQ(w[9], Addr(fix));                                     // kind 7: two words
  EXPECT_EQ(w[10], decl);
  EXPECT_EQ(w[11] >> 24, 123u);
  bool holdsHello = false;
  for (const Symbol& s : fix->HeldSymbols()) holdsHello = holdsHello || s == Symbol("fix_hello");
  EXPECT_TRUE(holdsHello);
  // The native value's type was resolved through the import.
  EXPECT_EQ(fix->Variables()[0].GetType().GetClass(), Find("gt_fixlib", "GtVec"));
  EXPECT_TRUE(fix->Variables()[0].GetType().IsComplete());
}

TEST_F(ScriptGroupTest, ReadsInitialValuesOfEveryEncoding) {
  RefPtr<IntConstantType> valueType(new IntConstantType("GtInt"));
  vm_->AddNativeType(valueType.Get());
  Loaded loaded = Load(R"(
package gt_init
class GtInit
  enum Color 5 6 7
  var bool b = true
  var int i = -7
  var float f = 1.5
  var string s = "init_text"
  var char c = 'x'
  var enum<GtInit.Color> e = 2
  var int[3] arr
  var object<GtInit> o = new GtInit
  var object<GtInit> n = null
  var native<GtInt> v = bytes 2A 00 00 00 FF FF
  var native<GtNoType> m = bytes 01 02
  func run()
    local int li = 5
    local float lf = -2.0
    ret
  end
end
)");
  ASSERT_EQ(loaded.report, "");
  ScriptClass* cls = Find("gt_init", "GtInit");
  ASSERT_NE(cls, nullptr);
  const auto& v = cls->Variables();
  ASSERT_EQ(v.GetCount(), 11);
  float f15 = 1.5f;
  uint32_t f15w;
  std::memcpy(&f15w, &f15, 4);
  EXPECT_EQ(v[0].GetInitialWord(), 1u);
  EXPECT_EQ(v[1].GetInitialWord(), static_cast<uint32_t>(-7));
  EXPECT_EQ(v[2].GetInitialWord(), f15w);
  EXPECT_EQ(v[3].GetInitialWord(), Symbol("init_text").GetIndex());
  EXPECT_EQ(v[4].GetInitialWord(), static_cast<uint32_t>('x'));
  EXPECT_EQ(v[5].GetInitialWord(), 2u);
  EXPECT_EQ(v[5].GetType().GetEnum(), &cls->Enums()[0]);  // resolved through the object table
  EXPECT_EQ(v[7].GetInitialClass(), cls);
  EXPECT_EQ(v[8].GetInitialClass(), nullptr);
  // The stream constant: the type read 4 of the 6 bytes, the rest skipped.
  ASSERT_EQ(valueType->made, 1);
  ASSERT_NE(v[9].GetInitialConstant(), nullptr);
  EXPECT_EQ(*static_cast<int32_t*>(v[9].GetInitialConstant()), 42);
  ASSERT_EQ(cls->Constants().GetCount(), 1);
  EXPECT_EQ(cls->Constants()[0].type.get(), valueType.Get());
  EXPECT_EQ(v[10].GetInitialConstant(), nullptr);  // no value type of that name
  const auto& locals = Fn(cls, "run")->locals;
  ASSERT_EQ(locals.GetCount(), 2);
  EXPECT_EQ(locals[0].GetInitialWord(), 5u);
  float m2 = -2.0f;
  uint32_t m2w;
  std::memcpy(&m2w, &m2, 4);
  EXPECT_EQ(locals[1].GetInitialWord(), m2w);

  // Destroying the group deletes the constant with its type.
  keep_.clear();
  loaded.results.clear();
  EXPECT_EQ(Find("gt_init", "GtInit"), nullptr);
  EXPECT_EQ(valueType->deleted, 1);
}

TEST_F(ScriptGroupTest, KeyClassLoadedBeforeYieldsTheEarlierGroup) {
  const tools::AssembledScripts scripts = Assemble(R"(
package gt_key
group key GtSecond
class GtFirst
end
class GtSecond
end
)");
  ASSERT_EQ(scripts.chunks.size(), 2u);
  RefPtr<RefObject> package = LoadChunk(scripts.chunks[0]);
  RefPtr<RefObject> first = LoadChunk(scripts.chunks[1]);
  ASSERT_TRUE(first);
  ScriptClass* second = Find("gt_key", "GtSecond");
  int steps = 0;
  RefPtr<RefObject> again = LoadChunk(scripts.chunks[1], &steps);
  EXPECT_EQ(again.Get(), first.Get());
  EXPECT_EQ(steps, 0);  // finished in the header step
  EXPECT_EQ(Find("gt_key", "GtSecond"), second);
  first.Reset();
  EXPECT_EQ(Find("gt_key", "GtSecond"), second);  // still held by the second result
  again.Reset();
  EXPECT_EQ(Find("gt_key", "GtSecond"), nullptr);
}

TEST_F(ScriptGroupTest, WrongVersionAndMissingPackageAreReported) {
  const Loaded wrong = Load("package gt_ver\ngroup version 3\nclass GtVer\nend\n");
  ASSERT_EQ(wrong.results.size(), 2u);
  EXPECT_EQ(wrong.results[1].Get(), nullptr);
  EXPECT_EQ(wrong.report, "Invalid version for script group.  Big file is out of date.\n");
  EXPECT_EQ(Find("gt_ver", "GtVer"), nullptr);

  // The group chunk alone: its package was never loaded.
  const tools::AssembledScripts scripts = Assemble("package gt_nopkg\nclass GtOrphan\nend\n");
  testing::internal::CaptureStderr();
  RefPtr<RefObject> orphan = LoadChunk(scripts.chunks[1]);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(orphan.Get(), nullptr);
  EXPECT_NE(report.find("gt_nopkg"), std::string::npos) << report;
  EXPECT_NE(report.find("not loaded"), std::string::npos) << report;
}

TEST_F(ScriptGroupTest, BudgetStopsDispatchEntriesAndResumesAtTheNextSlot) {
  std::string source = "package gt_budget\nclass GtMany\n  func f()\n    ret\n  end\n  func g()\n    ret\n  end\n";
  source += "  dispatch 70\n";
  for (int slot = 0; slot < 70; ++slot) {
    source += "  impl " + std::to_string(slot) + " 0 f\n";
    source += "  impl " + std::to_string(slot) + " " + std::to_string(1 + slot % 3) + " g\n";
  }
  source += "end\n";
  const tools::AssembledScripts scripts = Assemble(source);
  RefPtr<RefObject> package = LoadChunk(scripts.chunks[0]);

  ScriptGroupLoader::SetBudget(0);  // every budget check stops the step
  ChunkBody body(scripts.chunks[1]);
  std::unique_ptr<LoadRequest> request(vm_->GetGroupType()->BeginLoad(body, Symbol("gt_budget")));
  auto* loader = static_cast<ScriptGroupLoader*>(request.get());
  std::vector<uint32_t> stops;  // slots read when a step ended inside the dispatch entries
  int steps = 0;
  int32_t status = 0;
  console::test::RunOnEe([&] {
    while ((status = loader->GetStatus()) != LoadRequest::kFinished && steps++ < 1000) {
      EXPECT_EQ(status, LoadRequest::kWorking);
      if (loader->GetState() == 3 && loader->GetSubStep() == 1) stops.push_back(loader->GetSlotsRead());
    }
  });
  // The step that built the tables stops before the first entry; then every
  // 32 entries.
  EXPECT_EQ(stops, (std::vector<uint32_t>{0, 32, 64}));
  RefPtr<RefObject> result(request->GetResult());
  request.reset();
  ScriptClass* many = Find("gt_budget", "GtMany");
  ASSERT_EQ(result.Get(), many);
  const uint32_t f = Addr(&many->Functions()[0]), g = Addr(&many->Functions()[1]);
  for (uint32_t slot = 0; slot < 70; ++slot) {
    const uint32_t last = 1 + slot % 3;
    std::vector<uint32_t> want{last + 1};
    for (uint32_t s = 0; s <= last; ++s) want.push_back(s == last ? g : f);
    EXPECT_EQ(Slot(many, slot), want) << "slot " << slot;
  }
}

TEST_F(ScriptGroupTest, WaitsForPartsThatAreNotBufferedYet) {
  // The body arrives 64 bytes a step: the loader waits rather than reading
  // past what has arrived.
  class Trickle : public ChunkBody {
   public:
    using ChunkBody::ChunkBody;
    int32_t GetSourceAvailable() override {
      return std::min(ChunkBody::GetSourceAvailable(), std::max<int32_t>(arrived - GetPosition(), 0));
    }
    int32_t arrived = 0;
  };
  const tools::AssembledScripts scripts = Assemble(R"(
package gt_trickle
class GtSlowA
  var int a = 1
  func f()
    imm 1
    imm 2
    add
    ret
  end
end
class GtSlowB extends GtSlowA
end
)");
  RefPtr<RefObject> package = LoadChunk(scripts.chunks[0]);
  Trickle body(scripts.chunks[1]);
  std::unique_ptr<LoadRequest> request(vm_->GetGroupType()->BeginLoad(body, Symbol("gt_trickle")));
  int waits = 0;
  int32_t status = 0;
  console::test::RunOnEe([&] {
    for (int i = 0; i < 10000 && (status = request->GetStatus()) != LoadRequest::kFinished; ++i) {
      if (status == LoadRequest::kWaiting) {
        ++waits;
        EXPECT_LE(body.GetPosition(), static_cast<uint32_t>(body.arrived));
        body.arrived += 64;
      }
    }
  });
  ASSERT_EQ(status, LoadRequest::kFinished);
  EXPECT_GT(waits, 1);
  RefPtr<RefObject> result(request->GetResult());
  ASSERT_NE(Find("gt_trickle", "GtSlowB"), nullptr);
  EXPECT_EQ(Find("gt_trickle", "GtSlowB")->GetParent(), result.Get());
}

TEST_F(ScriptGroupTest, LastReferenceDestroysTheGroupAndStopsItsObjects) {
  const tools::AssembledScripts scripts = Assemble(R"(
package gt_die
class GtHead
end
class GtBody
  var int x = 3
  var string s = "die_text"
  func f()
    ret
  end
end
)");
  RefPtr<RefObject> package = LoadChunk(scripts.chunks[0]);
  RefPtr<RefObject> head = LoadChunk(scripts.chunks[1]);
  ScriptClass* body = Find("gt_die", "GtBody");
  ASSERT_TRUE(head && body);
  // A reference taken and dropped on another class leaves the group alone.
  RefPtr<ScriptClass>(body).Reset();
  ASSERT_EQ(Find("gt_die", "GtBody"), body);

  // An object of the body class, not referenced from anywhere: destroying
  // the group frees its data and collects it.
  vrk::ScriptObject* object = body->CreateObject();
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->GetInstanceData(), nullptr);
  ASSERT_EQ(body->GetObjectCount(), 1);
  const int before = vrk::ScriptPackage::FindPackage(Symbol("gt_die"))->Classes().GetCount();
  head.Reset();
  auto* pkg = vrk::ScriptPackage::FindPackage(Symbol("gt_die"));
  ASSERT_NE(pkg, nullptr);
  EXPECT_EQ(pkg->Classes().GetCount(), before);  // placeholders stay
  ScriptClass* listed = reinterpret_cast<ScriptClass*>(1);
  EXPECT_TRUE(pkg->FindOwnClass(Symbol("GtHead"), &listed));
  EXPECT_EQ(listed, nullptr);
  EXPECT_EQ(Find("gt_die", "GtBody"), nullptr);
}

TEST_F(ScriptGroupTest, AGroupKeepsTheGroupsItPointsIntoLoaded) {
  // gt_child's class extends the second class of gt_parent's group and
  // its referenced-classes list is empty.
  const tools::AssembledScripts scripts = Assemble(R"(
package gt_parent
class GtHeadP
end
class GtSecondP
  var int x
  func f()
    ret
  end
end
package gt_child
import gt_parent
class GtKid extends GtSecondP
end
)");
  ASSERT_EQ(scripts.chunks.size(), 4u);
  RefPtr<RefObject> parentPackage = LoadChunk(scripts.chunks[0]);
  RefPtr<RefObject> parentGroup = LoadChunk(scripts.chunks[1]);
  RefPtr<RefObject> childPackage = LoadChunk(scripts.chunks[2]);
  RefPtr<RefObject> childGroup = LoadChunk(scripts.chunks[3]);
  ASSERT_TRUE(parentGroup && childGroup);
  ScriptClass* second = Find("gt_parent", "GtSecondP");
  ASSERT_EQ(static_cast<ScriptClass*>(childGroup.Get())->GetParent(), second);
  parentGroup.Reset();
  EXPECT_EQ(Find("gt_parent", "GtSecondP"), second);  // held through the child group
  EXPECT_TRUE(second->IsBound());
  childGroup.Reset();
  EXPECT_EQ(Find("gt_parent", "GtSecondP"), nullptr);
}

// Live blocks of the default allocator and of the pool groups come from.
int LiveBlocks() {
  int n = 0;
  for (const vrk::Allocator* a : {vrk::Alloc::s_defAllocator, vrk::Alloc::GetFixed(sizeof(vrk::ScriptGroup))}) {
    for (void* it = a ? a->NextBlock(nullptr) : nullptr; it != nullptr; it = a->NextBlock(it)) ++n;
  }
  return n;
}

TEST_F(ScriptGroupTest, LoadingAndDestroyingAGroupLeavesNoBlocks) {
  RefPtr<IntConstantType> valueType(new IntConstantType("GtLeakInt"));
  vm_->AddNativeType(valueType.Get());
  const char* body = R"(
class GtLeak
  state A
  state B
  enum E 1 2
  var string s = "leak_text"
  var native<GtLeakInt> v = bytes 01 00 00 00
  var int[2][3] grid
  func f(int a, float b) -> int
    local string l = "leak_local"
    str "leak_code"
    call f
    ret
  end
  entry 1 f
  dispatch 2
  impl 1 0 f
  impl 1 1 f
end
)";
  // The same group accepted and (with one more variable that does not fit)
  // refused; each is loaded twice so that lasting structures (symbol and
  // handle tables) have grown before counting.
  for (const char* extra : {"", "class GtLeakBad size 4\n  var int x @4\nend\n"}) {
    SCOPED_TRACE(extra);
    const tools::AssembledScripts scripts = Assemble(std::string("package gt_leak\n") + body + extra);
    RefPtr<RefObject> package = LoadChunk(scripts.chunks[0]);
    int blocks = 0;
    for (int round = 0; round < 2; ++round) {
      testing::internal::CaptureStderr();
      RefPtr<RefObject> group = LoadChunk(scripts.chunks[1]);
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_EQ(group.Get() == nullptr, *extra != 0) << report;
      group.Reset();
      EXPECT_EQ(Find("gt_leak", "GtLeak"), nullptr);
      if (round == 0) blocks = LiveBlocks();
    }
    EXPECT_EQ(LiveBlocks(), blocks);
  }
  EXPECT_EQ(valueType->made, valueType->deleted);
}

// Damaged bodies: each is refused with a report naming the class, and
// nothing of the group stays.
TEST_F(ScriptGroupTest, RefusesDamagedBodiesWithAReport) {
  struct Case {
    const char* what;
    const char* body;  // the rest of GtBad's class line and its body
    const char* expect;
  };
  const Case cases[] = {
      {"jump outside", "\nfunc f()\n op 99 50\n ret\n end", "jump"},
      {"jump into an inline word", "\nfunc f()\n op 99 1\n lit 0x63000000\n ret\n end", "jump"},
      {"branch past the end", "\nfunc f()\n op 120 5\n ret\n end", "jump"},
      {"pointer word without fix-up", "\nfunc f()\n word 0x66000000\n word 0x08001234\n ret\n end", "not written"},
      {"instruction past the end", "\nfunc f()\n ret\n word 0x66000000\n end", "past the end"},
      {"fix-up outside the code", "\nfunc f()\n ret\n fixup 0 7 0\n end", "outside the code"},
      {"name fix-up on a literal", "\nfunc f()\n lit 5\n ret\n fixup 0 1 0\n end", "another kind"},
      {"pointer fix-up on an instruction", "\nfunc f()\n ret\n fixup 5 0 1 0\n end", "instruction word"},
      {"built-in function fix-up", "\nfunc f()\n word 0x65000000\n word 0\n ret\n fixup 6 1 8 0\n end", "built-in"},
      {"function index out of range", "\nfunc f()\n word 0x66000000\n word 0\n ret\n fixup 5 1 1 9\n end",
       "out of range"},
      {"variable outside the instance", " size 8\nvar int a @64", "outside the instance"},
      {"local outside the frame", "\nfunc f() frame 4\n local int l @8\n ret\n end", "outside the frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = std::string("package gt_bad\nclass GtGood\nend\nclass GtBad") + c.body + "\nend\n";
    Loaded loaded = Load(source);
    ASSERT_EQ(loaded.results.size(), 2u);
    EXPECT_EQ(loaded.results[1].Get(), nullptr);
    EXPECT_NE(loaded.report.find("refused: class 'GtBad'"), std::string::npos) << loaded.report;
    if (c.expect) {
      EXPECT_NE(loaded.report.find(c.expect), std::string::npos) << loaded.report;
    }
    EXPECT_EQ(Find("gt_bad", "GtGood"), nullptr);
    EXPECT_EQ(Find("gt_bad", "GtBad"), nullptr);
    keep_.clear();
  }
}

}  // namespace
