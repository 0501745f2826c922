// Breakable objects: damage by armour class and type, damage states begun in
// order as health falls, contacts and weakness, draining, the destruction
// sequence and its notices, and saving and restoring.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "GameFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/Damageable.h"
#include "game/objects/RandomSpawn.h"
#include "game/objects/ManagedEffects.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/ObjectBehaviors.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"

namespace {

struct Heard {
  std::vector<int32_t> eventKinds;
  std::vector<vrk::Symbol> destroyed;
};

// A member of the game-event and destroyed-notice groups.
class Listener : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { heard_ = static_cast<Heard*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == game::GameEvent::kId) heard_->eventKinds.push_back(m.Payload<game::GameEvent>()->kind);
    else if (m.GetId() == game::DestroyedNotification::kId)
      heard_->destroyed.push_back(m.Payload<game::DestroyedNotification>()->name);
    else return false;
    return true;
  }

 private:
  Heard* heard_ = nullptr;
};

vrk::Behavior* MakeListener(vrk::Creature*) { return new Listener; }

tools::DamageableDefinition TwoStates() {
  tools::DamageableDefinition def;
  def.maximumHealth = 100.0f;
  def.states = tools::DamageStatesAt({1.0f, 0.75f, 0.25f});
  def.announcement = 0;
  def.removalTime = 1.0f;
  return def;
}

class Damageables : public gametest::GameTest {
 protected:
  vrk::Creature* Place(const tools::DamageableDefinition& def, const uint8_t* saved = nullptr, uint32_t size = 0) {
    records_.push_back(gametest::LoadRecord(tools::DamageableRecord(def)));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("crate");
    setup.mainBehavior = game::FindObjectBehaviorFactory("damageable");
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    vrk::Creature* c = Add(new vrk::Creature(setup));
    if (saved != nullptr) {
      vrk::StateReader reader(saved, size);
      Of(c)->RestoreState(nullptr, reader);
    }
    return c;
  }
  void Listen() {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("listener");
    setup.mainBehavior = &MakeListener;
    setup.parameters = &heard_;
    vrk::Creature* c = Add(new vrk::Creature(setup));
    game::BroadcastGroups::Push(game::BroadcastGroups::kGameEvents, c);
    game::BroadcastGroups::Push(game::BroadcastGroups::kDestroyed, c);
  }
  vrk::Creature* Add(vrk::Creature* c) {
    creatures_.push_back(c);
    return c;
  }
  static game::Damageable* Of(vrk::Creature* c) { return static_cast<game::Damageable*>(c->GetMainBehavior()); }
  static bool Hit(vrk::Creature* c, int32_t type, float amount) {
    game::DamageInfo info;
    info.type = type;
    info.amount = amount;
    return c->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, game::DamageInfo::kMode, &info));
  }
  static void Touch(vrk::Creature* c) { c->SendMessage(vrk::CreatureMessage(game::kContactMessageId, 0, nullptr)); }
  // A creature takes one process message a frame.
  void Tick(vrk::Creature* c, float dt) {
    ++frame_;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
  }
  void Clear() override {
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
  }
  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  Heard heard_;
};

TEST_F(Damageables, HitsBeginTheStatesTheyCrossInOrder) {
  console::test::RunOnEe([this] {
    vrk::Creature* c = Place(TwoStates());
    game::Damageable* d = Of(c);
    ASSERT_NE(d->GetTune(), nullptr);
    EXPECT_EQ(d->GetHealth(), 100.0f);
    EXPECT_EQ(d->GetCurrentState(), 0) << "the full-health state shows from the start";
    struct Case {
      int32_t type;
      float amount;
      float health;
      int32_t state;
    };
    const Case cases[] = {
        {game::kDamageElectroMagnetic, 50.0f, 100.0f, 0},  // does nothing
        {game::kDamageBash, 80.0f, 20.0f, 2},              // crosses 75 and 25: the last stays
        {game::kDamageBash, 5.0f, 15.0f, 2},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.amount);
      EXPECT_TRUE(Hit(c, k.type, k.amount));
      EXPECT_FLOAT_EQ(d->GetHealth(), k.health);
      EXPECT_EQ(d->GetCurrentState(), k.state);
    }
    EXPECT_FALSE(d->IsDeathPending());
  });
}

