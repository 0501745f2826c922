// Helpers of the execution tests: scripts assembled and read through the
// package and group types into a VM and a collector of the test's own, and
// lookups of functions and variables by name.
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
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptGroup.h"
#include "script/ScriptObject.h"
#include "script/ScriptPackage.h"
#include "ScriptTestSupport.h"
#include "script/ScriptVM.h"
#include "tools/ScriptAssembler.h"

namespace exec_test {

using script_test::Body;

// A few zeroed 32-bit slots in EE memory (results, argument values).
struct EeSlot {
  EeSlot() {
    vrk::Alloc::EnsureInit();
    p = static_cast<int32_t*>(vrk::Alloc::s_defAllocator->Alloc(16, 0));
    std::memset(p, 0, 16);
  }
  ~EeSlot() { vrk::Alloc::s_defAllocator->Free(p); }
  EeSlot(const EeSlot&) = delete;
  EeSlot& operator=(const EeSlot&) = delete;
  int32_t* p;
};

// A VM and a collector of the test's own. Every run must give its scratch
// areas back and leave the active-exec stack empty.
class LoadedScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vrk::GarbageCollector::Get(), nullptr);
    vrk::GarbageCollector::Create();
    vm_ = vrk::RefPtr<vrk::ScriptVM>(new vrk::ScriptVM);
    scratchTop_ = vrk::ScriptScratch::GetTop();
  }
  void TearDown() override {
    EXPECT_EQ(vrk::ScriptScratch::GetTop(), scratchTop_);
    EXPECT_EQ(vrk::GetActiveExecDepth(), 0);
    // Tests that update execs directly free what was released meanwhile.
    vrk::DrainPendingReleases();
    for (vrk::GCObject* o : pinned_) vrk::GarbageCollector::Unpin(o);
    pinned_.clear();
    vrk::GarbageCollector::Get()->Collect();
    loaded_.clear();  // unbinds the classes
    vrk::GarbageCollector::Get()->Collect();
    EXPECT_EQ(vrk::GarbageCollector::Destroy(), 1);
    vm_ = vrk::RefPtr<vrk::ScriptVM>();
  }

  // Assembles source and reads every chunk; the test fails on any error.
  void Load(const char* source) {
    tools::AssembledScripts scripts;
    std::string error;
    ASSERT_TRUE(tools::AssembleScripts(source, &scripts, &error)) << error;
    for (const tools::ChunkFileResource& chunk : scripts.chunks) {
      Body body(chunk);
      ::ResourceType* type = script_test::TypeFor(*vm_, chunk);
      vrk::RefObject* result = script_test::ReadOnEe(type, body.input, vrk::Symbol(chunk.name.c_str()));
      ASSERT_NE(result, nullptr) << "chunk " << chunk.tag << " " << chunk.name;
      loaded_.emplace_back(result);
    }
  }

  static vrk::ScriptClass* Class(const char* package, const char* name) {
    vrk::ScriptClass* cls = vrk::ScriptPackage::FindClass(vrk::Symbol(package), vrk::Symbol(name));
    EXPECT_NE(cls, nullptr) << name;
    return cls;
  }
  // A new object of cls, pinned for the test.
  vrk::ScriptObject* Make(vrk::ScriptClass* cls) {
    vrk::ScriptObject* o = cls ? cls->CreateObject() : nullptr;
    EXPECT_NE(o, nullptr);
    Pin(o);
    return o;
  }
  void Pin(vrk::GCObject* o) {
    if (o == nullptr) return;
    vrk::GarbageCollector::Pin(o);
    pinned_.push_back(o);
  }
  void Unpin(vrk::GCObject* o) {
    for (size_t i = 0; i < pinned_.size(); ++i) {
      if (pinned_[i] != o) continue;
      vrk::GarbageCollector::Unpin(o);
      pinned_.erase(pinned_.begin() + static_cast<long>(i));
      return;
    }
  }
  // The function named name of o's class or the nearest parent that has one.
  static vrk::ScriptFunction* Function(vrk::ScriptObject* o, const char* name) {
    for (vrk::ScriptClass* cls = o->GetClass(); cls; cls = cls->GetParent()) {
      for (int i = 0; i < cls->Functions().GetCount(); ++i) {
        vrk::ScriptFunction& f = cls->Functions()[i];
        if (f.declaration && std::strcmp(f.declaration->name.GetKey().GetText(), name) == 0) return &f;
      }
    }
    ADD_FAILURE() << "no function " << name;
    return nullptr;
  }
  static int VarOffset(const vrk::ScriptObject* o, const char* name) {
    for (const vrk::ScriptClass* c = o->GetClass(); c; c = c->GetParent()) {
      for (const vrk::ScriptVariable& v : c->Variables()) {
        if (std::strcmp(vrk::SymbolManager::s_instance->GetName(v.GetNameIndex()), name) == 0) return v.GetOffset();
      }
    }
    ADD_FAILURE() << "no variable " << name;
    return -1;
  }
  static int32_t Var(const vrk::ScriptObject* o, const char* name) {
    const int offset = VarOffset(o, name);
    int32_t w = 0;
    if (offset >= 0) std::memcpy(&w, o->GetInstanceData() + offset, 4);
    return w;
  }
  static void SetVar(vrk::ScriptObject* o, const char* name, int32_t value) {
    const int offset = VarOffset(o, name);
    if (offset >= 0) std::memcpy(o->GetInstanceData() + offset, &value, 4);
  }
  // A new exec running name on o, pinned for the test.
  vrk::ScriptExec* Start(vrk::ScriptObject* o, const char* name) {
    auto* exec = new vrk::ScriptExec(o, Function(o, name), 0, nullptr, nullptr);
    Pin(exec);
    return exec;
  }

  vrk::RefPtr<vrk::ScriptVM> vm_;
  std::vector<vrk::RefPtr<vrk::RefObject>> loaded_;
  std::vector<vrk::GCObject*> pinned_;
  uint32_t scratchTop_ = 0;
};

// What the counting tasks saw.
struct TaskLog {
  int updates = 0;
  int kills = 0;
  int deleted = 0;
};
inline TaskLog g_tasks;

// A native task that runs until it is killed, counting into g_tasks.
class CountingTask : public vrk::ScriptTask {
 public:
  ~CountingTask() override { ++g_tasks.deleted; }
  bool IsRunning() override { return running_; }
  void Kill() override {
    ++g_tasks.kills;
    running_ = false;
  }
  void Update(float) override { ++g_tasks.updates; }

 private:
  bool running_ = true;
};

// A latent native that starts a counting task.
inline vrk::ScriptTask* StartCountingTask(vrk::ScriptObject*, int32_t, int32_t*) { return new CountingTask; }

}  // namespace exec_test
