// Hostile compiled scripts never bring the program down. Valid packages are
// assembled, then their group bodies are cut short at many lengths and
// corrupted byte by byte and word by word (also with a loader that stops at
// every step); hand-made hostile constructs (fix-ups out of range or of the
// wrong kind, jumps out of the code or into inline words, references past
// tables and chains, variables outside the instance data, run-time faults)
// are assembled with the raw forms. Every variant must either be refused
// with a report or load; a loaded one gets an object of each class, and its
// functions run for a few updates when damage left its code and layouts as
// they were. A watchdog ends the process, naming the variant, if one hangs.
//
// HOSTILE_TRACE=1 prints each variant, HOSTILE_ONLY=text tries only the
// variants whose name holds text, HOSTILE_SEED=n picks other random values.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "foundation/MemoryPoison.h"
#include "foundation/ResourceInput.h"
#include "platform/LoadRequest.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptGroup.h"
#include "script/ScriptObject.h"
#include "script/ScriptPackage.h"
#include "ScriptTestSupport.h"
#include "support/EeRunner.h"
#include "support/EngineBlock.h"
#include "script/ScriptVM.h"
#include "scriptsupport/ScriptFixture.h"
#include "tools/ScriptAssembler.h"

namespace {

using console::test::EngineBlock;

using namespace script_fixture;


// ---------------------------------------------------------------------------
// Valid packages. The code has no backward jumps and no recursion, so that
// only damage can make a function loop.

const char* const kGameSource = R"(
package hs_game stamp 0x5151
class HBase
  state idle
  state busy
  state done
  enum mode 0 1 2
  var int count = 3
  var float speed = 1.5
  var string label = "base"
  var int[4] slots
  var object<HBase> other = null
  var enum<HBase.mode> m = 1
  var char letter = 'x'
  var bool flag = true
  func bump() slot 0
    lea.i count
    ldi count
    imm 1
    add
    st
    ret
  end
  func add(int x, int y) -> int slot 1
    ldl 0
    ldl x
    ldl y
    add
    st
    ret
  end
  func pick(int x) -> int slot 2
    ldl 0
    ldl x
    jz zero
    imm 10
    st
    ret
  zero:
    imm 20
    st
    ret
  end
  func enter()
    call bump
    ret
  end
  func spell() -> string
    ldl 0
    str "spelled"
    st.s
    ret
  end
  entry idle enter
  entry busy enter
  dispatch 3
  impl 0 idle bump
  impl 0 busy bump
  impl 1 0 add
  impl 2 0 pick
end
class HDerived extends HBase
  state extra
  var int more = 7
  var string tag = "derived"
  var float[2] pair
  func run()
    local int sum
    call HBase.bump
    lea.l sum
    imm 2
    imm 5
    call HBase.add
    lea.l sum
    imm 1
    vcall HBase.pick
    self
    ocall HBase.bump
    ldi other
    ocall HBase.bump
    scall HBase HBase.bump
    start HBase.enter 1
    lit 0.01
    sleep
    yield
    imm 1
    goto
  end
  func arrays()
    lea.i slots
    imm 2
    leax 4
    imm 9
    st
    lea.i pair
    imm 1
    leax 4
    lit 2.5
    st
    ret
  end
  func forks()
    branch after
    call HBase.bump
    ret
  after:
    join
    self
    cast HBase
    pop
    ret
  end
  func children()
    ccall HBase.bump
    pcall HBase.bump
    self
    pocall HBase.bump
    join
    ret
  end
  func floats() -> float
    ldl 0
    ldi speed
    lit 2.0
    fmul
    i2f
    f2i
    i2f
    st
    ret
  end
  entry extra HBase.enter
end
)";

// A second package that imports the first and extends its classes.
const char* const kModSource = R"(
package hs_lib stamp 0x77
class LBase
  var int a = 1
  func twice(int v) -> int
    ldl 0
    ldl v
    ldl v
    add
    st
    ret
  end
end
package hs_mod stamp 0x88
import hs_lib
class MThing extends LBase
  state on
  var object<LBase> peer = null
  var int b = 2
  func go()
    local int r
    lea.l r
    imm 4
    call LBase.twice
    ldi peer
    pop
    lea.l r
    imm 3
    self
    ocall LBase.twice
    ret
  end
  func ticks()
    yield
    lit 0.02
    sleep
    ret
  end
  dispatch 1
  impl 0 on go
  entry on ticks
end
)";

// ---------------------------------------------------------------------------
// Loading and running.

