// Speed of the script interpreter: an assembled integer loop (about 20
// instructions per iteration) run through CallScriptFunction, the cost of
// one call of an empty function (exec, frame and first dispatch), calls
// from script to script (a recursive Fibonacci) and indexed loads and
// stores (64 particles in arrays of the instance data stepped under
// gravity), each against the same in Lua 5.4 and in LuaJIT's interpreter
// (its compiler off; there the particles are tables of fields). The comparisons alternate short slices of the three so
// that the machine's load moves all sides alike; the program ends with the
// ratios (ours / reference) beside their marks.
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

#include "LuaJitReference.h"
#include "LuaReference.h"

#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolManager.h"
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
class Particles
  var float[64] x
  var float[64] y
  var float[64] vx
  var float[64] vy
  func step(float dt)
    local int i
  loop:
    ldl i
    imm 64
    lt
    jz done
    lea.i x
    ldl i
    bound 64
    leax 4
    lea.i x
    ldl i
    bound 64
    ldx
    lea.i vx
    ldl i
    bound 64
    ldx
    ldl dt
    fmul
    fadd
    st
    lea.i vy
    ldl i
    bound 64
    leax 4
    lea.i vy
    ldl i
    bound 64
    ldx
    lit 9.8
    ldl dt
    fmul
    fsub
    st
    lea.i y
    ldl i
    bound 64
    leax 4
    lea.i y
    ldl i
    bound 64
    ldx
    lea.i vy
    ldl i
    bound 64
    ldx
    ldl dt
    fmul
    fadd
    st
    lea.i y
    ldl i
    bound 64
    ldx
    lit 0.0
    flt
    jz next
    lea.i y
    ldl i
    bound 64
    leax 4
    lea.i y
    ldl i
    bound 64
    ldx
    fneg
    st
    lea.i vy
    ldl i
    bound 64
    leax 4
    lea.i vy
    ldl i
    bound 64
    ldx
    fneg
    st
  next:
    lea.l i
    ldl i
    imm 1
    add
    st
    jmp loop
  done:
    ret
  end
end
)";

constexpr int kParticles = 64;

