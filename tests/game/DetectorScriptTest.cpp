// The simple detector and the signal face against level scripts: which of
// the script's handlers run as a player comes and goes or touches, and what
// the saved game remembers of first entries and touches.
#include <gtest/gtest.h>

#include <vector>

#include "game/objects/BroadcastGroups.h"
#include "game/objects/ContactReport.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/SignalFace.h"
#include "game/objects/SimpleDetector.h"
#include "support/EeRunner.h"
#include "foundation/String.h"
#include "script/NativeType.h"
#include "script/ScriptVM.h"
#include "scriptsupport/ScriptFixture.h"
#include "game/objects/TriggerVolumes.h"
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
class simpledetectorscript extends basecreaturescript native 0 0
  decl cameraenter(int v) slot 0
  decl firstcameraenter(int v) slot 1
  decl cameraexit(int v) slot 2
  decl playerenter(int v) slot 3
  decl playerenter2(int v) slot 4
  decl firstplayerenter(int v) slot 5
  decl firstplayerenter2(int v) slot 6
  decl playerexit(int v) slot 7
  decl playerexit2(int v) slot 8
end
class signalfacescript extends basecreaturescript native 0 0
  decl touch(int v) slot 0
  decl firsttouch(int v) slot 1
end
package lvl
import native
class Gate extends simpledetectorscript
  state idle
  var int enters
  var int firsts
  var int exits
  func onenter(int v)
    lea.i enters
    ldi enters
    imm 1
    add
    st
    ret
  end
  func onfirst(int v)
    lea.i firsts
    ldi firsts
    imm 1
    add
    st
    ret
  end
  func onexit(int v)
    lea.i exits
    ldi exits
    imm 1
    add
    st
    ret
  end
  dispatch 9
  impl 3 0 onenter
  impl 4 0 onenter
  impl 5 0 onfirst
  impl 6 0 onfirst
  impl 7 0 onexit
  impl 8 0 onexit
end
class Face extends signalfacescript
  state idle
  var int touches
  var int firsts
  func ontouch(int v)
    lea.i touches
    ldi touches
    imm 1
    add
    st
    ret
  end
  func onfirst(int v)
    lea.i firsts
    ldi firsts
    imm 1
    add
    st
    ret
  end
  dispatch 2
  impl 0 0 ontouch
  impl 1 0 onfirst
end
)";

// The level scripts' own types: their objects are creature script objects.
class LevelScriptType : public vrk::NativeType {
 public:
  explicit LevelScriptType(const char* name)
      : NativeType(vrk::SymbolPair(vrk::Symbol("native")), vrk::SymbolPair(vrk::Symbol(name))) {}
  vrk::ScriptObject* CreateObject(vrk::ScriptClass* cls) override { return new vrk::ScriptedObject(cls); }
};

int32_t g_detectable = 1;

// A player that answers the detectability query with g_detectable.
class Player : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::DetectabilityQuery::kId) return false;
    m.Payload<game::DetectabilityQuery>()->detectable = g_detectable;
    return true;
  }
};
vrk::Behavior* PlayerFactory(vrk::Creature*) { return new Player; }

// The player's own behaviour as the signal face knows it: by its type name.
class NamedPlayer : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override { return vrk::String("player"); }
};
vrk::Behavior* NamedPlayerFactory(vrk::Creature*) { return new NamedPlayer; }

class PeripheryScripts : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override {
    OpenScripts();
    for (vrk::NativeType* type : {vrk::NewCreatureType(), vrk::NewBaseCreatureScriptType(),
                                  static_cast<vrk::NativeType*>(new LevelScriptType("simpledetectorscript")),
                                  static_cast<vrk::NativeType*>(new LevelScriptType("signalfacescript"))}) {
      vm_->AddNativeType(type);
    }
    vrk::ClearCreatureLists();
    vrk::InstallCreatureFrameCounter(&frame_);
    Load(kScripts);
    g_detectable = 1;
  }
  void TearDown() override {
    if (player_ != nullptr) vrk::RemovePlayerCreature(player_);
    game::BroadcastGroups::ClearAll();
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    vrk::ClearCreatureLists();
    vrk::InstallCreatureFrameCounter(nullptr);
    CloseScripts();
  }
  vrk::Creature* Detector() {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("gate");
    setup.scriptClass = Class("lvl", "Gate");
    setup.mainBehavior = game::FindObjectBehaviorFactory("simpledetector");
    setup.parameters = &shape_;
    vrk::Creature::s_deferInitialisation = true;
    auto* creature = new vrk::Creature(setup);
    vrk::Creature::s_deferInitialisation = false;
    creature->Initialise(vrk::StateReader::Empty());
    return creature;
  }
  void PlacePlayer(float x) {
    if (player_ == nullptr) {
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("player");
      setup.mainBehavior = &PlayerFactory;
      player_ = new vrk::Creature(setup);
      vrk::AddPlayerCreature(player_);
    }
    player_->SetPosition(vrk::Vector4(x, 0, 0, 1));
  }
  // A new frame: a creature is processed once a frame.
  void Tick(vrk::Creature* c, float dt) {
    ++frame_;
    float step = dt;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &step));
  }
  static game::SimpleDetector* Of(vrk::Creature* c) { return static_cast<game::SimpleDetector*>(c->GetMainBehavior()); }
  vrk::Creature* player_ = nullptr;
  uint32_t frame_ = 100;
  game::TriggerVolumeParameters shape_{1, 0.0f, 0.0f, 0.0f, 5.0f};  // a sphere of radius 5
};

