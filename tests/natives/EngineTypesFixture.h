// A script VM with the engine's native types registered, and assembled
// script packages loaded into it: the classes of package "native" are bound
// to the engine's descriptors as at start-up, so tests call natives through
// the function entries that binding filled.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/GarbageCollector.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolManager.h"
#include "foundation/SymbolTable.h"
#include "platform/LoadRequest.h"
#include "platform/StreamManager.h"
#include "script/ScriptClass.h"
#include "script/ScriptGroup.h"
#include "script/ScriptPackage.h"
#include "script/ScriptVM.h"
#include "support/EeRunner.h"
#include "tools/ChunkFileWriter.h"
#include "tools/ScriptAssembler.h"
#include "world/EngineNatives.h"

namespace natives_test {

// The engine's value and script-object classes of package "native" as
// compiled scripts declare them (layout: alignment, then size).
inline const char* kNativePackage = R"(
package native
class position native 16 16
  native GetX() -> float
  native GetY() -> float
  native GetZ() -> float
  native SetX(float x)
  native SetY(float y)
  native SetZ(float z)
  native Set(float x, float y, float z)
end
class color native 4 16
  native Set(float c0, float c1, float c2, float c3)
  native Set0(float c)
  native Set1(float c)
  native Set2(float c)
  native Set3(float c)
end
class modelsetmanager native 4 1
  native Request(string name)
  native Release(string name)
  native IsLoading() -> bool
end
class rotation native 16 16
  native GetX() -> float
  native GetY() -> float
  native GetZ() -> float
  native SetX(float degrees)
  native SetY(float degrees)
  native SetZ(float degrees)
  native Set(float x, float y, float z)
  native TurnZ(float degrees)
end
class terrain native 4 4
end
class waypoints native 4 16
  native GetCount() -> int
end
class basescript native 0 0
  native GetCurrentState() -> int
  native MakePosition(float x, float y, float z) -> native<position, 16, 16>
  native MakeRotation(float x, float y, float z) -> native<rotation, 16, 16>
  native MakeColor(float r, float g, float b, float a) -> native<color, 16, 4>
  native PrintName(string name)
  native PrintFloat(float value)
  native TraceName(string name)
  native TraceFloat(float value)
  native RandomFloat(float low, float high) -> float
  native RandomInt(int low, int high) -> int
  native Distance(native<position, 16, 16> a, native<position, 16, 16> b) -> float
end
)";

// A float's bits as an argument slot holds them, and back.
inline int32_t Bits(float f) {
  int32_t i;
  std::memcpy(&i, &f, 4);
  return i;
}
inline float Float(int32_t i) {
  float f;
  std::memcpy(&f, &i, 4);
  return f;
}

// The symbol's current reference count (0 for the empty symbol or a free
// entry).
inline int Refs(const vrk::Symbol& s) {
  const vrk::SymbolEntry* e =
      vrk::SymbolManager::s_instance ? vrk::SymbolManager::s_instance->GetEntry(s.GetIndex()) : nullptr;
  return e && e->name ? e->refs : 0;
}

class EngineTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ownManager_ = GetStreamManager() == nullptr;
    if (ownManager_) CreateStreamManager();
    ASSERT_EQ(vrk::GarbageCollector::Get(), nullptr);
    vrk::GarbageCollector::Create();
    vm_ = vrk::RefPtr<vrk::ScriptVM>(new vrk::ScriptVM);
    vrk::RegisterEngineNativeTypes();
  }
  void TearDown() override {
    keep_.clear();
    vrk::GarbageCollector::Get()->Collect();
    EXPECT_EQ(vrk::GarbageCollector::Destroy(), 1);
    vm_ = vrk::RefPtr<vrk::ScriptVM>();
    if (ownManager_) DestroyStreamManager();
  }

  // Assembles source and reads every chunk through the VM's resource types;
  // the results stay held by the fixture. Returns what was reported.
  std::string Load(const std::string& source) {
    tools::AssembledScripts scripts;
    std::string error;
    EXPECT_TRUE(tools::AssembleScripts(source, &scripts, &error)) << error;
    testing::internal::CaptureStderr();
    for (const tools::ChunkFileResource& chunk : scripts.chunks) keep_.push_back(LoadChunk(chunk));
    return testing::internal::GetCapturedStderr();
  }

  static vrk::ScriptClass* Find(const char* package, const char* name) {
    return vrk::ScriptPackage::FindClass(vrk::Symbol(package), vrk::Symbol(name));
  }
  // The native callback that binding stored in function `index` of the
  // class, or null.
  static vrk::NativeFunction Native(const char* cls, int index) {
    vrk::ScriptClass* c = Find("native", cls);
    if (c == nullptr || index >= c->Functions().GetCount()) return nullptr;
    return c->Functions()[index].nativeCallback;
  }

  vrk::RefPtr<vrk::ScriptVM> vm_;

 private:
  // A chunk body whose symbol table is the chunk's local list.
  struct Body {
    explicit Body(const tools::ChunkFileResource& chunk)
        : input(chunk.body.data(), static_cast<uint32_t>(chunk.body.size())) {
      for (const std::string& name : chunk.locals) table.Add(vrk::Symbol(name.c_str()));
      input.SetSymbolTable(&table);
    }
    ~Body() { input.SetSymbolTable(nullptr); }
    vrk::SymbolTable table;
    vrk::MemoryInputStream input;
  };

  vrk::RefPtr<vrk::RefObject> LoadChunk(const tools::ChunkFileResource& chunk) {
    Body body(chunk);
    ::ResourceType* type = chunk.tag == "bpackage" ? static_cast<::ResourceType*>(vm_->GetPackageType())
                                                   : static_cast<::ResourceType*>(vm_->GetGroupType());
    std::unique_ptr<LoadRequest> request(type->BeginLoad(body.input, vrk::Symbol(chunk.name.c_str())));
    if (!request) return nullptr;
    // Stepped on the EE: the loader's time budget reads the EE's cycle counter.
    console::test::RunOnEe([&] {
      for (int n = 0; request->GetStatus() != LoadRequest::kFinished && n < 100000; ++n) {
      }
    });
    return vrk::RefPtr<vrk::RefObject>(request->GetResult());
  }

  std::vector<vrk::RefPtr<vrk::RefObject>> keep_;
  bool ownManager_ = false;
};

}  // namespace natives_test
