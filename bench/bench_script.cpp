// Speed of the script interpreter: an assembled integer loop (about 20
// instructions per iteration) run through CallScriptFunction, and the cost
// of one call of an empty function (exec, frame and first dispatch).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

void BM_ScriptLoop(benchmark::State& state) {
  World& w = TheWorld();
  const auto n = static_cast<int32_t>(state.range(0));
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

}  // namespace

BENCHMARK_MAIN();
