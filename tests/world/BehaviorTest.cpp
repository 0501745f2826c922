// Behaviours: how Creature::AddBehavior links, chooses the main behaviour,
// initialises and restores; state chains replaced and destroyed deepest
// first; script proxies; the behaviour registry; and a behaviour's state
// saved and restored through a creature's save-state stream, including
// states cut off by the end of their buffer and states too large for it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BehaviorRecorder.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/scripts/ScriptObjects.h"

namespace {

using behavior_test::Log;
using behavior_test::MakeRecorder;
using behavior_test::Recorder;
using behavior_test::RecorderParams;
using behavior_test::Spawn;
using vrk::Behavior;
using vrk::Creature;
using vrk::Symbol;

RecorderParams R(char tag) {
  RecorderParams p;
  p.tag = tag;
  return p;
}

Behavior* MakeNothing(Creature*) { return nullptr; }

using BehaviorTest = behavior_test::CreatureTest;

TEST_F(BehaviorTest, AddBehaviorLinksDecidesTheMainBehaviourThenInitialisesAndRestores) {
  struct Case {
    const char* what;
    bool hasMain;
    bool withContainer;
    bool becomesMain;
  };
  const Case cases[] = {
      {"the first behaviour without a container becomes the main one", false, false, true},
      {"a second behaviour without a container does not", true, false, false},
      {"a behaviour with a container never does, even as the first", false, true, false},
      {"nor beside a main behaviour", true, true, false},
  };
  console::test::RunOnEe([&] {
    static const int kClassData = 7;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      RecorderParams main = R('M');
      Creature* creature = Spawn(c.hasMain ? &main : nullptr);
      Behavior* const mainBefore = creature->GetMainBehavior();
      auto* container = c.withContainer ? new vrk::CreatureScriptObject(nullptr) : nullptr;
      Log().clear();
      RecorderParams added = R('N');
      auto* b = static_cast<Recorder*>(creature->AddBehavior(&MakeRecorder, &added, &kClassData, nullptr, container));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->GetOwner(), creature);
      EXPECT_EQ(b->GetFactory(), &MakeRecorder);
      EXPECT_EQ(b->GetClassData(), &kClassData);
      EXPECT_EQ(b->GetContainer(), container);
      EXPECT_EQ(creature->GetMainBehavior(), c.becomesMain ? b : mainBefore);
      // Linked and chosen before Initialise runs; restored after it.
      EXPECT_EQ(b->ownerAtInit_, creature);
      EXPECT_EQ(b->wasMainAtInit_, c.becomesMain);
      EXPECT_EQ(Log(), (std::vector<std::string>{"N:init", "N:restore"}));
      if (!c.becomesMain) {
        console::Ptr32<Behavior> link = b;
        vrk::DestroyBehaviorChain(link);
      }
      delete creature;
      delete container;
      Log().clear();
    }
    // No factory, or a factory that makes nothing: nothing is added.
    Creature* creature = Spawn(nullptr);
    EXPECT_EQ(creature->AddBehavior(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(creature->AddBehavior(&MakeNothing, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(creature->GetMainBehavior(), nullptr);
    delete creature;
  });
}

TEST_F(BehaviorTest, SetStateReplacesTheStateChainDeepestFirst) {
  console::test::RunOnEe([] {
    static const int kClassData = 3;
    RecorderParams main = R('M');
    vrk::CreatureSetup setup;
    setup.mainBehavior = &MakeRecorder;
    setup.parameters = &main;
    setup.classData = &kClassData;
    Creature* creature = new Creature(setup);
    Behavior* head = creature->GetMainBehavior();
    ASSERT_NE(head, nullptr);

    // The first state: links copied from the behaviour that sets it.
    RecorderParams a = R('A');
    Log().clear();
    Behavior* first = head->SetState(&MakeRecorder, &a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(head->GetNext(), first);
    EXPECT_EQ(first->GetOwner(), creature);
    EXPECT_EQ(first->GetFactory(), head->GetFactory());
    EXPECT_EQ(first->GetClassData(), &kClassData);
    EXPECT_EQ(first->GetContainer(), nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"A:init", "A:restore"}));

    // Three deep: every one is marked dying, shut down and deleted, the
    // deepest first, before the new state is made.
    RecorderParams b = R('B');
    RecorderParams c = R('C');
    first->SetState(&MakeRecorder, &b)->SetState(&MakeRecorder, &c);
    RecorderParams d = R('D');
    Log().clear();
    Behavior* replaced = head->SetState(&MakeRecorder, &d);
    EXPECT_EQ(Log(), (std::vector<std::string>{"C:shutdown", "C:delete", "B:shutdown", "B:delete", "A:shutdown",
                                               "A:delete", "D:init", "D:restore"}));
    EXPECT_EQ(head->GetNext(), replaced);
    EXPECT_EQ(replaced->GetNext(), nullptr);

    // A factory that makes nothing leaves no state.
    EXPECT_EQ(head->SetState(&MakeNothing, nullptr), nullptr);
    EXPECT_EQ(head->GetNext(), nullptr);

    // The creature's behaviours go the same way when it goes.
    head->SetState(&MakeRecorder, &a);
    Log().clear();
    delete creature;
    EXPECT_EQ(Log(), (std::vector<std::string>{"A:shutdown", "A:delete", "M:shutdown", "M:delete"}));
  });
}

TEST_F(BehaviorTest, AScriptProxyIsMadeOnceAndOutlivesItsBehaviourSafely) {
  console::test::RunOnEe([] {
    Creature* creature = Spawn(nullptr);
    auto* script = new vrk::CreatureScriptObject(nullptr);
    script->SetOwner(creature);
    RecorderParams p = R('S');
    Behavior* started = script->StartBehavior(&MakeRecorder, &p);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->GetContainer(), script);
    EXPECT_EQ(creature->GetMainBehavior(), nullptr);

    vrk::BehaviorTask* task = started->CreateScriptProxy();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(vrk::MakeBehaviorTask(started), task) << "one proxy per behaviour";
    EXPECT_TRUE(task->IsRunning());
    started->SetInactive();
    EXPECT_FALSE(task->IsRunning());

    // Destroyed from the script: the container forgets it and the proxy
    // reads it as gone.
    Log().clear();
    started->DestroyFromScript();
    EXPECT_EQ(Log(), (std::vector<std::string>{"S:shutdown", "S:delete"}));
    EXPECT_TRUE(script->GetStartedBehaviors().empty());
    EXPECT_EQ(task->GetBehavior(), nullptr);
    EXPECT_FALSE(task->IsRunning());
    task->Kill();  // nothing left to kill
    delete task;
    delete script;
    delete creature;
  });
}

TEST_F(BehaviorTest, TheRegistryKeepsFirstFactoriesAndClassAliases) {
  console::test::RunOnEe([] {
    auto other = [](Creature*) -> Behavior* { return new Recorder; };
    vrk::BehaviorFactory otherFactory = other;
    vrk::BehaviorRegistry::Create();
    vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
    ASSERT_NE(registry, nullptr);

    struct Registration {
      const char* name;
      vrk::BehaviorFactory factory;
      int result;
    };
    const Registration registrations[] = {
        {"recorder", &MakeRecorder, 1},
        {"recorder", otherFactory, 1},  // ignored: the first stays
        {"other", otherFactory, 1},
        {"", &MakeRecorder, 0},
        {"nofactory", nullptr, 0},
    };
    for (const Registration& r : registrations) {
      EXPECT_EQ(vrk::RegisterBehaviorFactory(registry, Symbol(r.name), r.factory), r.result) << r.name;
    }
    struct Lookup {
      const char* name;
      vrk::BehaviorFactory expected;
    };
    const Lookup lookups[] = {
        {"recorder", &MakeRecorder}, {"other", otherFactory}, {"", nullptr}, {"nofactory", nullptr}, {"missing", nullptr}};
    for (const Lookup& l : lookups) {
      EXPECT_EQ(vrk::BehaviorRegistry::FindFactory(registry, Symbol(l.name)), l.expected) << l.name;
      EXPECT_EQ(vrk::BehaviorRegistry::FindFactory(Symbol(l.name)), l.expected) << l.name;
    }
    EXPECT_EQ(registry->GetFactoryCount(), 2);

    // Aliases: set, replaced, removed; absent ones read empty.
    vrk::BehaviorRegistry::SetAlias(registry, Symbol("turret_a"), Symbol("recorder"));
    vrk::BehaviorRegistry::SetAlias(registry, Symbol("turret_b"), Symbol("recorder"));
    vrk::BehaviorRegistry::SetAlias(registry, Symbol("turret_b"), Symbol("other"));
    EXPECT_EQ(vrk::BehaviorRegistry::FindAlias(registry, Symbol("turret_a")), Symbol("recorder"));
    EXPECT_EQ(vrk::BehaviorRegistry::FindAlias(registry, Symbol("turret_b")), Symbol("other"));
    EXPECT_TRUE(vrk::BehaviorRegistry::FindAlias(registry, Symbol("turret_c")).IsEmpty());
    vrk::BehaviorRegistry::RemoveAlias(registry, Symbol("turret_a"));
    vrk::BehaviorRegistry::RemoveAlias(registry, Symbol("turret_c"));
    EXPECT_TRUE(registry->GetAlias(Symbol("turret_a")).IsEmpty());
    EXPECT_EQ(registry->GetAliasCount(), 1);

    // Behaviours made by name are linked and initialised like any other.
    Creature* creature = Spawn(nullptr);
    RecorderParams p = R('R');
    Behavior* made = vrk::CreateBehaviorByName(creature, Symbol("recorder"), &p, nullptr, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(creature->GetMainBehavior(), made);
    EXPECT_EQ(made->GetFactory(), &MakeRecorder);
    EXPECT_EQ(vrk::CreateBehaviorByName(creature, Symbol("missing"), &p, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(vrk::CreateBehaviorByName(nullptr, Symbol("recorder"), &p, nullptr, nullptr, nullptr), nullptr);
    delete creature;

    vrk::BehaviorRegistry::Destroy();
    EXPECT_EQ(vrk::BehaviorRegistry::Get(), nullptr);
    // Without a registry nothing is found or registered.
    EXPECT_EQ(vrk::BehaviorRegistry::FindFactory(Symbol("recorder")), nullptr);
    EXPECT_EQ(vrk::RegisterBehaviorFactory(nullptr, Symbol("recorder"), &MakeRecorder), 0);
    EXPECT_TRUE(vrk::BehaviorRegistry::FindAlias(nullptr, Symbol("turret_b")).IsEmpty());
  });
}

TEST_F(BehaviorTest, TheEngineTypesChooseWhetherTheirCreatureIsProcessed) {
  struct Case {
    const char* name;
    bool processHook;
    bool hookDisabled;
    bool forced;
    bool answersProcess;
  };
  const Case cases[] = {
      {"donothing", false, true, false, false},
      {"donothing_lit", false, true, false, false},
      {"donothing_process_lit", true, false, false, true},
      {"donothing_nosimcull", true, false, true, false},
      {"dumbanimated", true, false, false, true},
  };
  console::test::RunOnEe([&] {
    EXPECT_EQ(vrk::RegisterEngineBehaviors(), 0) << "no registry yet";
    vrk::BehaviorRegistry::Create();
    const int registered = vrk::RegisterEngineBehaviors();
    EXPECT_GT(registered, 0);
    EXPECT_EQ(registered, vrk::BehaviorRegistry::Get()->GetFactoryCount()) << "every engine type is a name of its own";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      vrk::CreatureSetup setup;
      setup.mainBehavior = vrk::BehaviorRegistry::FindFactory(Symbol(c.name));
      ASSERT_NE(setup.mainBehavior, nullptr);
      Creature* creature = new Creature(setup);
      const uint32_t state = creature->GetStateWord();
      EXPECT_EQ((state & Creature::kProcessHook) != 0, c.processHook);
      EXPECT_EQ((state & Creature::kProcessHookDisabled) != 0, c.hookDisabled);
      EXPECT_EQ((state & Creature::kForceProcess) != 0, c.forced);
      float step = 0.1f;
      EXPECT_EQ(creature->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 1, &step)), c.answersProcess);
      EXPECT_STREQ(creature->GetMainBehavior()->GetTypeName().CStr(), "NO NAME");
      delete creature;
    }
    vrk::BehaviorRegistry::Destroy();
  });
}

// ---------------------------------------------------------------------------
// Saved state

// A behaviour with state of its own; every value differs from its default.
class Stateful : public Behavior {
 public:
  static constexpr bool kArmed = false;
  static constexpr int32_t kAmmo = 10;
  static constexpr float kHeat = 0.5f;
  static const vrk::Vector3& Aim() {
    static const vrk::Vector3 aim(0.0f, 0.0f, 1.0f, 0.0f);
    return aim;
  }
  static const vrk::String& Label() {
    static const vrk::String label("idle");
    return label;
  }