TEST_F(Damageables, DestructionAnnouncesThenRunsOnTheNextFrame) {
  console::test::RunOnEe([this] {
    Listen();
    vrk::Creature* c = Place(TwoStates());
    game::Damageable* d = Of(c);
    Hit(c, game::kDamageFrag, 500.0f);
    EXPECT_EQ(d->GetHealth(), 0.0f) << "never below 0";
    EXPECT_TRUE(d->IsDeathPending());
    EXPECT_FALSE(d->IsDestroyed());
    EXPECT_EQ(d->GetCurrentState(), -1);
    EXPECT_EQ(heard_.eventKinds, std::vector<int32_t>{game::Damageable::kAnnounceKind0});
    EXPECT_TRUE(heard_.destroyed.empty());
    Tick(c, 0.5f);
    EXPECT_TRUE(d->IsDestroyed());
    EXPECT_TRUE(d->WasNoticeSent());
    ASSERT_EQ(heard_.destroyed.size(), 1u);
    EXPECT_EQ(heard_.destroyed[0], vrk::Symbol("crate"));
    EXPECT_FALSE(c->GetStateWord() & vrk::Creature::kForceProcess) << "forced processing ends with the sequence";
    Hit(c, game::kDamageBash, 10.0f);  // a wreck takes nothing
    EXPECT_EQ(heard_.eventKinds.size(), 1u);
    EXPECT_FALSE(c->GetStateWord() & vrk::Creature::kQueuedForDeletion);
    Tick(c, 0.5f);
    EXPECT_TRUE(c->GetStateWord() & vrk::Creature::kQueuedForDeletion) << "removed when the timer runs out";
  });
}

TEST_F(Damageables, ContactsFragilityAndWeakness) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      int32_t fragile;
      int32_t contactCount;
      bool weaken;
      int contactsToBreak;
    };
    const Case cases[] = {
        {"third contact", 0, 3, false, 3},
        {"fragile", 1, 0, false, 1},
        {"weak", 0, 0, true, 1},
        {"never", 0, 0, false, 0},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      tools::DamageableDefinition def = TwoStates();
      def.fragile = k.fragile;
      def.contactCount = k.contactCount;
      def.mayBeWeak = 1;
      vrk::Creature* c = Place(def);
      if (k.weaken) {
        game::Trigger trigger;
        trigger.value = 1;
        EXPECT_TRUE(game::SendGameMessage(c, trigger));
        EXPECT_TRUE(Of(c)->IsWeak());
      }
      for (int i = 1; i <= 4; ++i) {
        Touch(c);
        EXPECT_EQ(Of(c)->IsDeathPending(), k.contactsToBreak != 0 && i >= k.contactsToBreak) << i;
        if (Of(c)->IsDeathPending()) break;
      }
    }
    tools::DamageableDefinition fragile = TwoStates();
    fragile.fragile = 1;
    vrk::Creature* c = Place(fragile);
    Hit(c, game::kDamageBash, 0.001f);
    EXPECT_TRUE(Of(c)->IsDeathPending()) << "any hit is fatal";
  });
}

TEST_F(Damageables, ADrainingStateBurnsDownInAboutTenSeconds) {
  console::test::RunOnEe([this] {
    tools::DamageableDefinition def;
    def.states = {{1.0f, "", 0, 0, "", -1, 10.0f, 0}};
    vrk::Creature* c = Place(def);
    game::MaySleepQuery sleep;
    game::SendGameMessage(c, sleep);
    EXPECT_EQ(sleep.maySleep, 0) << "a draining object stays awake";
    int ticks = 0;
    while (!Of(c)->IsDeathPending() && ticks < 200) {
      Tick(c, 0.1f);
      ++ticks;
    }
    EXPECT_GE(ticks, 99);
    EXPECT_LE(ticks, 101);
  });
}

