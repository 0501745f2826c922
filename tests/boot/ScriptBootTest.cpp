// Compiled scripts on the sample disc: the start-up creates the garbage
// collector and the script VM, the code bigfile "MPCode" of the archive brings
// package "sample" with its class Beacon, and its code runs: a function
// called from native code, and a state whose entry function pulses every
// half second.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/GameApplication.h"
#include "foundation/Alloc.h"
#include "foundation/GarbageCollector.h"
#include "platform/ChunkFileLoader.h"
#include "platform/FileSystem.h"
#include "platform/PS2System.h"
#include "platform/StreamManager.h"
#include "SampleDisc.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "script/ScriptVM.h"
#include "support/EeRunner.h"

namespace {

namespace fs = std::filesystem;

vrk::ScriptFunction* FunctionNamed(vrk::ScriptClass* cls, const char* name) {
  for (vrk::ScriptFunction& f : cls->Functions()) {
    const vrk::ScriptFunctionDecl* decl = f.declaration.get();
    if (decl && std::strcmp(decl->name.GetKey().GetText(), name) == 0) return &f;
  }
  return nullptr;
}

int32_t Variable(vrk::ScriptObject* object, const char* name) {
  for (const vrk::ScriptVariable& v : object->GetClass()->Variables()) {
    if (vrk::Symbol(name).GetIndex() != v.GetNameIndex()) continue;
    int32_t value = 0;
    std::memcpy(&value, object->GetInstanceData() + v.GetOffset(), 4);
    return value;
  }
  ADD_FAILURE() << "no variable " << name;
  return 0;
}

TEST(ScriptBoot, TheSampleScriptsLoadFromTheArchiveAndRun) {
  const fs::path host = boot_test::UseSampleDisc("vx_script_boot");

  console::test::RunOnEe([] {
    boot_test::BootSkirmishFromDisc();
    Application* app = CreateGameApplication();
    ASSERT_NE(app, nullptr);
    auto* game = static_cast<GameApplication*>(app);
    ASSERT_EQ(game->Init(), 1);
    ASSERT_NE(vrk::GarbageCollector::Get(), nullptr);
    ASSERT_NE(game->GetScriptVM(), nullptr);
    EXPECT_EQ(vrk::ScriptVM::Get(), game->GetScriptVM());

    StreamManager* manager = GetStreamManager();
    ChunkFileLoader* loader = manager->OpenChunkFile("MPCode");
    ASSERT_NE(loader, nullptr);
    for (int i = 0; i < 200000 && loader->state < ChunkFileLoader::kDone; ++i) {
      if (manager->Update() == 0) FileSpin();
    }
    ASSERT_EQ(loader->state, ChunkFileLoader::kDone);

    vrk::ScriptClass* beacon = vrk::ScriptVM::FindClass(vrk::Symbol("sample"), vrk::Symbol("Beacon"));
    ASSERT_NE(beacon, nullptr);
    EXPECT_TRUE(beacon->IsBound());

    // Native code calls a script function: 1 + ... + 10.
    vrk::ScriptFunction* sum = FunctionNamed(beacon, "Sum");
    ASSERT_NE(sum, nullptr);
    auto* slots = static_cast<int32_t*>(vrk::Alloc::s_defAllocator->Alloc(8, 0));
    slots[0] = 10;
    slots[1] = 0;
    vrk::ScriptObject* object = beacon->CreateObject();
    ASSERT_NE(object, nullptr);
    vrk::GarbageCollector::Pin(object);
    vrk::CallScriptFunction(object, sum, 1, &slots[0], &slots[1]);
    EXPECT_EQ(slots[1], 55);
    vrk::Alloc::s_defAllocator->Free(slots);

    // Entering state "pulsing" pulses at once, then every half second.
    object->Start();
    EXPECT_EQ(Variable(object, "pulses"), 0);
    object->SetState(1);
    EXPECT_EQ(object->GetState(), 1);
    EXPECT_EQ(Variable(object, "pulses"), 1);
    for (int frame = 0; frame < 10; ++frame) object->ContinueExec(0.25f);  // 2.5 s
    EXPECT_EQ(Variable(object, "pulses"), 6);
    object->StopExec();
    EXPECT_EQ(object->GetState(), 0);

    // Nothing holds the object now: a collection frees it and its hold on
    // the class.
    vrk::GarbageCollector::Unpin(object);
    vrk::GarbageCollector::Get()->Collect();
    delete loader;  // releases the package and the group
    EXPECT_EQ(vrk::ScriptVM::FindClass(vrk::Symbol("sample"), vrk::Symbol("Beacon")), nullptr);
    game->Shutdown();
    EXPECT_EQ(vrk::GarbageCollector::Get(), nullptr);
    EXPECT_EQ(vrk::ScriptVM::Get(), nullptr);
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
