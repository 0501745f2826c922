// The weapon base: ammunition rules, the shot (aim, spawned objects, the
// network report), the factory, the HUD icons and the weapon list reader.
#include <gtest/gtest.h>

#include <typeinfo>

#include "WeaponFixture.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "game/weapons/FlechetteGun.h"
#include "game/weapons/HerfGun.h"
#include "game/weapons/ThrownItems.h"
#include "world/creatures/CreatureProcess.h"

namespace {

using game::Weapon;
using game::WeaponRecord;
namespace R = game::WeaponRecordOffset;

class WeaponAmmo : public gametest::WeaponTest {};

TEST_F(WeaponAmmo, CanFireAndConsumeAmmoFollowTheClipOrTheReserve) {
  struct Case {
    const char* what;
    int32_t clipSize, clip, reserve, cost;
    bool fires;
    int32_t clipAfter, reserveAfter;
  };
  constexpr int32_t kNoEntry = -1;  // the inventory holds no entry for the type
  const Case cases[] = {
      {"empty clip, full reserve", 8, 0, 40, 1, false, 0, 40},
      {"clip holds fewer rounds than the cost", 8, 1, 40, 2, false, 1, 40},
      {"clip covers the cost", 8, 3, 40, 2, true, 1, 40},
      {"no clip, reserve equals the cost", 0, 0, 3, 3, true, 0, 0},
      {"no clip, reserve below the cost", 0, 0, 2, 3, false, 0, 2},
      {"a cost of 0 never fires", 8, 8, 40, 0, false, 8, 40},
      {"a negative cost never fires", 0, 0, 5, -2, false, 0, 5},
      // Rounds in the clip of a clip-less weapon count: they pay when the
      // reserve cannot, and a weapon without an ammunition entry has none.
      {"no clip, rounds but no ammunition entry", 0, 2, kNoEntry, 1, true, 1, kNoEntry},
      {"no clip, rounds and an empty reserve", 0, 2, 0, 1, true, 1, 0},
      {"no clip, rounds and a reserve that pays", 0, 2, 5, 1, true, 2, 4},
  };
  console::test::RunOnEe([&] {
    // One plain weapon per case: id i + 11 (no gun class of its own), its
    // own ammunition type.
    std::vector<tools::WeaponDefinition> list;
    for (const Case& c : cases) {
      list.push_back(gametest::ClipWeapon(static_cast<int32_t>(list.size()) + 11, c.clipSize));
      list.back().ammoPerShot = c.cost;
    }
    LoadWeapons(list);
    game::PlayerBehavior* p = SpawnArmed();
    int32_t id = 10;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ++id;
      Weapon* weapon = Give(p, id);
      ASSERT_NE(weapon, nullptr);
      EXPECT_EQ(weapon->clip, 0) << "a new weapon starts with an empty clip";
      weapon->clip = c.clip;
      SetReserve(p, id, c.reserve);
      if (c.reserve == kNoEntry) {
        std::erase_if(p->Data().inventory.ammo, [&](const game::AmmoEntry& e) { return e.type == id; });
      }
      const WeaponRecord rec = game::GetWeaponData(id);
      EXPECT_EQ(weapon->CanFire(rec), c.fires);
      EXPECT_EQ(weapon->ConsumeAmmo(rec), c.fires);
      EXPECT_EQ(weapon->clip, c.clipAfter);
      EXPECT_EQ(Reserve(p, id), c.reserveAfter);
    }
  });
}

TEST_F(WeaponAmmo, FiringAnEmptyClipStartsAReloadAndSpendsNothing) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(1, 8)});
    game::PlayerBehavior* p = SpawnArmed();
    Weapon* weapon = Give(p, 1);
    p->Data().inventory.primary.selected = 1;
    SetReserve(p, 1, 40);
    weapon->Fire(p->Data(), p->GetOwner(), &p->Tune(), game::GetWeaponData(1));
    game::WeaponAction* action = game::CurrentAction(p->Data());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->type, game::kActionReload) << "a reload, no refire delay";
    EXPECT_EQ(p->Data().actions.size(), 1u);
    EXPECT_EQ(Reserve(p, 1), 40);
    EXPECT_TRUE(network_.words.empty()) << "a reload is no shot";
    // The reload ends after its time and fills the clip from the reserve.
    p->Data().frameTime = 0.6f;
    action->Update();
    action->Update();
    EXPECT_EQ(weapon->clip, 8);
    EXPECT_EQ(Reserve(p, 1), 32);
    EXPECT_EQ(game::CurrentAction(p->Data()), nullptr);
  });
}

