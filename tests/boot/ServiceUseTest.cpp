// The game's services as skirmish's composition installs them, at work in
// the sample level: the weapon HUD link writes the weapon's name and "NO
// ITEMS" on the player HUD's message line, the charged-shot builder makes
// the charged shot, the biomods cycle with their names on the message line
// and the force field acts, the impact effects, the behaviour effect set, the
// puppet helpers and the squib start effects on the effect manager, a
// deployable's flash lights the impact-effect manager's light, and the
// squib's decal and debris services place a decal and drop a creature of
// the debris class from above a spot beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/AttachmentSpawn.h"
#include "app/GameApplication.h"
#include "game/biomods/ForceField.h"
#include "game/hud/PlayerHUD.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/DeployHelper.h"
#include "game/objects/ImpactEffects.h"
#include "game/objects/Squib.h"
#include "game/player/BiomodRules.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerBiomods.h"
#include "game/player/PlayerData.h"
#include "game/puppet/PuppetEffects.h"
#include "game/support/ImpactEffectManager.h"
#include "game/weapons/ChargedShotAction.h"
#include "game/weapons/RailLaser.h"
#include "game/weapons/WeaponFactory.h"
#include "game/weapons/WeaponSwitch.h"
#include "platform/PS2System.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "SampleDisc.h"
#include "support/EeRunner.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace {

namespace fs = std::filesystem;

// The effect type of the sample level that the services start here.
constexpr const char* kEffect = "spark_fountain";

// A text in EE memory, as tune data holds names.
const char* EeText(const char* text) {
  char* copy = new char[std::strlen(text) + 1];
  std::strcpy(copy, text);
  return copy;
}

// The effects running, of every kind.
int32_t Effects() {
  int32_t n = 0;
  for (uint32_t kind = 0; kind < 8; ++kind) n += vrk::EffectManager::Get()->GetInstanceCount(kind);
  return n;
}

// The spawn helper births through the creature factories; the test looks
// at what it asks them for on the way.
struct Birth {
  std::string name;
  vrk::Vector3 position;
};
std::vector<Birth> g_births;
const CreatureFactoryAccess* g_factories = nullptr;
vrk::Creature* NoteBirth(const vrk::Symbol& name, const CreaturePlacement& placement) {
  g_births.push_back({name.GetText(), placement.position});
  return g_factories->create(name, placement);
}

