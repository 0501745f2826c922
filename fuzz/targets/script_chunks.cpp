// Compiled scripts (package and group chunks) loaded through the chunk-file
// loader and run: an object of every bound class of every loaded package,
// started, and each of its script functions run for a few updates.
#include <cstring>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "script/ScriptPackage.h"
#include "fuzz/support/ChunkLoad.h"
#include "support/EeRunner.h"
#include "support/EngineBlock.h"

namespace {

using console::test::EngineBlock;

using vrk::GarbageCollector;

// Whether the last update spent its whole instruction budget: a loop
// without end. One per input shows the budget holds; every further one
// would only spend another budget's time.
bool SpentBudget() { return vrk::InstructionsThisUpdate() >= vrk::kMaxInstructionsPerUpdate; }

void Run(vrk::ScriptObject* object, EngineBlock& arguments, EngineBlock& result, bool* runaway) {
  vrk::ScriptClass* cls = object->GetClass();
  for (int i = 0; i < cls->Functions().GetCount() && !*runaway; ++i) {
    vrk::ScriptFunction* function = &cls->Functions()[i];
    if (function->IsNative() || !function->code) continue;
    const vrk::ScriptFunctionDecl* decl = function->declaration.get();
    const int count = decl ? decl->GetParameterCount() : 0;
    if (count > 64) continue;
    auto* exec = new vrk::ScriptExec(object, function, count, reinterpret_cast<int32_t*>(arguments.p), result.p);
    GarbageCollector::Pin(exec);
    for (int update = 0; update < 6 && exec->IsRunning() && !*runaway; ++update) {
      exec->Update(0.05f);
      *runaway = SpentBudget();
    }
    exec->Kill();
    GarbageCollector::Unpin(exec);
    GarbageCollector::Get()->FreeObject(exec);
    vrk::DrainPendingReleases();
  }
}

void Exercise(vrk::ScriptPackage* package) {
  std::vector<vrk::ScriptObject*> objects;
  bool runaway = false;
  for (const vrk::ScriptPackage::ClassEntry& entry : package->Classes()) {
    if (runaway) break;
    vrk::ScriptClass* cls = entry.cls;
    if (cls == nullptr || !cls->IsBound()) continue;
    vrk::ScriptObject* object = cls->CreateObject();
    if (object == nullptr) continue;
    GarbageCollector::Pin(object);
    objects.push_back(object);
    object->Start();  // runs the state-0 entry function
    runaway = SpentBudget();
  }
  EngineBlock arguments(64 * 4);
  EngineBlock result(64);
  for (vrk::ScriptObject* object : objects) Run(object, arguments, result, &runaway);
  for (vrk::ScriptObject* object : objects) GarbageCollector::Unpin(object);
  GarbageCollector::Get()->Collect();
}

}  // namespace

// On the EE, as the game loads and runs scripts: their time budgets read the
// EE's cycle counter.
VX_FUZZ_TARGET(script_chunks) {
  console::test::RunOnEe([&] {
    fuzz::ChunkLoadScope scope;
    ChunkFileContents* contents = scope.Load(data, size);
    for (int i = 0; contents != nullptr && i < contents->GetCount(); ++i)
      if (auto* package = dynamic_cast<vrk::ScriptPackage*>(contents->GetAt(i))) Exercise(package);
  });
}