TEST_F(WeaponAmmo, ASpreadOfZeroAimsExactlyButDrawsTwoRandomNumbers) {
  static vrk::Vector3 s_direction;
  console::test::RunOnEe([this] {
    tools::WeaponDefinition w = gametest::ClipWeapon(1, 0);
    w.names[R::kProjectileClass] = "bolt";
    LoadWeapons({w});
    game::SetShotSpawners({[](vrk::Creature*, const char*, const vrk::Vector4&, const vrk::Vector3& d, int32_t) {
                             s_direction = d;
                             return static_cast<vrk::Creature*>(nullptr);
                           },
                           nullptr});
    game::PlayerBehavior* p = SpawnArmed();
    p->GetOwner()->SetOrientation(vrk::Vector4(0, 0, 0.5f, 0));
    p->Data().viewPitch = 0.25f;
    Weapon* weapon = Give(p, 1);
    SetReserve(p, 1, 10);
    vrk::Random expected = vrk::GetRandom();
    expected.Next();
    expected.Next();
    weapon->Fire(p->Data(), p->GetOwner(), &p->Tune(), game::GetWeaponData(1));
    game::ShotAim aim;
    aim.angles[1] = 0.25f;
    aim.angles[2] = 0.5f;
    const vrk::Vector3 want = game::AimDirection(aim);
    EXPECT_EQ(s_direction.x, want.x);
    EXPECT_EQ(s_direction.y, want.y);
    EXPECT_EQ(s_direction.z, want.z);
    EXPECT_EQ(vrk::GetRandom().Next(), expected.Next()) << "the generator moved on by two draws";
    EXPECT_EQ(Reserve(p, 1), 9);
  });
}

// The projectiles a test's spawner makes.
std::vector<vrk::Creature*>& Spawned() {
  static std::vector<vrk::Creature*> spawned;
  return spawned;
}

vrk::Creature* SpawnBolt(vrk::Creature*, const char*, const vrk::Vector4& at, const vrk::Vector3&, int32_t) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol("bolt");
  setup.position = at;
  Spawned().push_back(new vrk::Creature(setup));
  return Spawned().back();
}

bool QueuedForDeletion(const vrk::Creature* c) { return (c->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0; }

TEST_F(WeaponAmmo, TheSpawnCapDeletesTheOldestProjectileUnlessItIsStatic) {
  struct Case {
    int32_t keep;
    bool firstStatic;
    size_t kept;
    bool firstDeleted;
  };
  const Case cases[] = {{2, false, 2, true}, {2, true, 2, false}, {0, false, 0, false}};
  console::test::RunOnEe([&] {
    std::vector<tools::WeaponDefinition> list;
    for (const Case& c : cases) {
      list.push_back(gametest::ClipWeapon(static_cast<int32_t>(list.size()) + 1, 0));
      list.back().names[R::kProjectileClass] = "bolt";
      list.back().ints[R::kMaxSpawned] = c.keep;
    }
    LoadWeapons(list);
    game::SetShotSpawners({&SpawnBolt, nullptr});
    game::PlayerBehavior* p = SpawnArmed();
    int32_t id = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "keep " << c.keep << (c.firstStatic ? ", first static" : ""));
      ++id;
      Spawned().clear();
      Weapon* weapon = Give(p, id);
      SetReserve(p, id, 10);
      for (int shot = 0; shot < 3; ++shot) {
        weapon->Fire(p->Data(), p->GetOwner(), &p->Tune(), game::GetWeaponData(id));
        if (shot == 0 && c.firstStatic) Spawned()[0]->SetFlagWordBits(uint64_t{vrk::Creature::kStatic} << 32);
      }
      ASSERT_EQ(Spawned().size(), 3u);
      EXPECT_EQ(weapon->spawnedObjects.size(), c.kept);
      EXPECT_EQ(QueuedForDeletion(Spawned()[0]), c.firstDeleted);
      EXPECT_FALSE(QueuedForDeletion(Spawned()[1]));
      EXPECT_FALSE(QueuedForDeletion(Spawned()[2]));
      if (c.kept == 2) {
        EXPECT_EQ(game::HandleCreature(weapon->spawnedObjects.front()), Spawned()[1]);
      }
      vrk::DeletePendingCreatures();
    }
  });
}

