// Game surfaces: kinds from collision materials, table slots, impact and
// contact element choice, the override of a placed "gamesurface" object,
// and tables that reach outside their record.
#include <gtest/gtest.h>

#include <string>

#include "GameFixture.h"
#include "collision/Collideable.h"
#include "collision/WorldSweep.h"
#include "foundation/KeywordSet.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/support/ImpactEffectManager.h"
#include "world/creatures/CreatureLists.h"
#include "tools/GameSurfaceWriter.h"
#include "world/creatures/Creature.h"

namespace {

using game::kSurfaceSlotCount;

class Surfaces : public gametest::GameTest {
 protected:
  // Loads the table as the named record and makes the database from it.
  GameSurfaceDatabase* Database(const tools::SurfaceTableDef& table) {
    loader_.held.emplace_back(gametest::ReadNamed(GameSurfaceDatabase::kTuneName, tools::SurfaceTableRecord(table)));
    return GameSurfaceDatabase::Create();
  }
  void Clear() override {
    GameSurfaceDatabase::Destroy();
    overrideRecord_ = nullptr;
  }
  vrk::RefPtr<vrk::TuneData> overrideRecord_;
};

// A contact sound element whose single sound names what it stands for.
tools::ContactSoundDef ContactSound(int32_t key, const std::string& name) { return {key, {name}}; }
tools::ImpactSoundDef ImpactSound(std::vector<int32_t> keys, const std::string& name) { return {keys, {name}}; }
tools::ContactEffectDef ContactEffect(int32_t key, const std::string& name) {
  tools::EffectRecordDef e;
  e.name = name;
  return {key, {e}};
}
tools::ImpactEffectDef ImpactEffect(std::vector<int32_t> keys, const std::string& name) {
  tools::EffectRecordDef e;
  e.name = name;
  return {keys, {e}, "", ""};
}

std::string NameOf(const game::ContactSoundElement* e) { return e ? e->sounds.get()[0].get() : "none"; }
std::string NameOf(const game::ImpactSoundElement* e) { return e ? e->sounds.get()[0].get() : "none"; }
std::string NameOf(const game::ContactEffectElement* e) { return e ? e->effects.get()[0].name.get() : "none"; }
std::string NameOf(const game::ImpactEffectElement* e) { return e ? e->effects.get()[0].name.get() : "none"; }

// A table whose every slot has one contact sound named after the slot.
tools::SurfaceTableDef SlotNamedTable() {
  tools::SurfaceTableDef table;
  for (int slot = 0; slot < kSurfaceSlotCount; ++slot)
    table[slot].sounds.contacts = {ContactSound(0, "slot" + std::to_string(slot))};
  return table;
}

int KindOfMaterial(const char* surface) {
  vrk::KeywordSet set = vrk::KeywordSet::Create();
  if (surface != nullptr) set.SetSymbol(vrk::Symbol("GameSurface"), vrk::Symbol(surface));
  auto* material = new vrk::CollisionMaterial(set);
  vrk::CollisionSummary summary;
  summary.material = material;
  const int kind = GameSurfaceDatabase::FindSurface(summary);
  delete material;
  return kind;
}

TEST_F(Surfaces, MaterialsNameKindsAndKindsSelectTheirSlots) {
  console::test::RunOnEe([this] {
    struct Named {
      const char* name;
      int kind;
    };
    for (const Named& n : {Named{"glass", 1}, Named{"brick", 15}, Named{"flesh", 0}, Named{"generic", 17},
                           Named{"pipe", 22}, Named{"walker", 34}, Named{"lava", 0}, Named{nullptr, 0}}) {
      EXPECT_EQ(KindOfMaterial(n.name), n.kind) << (n.name ? n.name : "no attribute");
    }
    vrk::CollisionSummary none;
    EXPECT_EQ(GameSurfaceDatabase::FindSurface(none), 0) << "no material";

    GameSurfaceDatabase* db = Database(SlotNamedTable());
    ASSERT_NE(db->GetTable(), nullptr);
    struct Slot {
      int surface, slot;
    };
    const Slot slots[] = {{0, 0},   {1, 1},   {15, 15}, {16, 22}, {17, 16}, {18, 17}, {22, 21},
                          {23, 23}, {34, 34}, {35, 0},  {-1, 0},  {1000, 0}};
    for (const Slot& s : slots) {
      const game::ContactSelection* c = game::SurfaceEffects::StartContactEffects(s.surface, 0);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(NameOf(c->sound), "slot" + std::to_string(s.slot)) << "surface " << s.surface;
    }
  });
}

TEST_F(Surfaces, ImpactElementsLastMatchWinsContactElementsFirstMatchWins) {
  console::test::RunOnEe([this] {
    tools::SurfaceTableDef table;
    tools::SurfaceSlotDef& metal = table[2];
    metal.impactEffects = {ImpactEffect({7}, "first7"), ImpactEffect({3, 7}, "second7"), ImpactEffect({0}, "wild"),
                           ImpactEffect({}, "nokeys")};
    metal.contactEffects = {ContactEffect(5, "first5"), ContactEffect(5, "second5"), ContactEffect(0, "wildA"),
                            ContactEffect(0, "wildB")};
    metal.sounds.impacts = {ImpactSound({7}, "snd7"), ImpactSound({9}, "snd9")};
    metal.sounds.contacts = {ContactSound(5, "c5")};
    table[3].impactEffects = {ImpactEffect({7}, "only7"), ImpactEffect({0}, "wild3")};
    Database(table);
    struct Case {
      int surface;
      int32_t key;
      const char* effect;
      const char* sound;
    };
    const Case impacts[] = {{2, 7, "second7", "snd7"}, {2, 9, "wild", "snd9"}, {2, 4, "wild", "none"},
                            {3, 7, "only7", "none"},   {3, 9, "wild3", "none"}, {4, 7, "none", "none"}};
    for (const Case& c : impacts) {
      const game::ImpactSelection* s = game::SurfaceEffects::StartImpactEffects(c.surface, c.key);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(NameOf(s->effect), c.effect) << c.surface << "/" << c.key;
      EXPECT_EQ(NameOf(s->sound), c.sound) << c.surface << "/" << c.key;
    }
    const Case contacts[] = {{2, 5, "first5", "c5"}, {2, 6, "wildA", "none"}, {3, 5, "none", "none"}};
    for (const Case& c : contacts) {
      const game::ContactSelection* s = game::SurfaceEffects::StartContactEffects(c.surface, c.key);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(NameOf(s->effect), c.effect) << c.surface << "/" << c.key;
      EXPECT_EQ(NameOf(s->sound), c.sound) << c.surface << "/" << c.key;
    }
  });
}

TEST_F(Surfaces, WithoutATableNothingIsSelected) {
  console::test::RunOnEe([] {
    EXPECT_EQ(game::SurfaceEffects::Select(1), nullptr) << "no database";
    GameSurfaceDatabase* db = GameSurfaceDatabase::Create();
    EXPECT_EQ(db->GetTable(), nullptr) << "no record";
    EXPECT_EQ(game::SurfaceEffects::StartImpactEffects(1, 1), nullptr);
    EXPECT_EQ(game::SurfaceEffects::StartContactEffects(1, 1), nullptr);
    // Playing nothing is harmless.
    game::SurfaceEffects::PlayImpactAt(nullptr, vrk::Vector3(), vrk::Vector3(0, 0, 1), nullptr, true);
  });
}

// Installs the override through a placed "gamesurface" creature.
vrk::Creature* PlaceOverride(const vrk::RefPtr<vrk::TuneData>& record) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol("surfaces");
  setup.mainBehavior = game::FindObjectBehaviorFactory("gamesurface");
  setup.parameters = record->GetData();
  setup.parametersExtent = vrk::RecordExtent(record.Get());
  return new vrk::Creature(setup);
}