struct World {
  vrk::ScriptObject* object = nullptr;
  vrk::ScriptFunction* sum = nullptr;
  vrk::ScriptFunction* nothing = nullptr;
  vrk::ScriptFunction* fib = nullptr;
  vrk::ScriptObject* particles = nullptr;
  vrk::ScriptFunction* step = nullptr;
  float* fields[4] = {};  // the particles' x, y, vx and vy in the instance data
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
  w.fib = Find(cls, "fib");
  vrk::ScriptClass* particles = vrk::ScriptPackage::FindClass(vrk::Symbol("bench_script"), vrk::Symbol("Particles"));
  w.particles = particles->CreateObject();
  vrk::GarbageCollector::Pin(w.particles);
  w.step = Find(particles, "step");
  const char* const names[4] = {"x", "y", "vx", "vy"};
  for (int k = 0; k < 4; ++k) {
    for (const vrk::ScriptVariable& v : particles->Variables()) {
      if (std::strcmp(vrk::SymbolManager::s_instance->GetName(v.GetNameIndex()), names[k]) == 0) {
        w.fields[k] = reinterpret_cast<float*>(w.particles->GetInstanceData() + v.GetOffset());
      }
    }
    if (w.fields[k] == nullptr) {
      std::fprintf(stderr, "bench_script: the particles have no %s\n", names[k]);
      std::abort();
    }
  }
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

// fib(n) as every side computes it.
int64_t ExpectedFib(int64_t n) { return n < 2 ? n : ExpectedFib(n - 1) + ExpectedFib(n - 2); }

int32_t ScriptFib(World& w, int32_t n) {
  w.slots[0] = n;
  vrk::CallScriptFunction(w.object, w.fib, 1, w.slots, w.slots + 1);
  return w.slots[1];
}

void BM_ScriptFib(benchmark::State& state) {
  World& w = TheWorld();
  const auto n = static_cast<int32_t>(state.range(0));
  if (ScriptFib(w, n) != ExpectedFib(n)) {
    state.SkipWithError("the script's fib computes another number");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ScriptFib(w, n));
  state.SetItemsProcessed(state.iterations() * (2 * ExpectedFib(n + 1) - 1));  // calls
}
BENCHMARK(BM_ScriptFib)->Arg(20);

// The particles' start (as the references' reset) and one step, in the
// script's float arithmetic (T float) or the references' (T double).
template <class T>
struct ParticleModel {
  T p[kParticles][4];  // x, y, vx, vy
  ParticleModel() {
    for (int i = 0; i < kParticles; ++i) {
      p[i][0] = static_cast<T>(i);
      p[i][1] = static_cast<T>(10 + i);
      p[i][2] = static_cast<T>(1 + i * T(0.5));
      p[i][3] = 0;
    }
  }
  void Step(T dt) {
    for (auto& q : p) {
      q[0] = q[0] + q[2] * dt;
      q[3] = q[3] - static_cast<T>(9.8) * dt;
      q[1] = q[1] + q[3] * dt;
      if (q[1] < 0) {
        q[1] = -q[1];
        q[3] = -q[3];
      }
    }
  }
};

constexpr float kDt = 1.0f / 60.0f;
constexpr int kCheckSteps = 200;  // enough for every particle to bounce

void ResetScriptParticles(World& w) {
  const ParticleModel<float> start;
  for (int i = 0; i < kParticles; ++i) {
    for (int k = 0; k < 4; ++k) w.fields[k][i] = start.p[i][k];
  }
}

void StepScriptParticles(World& w) {
  float dt = kDt;
  std::memcpy(w.slots, &dt, 4);
  vrk::CallScriptFunction(w.particles, w.step, 1, w.slots, nullptr);
}

// Whether every side's particles, stepped from the start, end where the
// model says (the script in float, the references in double); the state
// left is the start again.
bool ParticlesRight(World& w, bench::LuaReference& lua, bench::LuaJitReference& jit) {
  ParticleModel<float> single;
  ParticleModel<double> twice;
  ResetScriptParticles(w);
  lua.ResetParticles();
  jit.ResetParticles();
  for (int s = 0; s < kCheckSteps; ++s) {
    single.Step(kDt);
    twice.Step(kDt);
    StepScriptParticles(w);
    lua.StepParticles(kDt);
    jit.StepParticles(kDt);
  }
  bool right = true;
  for (int i = 0; i < kParticles; ++i) {
    double a[4], b[4];
    lua.Particle(i, a);
    jit.Particle(i, b);
    for (int k = 0; k < 4; ++k) {
      right = right && w.fields[k][i] == single.p[i][k] && a[k] == twice.p[i][k] && b[k] == twice.p[i][k];
    }
  }
  ResetScriptParticles(w);
  lua.ResetParticles();
  jit.ResetParticles();
  return right;
}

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

bench::LuaJitReference& TheLuaJit() {
  static bench::LuaJitReference jit;
  return jit;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// The ratios (ours / reference) of every run of a comparison, repetitions
// included, for the summary at the end.
struct RunRatios {
  std::vector<double> lua;  // over Lua 5.4
  std::vector<double> jit;  // over LuaJIT's interpreter
};
std::map<std::string, RunRatios>& Ratios() {
  static std::map<std::string, RunRatios> ratios;
  return ratios;
}

// The comparison: each iteration times one short slice of each side back to
// back (ours, Lua 5.4, LuaJIT's interpreter), in an order that turns through
// all six, and keeps our slice's ratio to each of the others. A load that
// comes and goes then lands on all three slices of most iterations; one it
// splits lands in the tails, which the median of the ratios leaves out.
// Reports the median ratios and each side's median time per call.
template <class Ours, class Lua, class Jit>
void RunSlices(benchmark::State& state, const char* name, int callsPerSlice, Ours ours, Lua lua, Jit jit) {
  using Clock = std::chrono::steady_clock;
  auto slice = [callsPerSlice](auto& body) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < callsPerSlice; ++i) body();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / callsPerSlice;
  };
  static constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
  std::vector<double> ns[3], overLua, overJit;
  int turn = 0;
  for (auto _ : state) {
    double t[3];
    for (const int side : kOrders[turn]) t[side] = side == 0 ? slice(ours) : (side == 1 ? slice(lua) : slice(jit));
    turn = (turn + 1) % 6;
    for (int side = 0; side < 3; ++side) ns[side].push_back(t[side]);
    overLua.push_back(t[1] > 0.0 ? t[0] / t[1] : 0.0);
    overJit.push_back(t[2] > 0.0 ? t[0] / t[2] : 0.0);
  }
  state.counters["ours_ns"] = Median(ns[0]);
  state.counters["lua_ns"] = Median(ns[1]);
  state.counters["luajit_ns"] = Median(ns[2]);
  state.counters["x_lua"] = Median(overLua);
  state.counters["x_luajit"] = Median(overJit);
  RunRatios& kept = Ratios()[name];
  kept.lua.push_back(Median(overLua));
  kept.jit.push_back(Median(overJit));
}

// One call of each loop per slice (about 10 to 30 us); the iteration count
// is fixed, so that every run measures (none only sizes the next).
void BM_LoopSlices(benchmark::State& state) {
  World& w = TheWorld();
  bench::LuaReference& lua = TheLua();
  bench::LuaJitReference& jit = TheLuaJit();
  const auto n = static_cast<int32_t>(state.range(0));
  if (!ScriptSumRight(state, w, n)) return;
  if (lua.Sum(n) != ExpectedSum(n) || jit.Sum(n) != ExpectedSum(n)) {
    state.SkipWithError("a reference's loop computes another sum");
    return;
  }
  RunSlices(
      state, "loop", 1,
      [&] {
        w.slots[0] = n;
        vrk::CallScriptFunction(w.object, w.sum, 1, w.slots, w.slots + 1);
        benchmark::DoNotOptimize(w.slots[1]);
      },
      [&] { benchmark::DoNotOptimize(lua.Sum(n)); }, [&] { benchmark::DoNotOptimize(jit.Sum(n)); });
}
BENCHMARK(BM_LoopSlices)->Arg(1000)->Iterations(1500);