TEST_F(Damageables, AnswersItsQueries) {
  console::test::RunOnEe([this] {
    tools::DamageableDefinition def = TwoStates();
    def.groupOne = 1;
    vrk::Creature* c = Place(def);
    game::ImpactClassQuery impact;
    EXPECT_TRUE(game::SendGameMessage(c, impact));
    EXPECT_EQ(impact.impactClass, game::kImpactBreakable);
    game::AllegianceQuery allegiance;
    EXPECT_TRUE(game::SendGameMessage(c, allegiance));
    EXPECT_EQ(allegiance.allegiance, 0);
    EXPECT_TRUE(game::BroadcastGroups::IsMember(1, c));
    EXPECT_TRUE(game::BroadcastGroups::IsMember(3, c));
    game::IdentifyQuery identity;
    EXPECT_TRUE(game::SendGameMessage(c, identity));
    EXPECT_EQ(identity.identity, 0);
    vrk::Creature* plain = Place(TwoStates());
    game::AllegianceQuery unanswered;
    EXPECT_FALSE(game::SendGameMessage(plain, unanswered));
    EXPECT_FALSE(game::BroadcastGroups::IsMember(1, plain));
  });
}

TEST_F(Damageables, SaveAndRestoreKeepHealthAndReplayNothingForAWreck) {
  console::test::RunOnEe([this] {
    Listen();
    vrk::Creature* c = Place(TwoStates());
    Hit(c, game::kDamageBash, 30.0f);
    uint8_t bytes[16] = {};
    vrk::StateWriter writer(bytes, sizeof(bytes));
    Of(c)->SaveState(writer);
    vrk::Creature* back = Place(TwoStates(), bytes, writer.GetOffset());
    EXPECT_FLOAT_EQ(Of(back)->GetHealth(), 70.0f);
    EXPECT_EQ(Of(back)->GetCurrentState(), 1) << "the states replayed";

    Hit(c, game::kDamageBash, 100.0f);
    Tick(c, 0.1f);
    ASSERT_TRUE(Of(c)->IsDestroyed());
    heard_ = Heard();
    vrk::StateWriter wreck(bytes, sizeof(bytes));
    Of(c)->SaveState(wreck);
    vrk::Creature* restored = Place(TwoStates(), bytes, wreck.GetOffset());
    EXPECT_TRUE(Of(restored)->IsDestroyed());
    EXPECT_EQ(Of(restored)->GetHealth(), 0.0f);
    EXPECT_TRUE(heard_.eventKinds.empty()) << "no events replayed";
    EXPECT_TRUE(heard_.destroyed.empty()) << "the notice had gone out before the save";
  });
}

