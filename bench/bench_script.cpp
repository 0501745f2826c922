// Speed of the script interpreter: an assembled integer loop (about 20
// instructions per iteration) run through CallScriptFunction, and the cost
// of one call of an empty function (exec, frame and first dispatch), each
// alone and each against the same in Lua 5.4. The comparisons alternate
// short slices of ours and Lua's so that the machine's load moves both
// sides alike; the program ends with their two ratios (ours / Lua) against
// their marks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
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

// Whether the script's loop computes the expected sum for n (the bench is
// skipped with an error if not).
bool ScriptSumRight(benchmark::State& state, World& w, int32_t n) {
  w.slots[0] = n;
  vrk::CallScriptFunction(w.object, w.sum, 1, w.slots, w.slots + 1);
  if (w.slots[1] == ExpectedSum(n)) return true;
  state.SkipWithError("the script's loop computes another sum");
  return false;
}

void BM_ScriptLoop(benchmark::State& state) {
  World& w = TheWorld();
  const auto n = static_cast<int32_t>(state.range(0));
  if (!ScriptSumRight(state, w, n)) return;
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

double Median(std::vector<double>& v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// The comparison with Lua: each iteration times one short slice of ours and
// one of Lua's, back to back and in alternating order, and keeps the pair's
// ratio. A load that comes and goes then lands on both halves of most pairs;
// a pair it splits lands in the tails, which the median of the ratios leaves
// out. Reports the median ratio and each side's median time per call.
template <class Ours, class Lua>
void RunPairs(benchmark::State& state, int callsPerSlice, Ours ours, Lua lua) {
  using Clock = std::chrono::steady_clock;
  auto slice = [callsPerSlice](auto& body) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < callsPerSlice; ++i) body();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  };
  std::vector<double> oursNs, luaNs, ratios;
  bool luaFirst = false;
  for (auto _ : state) {
    double a, b;
    if (luaFirst) {
      b = slice(lua);
      a = slice(ours);
    } else {
      a = slice(ours);
      b = slice(lua);
    }
    luaFirst = !luaFirst;
    oursNs.push_back(a / callsPerSlice);
    luaNs.push_back(b / callsPerSlice);
    ratios.push_back(b > 0.0 ? a / b : 0.0);
  }
  state.counters["ours_ns"] = Median(oursNs);
  state.counters["lua_ns"] = Median(luaNs);
  state.counters["ratio"] = Median(ratios);
}

// One call of each loop per slice (about 10 to 25 us).
void BM_LoopPairs(benchmark::State& state) {
  World& w = TheWorld();
  bench::LuaReference& lua = TheLua();
  const auto n = static_cast<int32_t>(state.range(0));
  if (!ScriptSumRight(state, w, n)) return;
  if (lua.Sum(n) != ExpectedSum(n)) {
    state.SkipWithError("Lua's loop computes another sum");
    return;
  }
  RunPairs(
      state, 1,
      [&] {
        w.slots[0] = n;
        vrk::CallScriptFunction(w.object, w.sum, 1, w.slots, w.slots + 1);
        benchmark::DoNotOptimize(w.slots[1]);
      },
      [&] { benchmark::DoNotOptimize(lua.Sum(n)); });
}
BENCHMARK(BM_LoopPairs)->Arg(1000);

// A thousand calls per slice (about 15 to 30 us).
void BM_CallEmptyPairs(benchmark::State& state) {
  World& w = TheWorld();
  bench::LuaReference& lua = TheLua();
  RunPairs(
      state, 1000, [&] { vrk::CallScriptFunction(w.object, w.nothing, 0, nullptr, nullptr); },
      [&] { lua.Nothing(); });
}
BENCHMARK(BM_CallEmptyPairs);

// Prints as the console reporter does and keeps each pair benchmark's ratio:
// the median over repetitions when they give aggregates, else the last run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(bool color) : ConsoleReporter(color ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      auto counter = run.counters.find("ratio");
      if (counter == run.counters.end()) continue;
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = counter->second.value;
      } else {
        lastRuns_[name] = counter->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // "what: X.X x Lua 5.4 (mark M)", or why there is no ratio.
  void PrintRatio(const char* what, const char* pairs, double mark) const {
    const double ratio = Ratio(pairs);
    if (ratio <= 0.0) {
      std::printf("%s: not measured (run %s)\n", what, pairs);
      return;
    }
    std::printf("%s: %.2f x Lua 5.4 (mark %.0f)%s\n", what, ratio, mark, ratio <= mark ? "" : "  ABOVE THE MARK");
  }

 private:
  double Ratio(const std::string& name) const {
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
  reporter.PrintRatio("script loop", "BM_LoopPairs", 2.0);
  reporter.PrintRatio("empty call", "BM_CallEmptyPairs", 3.0);
  benchmark::Shutdown();
  return 0;
}