TEST_F(PeripheryScripts, ADetectorCallsTheEnterPairsOnceAndTheFirstPairOnlyOnce) {
  vrk::Creature* gate = Detector();
  vrk::ScriptObject* o = gate->GetScriptObject();
  ASSERT_NE(o, nullptr);
  struct Step {
    const char* what;
    float x;
    int32_t detectable;
    float dt;
    int enters, firsts, exits;
  };
  const Step steps[] = {
      {"the first tick checks at once", 1.0f, 1, 0.0f, 2, 2, 0},
      {"inside again: no call", 1.0f, 1, 0.2f, 2, 2, 0},
      {"within a tenth of a second nothing is checked", 9.0f, 1, 0.05f, 2, 2, 0},
      {"left", 9.0f, 1, 0.1f, 2, 2, 2},
      {"back: enter, not first", 0.0f, 1, 0.2f, 4, 2, 2},
      {"undetectable inside counts as outside", 0.0f, 0, 0.2f, 4, 2, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    PlacePlayer(s.x);
    g_detectable = s.detectable;
    Tick(gate, s.dt);
    EXPECT_EQ(Var(o, "enters"), s.enters);
    EXPECT_EQ(Var(o, "firsts"), s.firsts);
    EXPECT_EQ(Var(o, "exits"), s.exits);
  }
  EXPECT_FALSE(Of(gate)->IsCameraInside()) << "without a camera the camera is outside";
}

TEST_F(PeripheryScripts, ASavedFirstEntryIsNotAnnouncedAgain) {
  vrk::Creature* first = Detector();
  PlacePlayer(0.0f);
  Tick(first, 0.0f);
  uint8_t bytes[4] = {};
  vrk::StateWriter writer(bytes, sizeof(bytes));
  Of(first)->SaveState(writer);
  ASSERT_EQ(writer.GetOffset(), 2u);
  EXPECT_EQ(bytes[0], 0) << "the camera never entered";
  EXPECT_EQ(bytes[1], 1);
  vrk::Creature* again = Detector();
  vrk::StateReader reader(bytes, 2);
  Of(again)->RestoreState(&shape_, reader);
  Tick(again, 0.0f);
  EXPECT_EQ(Var(again->GetScriptObject(), "enters"), 2);
  EXPECT_EQ(Var(again->GetScriptObject(), "firsts"), 0);
}

// ---- signal face ----

TEST_F(PeripheryScripts, ASignalFaceRunsTouchForEveryPlayerContactAndFirstTouchOncePerGame) {
  console::test::RunOnEe([this] {
    game::SignalFaceParameters size{2.0f, 3.0f};
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("face");
    setup.scriptClass = Class("lvl", "Face");
    setup.mainBehavior = game::FindObjectBehaviorFactory("signalface");
    setup.parameters = &size;
    vrk::Creature::s_deferInitialisation = true;
    auto* face = new vrk::Creature(setup);
    vrk::Creature::s_deferInitialisation = false;
    face->Initialise(vrk::StateReader::Empty());
    auto* behaviour = static_cast<game::SignalFace*>(face->GetMainBehavior());
    ASSERT_NE(behaviour->GetFace(), nullptr);

    vrk::CreatureSetup p;
    p.name = vrk::Symbol("hero");
    p.mainBehavior = &NamedPlayerFactory;
    vrk::Creature* hero = new vrk::Creature(p);
    vrk::CreatureSetup n;
    n.name = vrk::Symbol("rat");
    vrk::Creature* rat = new vrk::Creature(n);

    std::vector<game::ContactRecord> contacts(3);
    contacts[0].touching = hero;
    contacts[1].touching = rat;
    contacts[2].touching = hero;
    game::ContactReport report;
    report.count = 3;
    report.contacts = contacts.data();
    EXPECT_TRUE(face->SendMessage(vrk::CreatureMessage(game::kContactMessageId, 0, &report)));
    vrk::ScriptObject* o = face->GetScriptObject();
    EXPECT_EQ(Var(o, "touches"), 2) << "each contact with the player, none with the rat";
    EXPECT_EQ(Var(o, "firsts"), 1);
    EXPECT_TRUE(behaviour->WasTouched());

    uint8_t bytes[2] = {};
    vrk::StateWriter writer(bytes, sizeof(bytes));
    behaviour->SaveState(writer);
    ASSERT_EQ(writer.GetOffset(), 1u);
    EXPECT_EQ(bytes[0], 1);
    vrk::StateReader reader(bytes, 1);
    behaviour->RestoreState(&size, reader);
    SetVar(o, "firsts", 0);
    report.count = 1;
    EXPECT_TRUE(face->SendMessage(vrk::CreatureMessage(game::kContactMessageId, 0, &report)));
    EXPECT_EQ(Var(o, "firsts"), 0) << "a restored game that saw the touch does not run it again";
    EXPECT_EQ(Var(o, "touches"), 3);
  });
}

}  // namespace
