// Helpers of the creature tests: scripts assembled and read into a VM and a
// collector of the test's own, with the "creature" and "basecreaturescript"
// native types registered and a class type whose objects are
// ScriptedObjects. Every creature a test makes is destroyed when it ends.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/NativeType.h"
#include "script/ScriptClass.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"
#include "script/ScriptVM.h"
#include "scriptsupport/ScriptFixture.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureNativeTypes.h"
#include "world/creatures/CreatureWantedNames.h"
#include "world/scripts/ScriptEventSlots.h"
#include "world/scripts/ScriptObjects.h"
#include "world/creatures/StateStream.h"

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

// Empty creature lists that count frames in *frame, for a test of its own.
inline void OpenCreatureLists(uint32_t* frame) {
  vrk::ClearCreatureLists();
  vrk::InstallCreatureFrameCounter(frame);
}
// Destroys every creature the test made and empties the lists again.
inline void CloseCreatureLists() {
  vrk::DestroyAllCreatures();
  vrk::DeletePendingCreatures();
  vrk::ClearCreatureLists();
  vrk::InstallCreatureFrameCounter(nullptr);
}

// A collector, a VM and creature lists of the test's own: OpenCreatures
// and CloseCreatures bracket a test, and every creature it makes is
// destroyed when it ends.
class CreatureFixture : public script_fixture::ScriptFixture {
 protected:
  void OpenCreatures() { OpenCreatureLists(&frame_); }
  void CloseCreatures() { CloseCreatureLists(); }

  // A creature named name in region with a script of cls and, when given,
  // main as its main behaviour. before (when given) runs before the
  // creature initialises (and its script starts).
  static vrk::Creature* Spawn(const char* name, vrk::ScriptClass* cls, vrk::Region* region = nullptr,
                              vrk::BehaviorFactory main = nullptr,
                              const std::function<void(vrk::Creature*)>& before = {}) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.scriptClass = cls;
    setup.region = region;
    setup.mainBehavior = main;
    vrk::Creature::s_deferInitialisation = static_cast<bool>(before);
    auto* creature = new vrk::Creature(setup);
    vrk::Creature::s_deferInitialisation = false;
    EXPECT_NE(creature, nullptr);
    if (creature && before) {
      before(creature);
      creature->Initialise(vrk::StateReader::Empty());
    }
    return creature;
  }

  // One frame of the creatures passes with a fixed step.
  void Frame(float dt) {
    ++frame_;
    vrk::PrepareCreaturesForTick(1, dt);
    vrk::ProcessCreatures();
    vrk::EndOfTickCreatures();
  }

  uint32_t frame_ = 100;
};

class CreatureScripts : public CreatureFixture {
 protected:
  void SetUp() override {
    OpenScripts();
    for (vrk::NativeType* type : {vrk::NewCreatureType(), vrk::NewBaseCreatureScriptType(),
                                  static_cast<vrk::NativeType*>(new ScriptedTestType)}) {
      vm_->AddNativeType(type);
    }
    OpenCreatures();
    vrk::g_creatureEventSlotNoArg = -1;
    vrk::g_creatureEventSlotTimer = -1;
  }
  void TearDown() override {
    CloseCreatures();
    vrk::ClearWantedNames();
    EXPECT_EQ(vrk::GetProcessList().GetCount(), 0);
    EXPECT_EQ(vrk::GetTickList().GetCount(), 0);
    CloseScripts();
    vrk::g_creatureEventSlotNoArg = -1;
    vrk::g_creatureEventSlotTimer = -1;
  }

  // Assembles the native package and source and reads every chunk on the
  // EE; the test fails on any error.
  void Load(const char* source) { ScriptFixture::Load(std::string(kNativePackage) + source); }

  // Runs function name on o at once (its result, if any, is not kept).
  static void Call(vrk::ScriptObject* o, const char* name) {
    vrk::CallScriptFunction(o, Function(o, name), 0, nullptr, nullptr);
    vrk::DrainPendingReleases();
  }
};

}  // namespace creature_test