TEST_F(WeaponAmmo, ShotsAreReportedWithTheAlternateFlagButNotForTheSniperRifle) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(1, 0), gametest::ClipWeapon(4, 0), gametest::ClipWeapon(6, 0)});
    game::PlayerBehavior* p = SpawnArmed();
    for (int32_t id : {1, 4, 6}) {
      Give(p, id);
      SetReserve(p, id, 2);
    }
    for (int32_t id : {1, 4, 6, 4}) {
      auto* w = dynamic_cast<Weapon*>(game::FindWeapon(p->Data().inventory.primary, id));
      w->Fire(p->Data(), p->GetOwner(), &p->Tune(), game::GetWeaponData(id));
    }
    EXPECT_EQ(network_.words, (std::vector<uint16_t>{0x8001, 0x8006}));
    // Out of ammunition and without a clip to reload: a dry click, reported
    // with the dry flag and without the alternate flag (the sniper too).
    network_.words.clear();
    for (int32_t id : {1, 4}) SetReserve(p, id, 0);
    for (int32_t id : {1, 4}) {
      auto* w = dynamic_cast<Weapon*>(game::FindWeapon(p->Data().inventory.primary, id));
      w->Fire(p->Data(), p->GetOwner(), &p->Tune(), game::GetWeaponData(id));
    }
    EXPECT_EQ(network_.words, (std::vector<uint16_t>{0x2001, 0x2004}));
    // Outside a session the player has no networked object: nothing is sent.
    p->Data().doPlayer = nullptr;
    game::SendWeaponsFire(p->Data(), 1, true, false, false);
    EXPECT_EQ(network_.words.size(), 2u);
    EXPECT_EQ(game::MakeFireWord(0x1FFF, true, true, true), 0xFFFF);
    EXPECT_EQ(game::MakeFireWord(0x2001, false, false, false), 0x0001) << "the id keeps to its 13 bits";
  });
}

TEST_F(WeaponAmmo, HudIconsByIdWithTheMissingAndUnknownFallbacks) {
  console::test::RunOnEe([] {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "wpn_unknown_selected"},  {101, "wpn_missing_selected"},  {110, "wpn_missing_selected"},
        {201, "wpn_missing_selected"}, {999, "wpn_missing_selected"}, {6, "wpn_shotgun_selected"},
        {305, "wpn_nanoboost_selected"}, {2, "wpn_rcktlnchr_selected"},
    };
    for (const auto& [id, name] : cases) {
      EXPECT_STREQ(game::WeaponHudIconName(id).GetText(), name) << id;
      EXPECT_EQ(&game::WeaponHudIconName(id), &game::WeaponHudIconName(id)) << "interned once";
    }
  });
}

TEST_F(WeaponAmmo, TheFactoryBuildsEachIdsClassFromItsRecord) {
  console::test::RunOnEe([this] {
    std::vector<tools::WeaponDefinition> list;
    for (int32_t id : {9, 101, 102, 301, 303, 305, 5, 7}) list.push_back(gametest::ClipWeapon(id, 4));
    list[0].floats[R::kTriggerHoldLimit] = 0.3f;
    list[0].floats[R::kMuzzleOffset + 8] = 2.5f;
    list[0].ints[R::kMuzzleNode] = 7;
    list[0].ints[R::kKind] = 2;
    list[0].ints[R::kInstantHitParams + 132] = 0x11223344;
    LoadWeapons(list);
    game::PlayerBehavior* p = SpawnArmed();
    auto* pick = game::CreateWeapon(9, &p->Data(), &p->Tune(), p->GetOwner());
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(typeid(*pick), typeid(Weapon));
    EXPECT_FLOAT_EQ(pick->triggerHoldLimit, 0.3f);
    EXPECT_FLOAT_EQ(pick->reloadTime, 1.0f);
    EXPECT_FLOAT_EQ(pick->muzzleOffset.z, 2.5f);
    EXPECT_EQ(pick->muzzleNode, 7);
    EXPECT_EQ(pick->kind, 2);
    EXPECT_EQ(pick->instantHitParams[132], 0x44);
    EXPECT_EQ(pick->clip, 0);
    delete pick;
    const std::pair<int32_t, const std::type_info*> classes[] = {
        {101, &typeid(game::UseItemWeapon)}, {305, &typeid(game::UseItemWeapon)}, {102, &typeid(game::ThrownWeapon)},
        {301, &typeid(game::HackToolWeapon)}, {303, &typeid(game::KickerWeapon)},
        {5, &typeid(game::HerfGun)},          {7, &typeid(game::FlechetteGun)}};
    for (const auto& [id, type] : classes) {
      Weapon* w = game::CreateWeapon(id, &p->Data(), &p->Tune(), p->GetOwner());
      ASSERT_NE(w, nullptr) << id;
      EXPECT_EQ(typeid(*w), *type) << id;
      delete w;
    }
    EXPECT_EQ(game::CreateWeapon(42, &p->Data(), &p->Tune(), p->GetOwner()), nullptr) << "no record";
    EXPECT_EQ(game::CreateWeapon(0, &p->Data(), &p->Tune(), p->GetOwner()), nullptr);
  });
}

