// Speed of the script interpreter: an assembled integer loop (about 20
// instructions per iteration) run through CallScriptFunction, and the cost
// of one call of an empty function (exec, frame and first dispatch). The
// same loop and call run in Lua 5.4 in the same run; the program ends with
// the two ratios (ours / Lua) against their marks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "LuaReference.h"

#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptGroup.h"
#include "script/ScriptObject.h"
#include "script/ScriptPackage.h"
#include "script/ScriptVM.h"
#include "support/EeRunner.h"
#include "tools/ScriptAssembler.h"

namespace {

const char* const kSource = R"(
package bench_script
class Loop
  func sum(int n) -> int
    local int acc
  loop:
    ldl n
    imm 0
    eq
    not
    jz done
    lea.l acc
    ldl acc
    ldl n
    imm 3
    mul
    ldl n
    imm 1
    sar
    xor
    add
    st
    lea.l n
    ldl n
    imm 1
    sub
    st
    jmp loop
  done:
    ldl 0
    ldl acc
    st
    ret
  end
  func nothing()
    ret
  end
end
)";

struct World {
  vrk::ScriptObject* object = nullptr;
  vrk::ScriptFunction* sum = nullptr;
  vrk::ScriptFunction* nothing = nullptr;
  int32_t* slots = nullptr;  // arguments and result, in EE memory
};

vrk::ScriptFunction* Find(vrk::ScriptClass* cls, const char* name) {
  for (int i = 0; i < cls->Functions().GetCount(); ++i) {
    vrk::ScriptFunction& f = cls->Functions()[i];
    if (f.declaration && std::strcmp(f.declaration->name.GetKey().GetText(), name) == 0) return &f;
  }
  return nullptr;
}

// Assembles the script and reads it into a VM and a collector of its own.
void Load(World& w) {
  if (GetStreamManager() == nullptr) CreateStreamManager();
  vrk::GarbageCollector::Create();
  auto* vm = new vrk::ScriptVM;
  vm->AddRef();
  tools::AssembledScripts scripts;
  std::string error;
  if (!tools::AssembleScripts(kSource, &scripts, &error)) {
    std::fprintf(stderr, "bench_script: %s\n", error.c_str());
    std::abort();
  }
  for (const tools::ChunkFileResource& chunk : scripts.chunks) {
    vrk::SymbolTable table;
    for (const std::string& name : chunk.locals) table.Add(vrk::Symbol(name.c_str()));
    vrk::MemoryInputStream input(chunk.body.data(), static_cast<uint32_t>(chunk.body.size()));
    input.SetSymbolTable(&table);
    ::ResourceType* type = chunk.tag == "bpackage" ? static_cast<::ResourceType*>(vm->GetPackageType())
                                                  : static_cast<::ResourceType*>(vm->GetGroupType());
    if (vrk::RefObject* result = type->Read(input, vrk::Symbol(chunk.name.c_str()))) result->AddRef();
    input.SetSymbolTable(nullptr);
  }
  vrk::ScriptClass* cls = vrk::ScriptPackage::FindClass(vrk::Symbol("bench_script"), vrk::Symbol("Loop"));
  if (cls == nullptr) {
    std::fprintf(stderr, "bench_script: the script did not load\n");
    std::abort();
  }
  w.object = cls->CreateObject();
  vrk::GarbageCollector::Pin(w.object);
  w.sum = Find(cls, "sum");
  w.nothing = Find(cls, "nothing");
  vrk::Alloc::EnsureInit();
  w.slots = static_cast<int32_t*>(vrk::Alloc::s_defAllocator->Alloc(16, 0));
}

// Loads the script once for the whole program; the VM, the collector and
// the loaded classes stay until the process ends. It loads on the EE: the
// group loader's time budget reads the EE's cycle counter.
World& TheWorld() {
  static World world = [] {
    World w;
    console::test::RunOnEe([&] { Load(w); });
    return w;
  }();
  return world;
}

// The loop's result as our interpreter computes it (32-bit wrapping).
int32_t ExpectedSum(int32_t n) {
  uint32_t acc = 0;
  for (; n != 0; --n) acc += static_cast<uint32_t>(n * 3) ^ static_cast<uint32_t>(n >> 1);
  return static_cast<int32_t>(acc);
}

void BM_ScriptLoop(benchmark::State& state) {
  World& w = TheWorld();
  const auto n = static_cast<int32_t>(state.range(0));
  w.slots[0] = n;
  vrk::CallScriptFunction(w.object, w.sum, 1, w.slots, w.slots + 1);
  if (w.slots[1] != ExpectedSum(n)) {
    state.SkipWithError("the script's loop computes another sum");
    return;
  }
  for (auto _ : state) {
    w.slots[0] = n;
    vrk::CallScriptFunction(w.object, w.sum, 1, w.slots, w.slots + 1);
    benchmark::DoNotOptimize(w.slots[1]);
  }
  state.SetItemsProcessed(state.iterations() * n);  // loop iterations
}
BENCHMARK(BM_ScriptLoop)->Arg(1000);

void BM_ScriptCallEmpty(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    vrk::CallScriptFunction(w.object, w.nothing, 0, nullptr, nullptr);
  }
}
BENCHMARK(BM_ScriptCallEmpty);

bench::LuaReference& TheLua() {
  static bench::LuaReference lua;
  return lua;
}

void BM_LuaLoop(benchmark::State& state) {
  bench::LuaReference& lua = TheLua();
  const int64_t n = state.range(0);
  if (lua.Sum(n) != ExpectedSum(static_cast<int32_t>(n))) {
    state.SkipWithError("Lua's loop computes another sum");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(lua.Sum(n));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LuaLoop)->Arg(1000);

void BM_LuaCallEmpty(benchmark::State& state) {
  bench::LuaReference& lua = TheLua();
  for (auto _ : state) lua.Nothing();
}
BENCHMARK(BM_LuaCallEmpty);

// Prints as the console reporter does and keeps each benchmark's time per
// iteration: the median when repetitions give aggregates, else the last run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(bool color) : ConsoleReporter(color ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = run.GetAdjustedRealTime();
      } else {
        lastRuns_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // "what: X.X x Lua 5.4 (mark M)", or why there is no ratio.
  void PrintRatio(const char* what, const char* ours, const char* lua, double mark) const {
    const double a = Time(ours);
    const double b = Time(lua);
    if (a <= 0.0 || b <= 0.0) {
      std::printf("%s: not measured (run %s and %s)\n", what, ours, lua);
      return;
    }
    const double ratio = a / b;
    std::printf("%s: %.1f x Lua 5.4 (mark %.0f)%s\n", what, ratio, mark, ratio <= mark ? "" : "  ABOVE THE MARK");
  }

 private:
  double Time(const std::string& name) const {
    if (auto it = medians_.find(name); it != medians_.end()) return it->second;
    if (auto it = lastRuns_.find(name); it != lastRuns_.end()) return it->second;
    return 0.0;
  }

  std::map<std::string, double> medians_;
  std::map<std::string, double> lastRuns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(isatty(STDOUT_FILENO) != 0);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  reporter.PrintRatio("script loop", "BM_ScriptLoop", "BM_LuaLoop", 2.0);
  reporter.PrintRatio("empty call", "BM_ScriptCallEmpty", "BM_LuaCallEmpty", 3.0);
  benchmark::Shutdown();
  return 0;
}
