// Helpers of the creature tests: scripts assembled and read into a VM and a
// collector of the test's own, with the "creature" and "basecreaturescript"
// native types registered, a class type whose objects are ScriptedObjects,
// and lookups of functions and variables by name. Every creature a test
// makes is destroyed when it ends.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolManager.h"
#include "foundation/SymbolTable.h"
#include "platform/ResourceType.h"
#include "script/NativeType.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptGroup.h"
#include "script/ScriptObject.h"
#include "script/ScriptPackage.h"
#include "script/ScriptVM.h"
#include "support/EeRunner.h"
#include "tools/ScriptAssembler.h"
#include "world/Creature.h"
#include "world/CreatureLists.h"
#include "world/CreatureNativeTypes.h"
#include "world/CreatureWantedNames.h"
#include "world/ScriptEventSlots.h"
#include "world/ScriptObjects.h"

namespace creature_test {

// The declarations of the native package the creature scripts build on.
inline const char* const kNativePackage = R"(
package native
class creature native 4 4
  native GetScriptObject() -> object<null>
end
class basecreaturescript native 0 0
end
class scriptedtest extends basecreaturescript native 0 0
end
)";

// A class type of the test whose objects are ScriptedObjects.
class ScriptedTestType : public vrk::NativeType {
 public:
  ScriptedTestType()
      : NativeType(vrk::SymbolPair(vrk::Symbol("native")), vrk::SymbolPair(vrk::Symbol("scriptedtest"))) {}
  vrk::ScriptObject* CreateObject(vrk::ScriptClass* cls) override { return new vrk::ScriptedObject(cls); }
};

class CreatureScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vrk::GarbageCollector::Get(), nullptr);
    vrk::GarbageCollector::Create();
    vm_ = vrk::RefPtr<vrk::ScriptVM>(new vrk::ScriptVM);
    for (vrk::NativeType* type : {vrk::NewCreatureType(), vrk::NewBaseCreatureScriptType(),
                                  static_cast<vrk::NativeType*>(new ScriptedTestType)}) {
      vm_->AddNativeType(type);
    }
    vrk::ClearCreatureLists();
    vrk::InstallCreatureFrameCounter(&frame_);
    vrk::g_creatureEventSlotNoArg = -1;
    vrk::g_creatureEventSlotTimer = -1;
  }
  void TearDown() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    vrk::ClearCreatureLists();
    vrk::ClearWantedNames();
    vrk::InstallCreatureFrameCounter(nullptr);
    EXPECT_EQ(vrk::GetProcessList().GetCount(), 0);
    EXPECT_EQ(vrk::GetTickList().GetCount(), 0);
    EXPECT_EQ(vrk::GetActiveExecDepth(), 0);
    vrk::DrainPendingReleases();
    for (vrk::GCObject* o : pinned_) vrk::GarbageCollector::Unpin(o);
    pinned_.clear();
    vrk::GarbageCollector::Get()->Collect();
    loaded_.clear();
    vrk::GarbageCollector::Get()->Collect();
    EXPECT_EQ(vrk::GarbageCollector::Destroy(), 1);
    vm_ = vrk::RefPtr<vrk::ScriptVM>();
    vrk::g_creatureEventSlotNoArg = -1;
    vrk::g_creatureEventSlotTimer = -1;
  }

  // Assembles the native package and source and reads every chunk on the
  // EE; the test fails on any error.
  void Load(const char* source) {
    tools::AssembledScripts scripts;
    std::string error;
    const std::string text = std::string(kNativePackage) + source;
    ASSERT_TRUE(tools::AssembleScripts(text, &scripts, &error)) << error;
    for (const tools::ChunkFileResource& chunk : scripts.chunks) {
      vrk::SymbolTable table;
      for (const std::string& name : chunk.locals) table.Add(vrk::Symbol(name.c_str()));
      vrk::MemoryInputStream input(chunk.body.data(), static_cast<uint32_t>(chunk.body.size()));
      input.SetSymbolTable(&table);
      ::ResourceType* type = chunk.tag == "bpackage" ? static_cast<::ResourceType*>(vm_->GetPackageType())
                                                     : static_cast<::ResourceType*>(vm_->GetGroupType());
      vrk::RefObject* result = nullptr;
      console::test::RunOnEe([&] { result = type->Read(input, vrk::Symbol(chunk.name.c_str())); });
      input.SetSymbolTable(nullptr);
      ASSERT_NE(result, nullptr) << "chunk " << chunk.tag << " " << chunk.name;
      loaded_.emplace_back(result);
    }
  }

  static vrk::ScriptClass* Class(const char* package, const char* name) {
    vrk::ScriptClass* cls = vrk::ScriptPackage::FindClass(vrk::Symbol(package), vrk::Symbol(name));
    EXPECT_NE(cls, nullptr) << name;
    return cls;
  }

  // A creature named name in region with a script of cls.
  static vrk::Creature* Spawn(const char* name, vrk::ScriptClass* cls, vrk::Region* region = nullptr) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.scriptClass = cls;
    setup.region = region;
    auto* creature = new vrk::Creature(setup);
    EXPECT_NE(creature, nullptr);
    return creature;
  }

  // The function named name of cls or its nearest ancestor that has one.
  static vrk::ScriptFunction* Function(vrk::ScriptClass* cls, const char* name) {
    for (; cls; cls = cls->GetParent()) {
      for (int i = 0; i < cls->Functions().GetCount(); ++i) {
        vrk::ScriptFunction& f = cls->Functions()[i];
        if (f.declaration && std::strcmp(f.declaration->name.GetKey().GetText(), name) == 0) return &f;
      }
    }
    ADD_FAILURE() << "no function " << name;
    return nullptr;
  }
  static vrk::ScriptFunction* Function(vrk::ScriptObject* o, const char* name) { return Function(o->GetClass(), name); }
  static uint8_t* VarAddress(const vrk::ScriptObject* o, const char* name) {
    for (const vrk::ScriptClass* c = o->GetClass(); c; c = c->GetParent()) {
      for (const vrk::ScriptVariable& v : c->Variables()) {
        if (std::strcmp(vrk::SymbolManager::s_instance->GetName(v.GetNameIndex()), name) == 0) {
          return o->GetInstanceData() + v.GetOffset();
        }
      }
    }
    ADD_FAILURE() << "no variable " << name;
    return nullptr;
  }
  static int32_t Var(const vrk::ScriptObject* o, const char* name) {
    int32_t w = 0;
    if (const uint8_t* p = VarAddress(o, name)) std::memcpy(&w, p, 4);
    return w;
  }
  // Runs function name on o at once (its result, if any, is not kept).
  static void Call(vrk::ScriptObject* o, const char* name) {
    vrk::CallScriptFunction(o, Function(o, name), 0, nullptr, nullptr);
    vrk::DrainPendingReleases();
  }

  // One frame of the creature passes with a fixed step.
  void Frame(float dt) {
    ++frame_;
    vrk::PrepareCreaturesForTick(1, dt);
    vrk::ProcessCreatures();
    vrk::EndOfTickCreatures();
  }

  void Pin(vrk::GCObject* o) {
    vrk::GarbageCollector::Pin(o);
    pinned_.push_back(o);
  }

  vrk::RefPtr<vrk::ScriptVM> vm_;
  std::vector<vrk::RefPtr<vrk::RefObject>> loaded_;
  std::vector<vrk::GCObject*> pinned_;
  uint32_t frame_ = 100;
};

}  // namespace creature_test