TEST_F(Damageables, ARecordThatDoesNotFitIsRefused) {
  console::test::RunOnEe([this] {
    tools::DamageableDefinition def = TwoStates();
    tools::TuneRecord record = tools::DamageableRecord(def);
    record.data[36] = 0x40;  // 64 states: past the record's end
    records_.push_back(gametest::LoadRecord(record));
    EXPECT_EQ(game::CheckDamageableTune(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test"),
              nullptr);
    record.data[36] = 0xFF;
    record.data[39] = 0xFF;  // negative
    records_.push_back(gametest::LoadRecord(record));
    EXPECT_EQ(game::CheckDamageableTune(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test"),
              nullptr);
  });
}

// A state with a managed effect id shows a record in the game's managed-
// effect list; the next state, destruction and a restore each take it off
// or put it back.
TEST_F(Damageables, AManagedStateEffectIsListedWhileItsStateIsCurrent) {
  console::test::RunOnEe([this] {
    tools::DamageableDefinition def = TwoStates();
    def.states[1].managedEffectId = 12;
    def.states[1].managedParameter = 3;
    def.states[1].node = 2;
    game::ManagedEffectList& list = game::ManagedEffectList::Get();
    const size_t before = list.GetCount();
    vrk::Creature* c = Place(def);
    EXPECT_EQ(Of(c)->GetStateAttachment(), nullptr);
    Hit(c, game::kDamageBash, 30.0f);
    const game::ManagedEffect* shown = Of(c)->GetStateAttachment();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(list.Contains(shown));
    EXPECT_EQ(shown->id, 12);
    EXPECT_EQ(shown->parameter, 3);
    EXPECT_EQ(shown->node, 2);
    EXPECT_EQ(shown->creature.Get<vrk::Creature>(), c);

    uint8_t bytes[16] = {};
    vrk::StateWriter writer(bytes, sizeof(bytes));
    Of(c)->SaveState(writer);
    vrk::Creature* back = Place(def, bytes, writer.GetOffset());
    ASSERT_NE(Of(back)->GetStateAttachment(), nullptr) << "the restore replays the state and its record";
    EXPECT_EQ(list.GetCount(), before + 2);

    Hit(c, game::kDamageBash, 50.0f);  // on to the state at 0.25: no managed effect
    EXPECT_EQ(Of(c)->GetStateAttachment(), nullptr);
    Hit(back, game::kDamageBash, 100.0f);  // destruction clears it
    EXPECT_EQ(Of(back)->GetStateAttachment(), nullptr);
    EXPECT_EQ(list.GetCount(), before);
  });
}

TEST_F(Damageables, TheManagedEffectListIsBounded) {
  console::test::RunOnEe([] {
    game::ManagedEffectList& list = game::ManagedEffectList::Get();
    std::vector<game::ManagedEffect*> made;
    while (list.GetCount() < game::ManagedEffectList::kCapacity) {
      made.push_back(game::ManagedEffectList::Create(nullptr, 1, 0, -1));
      ASSERT_TRUE(list.Add(made.back()));
    }
    game::ManagedEffect* extra = game::ManagedEffectList::Create(nullptr, 1, 0, -1);
    EXPECT_FALSE(list.Add(extra)) << "a full list refuses";
    EXPECT_FALSE(list.Add(made.front())) << "a record is listed once";
    EXPECT_FALSE(list.Remove(extra));
    for (game::ManagedEffect* r : made) {
      EXPECT_TRUE(list.Remove(r));
      game::ManagedEffectList::Delete(r);
    }
    game::ManagedEffectList::Delete(extra);
  });
}

}  // namespace

namespace {

struct SpawnCall {
  std::string className;
  int32_t index, count, skipTest;
};
std::vector<SpawnCall>* g_spawned = nullptr;
void RecordSpawn(const char* className, vrk::Creature*, int32_t index, int32_t count, int32_t skipTest) {
  g_spawned->push_back({className, index, count, skipTest});
}

}  // namespace

// On the frame after its destruction the object throws each debris class
// count times through the game's spawner (index by index, the spot not
// tested); nothing before then.
TEST_F(Damageables, DestructionThrowsEachDebrisClassItsCount) {
  console::test::RunOnEe([this] {
    std::vector<SpawnCall> spawned;
    g_spawned = &spawned;
    game::SetRandomSpawner(&RecordSpawn);
    tools::DamageableDefinition def = TwoStates();
    def.debris = {{"splinter", 2}, {"nail", 1}};
    vrk::Creature* c = Place(def);
    Hit(c, game::kDamageFrag, 500.0f);
    EXPECT_TRUE(spawned.empty());
    Tick(c, 0.1f);
    ASSERT_EQ(spawned.size(), 3u);
    const SpawnCall expected[] = {{"splinter", 0, 2, 1}, {"splinter", 1, 2, 1}, {"nail", 0, 1, 1}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(spawned[i].className, expected[i].className);
      EXPECT_EQ(spawned[i].index, expected[i].index);
      EXPECT_EQ(spawned[i].count, expected[i].count);
      EXPECT_EQ(spawned[i].skipTest, expected[i].skipTest);
    }
    Tick(c, 0.1f);
    EXPECT_EQ(spawned.size(), 3u) << "once";
    game::SetRandomSpawner(nullptr);
    g_spawned = nullptr;
  });
}
