// The level objects of the running map: which game types take which
// registrations, which registration of an id stays, the drawn bomb spawn,
// and creatures that die while registered.
#include <gtest/gtest.h>

#include <memory>

#include "mp/LevelObjectRegistry.h"
#include "mp/MatchSettings.h"
#include "support/EeRunner.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"

namespace {

// The creature lists for one test, on the EE thread: the test's creatures
// go before it ends.
struct CreatureWorld {
  uint32_t frame = 1;
  CreatureWorld() {
    vrk::ClearCreatureLists();
    vrk::InstallCreatureFrameCounter(&frame);
  }
  ~CreatureWorld() {
    vrk::DeletePendingCreatures();
    vrk::ClearCreatureLists();
    vrk::InstallCreatureFrameCounter(nullptr);
  }
};

std::unique_ptr<vrk::Creature> MakeCreature(const char* name) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol(name);
  return std::make_unique<vrk::Creature>(setup);
}

// Each registration kind: whether it applied, and whether it left an entry.
struct Kind {
  const char* name;
  bool (*registers)(LevelObjectRegistry&, vrk::Creature*);
  bool (*holds)(const LevelObjectRegistry&, vrk::Creature*);
  uint32_t types;  // bit n: game type n
};

constexpr uint32_t Bit(uint32_t type) { return 1u << type; }

const Kind kKinds[] = {
    {"flag home", [](LevelObjectRegistry& r, vrk::Creature* c) { return r.SetFlagHome(1, c); },
     [](const LevelObjectRegistry& r, vrk::Creature* c) { return r.GetFlagHome(1) == c; }, Bit(kGameCTF) | Bit(kGameSTF)},
    {"hunter base", [](LevelObjectRegistry& r, vrk::Creature* c) { return r.SetHunterBase(c); },
     [](const LevelObjectRegistry& r, vrk::Creature* c) { return r.GetHunterBase() == c; }, Bit(kGameHNT)},
    {"team base", [](LevelObjectRegistry& r, vrk::Creature* c) { return r.SetBaseCreature(0, c); },
     [](const LevelObjectRegistry& r, vrk::Creature* c) { return r.GetBaseCreature(0) == c; }, Bit(kGameAT) | Bit(kGameTAT)},
    {"assault point", [](LevelObjectRegistry& r, vrk::Creature* c) { return r.RegisterAssaultPoint(7, c); },
     [](const LevelObjectRegistry& r, vrk::Creature* c) { return r.GetAssaultPoint(7) == c; }, Bit(kGameTAT)},
    {"bomb spawn", [](LevelObjectRegistry& r, vrk::Creature* c) { return r.RegisterBombSpawn(7, c); },
     [](const LevelObjectRegistry& r, vrk::Creature* c) { return r.GetBombSpawn(7) == c; }, Bit(kGameDEM) | Bit(kGameHOT)},
    {"bomb target", [](LevelObjectRegistry& r, vrk::Creature* c) { return r.RegisterBombTarget(7, c, 1); },
     [](const LevelObjectRegistry& r, vrk::Creature* c) { return r.FindBombTargetId(c) == 7; }, Bit(kGameDEM) | Bit(kGameHOT)},
};

TEST(LevelObjectRegistry, EachGameTypeTakesOnlyItsRegistrations) {
  console::test::RunOnEe([] {
    CreatureWorld world;
    auto creature = MakeCreature("placed");
    for (const Kind& kind : kKinds) {
      for (uint32_t type = 0; type < kNumGameTypes; ++type) {
        LevelObjectRegistry registry;
        registry.SetGameType(type);
        const bool used = (kind.types & Bit(type)) != 0;
        EXPECT_EQ(kind.registers(registry, creature.get()), used) << kind.name << " in " << GameTypeName(type);
        EXPECT_EQ(kind.holds(registry, creature.get()), used) << kind.name << " in " << GameTypeName(type);
      }
    }
    // Doors and vehicle generators belong to every game type.
    LevelObjectRegistry registry;
    registry.SetGameType(kGameDM);
    registry.RegisterDoor(4, creature.get(), 1);
    registry.RegisterVehicleGenerator(5, creature.get());
    EXPECT_EQ(registry.GetDoorCreature(4), creature.get());
    EXPECT_EQ(registry.GetVehicleGenerator(5), creature.get());
    EXPECT_EQ(registry.GetBaseCreature(0), nullptr) << "no base in dm";
  });
}