TEST_F(WeaponAmmo, AHealthPackQueuesItsUseAndThenClicks) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(101, 0)});
    game::PlayerBehavior* p = SpawnArmed();
    Weapon* pack = Give(p, 101);
    pack->triggerHoldLimit = 0.5f;
    p->Data().buttonPressed[game::kButtonGrenade] = 1;
    pack->UpdateSelected(p->Data(), p->GetOwner(), &p->Tune(), game::GetWeaponData(101));
    game::WeaponAction* use = game::CurrentAction(p->Data());
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->type, game::kActionUseItem);
    EXPECT_EQ(network_.words, (std::vector<uint16_t>{0x2000 | 101})) << "the use failed: a dry click";
    // A second press while the use runs is refused.
    pack->UpdateSelected(p->Data(), p->GetOwner(), &p->Tune(), game::GetWeaponData(101));
    EXPECT_EQ(network_.words.size(), 1u);
  });
}

TEST_F(WeaponAmmo, TheListReaderFindsRecordsAndRefusesPointersOutsideTheList) {
  console::test::RunOnEe([this] {
    tools::WeaponDefinition a = gametest::ClipWeapon(3, 6), b = gametest::ClipWeapon(3, 9), c = gametest::ClipWeapon(4, 1);
    a.names[R::kFireSound] = "pistol_shot";
    a.subRecords[R::kScopeRecord] = tools::WeaponSubRecord{16, {}, {{8, 1.5f}}, {{0, "scope_in"}}};
    a.zoomLevels = {{{0.8f, 0, 0, 100}}, {{0.4f, 0, 0, 200}}};
    tools::TuneRecord record = tools::WeaponListRecord({a, b, c});
    // Record c's fire sound and scope words point outside the list.
    const uint32_t cAt = 8 + 2 * WeaponRecord::kSize;
    for (uint32_t slot : {R::kFireSound, R::kScopeRecord}) {
      record.data[cAt + slot] = 0x10;
      record.data[cAt + slot + 1] = 0x00;
      record.data[cAt + slot + 2] = 0x00;
      record.data[cAt + slot + 3] = 0x08;
    }
    loader_.held.emplace_back(gametest::ReadNamed("gunammolist_net", record));
    GunAmmoList::Load();
    EXPECT_EQ(GunAmmoList::GetTable().GetCount(), 3);
    const WeaponRecord pistol = game::GetWeaponData(3);
    EXPECT_EQ(pistol.ClipSize(), 6) << "the first of two records with one id";
    EXPECT_STREQ(pistol.Name(R::kFireSound), "pistol_shot");
    const game::WeaponRecordView scope = pistol.Sub(R::kScopeRecord, game::WeaponSubRecordSize::kScope);
    EXPECT_FLOAT_EQ(scope.F(8), 1.5f);
    EXPECT_STREQ(scope.Name(0), "scope_in");
    EXPECT_EQ(pistol.ZoomLevels().Size(), 32u);
    EXPECT_FLOAT_EQ(pistol.ZoomLevels().F(16 + 12), 200.0f);
    EXPECT_FALSE(pistol.Sub(R::kScopeRecord, 4096).IsValid()) << "larger than what the list holds";
    const uint32_t reports = vrk::ErrorReportCount();
    const WeaponRecord sniper = game::GetWeaponData(4);
    EXPECT_EQ(sniper.Name(R::kFireSound), nullptr);
    EXPECT_FALSE(sniper.Sub(R::kScopeRecord, game::WeaponSubRecordSize::kScope).IsValid());
    EXPECT_EQ(vrk::ErrorReportCount(), reports + 2) << "each refused pointer is reported";
    EXPECT_EQ(sniper.F(1000), 0.0f) << "reads past the record read 0";
    EXPECT_FALSE(game::GetWeaponData(0).IsValid());
    EXPECT_FALSE(game::GetWeaponData(5).IsValid());
    GunAmmoList::Release();
    GunAmmoList::Release();
    EXPECT_FALSE(game::GetWeaponData(3).IsValid());
  });
}