  vrk::String GetTypeName() const override { return vrk::String("stateful"); }
  void RestoreState(const void*, vrk::StateReader& reader) override {
    armed = reader.ReadBool(kArmed);
    ammo = reader.ReadInt(kAmmo);
    heat = reader.ReadFloat(kHeat);
    reader.ReadVector3(aim, Aim());
    reader.ReadString(label, Label());
  }
  void SaveState(vrk::StateWriter& writer) override {
    writer.WriteBool(armed);
    writer.WriteInt(ammo);
    writer.WriteFloat(heat);
    writer.WriteVector3(aim);
    writer.WriteString(label);
  }

  bool armed = kArmed;
  int32_t ammo = kAmmo;
  float heat = kHeat;
  vrk::Vector3 aim;
  vrk::String label;
};

Behavior* MakeStateful(Creature*) { return new Stateful; }

Creature* SpawnStateful(bool defer) {
  vrk::CreatureSetup setup;
  setup.mainBehavior = &MakeStateful;
  Creature::s_deferInitialisation = defer;
  auto* creature = new Creature(setup);
  Creature::s_deferInitialisation = false;
  return creature;
}

Stateful& StateOf(Creature* creature) { return *static_cast<Stateful*>(creature->GetMainBehavior()); }

// The saved values and where each ends in the stream: the respawn flag,
// then the main behaviour's values.
struct SavedState {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> ends;  // respawn, armed, ammo, heat, aim, label
};

SavedState SaveSample() {
  Creature* creature = SpawnStateful(false);
  creature->SetFlagWordBits(uint64_t{Creature::kRespawn} << 32);
  Stateful& s = StateOf(creature);
  s.armed = true;
  s.ammo = -77;
  s.heat = 3.25f;
  s.aim = vrk::Vector3(4.0f, -5.0f, 6.5f, 0.0f);
  s.label = vrk::String("tracking");
  SavedState saved;
  saved.bytes.resize(256);
  vrk::StateWriter writer(saved.bytes.data(), static_cast<uint32_t>(saved.bytes.size()));
  creature->SaveInitialisationState(writer);
  EXPECT_FALSE(writer.Overflowed());
  saved.bytes.resize(writer.GetOffset());
  saved.ends = {1, 2, 6, 10, 22, 23 + 8};
  delete creature;
  return saved;
}

// Checks each value of a restored creature: saved when it lay wholly inside
// the first `available` bytes, its default otherwise.
void ExpectRestored(Creature* creature, const SavedState& saved, uint32_t available) {
  auto fits = [&](int i) { return saved.ends[i] <= available; };
  EXPECT_EQ((creature->GetStateWord() & Creature::kRespawn) != 0, fits(0));
  const Stateful& s = StateOf(creature);
  EXPECT_EQ(s.armed, fits(1) ? true : Stateful::kArmed);
  EXPECT_EQ(s.ammo, fits(2) ? -77 : Stateful::kAmmo);
  EXPECT_EQ(s.heat, fits(3) ? 3.25f : Stateful::kHeat);
  const vrk::Vector3 aim = fits(4) ? vrk::Vector3(4.0f, -5.0f, 6.5f, 0.0f) : Stateful::Aim();
  EXPECT_EQ(s.aim.x, aim.x);
  EXPECT_EQ(s.aim.y, aim.y);
  EXPECT_EQ(s.aim.z, aim.z);
  EXPECT_STREQ(s.label.CStr(), fits(5) ? "tracking" : "idle");
}

TEST_F(BehaviorTest, ABehavioursStateRoundTripsThroughTheCreaturesSavedState) {
  console::test::RunOnEe([] {
    const SavedState saved = SaveSample();
    ASSERT_EQ(saved.bytes.size(), saved.ends.back());

    // A fresh creature (the shared empty reader) starts from the defaults.
    Creature* fresh = SpawnStateful(false);
    ExpectRestored(fresh, saved, 0);
    delete fresh;

    testing::internal::CaptureStderr();
    Creature* restored = SpawnStateful(true);
    vrk::StateReader reader(saved.bytes.data(), static_cast<uint32_t>(saved.bytes.size()));
    EXPECT_EQ(restored->Initialise(reader), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(reader.GetOffset(), saved.bytes.size());
    ExpectRestored(restored, saved, static_cast<uint32_t>(saved.bytes.size()));

    // What it saves again is what it was restored from.
    std::vector<uint8_t> again(saved.bytes.size());
    vrk::StateWriter writer(again.data(), static_cast<uint32_t>(again.size()));
    restored->SaveInitialisationState(writer);
    EXPECT_FALSE(writer.Overflowed());
    EXPECT_EQ(again, saved.bytes);
    delete restored;
  });
}

TEST_F(BehaviorTest, ACutOffStateGivesDefaultsFromTheCutOnWithOneReport) {
  console::test::RunOnEe([] {
    const SavedState saved = SaveSample();
    for (uint32_t cut = 0; cut < saved.bytes.size(); ++cut) {
      SCOPED_TRACE("state cut after " + std::to_string(cut) + " bytes");
      // Exactly the bytes the card gave, so a read past them is a fault.
      std::unique_ptr<uint8_t[]> bytes(new uint8_t[cut]);
      std::memcpy(bytes.get(), saved.bytes.data(), cut);
      Creature* creature = SpawnStateful(true);
      vrk::StateReader reader(bytes.get(), cut);
      testing::internal::CaptureStderr();
      EXPECT_EQ(creature->Initialise(reader), 1);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(reader.Failed());
      EXPECT_LE(reader.GetOffset(), cut);
      ExpectRestored(creature, saved, cut);
      // The cut is reported, and the behaviour whose state it cut is named,
      // once each.
      EXPECT_NE(err.find("cut off"), std::string::npos) << err;
      const size_t named = err.find("\"stateful\"");
      if (cut >= saved.ends[0]) {
        EXPECT_NE(named, std::string::npos) << err;
        EXPECT_EQ(err.find("\"stateful\"", named + 1), std::string::npos) << err;
      } else {
        EXPECT_EQ(named, std::string::npos) << "the cut lies before the behaviour's state: " << err;
      }
      delete creature;
    }
  });
}

TEST_F(BehaviorTest, AStateTooLargeForItsBufferWritesWhatFitsAndReports) {
  console::test::RunOnEe([] {
    const SavedState saved = SaveSample();
    constexpr uint8_t kGuard = 0xEE;
    constexpr uint32_t kGuardBytes = 16;
    for (uint32_t capacity = 0; capacity < saved.bytes.size(); ++capacity) {
      SCOPED_TRACE("room for " + std::to_string(capacity) + " bytes");
      // Rebuild the saved creature and save it into too small a buffer.
      Creature* source = SpawnStateful(true);
      vrk::StateReader full(saved.bytes.data(), static_cast<uint32_t>(saved.bytes.size()));
      source->Initialise(full);
      std::vector<uint8_t> buffer(capacity + kGuardBytes, kGuard);
      vrk::StateWriter writer(buffer.data(), capacity);
      testing::internal::CaptureStderr();
      source->SaveInitialisationState(writer);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(writer.Overflowed());
      EXPECT_NE(err.find("does not fit"), std::string::npos) << err;
      EXPECT_LE(writer.GetOffset(), capacity);
      for (uint32_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kGuard) << "byte " << i;
      // Whole values only: what was written reads back as saved values,
      // the rest as defaults.
      uint32_t whole = 0;
      for (uint32_t end : saved.ends) {
        if (end <= capacity) whole = end;
      }
      EXPECT_EQ(writer.GetOffset(), whole);
      Creature* restored = SpawnStateful(true);
      vrk::StateReader reader(buffer.data(), writer.GetOffset());
      testing::internal::CaptureStderr();
      restored->Initialise(reader);
      testing::internal::GetCapturedStderr();
      ExpectRestored(restored, saved, whole);
      delete restored;
      delete source;
    }
  });
}

}  // namespace