// The variant being tried, for the watchdog and for crash reports.
std::atomic<int64_t> g_progress{0};
char g_variant[256];

void SetVariant(const std::string& what) {
  std::snprintf(g_variant, sizeof g_variant, "%s", what.c_str());
  g_progress.fetch_add(1);
  if (std::getenv("HOSTILE_TRACE")) std::fprintf(stderr, "variant: %s\n", g_variant);
}

// Ends the process when one variant takes longer than a generous limit: a
// hang is a fault to fix, and the message names the variant.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Watch() {
    int64_t seen = g_progress.load();
    auto since = std::chrono::steady_clock::now();
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const int64_t now = g_progress.load();
      if (now != seen) {
        seen = now;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(20)) {
        std::fprintf(stderr, "HostileScriptTest: variant '%s' hangs\n", g_variant);
        std::fflush(stderr);
        std::_Exit(3);
      }
    }
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Outcome {
  bool loaded = false;
  std::string report;
  std::string states;     // their state entries and state changes
};

class HostileScriptTest : public script_fixture::ScriptFixture {
 protected:
  static constexpr int kMaxSteps = 100000;

  void TearDown() override {
    vrk::ScriptGroupLoader::SetBudget(budget_);
    ScriptFixture::TearDown();
  }

  // Reads the package chunks of scripts (kept for the test) and returns the
  // group chunks, in order.
  std::vector<tools::ChunkFileResource> LoadPackages(const tools::AssembledScripts& scripts) {
    std::vector<tools::ChunkFileResource> groups;
    for (const tools::ChunkFileResource& chunk : scripts.chunks) {
      if (chunk.tag != "bpackage") {
        groups.push_back(chunk);
        continue;
      }
      RefObject* package = ReadChunk(chunk);
      EXPECT_NE(package, nullptr) << chunk.name;
      loaded_.emplace_back(package);
    }
    return groups;
  }

  // Reads one group body; when it loads, makes its objects and runs their
  // functions, then lets it go again.
  Outcome TryGroup(const std::string& name, const std::vector<uint8_t>& body, const std::vector<std::string>& locals,
                   const Outcome* intact = nullptr) {
    Outcome outcome;
    testing::internal::CaptureStderr();
    {
      Body input(body, locals);
      // Driven as the chunk-file loader drives it, with a cap on the steps.
      std::unique_ptr<::LoadRequest> request(vm_->GetGroupType()->BeginLoad(input.input, Symbol(name.c_str())));
      int steps = 0;
      console::test::RunOnEe([&] {
        while (request != nullptr && request->GetStatus() != ::LoadRequest::kFinished && steps < kMaxSteps) ++steps;
      });
      EXPECT_LT(steps, kMaxSteps) << "the load never finishes";
      RefPtr<RefObject> group(request != nullptr && steps < kMaxSteps ? request->GetResult() : nullptr);
      request.reset();
      outcome.loaded = group.Get() != nullptr;
      if (outcome.loaded) {
        outcome.states = StateChanges(name);
        Exercise(name, true);
      }
    }
    GarbageCollector::Get()->Collect();
    outcome.report = testing::internal::GetCapturedStderr();
    return outcome;
  }

  // Where a pointer of loaded data leads, in words that do not depend on
  // addresses: "class.function", "class:declaration", "class", "0" or "?".
  static std::string Describe(uint32_t address, const ScriptClass* from) {
    for (const ScriptClass* cls = from; cls != nullptr; cls = cls->GetParent()) {
      const char* name = cls->GetName().GetKey().GetText();
      if (address == console::ToAddr(cls)) return name;
      for (int i = 0; i < cls->Functions().GetCount(); ++i) {
        if (address == console::ToAddr(&cls->Functions()[i])) return std::string(name) + "." + std::to_string(i);
      }
      for (int i = 0; i < cls->Declarations().GetCount(); ++i) {
        if (address == console::ToAddr(&cls->Declarations()[i])) return std::string(name) + ":" + std::to_string(i);
      }
    }
    return address == 0 ? "0" : "?";
  }