TEST_F(WeaponAmmo, ATableOutsideItsRecordOrWithoutRecordsHoldsNothing) {
  console::test::RunOnEe([] {
    enum Records { kInPlace, kOutside, kMisaligned };
    struct Case {
      const char* what;
      int32_t count;
      Records records;
      const char* says;  // what the report says; null: nothing is reported
    };
    const Case cases[] = {
        {"count past the end", 4, kInPlace, "lie outside the list"},
        {"negative count", -1, kInPlace, nullptr},
        {"records outside the list", 1, kOutside, "lie outside the list"},
        // Two bytes on, the one record still lies inside the two-record list.
        {"records misaligned inside the list", 1, kMisaligned, "are not aligned to 4 bytes"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      tools::TuneRecord record = tools::WeaponListRecord({gametest::ClipWeapon(1, 4), gametest::ClipWeapon(2, 4)});
      for (int b = 0; b < 4; ++b) record.data[4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(c.count) >> (8 * b));
      if (c.records == kOutside) {
        record.relocations.clear();
        record.data[0] = 0x10;
        record.data[3] = 0x08;
      } else if (c.records == kMisaligned) {
        for (tools::TuneRelocation& r : record.relocations)
          if (r.slot == 0) r.target += 2;
      }
      vrk::RefPtr<vrk::TuneData> tune = gametest::LoadRecord(record);
      testing::internal::CaptureStderr();
      const game::WeaponTable table = game::WeaponTable::Read(tune.Get());
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(table.GetCount(), 0);
      EXPECT_FALSE(table.Find(1).IsValid());
      if (c.says != nullptr) {
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
      } else {
        EXPECT_EQ(said, "");
      }
    }
  });
}

TEST_F(WeaponAmmo, AnInstantHitCarriesTheRecordsDamageAndImpactParameters) {
  static game::InstantHitShot s_shot;
  console::test::RunOnEe([this] {
    tools::WeaponDefinition plain = gametest::ClipWeapon(1, 8), extra = gametest::ClipWeapon(4, 5);
    for (tools::WeaponDefinition* w : {&plain, &extra}) {
      w->floats[R::kDamage] = 7.0f;
      w->floats[R::kImpact] = 1.0f;
      w->floats[R::kImpact + 8] = 3.0f;
    }
    extra.subRecords[R::kInstantHitExtra] = tools::WeaponSubRecord{56, {}, {{44, 4.0f}, {48, 5.0f}, {52, 6.0f}}, {}};
    LoadWeapons({plain, extra});
    game::SetInstantHitRoutine([](const game::InstantHitShot& shot) {
      s_shot = shot;
      return 4;
    });
    game::PlayerBehavior* p = SpawnArmed();
    struct Case {
      int32_t id;
      bool scoped;
      float damage, mode, first, third;
    };
    for (const Case& c : {Case{1, false, 7, 2, 1, 3}, Case{4, true, 28, 1, 4, 6}}) {
      SCOPED_TRACE(c.id);
      Weapon* w = Give(p, c.id);
      p->Data().scoped = c.scoped ? 1 : 0;
      auto* callback = new game::GameCallback(nullptr, static_cast<uint32_t>(c.id), 1);
      callback->AddRef();
      const game::ShotAim aim = game::ComputeShotAim(*p->GetOwner(), p->Data(), false, 0, 0);
      EXPECT_EQ(game::FireInstantHit(p->GetOwner(), p->Data(), *w, game::GetWeaponData(c.id), aim, 11, nullptr, 12,
                                     callback),
                4);
      EXPECT_EQ(callback->GetReferenceCount(), 1) << "the call's reference is released";
      callback->Release();
      EXPECT_EQ(s_shot.weaponId, c.id);
      EXPECT_FLOAT_EQ(s_shot.damage, c.damage) << "four times in the scope view";
      EXPECT_FLOAT_EQ(s_shot.impact[3], c.mode);
      EXPECT_FLOAT_EQ(s_shot.impact[0], c.first);
      EXPECT_FLOAT_EQ(s_shot.impact[2], c.third);
      EXPECT_EQ(s_shot.passThrough1, 11);
      EXPECT_EQ(s_shot.passThrough2, 12);
      EXPECT_FLOAT_EQ(s_shot.muzzle.z, 60.0f) << "no first-person model: 60 units above the origin";
    }
  });
}

TEST_F(WeaponAmmo, TheMuzzleComesFromTheViewModelTheEyeOrAboveTheBody) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(1, 8)});
    game::PlayerBehavior* p = SpawnArmed();
    game::PlayerData& d = p->Data();
    d.eyeHeight = 50.0f;
    Weapon* w = Give(p, 1);
    w->muzzleOffset = vrk::Vector3(5, 0, 0);
    game::ShotAim aim;
    aim.angles[2] = 1.5707964f;  // a quarter turn: the offset points along +y
    vrk::Vector4 m = game::ComputeMuzzlePosition(*p->GetOwner(), w, aim, d, false, false);
    EXPECT_FLOAT_EQ(m.z, 60.0f) << "no model: 60 units above the origin";
    vrk::Vector4 eye = game::ComputeMuzzlePosition(*p->GetOwner(), w, aim, d, true, false);
    EXPECT_NEAR(eye.y, 24.0f, 1e-4f) << "exact aim: 24 units from the eye along the aim";
    EXPECT_FLOAT_EQ(eye.z, 50.0f);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("arms");
    setup.position = vrk::Vector4(10, 20, 30, 1);
    d.viewModel = new vrk::Creature(setup);
    m = game::ComputeMuzzlePosition(*p->GetOwner(), w, aim, d, false, false);
    EXPECT_NEAR(m.x, 10.0f, 1e-4f);
    EXPECT_NEAR(m.y, 25.0f, 1e-4f) << "the node plus the turned offset";
    EXPECT_NEAR(m.z, 30.0f, 1e-4f);
    d.viewModel = nullptr;
  });
}