TEST(LevelObjectRegistry, TheFirstEntryOfAnIdStaysButADoorTakesTheNewCreature) {
  console::test::RunOnEe([] {
    CreatureWorld world;
    auto first = MakeCreature("first");
    auto second = MakeCreature("second");
    LevelObjectRegistry registry;
    registry.SetGameType(kGameDEM);
    EXPECT_TRUE(registry.RegisterBombSpawn(2, first.get()));
    EXPECT_TRUE(registry.RegisterBombSpawn(2, second.get()));
    EXPECT_EQ(registry.GetBombSpawn(2), first.get());
    EXPECT_TRUE(registry.RegisterBombTarget(3, first.get(), 0));
    EXPECT_TRUE(registry.RegisterBombTarget(3, second.get(), 1));
    ASSERT_NE(registry.GetBombTarget(3), nullptr);
    EXPECT_EQ(registry.GetBombTarget(3)->team, 0);
    EXPECT_EQ(registry.FindBombTargetId(second.get()), 0);
    registry.RegisterVehicleGenerator(9, first.get());
    registry.RegisterVehicleGenerator(9, second.get());
    EXPECT_EQ(registry.GetVehicleGenerator(9), first.get());

    registry.RegisterDoor(12, first.get(), 0);
    registry.SetDoorHandle(12, Kit::DOHandle(0x1000003));
    registry.RegisterDoor(12, second.get(), 1);
    EXPECT_EQ(registry.GetDoorCreature(12), second.get());
    EXPECT_EQ(registry.GetDoorHandle(12), Kit::DOHandle(0x1000003)) << "the door object stays the door's";
    registry.SetDoorHandle(13, Kit::DOHandle(0x1000004));
    EXPECT_TRUE(registry.GetDoorHandle(13).IsNull()) << "no entry is made for an unregistered door";
    registry.UnregisterDoor(12);
    EXPECT_EQ(registry.GetDoorCreature(12), nullptr);
    EXPECT_TRUE(registry.GetDoorHandle(12).IsNull());

    registry.SetGameType(kGameTAT);
    EXPECT_TRUE(registry.RegisterAssaultPoint(1, first.get()));
    EXPECT_TRUE(registry.RegisterAssaultPoint(1, second.get()));
    EXPECT_TRUE(registry.RegisterAssaultPoint(2, second.get()));
    EXPECT_EQ(registry.GetAssaultPoint(1), first.get());
    EXPECT_EQ(registry.GetAssaultPointIndexes(),
              (std::map<vrk::Creature*, uint16_t>{{first.get(), 1}, {second.get(), 2}}));
  });
}

TEST(LevelObjectRegistry, TheDrawnBombSpawnIsTheKthInIdOrder) {
  console::test::RunOnEe([] {
    CreatureWorld world;
    auto creature = MakeCreature("spawn");
    LevelObjectRegistry registry;
    registry.SetGameType(kGameHOT);
    EXPECT_EQ(registry.GetRandomBombSpawn(5), 0) << "none registered";
    registry.RegisterBombSpawn(40, creature.get());
    for (uint32_t r : {0u, 1u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(registry.GetRandomBombSpawn(r), 40) << r;
    registry.RegisterBombSpawn(30, creature.get());
    registry.RegisterBombSpawn(50, creature.get());
    const struct {
      uint32_t random;
      uint16_t id;
    } draws[] = {{0, 30}, {1, 40}, {2, 50}, {3, 30}, {0xFFFFFFFFu, 30}, {0x80000000u, 50}};
    for (const auto& d : draws) EXPECT_EQ(registry.GetRandomBombSpawn(d.random), d.id) << d.random;
    registry.UnregisterBombSpawn(40);
    EXPECT_EQ(registry.GetRandomBombSpawn(1), 50);
  });
}

TEST(LevelObjectRegistry, ACreatureThatDiesReadsAsNoneAndOnlyTheHeldOneClears) {
  console::test::RunOnEe([] {
    CreatureWorld world;
    auto home = MakeCreature("home");
    auto other = MakeCreature("other");
    LevelObjectRegistry registry;
    registry.SetGameType(kGameCTF);
    ASSERT_TRUE(registry.SetFlagHome(0, home.get()));
    EXPECT_FALSE(registry.ClearFlagHome(0, other.get())) << "not the held creature";
    EXPECT_EQ(registry.GetFlagHome(0), home.get());
    EXPECT_FALSE(registry.SetFlagHome(2, home.get())) << "only teams 0 and 1";
    EXPECT_EQ(registry.GetFlagHome(2), nullptr);
    registry.RegisterDoor(1, other.get(), 0);
    home.reset();
    other.reset();
    EXPECT_EQ(registry.GetFlagHome(0), nullptr);
    EXPECT_EQ(registry.GetDoorCreature(1), nullptr);
    auto next = MakeCreature("next");
    EXPECT_TRUE(registry.SetFlagHome(0, next.get()));
    EXPECT_TRUE(registry.ClearFlagHome(0, next.get()));
    EXPECT_EQ(registry.GetFlagHome(0), nullptr);
  });
}

}  // namespace