TEST_F(Surfaces, AnOverrideReplacesSoundsWhileItsCreatureLives) {
  console::test::RunOnEe([this] {
    tools::SurfaceTableDef table;
    table[2].sounds.contacts = {ContactSound(0, "tableContact")};
    table[2].sounds.impacts = {ImpactSound({0}, "tableImpact")};
    table[7].sounds.contacts = {ContactSound(0, "woodContact")};
    Database(table);
    tools::SurfaceOverrideDef replacement;
    replacement[2].impacts = {ImpactSound({0}, "overImpact")};  // impacts only
    replacement[7] = {};                                         // both counts 0
    overrideRecord_ = gametest::LoadRecord(tools::SurfaceOverrideRecord(replacement));
    vrk::Creature* owner = PlaceOverride(overrideRecord_);
    EXPECT_EQ(NameOf(game::SurfaceEffects::StartImpactEffects(2, 1)->sound), "overImpact");
    EXPECT_EQ(NameOf(game::SurfaceEffects::StartContactEffects(2, 1)->sound), "none")
        << "the override's entry replaces the table's whole";
    EXPECT_EQ(NameOf(game::SurfaceEffects::StartContactEffects(7, 1)->sound), "woodContact")
        << "an empty override entry leaves the table's";
    delete owner;
    EXPECT_EQ(NameOf(game::SurfaceEffects::StartImpactEffects(2, 1)->sound), "tableImpact");
    EXPECT_EQ(NameOf(game::SurfaceEffects::StartContactEffects(2, 1)->sound), "tableContact");
  });
}