// A thrown object that keeps the owner its notice names.
class OwnerKeeper : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override { return vrk::String("keeper"); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::OwnerNotice::kId) return false;
    owner = m.Payload<game::OwnerNotice>()->owner.get();
    return true;
  }
  vrk::Creature* owner = nullptr;
};

TEST_F(WeaponAmmo, AThrownDischargeLaunchesAlongTheAimAndKeepsDetonationPacks) {
  static vrk::Vector3 s_velocity;
  console::test::RunOnEe([this] {
    tools::WeaponDefinition pack = gametest::ClipWeapon(105, 0);
    pack.names[R::kThrownClass] = "detpack";
    pack.names[R::kProjectileClass] = "never";  // the thrown class wins
    pack.floats[R::kLaunchSpeed] = 300.0f;
    LoadWeapons({pack});
    game::SetShotSpawners({nullptr, [](vrk::Creature*, const char*, const vrk::Vector4& at, const vrk::Vector3& v) {
                             s_velocity = v;
                             vrk::CreatureSetup setup;
                             setup.name = vrk::Symbol("charge");
                             setup.position = at;
                             setup.mainBehavior = [](vrk::Creature*) -> vrk::Behavior* { return new OwnerKeeper; };
                             return new vrk::Creature(setup);
                           }});
    game::PlayerBehavior* p = SpawnArmed();
    Weapon* w = Give(p, 105);
    SetReserve(p, 105, 2);
    w->Fire(p->Data(), p->GetOwner(), &p->Tune(), game::GetWeaponData(105));
    EXPECT_NEAR(s_velocity.x, 300.0f, 1e-3f) << "unturned: along +x at the launch speed";
    ASSERT_EQ(p->Data().detpacks.size(), 1u);
    vrk::Creature* charge = game::HandleCreature(p->Data().detpacks[0]);
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(static_cast<OwnerKeeper*>(charge->GetMainBehavior())->owner, p->GetOwner());
    EXPECT_TRUE(w->spawnedObjects.empty());
    EXPECT_EQ(p->Data().shotPulse.active, 1);
  });
}

}  // namespace