  // The state-entry functions of the package's classes and the number of
  // state changes (opcode 125) in each function.
  static std::string StateChanges(const std::string& packageName) {
    std::string out;
    vrk::ScriptPackage* package = vrk::ScriptPackage::FindPackage(Symbol(packageName.c_str()));
    if (package == nullptr) return out;
    for (const vrk::ScriptPackage::ClassEntry& entry : package->Classes()) {
      const ScriptClass* cls = entry.cls;
      if (cls == nullptr) continue;
      out += "\nentries";
      for (uint32_t state = 0; state < cls->GetStateEntryCount(); ++state) {
        out += " " + Describe(console::ToAddr(cls->GetStateEntry(state)), cls);
      }
      out += " changes";
      for (const ScriptFunction& f : cls->Functions()) {
        int changes = 0;
        for (uint32_t i = 0; f.code && i < f.codeWords; ++i) changes += f.code.get()[i] >> 24 == 125;
        out += " " + std::to_string(changes);
      }
    }
    return out;
  }

  struct Runs {
    int started = 0;
    int finished = 0;  // within the updates given
  };

  // Makes an object of every bound class of the package and, with run, runs
  // each of its script functions for a few updates.
  static Runs Exercise(const std::string& packageName, bool run = true) {
    Runs runs;
    vrk::ScriptPackage* package = vrk::ScriptPackage::FindPackage(Symbol(packageName.c_str()));
    if (package == nullptr) return runs;
    std::vector<ScriptObject*> objects;
    for (const vrk::ScriptPackage::ClassEntry& entry : package->Classes()) {
      ScriptClass* cls = entry.cls;
      if (cls == nullptr || !cls->IsBound()) continue;
      ScriptObject* object = cls->CreateObject();
      if (object == nullptr) continue;
      GarbageCollector::Pin(object);
      objects.push_back(object);
      // Starting runs the state-0 entry function.
      if (run) object->Start();
    }
    EngineBlock arguments(64 * 4);
    EngineBlock result(64);
    for (ScriptObject* object : run ? objects : std::vector<ScriptObject*>()) {
      ScriptClass* cls = object->GetClass();
      for (int i = 0; i < cls->Functions().GetCount(); ++i) {
        ScriptFunction* function = &cls->Functions()[i];
        if (function->IsNative() || !function->code) continue;
        const vrk::ScriptFunctionDecl* decl = function->declaration.get();
        const int count = decl ? decl->GetParameterCount() : 0;
        if (count > 64) continue;
        auto* exec = new ScriptExec(object, function, count, reinterpret_cast<int32_t*>(arguments.p), result.p);
        GarbageCollector::Pin(exec);
        for (int update = 0; update < 6 && exec->IsRunning(); ++update) exec->Update(0.05f);
        ++runs.started;
        if (!exec->IsRunning()) ++runs.finished;
        exec->Kill();
        GarbageCollector::Unpin(exec);
        GarbageCollector::Get()->FreeObject(exec);
        vrk::DrainPendingReleases();
      }
    }
    for (ScriptObject* object : objects) GarbageCollector::Unpin(object);
    GarbageCollector::Get()->Collect();
    return runs;
  }

  // Cuts and corrupts every group body in turn (the groups before it loaded
  // intact and kept); counts the variants that loaded, that ran and that
  // were refused.
  void Batter(const std::string& sourceName, const std::vector<tools::ChunkFileResource>& groups, int* loaded,
              int* refused, int* ran);

  const uint32_t budget_ = vrk::ScriptGroupLoader::GetBudget();
};

// Every variant either loads or is refused with a report.
void ExpectLoadedOrReported(const Outcome& outcome, const std::string& what) {
  if (!outcome.loaded) {
    EXPECT_FALSE(outcome.report.empty()) << what << ": refused without a report";
  }
}

std::string VariantName(const std::string& source, const char* how, size_t at, uint32_t value) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: %s at byte %zu (value 0x%X)", source.c_str(), how, at, value);
  return text;
}

