// Dispatchers: game events, destroyed notices and name notices queued during
// a tick reach the level script's hooks at its end, in order; kinds that
// concern nobody are dropped; "Dominated " names lose the prefix; without a
// dispatcher script nothing is queued; pending events survive a save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/Dispatcher.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ObjectBehaviors.h"
#include "script/NativeType.h"
#include "script/ScriptVM.h"
#include "scriptsupport/ScriptFixture.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureNativeTypes.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"
#include "world/scripts/ScriptObjects.h"

namespace {

const char* const kScripts = R"(
package native
class creature native 4 4
  native GetScriptObject() -> object<null>
end
class basecreaturescript native 0 0
end
class dispatcherscript extends basecreaturescript native 0 0
  decl cinematicstarted(int v) slot 0
  decl cinematicended(int v) slot 1
  decl gameevent(int v) slot 2
  decl secondevent(int v) slot 3
  decl dominated(int v) slot 4
  decl unused(int v) slot 5
  decl cinematiccommand(int v) slot 6
  decl statechanged(int v) slot 7
  decl noticea(int v) slot 8
  decl playerevent(int v) slot 9
  decl destroyed(int v) slot 10
  decl noticee(int v) slot 11
end
package lvl
import native
class Level extends dispatcherscript
  state idle
  var int events
  var int lastevent
  var int lastdominated
  var int destroyed
  var int lastdestroyed
  var int order
  func onevent(int v)
    lea.i events
    ldi events
    imm 1
    add
    st
    lea.i lastevent
    ldl v
    st
    ret
  end
  func ondominated(int v)
    lea.i lastdominated
    ldl v
    st
    ret
  end
  func ondestroyed(int v)
    lea.i destroyed
    ldi destroyed
    imm 1
    add
    st
    lea.i lastdestroyed
    ldl v
    st
    lea.i order
    ldi events
    st
    ret
  end
  dispatch 12
  impl 2 0 onevent
  impl 4 0 ondominated
  impl 10 0 ondestroyed
end
)";

// The level scripts' own type: its objects are creature script objects.
class DispatcherScriptType : public vrk::NativeType {
 public:
  DispatcherScriptType()
      : NativeType(vrk::SymbolPair(vrk::Symbol("native")), vrk::SymbolPair(vrk::Symbol("dispatcherscript"))) {}
  vrk::ScriptObject* CreateObject(vrk::ScriptClass* cls) override { return new vrk::ScriptedObject(cls); }
};

class Dispatchers : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override {
    OpenScripts();
    for (vrk::NativeType* type : {vrk::NewCreatureType(), vrk::NewBaseCreatureScriptType(),
                                  static_cast<vrk::NativeType*>(new DispatcherScriptType)}) {
      vm_->AddNativeType(type);
    }
    vrk::ClearCreatureLists();
    vrk::InstallCreatureFrameCounter(&frame_);
    Load(kScripts);
  }
  void TearDown() override {
    game::BroadcastGroups::ClearAll();
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    vrk::ClearCreatureLists();
    vrk::InstallCreatureFrameCounter(nullptr);
    CloseScripts();
  }
  vrk::Creature* Spawn(const char* name, vrk::ScriptClass* cls, vrk::BehaviorFactory main,
                       vrk::StateReader* saved = nullptr) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.scriptClass = cls;
    setup.mainBehavior = main;
    vrk::Creature::s_deferInitialisation = true;
    auto* creature = new vrk::Creature(setup);
    vrk::Creature::s_deferInitialisation = false;
    creature->Initialise(saved != nullptr ? *saved : vrk::StateReader::Empty());
    return creature;
  }
  vrk::Creature* Dispatcher(vrk::StateReader* saved = nullptr) {
    return Spawn("dispatch", Class("lvl", "Level"), game::FindObjectBehaviorFactory("dispatcher"), saved);
  }
  static void Event(vrk::Creature* about, int32_t kind) {
    game::GameEvent event(about, 8, kind);
    game::BroadcastGroups::SendToGroup4(vrk::CreatureMessage(game::GameEvent::kId, game::GameEvent::kMode, &event),
                                        nullptr);
  }
  static void Destroyed(vrk::Creature* c) {
    game::DestroyedNotification notice;
    notice.creature = c;
    notice.name = c->GetName();
    game::BroadcastGroups::Send(vrk::CreatureMessage(game::DestroyedNotification::kId, 1, &notice), nullptr,
                                game::BroadcastGroups::kDestroyed);
  }
  void Frame() {
    ++frame_;
    vrk::PrepareCreaturesForTick(1, 0.1f);
    vrk::ProcessCreatures();
    vrk::EndOfTickCreatures();
  }
  static game::Dispatcher* Of(vrk::Creature* c) { return static_cast<game::Dispatcher*>(c->GetMainBehavior()); }

  uint32_t frame_ = 100;
};