TEST(ServiceUse, TheInstalledServicesWorkInTheSampleLevel) {
  const fs::path host = boot_test::UseSampleDisc("vx_service_use");
  console::test::RunOnEe([] {
    GameApplication* app = boot_test::StartSampleLevel();
    ASSERT_NE(app, nullptr);
    vrk::Creature* hero = vrk::GetPlayerCreature();
    ASSERT_NE(hero, nullptr);
    game::PlayerBehavior* player = game::GetPlayerBehavior(hero->GetMainBehavior());
    ASSERT_NE(player, nullptr);
    // A few seconds of play: the player has landed in the yard.
    for (int i = 0; i < 60; ++i) {
      app->Tick(0.05f);
      if (PS2System* system = GetPS2System()) system->Update();
    }
    ImpactEffectManager* impacts = ImpactEffectManager::Get();
    ASSERT_NE(impacts, nullptr);
    const vrk::Vector4& at4 = hero->GetPosition();
    const vrk::Vector3 at(at4.x, at4.y, at4.z);

    {
      SCOPED_TRACE("the weapon HUD link");
      HUDMessageBox* box = game::PlayerHUD::Instance().Messages()->GetMessages();
      ASSERT_NE(box, nullptr);
      ASSERT_NE(game::GetWeaponHudLink(), nullptr);
      game::GetWeaponHudLink()->ShowWeaponIcon(game::WeaponHudIconName(8));
      game::GetWeaponHudLink()->ShowText("player_no_items_in_that_category");
      box->Update(0.0f);
      std::string shown;
      for (int32_t i = 0; i < box->GetShownCount(); ++i) shown += std::string(box->GetShownText(i).CStr()) + "|";
      EXPECT_NE(shown.find("RAIL LASER|"), std::string::npos) << shown;
      EXPECT_NE(shown.find("NO ITEMS|"), std::string::npos) << shown;
    }
    {
      SCOPED_TRACE("the biomods");
      game::PlayerData& pd = player->Data();
      HUDMessageBox* box = game::PlayerHUD::Instance().Messages()->GetMessages();
      // The cycle input steps through the five biomods the loadout gives,
      // each named on the message line by its text, never by its key.
      std::string shown;
      for (int step = 0; step < 5; ++step) {
        box->Reset();
        pd.inventoryPressed[game::kInvCategoryLeft] = 1;
        game::ProcessBiomods(*player);
        pd.inventoryPressed[game::kInvCategoryLeft] = 0;
        box->Update(0.0f);
        for (int32_t i = 0; i < box->GetShownCount(); ++i) shown += std::string(box->GetShownText(i).CStr()) + "|";
      }
      for (const char* name : {"FORCE FIELD|", "SLOW TIME|", "INVISIBILITY|", "ELECTRICAL STORM|", "VISION|"})
        EXPECT_NE(shown.find(name), std::string::npos) << name << " in " << shown;
      EXPECT_EQ(shown.find("bm_"), std::string::npos) << shown;
      // The force field made by the installed powers acts: on, it puts its
      // ripple distortion on the screen and an absorbed hit starts a ripple.
      game::PlayerBiomods& set = pd.biomods;
      auto* field = dynamic_cast<game::ForceField*>(set.Find(game::kBiomodForceField, nullptr));
      ASSERT_NE(field, nullptr) << "the installed power hooks made the force field";
      set.energy = 100.0f;
      set.ActivateIfCharged(field, &player->Tune());
      EXPECT_TRUE(set.IsActive(game::kBiomodForceField));
      EXPECT_GE(field->drawSlot, 0) << "the ripple distortion is on the screen";
      game::GetBiomodPowerHooks().startRipple(at, 10.0f);
      int alive = 0;
      for (int i = 0; i < game::kShieldRippleCount; ++i) alive += game::GetShieldRipples()[i].alive;
      EXPECT_EQ(alive, 1);
      set.Deactivate(field, &player->Tune());
      EXPECT_LT(field->drawSlot, 0) << "off, the distortion leaves the screen";
    }
    {
      SCOPED_TRACE("the charged-shot builder");
      game::PlayerData& pd = player->Data();
      game::InventoryWeapon* owned = game::FindWeapon(pd.inventory.primary, 8);
      auto* rail = dynamic_cast<game::RailLaser*>(owned);
      ASSERT_NE(rail, nullptr) << "the starter loadout carries the rail laser";
      const game::WeaponRecord rec = game::GetWeaponData(8);
      ASSERT_NE(game::GetChargedShotBuilder(), nullptr);
      game::WeaponAction* charge = game::GetChargedShotBuilder()(
          new game::RailFireAction(*rail, rec, hero, &pd, &player->Tune()), *rail, rec, hero, pd, &player->Tune());
      ASSERT_NE(charge, nullptr);
      EXPECT_NE(dynamic_cast<game::ChargedShotAction*>(charge), nullptr);
      EXPECT_EQ(charge->done, 0) << "the sample's record can charge and the reserve pays for the start";
      delete charge;
    }
    {
      SCOPED_TRACE("the impact effects");
      const uint32_t effect = console::ToAddr(EeText(kEffect));
      auto* row = new game::ImpactEffectEntry{};
      row->effectsAtPosition = console::Ptr32<const uint32_t>::FromRaw(console::ToAddr(new uint32_t{effect}));
      row->effectsAtPositionCount = 1;
      auto* table = new game::DamageTypeTable{};
      table->slots[0] = {row, 1};  // Bash
      impacts->Reset();  // the effect budget's slots free
      const int32_t before = Effects();
      game::ImpactEffects::PlayForDamageType(hero, 1, table, 0.0f, 0.0f);
      EXPECT_EQ(Effects(), before + 1) << "the row's effect started at the hero";
    }
    {
      SCOPED_TRACE("the behaviour effect set and the puppet helpers");
      game::BehaviorFxDesc desc{};
      desc.launchEffect = EeText(kEffect);
      desc.lifetime = 1.0f;
      desc.speed = 10.0f;
      game::BehaviorFxSet set(hero, &desc, 1);
      set.FireBetweenPoints(at, vrk::Vector3(at.x + 5.0f, at.y, at.z));
      ASSERT_FALSE(set.GetShots().empty());
      EXPECT_NE(set.GetShots()[0].launchFx, nullptr);
      set.StopAll();
      vrk::EffectInstance* fx = game::GetPuppetFxServices().startEffect(kEffect);
      EXPECT_NE(fx, nullptr);
      vrk::RefObject::Delete(fx);
    }
    {
      SCOPED_TRACE("a deployable's flash and the squib's decal and debris");
      ASSERT_NE(game::GetDeployServices(), nullptr);
      impacts->Reset();
      const game::SquibFlash flash{{1.0f, 0.5f, 0.2f}, 40.0f, 0.5f, 0.0f};
      game::GetDeployServices()->flash(at, vrk::Vector3(), flash);
      EXPECT_TRUE(impacts->IsFlashLit(0));
      const game::SquibServices* squib = game::GetSquibServices();
      ASSERT_NE(squib, nullptr);
      ASSERT_NE(squib->decal, nullptr);
      ASSERT_NE(squib->spawnDebris, nullptr);
      squib->decal(vrk::Vector3(at.x, at.y, 0.0f), vrk::Vector3(0.0f, 0.0f, 1.0f), game::SquibDecal{EeText("spark_tex"), 1},
                  vrk::RecordExtent());
      EXPECT_TRUE(impacts->IsDecalPending()) << "the decal waits for the next frame's projection";
      g_factories = GetCreatureFactoryAccess();
      ASSERT_NE(g_factories, nullptr);
      const CreatureFactoryAccess noting{g_factories->find, &NoteBirth};
      SetCreatureFactoryAccess(&noting);
      squib->spawnDebris("demo_crate", hero, 0, 1);
      SetCreatureFactoryAccess(g_factories);
      ASSERT_EQ(g_births.size(), 1u) << "one piece of debris";
      EXPECT_EQ(g_births[0].name, "demo_crate");
      EXPECT_FLOAT_EQ(g_births[0].position.z, hero->GetPosition().z + 24.0f) << "dropped from above the hero's side";
    }
    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