void HostileScriptTest::Batter(const std::string& sourceName, const std::vector<tools::ChunkFileResource>& groups,
                               int* loaded, int* refused, int* ran) {
  // HOSTILE_SEED=n tries other random values (the default keeps runs the same).
  std::mt19937 random(std::getenv("HOSTILE_SEED") ? std::strtoul(std::getenv("HOSTILE_SEED"), nullptr, 0) : 0x5EED);
  Outcome intact;
  // HOSTILE_ONLY=text tries only the variants whose description holds text.
  const char* only = std::getenv("HOSTILE_ONLY");
  auto attempt = [&](const tools::ChunkFileResource& chunk, const std::vector<uint8_t>& body, const std::string& what) {
    if (only != nullptr && what.find(only) == std::string::npos) return;
    SetVariant(what);
    const Outcome outcome = TryGroup(chunk.name, body, chunk.locals, &intact);
    ExpectLoadedOrReported(outcome, what);
    if (outcome.loaded) ++*ran;
    ++(outcome.loaded ? *loaded : *refused);
  };
  std::vector<RefPtr<RefObject>> kept;
  for (const tools::ChunkFileResource& chunk : groups) {
    const std::vector<uint8_t>& good = chunk.body;
    const std::string name = sourceName + "/" + chunk.name;
    intact = TryGroup(chunk.name, good, chunk.locals);
    ASSERT_TRUE(intact.loaded) << name;
    for (size_t n = 0; n < good.size(); n += 2) {
      attempt(chunk, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)),
              VariantName(name, "cut", n, 0));
    }
    for (size_t at = 0; at < good.size(); ++at) {
      const uint8_t values[] = {0xFF, static_cast<uint8_t>(random() | 1)};
      for (uint8_t value : values) {
        if (good[at] == value) continue;
        std::vector<uint8_t> bad = good;
        bad[at] = value;
        attempt(chunk, bad, VariantName(name, "byte set", at, value));
      }
    }
    for (size_t at = 0; at + 1 < good.size(); at += 2) {
      const uint16_t values[] = {0xFFFF, 0x7FFF, static_cast<uint16_t>(random())};
      for (uint16_t value : values) {
        std::vector<uint8_t> bad = good;
        bad[at] = static_cast<uint8_t>(value);
        bad[at + 1] = static_cast<uint8_t>(value >> 8);
        attempt(chunk, bad, VariantName(name, "word set", at, value));
      }
    }
    // The intact group stays loaded for the groups after it.
    Body body(chunk.body, chunk.locals);
    kept.emplace_back(script_fixture::ReadOnEe(vm_->GetGroupType(), body.input, Symbol(chunk.name.c_str())));
    ASSERT_NE(kept.back().Get(), nullptr) << name;
  }
}

TEST_F(HostileScriptTest, ValidPackagesLoadAndRun) {
  Watchdog watchdog;
  std::vector<RefPtr<RefObject>> kept;
  for (const char* source : {kGameSource, kModSource}) {
    const std::vector<tools::ChunkFileResource> groups = LoadPackages(Assemble(source));
    ASSERT_FALSE(groups.empty());
    for (const tools::ChunkFileResource& chunk : groups) {
      SetVariant("valid " + chunk.name);
      testing::internal::CaptureStderr();
      Body body(chunk.body, chunk.locals);
      kept.emplace_back(script_fixture::ReadOnEe(vm_->GetGroupType(), body.input, Symbol(chunk.name.c_str())));
      Runs runs;
      if (kept.back().Get() != nullptr) runs = Exercise(chunk.name);
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_NE(kept.back().Get(), nullptr) << chunk.name << ": " << report;
      // Every function of every class ran to its end.
      EXPECT_GE(runs.started, 1) << chunk.name;
      EXPECT_EQ(runs.finished, runs.started) << chunk.name;
      // Valid code runs without a fault.
      EXPECT_EQ(report.find("Script fault"), std::string::npos) << chunk.name << ": " << report;
    }
  }
  kept.clear();
  GarbageCollector::Get()->Collect();
}

TEST_F(HostileScriptTest, CutAndCorruptedGroupsLoadOrAreRefused) {
  Watchdog watchdog;
  int loaded = 0;
  int refused = 0;
  int ran = 0;
  for (const auto& [name, source] : {std::pair{"game", kGameSource}, std::pair{"mod", kModSource}}) {
    const std::vector<tools::ChunkFileResource> groups = LoadPackages(Assemble(source));
    Batter(name, groups, &loaded, &refused, &ran);
  }
  std::printf("damaged groups: %d loaded (%d of them run), %d refused\n", loaded, ran, refused);
  // Most damage is caught; some lands in values that are as good as any.
  EXPECT_GT(refused, loaded / 4);
}

TEST_F(HostileScriptTest, DamagedGroupsLoadedAStepAtATime) {
  // With no time budget every step of the loader stops where it is, so the
  // damage meets the loader at each place it resumes from.
  Watchdog watchdog;
  vrk::ScriptGroupLoader::SetBudget(0);
  const std::vector<tools::ChunkFileResource> groups = LoadPackages(Assemble(kGameSource));
  ASSERT_EQ(groups.size(), 1u);
  const tools::ChunkFileResource& chunk = groups[0];
  const Outcome intact = TryGroup(chunk.name, chunk.body, chunk.locals);
  ASSERT_TRUE(intact.loaded);
  for (size_t at = 0; at < chunk.body.size(); at += 3) {
    std::vector<uint8_t> cut(chunk.body.begin(), chunk.body.begin() + static_cast<long>(at));
    SetVariant(VariantName("stepwise game", "cut", at, 0));
    ExpectLoadedOrReported(TryGroup(chunk.name, cut, chunk.locals, &intact), g_variant);
    std::vector<uint8_t> bad = chunk.body;
    bad[at] ^= 0xFF;
    SetVariant(VariantName("stepwise game", "byte flipped", at, bad[at]));
    ExpectLoadedOrReported(TryGroup(chunk.name, bad, chunk.locals, &intact), g_variant);
  }
}