// A thousand calls per slice (about 15 to 40 us).
void BM_CallEmptySlices(benchmark::State& state) {
  World& w = TheWorld();
  bench::LuaReference& lua = TheLua();
  bench::LuaJitReference& jit = TheLuaJit();
  RunSlices(
      state, "call", 1000, [&] { vrk::CallScriptFunction(w.object, w.nothing, 0, nullptr, nullptr); },
      [&] { lua.Nothing(); }, [&] { jit.Nothing(); });
}
BENCHMARK(BM_CallEmptySlices)->Iterations(1000);

// Script-to-script calls: one fib(20) per slice (21,891 calls; 0.4 to 3 ms),
// reported per call.
void BM_FibSlices(benchmark::State& state) {
  World& w = TheWorld();
  bench::LuaReference& lua = TheLua();
  bench::LuaJitReference& jit = TheLuaJit();
  const auto n = static_cast<int32_t>(state.range(0));
  const int64_t expected = ExpectedFib(n);
  if (ScriptFib(w, n) != expected || lua.Fib(n) != expected || jit.Fib(n) != expected) {
    state.SkipWithError("a side's fib computes another number");
    return;
  }
  RunSlices(
      state, "fib", 1, [&] { benchmark::DoNotOptimize(ScriptFib(w, n)); },
      [&] { benchmark::DoNotOptimize(lua.Fib(n)); }, [&] { benchmark::DoNotOptimize(jit.Fib(n)); });
  const double calls = static_cast<double>(2 * ExpectedFib(n + 1) - 1);
  for (const char* side : {"ours_ns", "lua_ns", "luajit_ns"}) state.counters[side] = state.counters[side] / calls;
}
BENCHMARK(BM_FibSlices)->Arg(20)->Iterations(300);

// Indexed loads and stores: ten steps of the 64 particles per slice (about
// 25 to 60 us), reported per particle.
void BM_ParticleSlices(benchmark::State& state) {
  World& w = TheWorld();
  bench::LuaReference& lua = TheLua();
  bench::LuaJitReference& jit = TheLuaJit();
  if (!ParticlesRight(w, lua, jit)) {
    state.SkipWithError("a side's particles end elsewhere");
    return;
  }
  RunSlices(
      state, "particles", 10, [&] { StepScriptParticles(w); }, [&] { lua.StepParticles(kDt); },
      [&] { jit.StepParticles(kDt); });
  for (const char* side : {"ours_ns", "lua_ns", "luajit_ns"}) state.counters[side] = state.counters[side] / kParticles;
}
BENCHMARK(BM_ParticleSlices)->Iterations(1000);

// "what: X.XX x reference (mark M)", the median over the runs of a
// comparison; mark 0 for a ratio shown without a mark.
void PrintRatio(FILE* out, const char* what, const std::vector<double>* runs, const char* reference,
                double mark) {
  if (runs == nullptr || runs->empty()) {
    std::fprintf(out, "%s: not measured against %s\n", what, reference);
    return;
  }
  const double ratio = Median(*runs);
  if (mark <= 0.0) {
    std::fprintf(out, "%s: %.2f x %s (no mark)\n", what, ratio, reference);
    return;
  }
  std::fprintf(out, "%s: %.2f x %s (mark %.1f)%s\n", what, ratio, reference, mark,
               ratio <= mark ? "" : "  ABOVE THE MARK");
}

void PrintRatios(FILE* out) {
  const auto& ratios = Ratios();
  const auto runs = [&](const char* name, bool overJit) -> const std::vector<double>* {
    const auto it = ratios.find(name);
    if (it == ratios.end()) return nullptr;
    return overJit ? &it->second.jit : &it->second.lua;
  };
  constexpr const char* kLua = "Lua 5.4";
  constexpr const char* kJit = "LuaJIT interpreter";
  PrintRatio(out, "script loop", runs("loop", false), kLua, 2.0);
  PrintRatio(out, "script loop", runs("loop", true), kJit, 1.0);
  PrintRatio(out, "empty call", runs("call", false), kLua, 1.5);
  PrintRatio(out, "empty call", runs("call", true), kJit, 0.0);
  PrintRatio(out, "script-to-script call", runs("fib", false), kLua, 1.5);
  PrintRatio(out, "script-to-script call", runs("fib", true), kJit, 0.0);
  PrintRatio(out, "indexed loads and stores", runs("particles", false), kLua, 1.2);
  PrintRatio(out, "indexed loads and stores", runs("particles", true), kJit, 0.0);
}

// Whether the run's output format (--benchmark_format) is the console's:
// the ratios then follow it on standard output, else they go to standard
// error and leave the JSON or CSV whole.
bool ConsoleFormat(int argc, char** argv) {
  constexpr const char* kFlag = "--benchmark_format=";
  bool console = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0) {
      console = std::strcmp(argv[i] + std::strlen(kFlag), "console") == 0;
    }
  }
  return console;
}

}  // namespace

int main(int argc, char** argv) {
  const bool console = ConsoleFormat(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  PrintRatios(console ? stdout : stderr);
  return 0;
}