TEST_F(Surfaces, TablesReachingOutsideTheirRecordAreRefused) {
  console::test::RunOnEe([this] {
    tools::SurfaceTableDef table;
    table[1].impactEffects = {ImpactEffect({4}, "spark")};
    table[1].sounds.contacts = {ContactSound(0, "clink")};
    const tools::TuneRecord good = tools::SurfaceTableRecord(table);
    vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(good);
    const auto* t = record->As<game::SurfaceTable>();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(game::CheckSurfaceTable(*t, vrk::RecordExtent(record.Get()), "test"));
    // Each fault in turn: a count past the record, a negative count, a key
    // list past the record, a sound name pointing outside.
    auto* w = const_cast<game::SurfaceTable*>(t);
    auto* impact = const_cast<game::ImpactEffectElement*>(t->effects[1].impacts.get());
    auto* contact = const_cast<game::ContactSoundElement*>(t->sounds[1].contacts.get());
    const uint32_t nameSlot = contact->sounds.raw();
    auto* names = const_cast<console::Ptr32<const char>*>(contact->sounds.get());
    const console::Ptr32<const char> name = names[0];
    struct Fault {
      const char* what;
      void (*apply)(game::SurfaceTable*, game::ImpactEffectElement*, console::Ptr32<const char>*);
    };
    const Fault faults[] = {
        {"element count", [](game::SurfaceTable* s, auto*, auto*) { s->effects[1].impactCount = 5000; }},
        {"negative count", [](game::SurfaceTable* s, auto*, auto*) { s->sounds[1].contactCount = -1; }},
        {"key count", [](game::SurfaceTable*, game::ImpactEffectElement* e, auto*) { e->keyCount = 100000; }},
        {"sound name", [](game::SurfaceTable*, auto*, console::Ptr32<const char>* n) {
           *n = console::Ptr32<const char>::FromRaw(0x10);
         }},
        // The decal record's model, texture and second texture names.
        {"decal model", [](game::SurfaceTable*, game::ImpactEffectElement* e, auto*) { e->unread[0] = 0x10; }},
        {"decal texture", [](game::SurfaceTable*, game::ImpactEffectElement* e, auto*) { e->unread[1] = 0x10; }},
        {"second texture", [](game::SurfaceTable*, game::ImpactEffectElement* e, auto*) { e->unread[3] = 0x10; }},
    };
    for (const Fault& f : faults) {
      f.apply(w, impact, names);
      EXPECT_FALSE(game::CheckSurfaceTable(*t, vrk::RecordExtent(record.Get()), "test")) << f.what;
      // Put the record back.
      w->effects[1].impactCount = 1;
      w->sounds[1].contactCount = 1;
      impact->keyCount = 1;
      impact->unread[0] = impact->unread[1] = impact->unread[3] = 0;
      names[0] = name;
    }
    EXPECT_EQ(contact->sounds.raw(), nameSlot);
    EXPECT_TRUE(game::CheckSurfaceTable(*t, vrk::RecordExtent(record.Get()), "test"));
    // A record too short for the table, or one that fails its checks, gives
    // a database without a table.
    tools::TuneRecord shortRecord = good;
    shortRecord.data.resize(1000);
    shortRecord.relocations.clear();
    loader_.held.emplace_back(gametest::ReadNamed(GameSurfaceDatabase::kTuneName, shortRecord));
    EXPECT_EQ(GameSurfaceDatabase::Create()->GetTable(), nullptr);
  });
}

TEST_F(Surfaces, TheImpactSoundGateKeepsDistantSoundsToFourAHalfSecond) {
  console::test::RunOnEe([] {
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    const vrk::Vector3 far(1000, 0, 0), near(10, 10, 0);
    // No camera: every sound is a distant one.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(manager->ClaimSoundSlot(far)) << i;
    EXPECT_FALSE(manager->ClaimSoundSlot(far)) << "all four slots are busy";
    ImpactEffectManager::Update(0.49f);
    EXPECT_FALSE(manager->ClaimSoundSlot(far));
    ImpactEffectManager::Update(0.02f);
    EXPECT_TRUE(manager->ClaimSoundSlot(far)) << "half a second later a slot is free";
    // Near the camera a sound always passes, taking the slot that frees
    // first: then the distant ones wait again.
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("camera");
    vrk::Creature* camera = new vrk::Creature(setup);
    vrk::SetActiveCameraCreature(camera);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(manager->ClaimSoundSlot(near)) << i;
    EXPECT_FALSE(manager->ClaimSoundSlot(far));
    vrk::SetActiveCameraCreature(nullptr);
    delete camera;
    // Installed as the surface effects' gate, it holds back their sounds;
    // without a manager nothing plays.
    EXPECT_FALSE(ImpactEffectManager::SoundGate(far));
    ImpactEffectManager::Destroy();
    EXPECT_FALSE(ImpactEffectManager::SoundGate(near));
  });
}

}  // namespace