// ---------------------------------------------------------------------------
// Hand-made hostile constructs.

enum class Expect { kRefused, kLoads, kFaults, kEither };
// Damage the text form cannot express, done to the assembled group body.
enum class Patch { kNone, kShrinkDispatchBlock, kDeepEntry };

struct HostileCase {
  const char* what;
  Expect expect;
  const char* classHeader;  // after "class HX"
  const char* classBody;    // lines inside the class, before function f
  const char* funcHeader;   // after "func f"
  const char* funcBody;
  Patch patch = Patch::kNone;
};

const HostileCase kHostileCases[] = {
    {"fix-up word index past the code", Expect::kRefused, "", "", "()", "ret\nfixup 5 40 0 0"},
    {"fix-up of kind 6", Expect::kRefused, "", "", "()", "nop\nret\nfixup 6 0 0"},
    {"fix-up of kind 3 over an instruction", Expect::kRefused, "", "", "()", "nop\nret\nfixup 3 0 0"},
    {"jump past the end", Expect::kRefused, "", "", "()", "op 99 50\nret"},
    {"jump before the start", Expect::kRefused, "", "", "()", "word 0x63FFFF00\nret"},
    {"jump into an inline word", Expect::kRefused, "", "", "()", "op 99 1\nlit 0x7B000000\nret"},
    {"skip past the end", Expect::kRefused, "", "", "()", "op 120 50\nret"},
    {"skip into an inline word", Expect::kRefused, "", "", "()", "op 121 1\nlit 0x7B000000\nret"},
    {"call without its fix-up", Expect::kRefused, "", "", "()", "op 102\nword 0\nret"},
    {"call cut off by the end of the code", Expect::kRefused, "", "", "()", "nop\nop 102"},
    {"call with a declaration fix-up", Expect::kRefused, "", "", "()", "op 102\nword 0\nfixup 4 1 0 0\nret"},
    {"object-table index past the table", Expect::kRefused, "", "", "()", "op 102\nword 0\nfixup 5 1 99 0\nret"},
    {"function index past the functions", Expect::kRefused, "", "", "()", "op 102\nword 0\nfixup 5 1 0 99\nret"},
    {"class call header past the object table", Expect::kRefused, "", "", "()",
     "op 103\nword 0\nword 0\nfixup 7 1 99 0 0\nret"},
    {"string fix-up on an inline word", Expect::kRefused, "", "", "()", "lit 0\npop\nret\nfixup 0 1 0"},
    {"cast fix-up on an inline word", Expect::kRefused, "", "", "()", "lit 0\npop\nret\nfixup 1 1 0"},
    {"string symbol past the chunk's names", Expect::kEither, "", "", "()", "op 5\npop\nret\nfixup 0 0 999"},
    {"two fix-ups on one word", Expect::kEither, "", "", "()", "call good\nfixup 5 1 0 0\nret"},
    {"native type of a class without one", Expect::kEither, "", "", "()",
     "self\nself\nop 59 4\nword 0\nfixup 3 3 0\nret"},
    {"dispatch slot past the slot count", Expect::kRefused, "", "  dispatch 1\n  impl 3 0 good\n", "()", "ret"},
    {"dispatch block smaller than its entries", Expect::kRefused, "", "  dispatch 3\n  impl 2 0 good\n  states 2 37\n",
     "()", "ret", Patch::kShrinkDispatchBlock},
    {"state-entry depth past the parent chain", Expect::kRefused, "", "  entries 8\n  entry 7 good\n", "()", "ret",
     Patch::kDeepEntry},
    {"state-entry function past the functions", Expect::kRefused, "", "  entry 0 HX.#40\n", "()", "ret"},
    {"state-entry count past a byte", Expect::kEither, "", "  entries 300\n  entry 299 good\n", "()", "ret"},
    {"parent that is not loaded", Expect::kEither, " extends HNowhere", "  entry 0 HNowhere.#0\n", "()", "ret"},
    {"variable past the instance size", Expect::kRefused, " size 8", "  var int far @200\n", "()", "ret"},
    {"local past the frame", Expect::kRefused, "", "", "() frame 4", "local int t @100\nret"},
    {"parameter past the frame", Expect::kRefused, "", "", "(int a @60) frame 8", "ret"},
    {"bare kinds", Expect::kEither, "", "  var kind<15> odd\n  var kind<6> bare\n  var kind<10> nat\n", "()", "ret"},
    {"huge stack and frame", Expect::kEither, "", "", "() stack 65535 frame 65535", "ret"},
    {"instance read past the data", Expect::kFaults, "", "", "()", "ldi 4000\npop\nret"},
    {"frame read past the frame", Expect::kFaults, "", "", "()", "ldl 500\npop\nret"},
    {"stack underflow", Expect::kFaults, "", "", "()", "pop\npop\nret"},
    {"stack overflow", Expect::kFaults, "", "", "() stack 2", "imm 1\nimm 2\nimm 3\nimm 4\nret"},
    {"store through a wild address", Expect::kLoads, "", "", "()", "imm 12345\nimm 1\nst\nret"},
    {"load through a wild address", Expect::kLoads, "", "", "()", "lit 0x7FFFFFF0\nldx\npop\nret"},
    {"unknown opcodes", Expect::kLoads, "", "", "()", "op 60\nop 127\nword 0xFFFFFFFF\nop 200 5\nret"},
    {"running off the end", Expect::kLoads, "", "", "()", "nop"},
    {"sleeping NaN and negative times", Expect::kLoads, "", "", "()", "lit 0x7FC00000\nsleep\nlit -5.0\nsleep\nret"},
    {"virtual call on a slot past the table", Expect::kLoads, "", "  decl far() slot 500\n", "()", "vcall far\nret"},
    {"native without a callback", Expect::kLoads, "", "  native nf()\n", "()", "self\nncall nf\nret"},
    {"latent call of a script function", Expect::kLoads, "", "", "()", "self\nlatent good\nret"},
    {"state change to an unknown state", Expect::kLoads, "", "", "()", "imm 200\ngoto"},
    {"start of a null function", Expect::kLoads, "", "", "()", "start null 0\nret"},
    {"arithmetic edges", Expect::kLoads, "", "", "()",
     "lit -2147483648\nimm -1\ndiv\npop\nlit -2147483648\nimm -1\nmod\npop\nlit 0x7FC00000\nf2i\npop\n"
     "lit 1e30\nf2i\npop\nimm 1\nimm 40\nshl\npop\nimm 5\nimm 0\ndiv\npop\nret"},
};