TEST_F(Dispatchers, EventsOfATickReachTheScriptAtItsEnd) {
  vrk::Creature* d = Dispatcher();
  vrk::ScriptObject* o = d->GetScriptObject();
  ASSERT_NE(o, nullptr);
  vrk::Creature* crate = Spawn("crate", nullptr, nullptr);
  vrk::Creature* other = Spawn("barrel", nullptr, nullptr);
  Destroyed(other);
  Event(crate, 4);
  Event(crate, 7);
  Event(other, 4);
  EXPECT_EQ(Var(o, "events"), 0) << "nothing before the end of the tick";
  EXPECT_EQ(Of(d)->GetPendingCount(), 4);
  Frame();
  EXPECT_EQ(Var(o, "events"), 2) << "kind 7 concerns nobody";
  EXPECT_EQ(Var(o, "lastevent"), vrk::Symbol("barrel").GetIndex());
  EXPECT_EQ(Var(o, "destroyed"), 1);
  EXPECT_EQ(Var(o, "lastdestroyed"), vrk::Symbol("barrel").GetIndex());
  EXPECT_EQ(Var(o, "order"), 2) << "game events go before destroyed notices";
  EXPECT_EQ(Of(d)->GetPendingCount(), 0);
  Frame();
  EXPECT_EQ(Var(o, "events"), 2) << "each event once";
}

TEST_F(Dispatchers, DominatedNamesLoseTheirPrefix) {
  vrk::Creature* d = Dispatcher();
  vrk::ScriptObject* o = d->GetScriptObject();
  const struct {
    const char* name;
    const char* passed;
  } cases[] = {{"Dominated Alpha", "Alpha"}, {"Bravo", "Bravo"}, {"Dominated", "Dominated"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    vrk::Creature* base = Spawn(k.name, nullptr, nullptr);
    Event(base, 35);
    Frame();
    EXPECT_EQ(Var(o, "lastdominated"), vrk::Symbol(k.passed).GetIndex());
  }
}

TEST_F(Dispatchers, WithoutADispatcherScriptNothingIsQueued) {
  vrk::Creature* d = Spawn("dispatch", nullptr, game::FindObjectBehaviorFactory("dispatcher"));
  vrk::Creature* crate = Spawn("crate", nullptr, nullptr);
  game::GameEvent event(crate, 8, 4);
  EXPECT_FALSE(d->SendMessage(vrk::CreatureMessage(game::GameEvent::kId, 0, &event)));
  EXPECT_EQ(Of(d)->GetPendingCount(), 0);
}

TEST_F(Dispatchers, PendingEventsAndNamesSurviveASave) {
  vrk::Creature* d = Dispatcher();
  vrk::Creature* crate = Spawn("crate", nullptr, nullptr);
  Event(crate, 4);
  Destroyed(crate);  // destroyed notices are not saved
  uint8_t bytes[256] = {};
  vrk::StateWriter writer(bytes, sizeof(bytes));
  writer.WriteBool(false);
  Of(d)->SaveState(writer);
  ASSERT_FALSE(writer.Overflowed());
  vrk::StateReader reader(bytes, writer.GetOffset());
  vrk::Creature* back = Dispatcher(&reader);
  EXPECT_EQ(Of(back)->GetPendingCount(), 1);
  Frame();
  vrk::ScriptObject* o = back->GetScriptObject();
  EXPECT_EQ(Var(o, "events"), 1);
  EXPECT_EQ(Var(o, "lastevent"), vrk::Symbol("crate").GetIndex());
  EXPECT_EQ(Var(o, "destroyed"), 0);
}

TEST_F(Dispatchers, DamagedSavedCountsAreRefused) {
  uint8_t bytes[16] = {};
  vrk::StateWriter writer(bytes, sizeof(bytes));
  writer.WriteBool(false);
  writer.WriteInt(0x7FFFFFFF);  // events
  vrk::StateReader reader(bytes, writer.GetOffset());
  vrk::Creature* back = Dispatcher(&reader);
  EXPECT_EQ(Of(back)->GetPendingCount(), 0);
}

}  // namespace