std::string HostileSource(const HostileCase& c, int number) {
  std::string body;
  const std::string lines = c.funcBody;
  for (size_t at = 0; at <= lines.size();) {
    const size_t end = std::min(lines.find('\n', at), lines.size());
    body += "    " + lines.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return "package hx_" + std::to_string(number) + " stamp 1\nclass HX" + c.classHeader +
         "\n  var int v = 1\n  func good()\n    ret\n  end\n" + c.classBody + "  func f" + c.funcHeader + "\n" + body +
         "  end\nend\n";
}

uint32_t ReadWord(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Applies patch to a group body; false when the place was not found.
bool ApplyPatch(Patch patch, std::vector<uint8_t>& body) {
  switch (patch) {
    case Patch::kNone:
      return true;
    case Patch::kShrinkDispatchBlock:
      // Slot count 3, then the block's word count 41 (3 slots + 38 words
      // for slot 2): claim 4 words.
      for (size_t at = 4; at + 4 <= body.size(); at += 4) {
        if (ReadWord(body, at) == 41 && (body[at - 2] == 3 || body[at - 4] == 3)) {
          body[at] = 4;
          return true;
        }
      }
      return false;
    case Patch::kDeepEntry: {
      // Count 8, then (state 7, depth 0, function 0) and the end mark: depth 5.
      const uint8_t pattern[] = {8, 0, 7, 0, 0, 0, 0, 0, 0xFF, 0xFF};
      for (size_t at = 0; at + sizeof pattern <= body.size(); ++at) {
        if (std::memcmp(&body[at], pattern, sizeof pattern) == 0) {
          body[at + 4] = 5;
          return true;
        }
      }
      return false;
    }
  }
  return false;
}

// The hand-made cases: each is assembled into its own package.
class HostileConstructTest : public HostileScriptTest {
 protected:
  void TearDown() override {
    // The objects go before their groups, the groups before their packages.
    for (vrk::GCObject* object : pinned_) GarbageCollector::Unpin(object);
    pinned_.clear();
    GarbageCollector::Get()->Collect();
    groups_.clear();
    HostileScriptTest::TearDown();
  }

  // Assembles the case into a package of its own and reads the package;
  // the group chunk, patched.
  tools::ChunkFileResource Prepare(const HostileCase& c) {
    static int number = 0;
    const std::string source = HostileSource(c, number++);
    tools::AssembledScripts scripts;
    std::string error;
    EXPECT_TRUE(tools::AssembleScripts(source, &scripts, &error)) << error << "\n" << source;
    std::vector<tools::ChunkFileResource> groups = LoadPackages(scripts);
    EXPECT_EQ(groups.size(), 1u);
    if (groups.size() != 1) return {};
    EXPECT_TRUE(ApplyPatch(c.patch, groups[0].body));
    return groups[0];
  }

  // Loads, runs and unloads the case; checks what it expects.
  void Check(const HostileCase& c) {
    SCOPED_TRACE(c.what);
    SetVariant(std::string("hostile: ") + c.what);
    const tools::ChunkFileResource group = Prepare(c);
    const Outcome outcome = TryGroup(group.name, group.body, group.locals);
    const bool faulted = outcome.report.find("Script fault") != std::string::npos;
    std::printf("  %-45s %s%s\n", c.what, outcome.loaded ? "loaded" : "refused", faulted ? ", faulted" : "");
    if (std::getenv("HOSTILE_TRACE")) std::printf("%s\n", outcome.report.c_str());
    switch (c.expect) {
      case Expect::kRefused:
        EXPECT_FALSE(outcome.loaded) << outcome.report;
        EXPECT_NE(outcome.report.find("HX"), std::string::npos) << "the report names the class: " << outcome.report;
        break;
      case Expect::kLoads:
        EXPECT_TRUE(outcome.loaded) << outcome.report;
        break;
      case Expect::kFaults:
        EXPECT_TRUE(outcome.loaded) << outcome.report;
        EXPECT_TRUE(faulted) << outcome.report;
        break;
      case Expect::kEither:
        ExpectLoadedOrReported(outcome, c.what);
        break;
    }
  }

  // Loads the case and keeps it loaded; a new object of its class HX (pinned
  // until the end of the test) and its function f.
  ScriptObject* Make(const HostileCase& c, ScriptFunction** f) {
    SetVariant(std::string("hostile: ") + c.what);
    const tools::ChunkFileResource group = Prepare(c);
    Body input(group.body, group.locals);
    groups_.emplace_back(script_fixture::ReadOnEe(vm_->GetGroupType(), input.input, Symbol(group.name.c_str())));
    ScriptClass* cls = Class(group.name.c_str(), "HX");
    ScriptObject* object = ScriptFixture::Make(cls);
    if (object == nullptr) return nullptr;
    *f = &cls->Functions()[cls->Functions().GetCount() - 1];
    return object;
  }

  // Runs f on object for a few updates.
  static void Run(ScriptObject* object, ScriptFunction* f) {
    auto* exec = new ScriptExec(object, f, 0, nullptr, nullptr);
    GarbageCollector::Pin(exec);
    for (int update = 0; update < 6 && exec->IsRunning(); ++update) exec->Update(0.05f);
    exec->Kill();
    GarbageCollector::Unpin(exec);
    GarbageCollector::Get()->FreeObject(exec);
    vrk::DrainPendingReleases();
  }

  std::vector<RefPtr<RefObject>> groups_;
};

TEST_F(HostileConstructTest, LoadOrAreRefused) {
  Watchdog watchdog;
  for (const HostileCase& c : kHostileCases) Check(c);
}


TEST_F(HostileConstructTest, ObjectWhoseVariableMakesAnObjectOfItsOwnClass) {
  // Making the object makes the object in its variable, which makes one in
  // its own variable, ...: the nesting ends with a report.
  ScriptFunction* f = nullptr;
  testing::internal::CaptureStderr();
  ScriptObject* object =
      Make({"object making its own class", Expect::kLoads, "", "  var object<HX> child = new HX\n", "()", "ret"}, &f);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(object, nullptr);
  EXPECT_NE(report.find("HX"), std::string::npos) << report;
}

TEST_F(HostileConstructTest, ObjectWhoseTwoVariablesEachMakeAnObjectOfItsOwnClass) {
  // Each object makes two more: 2^32 objects within the depth limit. Each
  // variable's creation stops at the object limit with one report, and
  // every object made for it is freed again.
  Watchdog watchdog;
  ScriptFunction* f = nullptr;
  GarbageCollector::Get()->Collect();
  const uint32_t before = GarbageCollector::Get()->GetCount();
  testing::internal::CaptureStderr();
  ScriptObject* object = Make({"objects fanning out", Expect::kLoads, "",
                               "  var object<HX> left = new HX\n  var object<HX> right = new HX\n", "()", "ret"},
                              &f);
  const std::string report = testing::internal::GetCapturedStderr();
  ASSERT_NE(object, nullptr);
  size_t reports = 0;
  for (size_t at = report.find("makes more than"); at != std::string::npos; at = report.find("makes more than", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 2u) << report.substr(0, 2000);
  int references = 0;
  for (const vrk::ScriptVariable& v : object->GetClass()->Variables()) {
    if (v.GetType().GetKindNumber() != 11) continue;
    ++references;
    uint32_t word = 0;
    std::memcpy(&word, object->GetInstanceData() + v.GetOffset(), 4);
    EXPECT_EQ(word, 0u) << "a refused variable stays null";
  }
  EXPECT_EQ(references, 2);
  EXPECT_EQ(GarbageCollector::Get()->GetCount(), before + 1) << "only the object itself is left";
}

TEST_F(HostileConstructTest, StoresStayInsideTheInstanceData) {
  // lea.i takes an offset equal to the instance size; the store through that
  // address must not write the four bytes that follow the instance data.
  Watchdog watchdog;
  ScriptFunction* f = nullptr;
  ScriptObject* object = Make({"store past the instance data", Expect::kLoads, " size 8", "", "()",
                               "lea.i 8\nlit 0x5A5A5A5A\nst\nret"}, &f);
  ASSERT_NE(object, nullptr);
  // Those bytes are no part of the instance (poisoned in the sanitizer
  // builds): the test looks at them unchecked.
  uint8_t* after = object->GetInstanceData() + 8;
  uint8_t before[4], now[4];
  vrk::MoveUnchecked(before, after, 4);
  Run(object, f);
  vrk::MoveUnchecked(now, after, 4);
  const bool kept = std::memcmp(before, now, 4) == 0;
  vrk::MoveUnchecked(after, before, 4);  // the heap's own bytes, put back
  EXPECT_TRUE(kept) << "the store wrote past the instance data";
}

TEST_F(HostileConstructTest, StoresDoNotReachTheObjectItself) {
  // "self" is the object's own address: a store through it must not
  // overwrite the object's header (its virtual table).
  Watchdog watchdog;
  ScriptFunction* f = nullptr;
  ScriptObject* object = Make({"store over the object", Expect::kLoads, "", "", "()", "self\nimm 0\nst\nret"}, &f);
  ASSERT_NE(object, nullptr);
  uint8_t header[4];
  std::memcpy(header, object, 4);
  Run(object, f);
  const bool kept = std::memcmp(header, object, 4) == 0;
  std::memcpy(static_cast<void*>(object), header, 4);
  EXPECT_TRUE(kept) << "the store overwrote the object's header";
}

// Runaway scripts: each ends with a report instead of taking the host down.

TEST_F(HostileConstructTest, StatesWhoseEntriesEnterEachOther) {
  // Entering state 1 enters state 2, which enters state 1, ...: past the
  // nesting limit the next exec waits for its own update.
  Watchdog watchdog;
  Check({"states entering each other", Expect::kEither, "",
         "  state s0\n  state s1\n  state s2\n  func e1()\n    imm 2\n    goto\n  end\n"
         "  func e2()\n    imm 1\n    goto\n  end\n  entry s1 e1\n  entry s2 e2\n",
         "()", "imm 1\ngoto"});
}

TEST_F(HostileConstructTest, LoopWithoutAYieldEnds) {
  // A backward jump with no yield runs out the update's instruction budget.
  Watchdog watchdog;
  Check({"endless loop", Expect::kFaults, "", "", "()", "top:\njmp top"});
}

TEST_F(HostileConstructTest, EndlessRecursionEnds) {
  // A function that calls itself stops at the frame limit, long before the
  // EE heap runs out.
  Watchdog watchdog;
  Check({"endless recursion", Expect::kFaults, "", "", "()", "call f\nret"});
  Check({"endless recursion with a parameter", Expect::kFaults, "", "", "(int n)", "ldl n\nimm 1\nadd\ncall f\nret"});
}

}  // namespace
