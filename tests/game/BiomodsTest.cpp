// The player's biomods: the selection cycle, the charge, electromagnetic
// damage and the force field on a spawned player; the ripples, the cloak
// and the storm's targeting of the powers; the tune readers' checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PlayerFixture.h"
#include "anim/AnimController.h"
#include "anim/AnimManager.h"
#include "tests/world/ClassFixtures.h"
#include "game/support/GameAnimFunctionRegistry.h"
#include "platform/StreamManager.h"
#include "tools/AnimClassWriter.h"
#include "world/creatures/CreatureAnimFunctions.h"
#include "world/creatures/CreatureModel.h"
#include "world/models/ModelSetInst.h"
#include "ZapFixture.h"
#include "game/biomods/BiomodPowers.h"
#include "game/biomods/ElectricalStorm.h"
#include "game/biomods/ForceField.h"
#include "game/biomods/Invisibility.h"
#include "game/biomods/SlowTime.h"
#include "game/biomods/Vision.h"
#include "render/models/SceneLight.h"
#include "world/cells/CellGroupManager.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "game/player/BiomodRules.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerBiomods.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerView.h"
#include "render/device/DrawCallbackHandle.h"
#include "world/environment/Scene.h"
#include "game/weapons/Weapon.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"

namespace {

using game::PlayerBehavior;
using game::PlayerBiomods;
namespace T = game::PlayerTuneOffset;

// ---- the set on its own ----

TEST(BiomodSet, TheCycleOrderWrapsSkipsWhatIsNotOwnedAndForbidsInvisibility) {
  console::test::RunOnEe([] {
    struct Case {
      std::vector<int32_t> owned;
      int32_t selectedType;
      bool forbid;  // ForbidInvisibility instead of SelectNext(forward)
      int32_t expected;
    };
    const Case cases[] = {
        {{2, 8}, 8, false, 2},        // vision is last: the search wraps to slow time
        {{8, 0, 1}, 1, false, 0},     // force field, then invisibility
        {{0, 3}, 3, false, 0},        // the storm wraps past vision, not owned
        {{0, 1, 2}, 0, true, 1},      // forbidden: the next of 2, 1, 3, 8 after it
        {{0, 2}, 0, true, 2},         // only slow time is left: it is found too
        {{2, 3}, 2, true, 2},         // the selection is allowed: it stays
        {{5, 2}, 5, false, 2},        // a type outside the order: the first owned
        {{8}, 8, false, 8},           // one biomod: nothing changes
    };
    for (const Case& c : cases) {
      PlayerBiomods set;
      set.initialising = 0;
      for (int32_t type : c.owned) set.Add(type, nullptr, nullptr);
      int32_t index = -1;
      set.Find(c.selectedType, &index);
      set.selected = index;
      c.forbid ? set.ForbidInvisibility() : set.SelectNext(true);
      ASSERT_NE(set.GetSelected(), nullptr);
      EXPECT_EQ(set.GetSelected()->type, c.expected) << "owned " << c.owned.size() << " selected " << c.selectedType;
    }
    // Nothing selected: the first owned type of the order.
    PlayerBiomods set;
    for (int32_t type : {8, 3, 1}) set.Add(type, nullptr, nullptr);
    EXPECT_EQ(set.selected, -1) << "no selection while initialising";
    set.SelectNext(true);
    EXPECT_EQ(set.GetSelected()->type, 1);
    // A selection beyond the end answers none once and moves to the last.
    set.selected = 7;
    EXPECT_EQ(set.GetSelected(), nullptr);
    EXPECT_EQ(set.selected, 2);
  });
}

TEST(BiomodSet, ChargeStatesRechargeDrainAndDisable) {
  console::test::RunOnEe([] {
    tools::TuneRecord record = tools::PlayerTuneRecord(tools::DefaultPlayerTune());
    const game::PlayerTune tune = game::PlayerTune::FromBlock(record.data.data(), static_cast<uint32_t>(record.data.size()));
    game::InstallBiomodPowers();
    game::PlayerData data;
    PlayerBiomods& set = data.biomods;
    set.Reset(tune);
    EXPECT_EQ(set.energy, 100.0f);
    EXPECT_EQ(set.energyMax.maxLevel, 4.0f);
    set.initialising = 0;
    set.Add(game::kBiomodVision, &tune, &data);
    game::Biomod* vision = set.GetSelected();
    ASSERT_NE(vision, nullptr);
    EXPECT_FLOAT_EQ(vision->drainRate, 0.1f) << "duration 10";
    EXPECT_EQ(vision->cost, 20.0f);
    // Recharging keeps its charge when asked again; recovering starts at 0.
    set.charge = 0.4f;
    EXPECT_EQ(set.SetState(game::kChargeRecharging, &tune), 2);
    EXPECT_EQ(set.SetState(game::kChargeRecharging, &tune), 2);
    EXPECT_EQ(set.charge, 0.0f) << "the first move to recharging empties the charge";
    set.charge = 0.4f;
    set.SetState(game::kChargeRecharging, &tune);
    EXPECT_EQ(set.charge, 0.4f);
    // Recharge rate 0.2 a second: full after 3 s more, then ready.
    data.frameTime = 3.0f;
    set.UpdateCharge(vision, data, tune);
    EXPECT_EQ(set.state, game::kChargeReady);
    EXPECT_EQ(set.charge, 1.0f);
    // An activation that takes the last of the energy leaves the biomod off:
    // the active state finds none on and falls to recharging with 0.
    set.energy = vision->cost;
    set.energy -= vision->cost;
    set.ActivateIfCharged(vision, &tune);
    set.SetState(game::kChargeActive, &tune);
    EXPECT_FALSE(vision->active);
    data.frameTime = 0.1f;
    EXPECT_FALSE(set.UpdateCharge(vision, data, tune));
    EXPECT_EQ(set.state, game::kChargeRecharging);
    EXPECT_EQ(set.charge, 0.0f);
    // Active: 10 s of charge drain at 0.1 a second, then recharging.
    set.energy = 50.0f;
    set.SetState(game::kChargeReady, &tune);
    set.ActivateIfCharged(vision, &tune);
    set.SetState(game::kChargeActive, &tune);
    data.frameTime = 9.5f;
    EXPECT_TRUE(set.UpdateCharge(vision, data, tune));
    EXPECT_NEAR(set.charge, 0.05f, 1e-5f);
    data.frameTime = 1.0f;
    set.UpdateCharge(vision, data, tune);
    EXPECT_EQ(set.state, game::kChargeRecharging);
    // Disabled for the tune's 3 s, then recovering; a disable holds against
    // every other state change.
    set.SetState(game::kChargeDisabled, &tune);
    EXPECT_EQ(set.disableTime, 3.0f);
    EXPECT_EQ(set.SetState(game::kChargeReady, &tune), 2);
    EXPECT_EQ(set.state, game::kChargeDisabled);
    data.frameTime = 3.0f;
    set.UpdateCharge(vision, data, tune);
    EXPECT_EQ(set.state, game::kChargeRecovering);
    // Draining the pool switches every biomod off.
    set.Drain(60.0f, &tune);
    EXPECT_EQ(set.energy, 0.0f);
    EXPECT_FALSE(vision->active);
    // Suspended play switches the active ones off and back on.
    set.Add(game::kBiomodForceField, &tune, &data);
    vision->SetActive(true, &tune, false, true);
    set.Suspend(&tune, true);
    EXPECT_FALSE(vision->active);
    set.Suspend(&tune, false);
    EXPECT_TRUE(vision->active);
    EXPECT_FALSE(set.IsActive(game::kBiomodForceField)) << "only what was on comes back";
    EXPECT_TRUE(set.suspended.empty());
    set.DestroyAll(&tune);
    EXPECT_TRUE(set.owned.empty());
    game::SetBiomodPowerHooks({});
  });
}

TEST(BiomodSet, TheForceFieldAbsorbsUpToItsCapacity) {
  struct Case {
    float charge, amount;
    float absorbed, left, chargeAfter;
    bool broken;
  };
  // Charge 0.5, duration 10, absorption 4: a capacity of 20.
  const Case cases[] = {
      {0.5f, 15.0f, 15.0f, 0.0f, 0.125f, false},
      {0.5f, 25.0f, 20.0f, 5.0f, 0.5f, true},
      {0.5f, 20.0f, 20.0f, 0.0f, 0.5f, true},
      {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    float charge = c.charge, amount = c.amount;
    bool broken = false;
    EXPECT_FLOAT_EQ(game::AbsorbByForceField(charge, amount, 10.0f, 4.0f, broken), c.absorbed);
    EXPECT_FLOAT_EQ(amount, c.left);
    EXPECT_FLOAT_EQ(charge, c.chargeAfter);
    EXPECT_EQ(broken, c.broken);
  }
  // No duration: nothing is absorbed and nothing divides by zero.
  float charge = 1.0f, amount = 3.0f;
  bool broken = false;
  EXPECT_EQ(game::AbsorbByForceField(charge, amount, 0.0f, 4.0f, broken), 0.0f);
  EXPECT_TRUE(broken);
  EXPECT_EQ(amount, 3.0f);
}

// ---- on a spawned player ----

class BiomodPlayerTest : public gametest::PlayerTest {
 protected:
  PlayerBehavior* SpawnWith(const tools::PlayerTuneDefinition& tune, std::initializer_list<int32_t> types) {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    for (int32_t type : types) {
      game::GiveBiomod give;
      give.biomodType = type;
      game::SendGameMessage(p->GetOwner(), give);
    }
    return p;
  }
  static game::DamageOutcome Hit(PlayerBehavior* p, int32_t type, float amount) {
    game::DamageRequest r;
    r.target = p->GetOwner();
    r.type = type;
    r.amount = amount;
    r.position = vrk::Vector3(10, 0, 0);
    return game::SendDamage(r);
  }
};

TEST_F(BiomodPlayerTest, GivenBiomodsAnswerTheQueriesAndOnlyPowerTypesAreGiven) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = SpawnWith(tools::DefaultPlayerTune(), {});
    for (int32_t type : {4, 5, 9, 8, 1, 8}) {
      game::GiveBiomod give;
      give.biomodType = type;
      EXPECT_TRUE(game::SendGameMessage(p->GetOwner(), give));
      EXPECT_EQ(give.given, game::IsBiomodPowerType(type) ? 1 : 0) << type;
    }
    PlayerBiomods& set = p->Data().biomods;
    ASSERT_EQ(set.owned.size(), 2u);
    EXPECT_EQ(set.GetSelected()->type, 8) << "the first given is selected";
    game::BioEnergyQuery energy;
    game::SendGameMessage(p->GetOwner(), energy);
    EXPECT_EQ(energy.maximum, 100.0f);
    EXPECT_EQ(energy.energy, 100.0f);
    // Energy never passes its maximum; a full pool takes no more.
    game::AddBioEnergy add;
    add.amount = 10.0f;
    game::SendGameMessage(p->GetOwner(), add);
    EXPECT_EQ(add.raised, 0);
    EXPECT_EQ(set.energy, 100.0f);
    game::CloakQuery cloak;
    game::SendGameMessage(p->GetOwner(), cloak);
    EXPECT_EQ(cloak.invisible, 0);
    game::LastBiomodQuery last;
    set.Find(1)->SetActive(true, &p->Tune(), false, true);
    game::SendGameMessage(p->GetOwner(), last);
    EXPECT_EQ(last.biomodType, 1);
    EXPECT_EQ(last.secondsSince, 0.0f);
  });
}

TEST_F(BiomodPlayerTest, ElectromagneticDamageDrainsAndDisables) {
  struct Case {
    uint32_t onlyWhenEmptied;
    float energy, amount;
    float energyAfter;
    int32_t state;
    bool stillOn;
    int hudPulses;  // strong hits (above 30) play the HUD's hit animation
  };
  const Case cases[] = {
      {1, 10.0f, 10.0f, 0.0f, game::kChargeDisabled, false, 0},   // emptied: disabled
      {1, 50.0f, 10.0f, 40.0f, game::kChargeRecovering, true, 0},  // not emptied: recovering only
      {1, 50.0f, 40.0f, 10.0f, game::kChargeRecovering, true, 1},  // strong but the flag holds it back
      {0, 50.0f, 40.0f, 10.0f, game::kChargeDisabled, false, 1},   // strong without the flag: disabled
  };
  struct PulseCounter : game::PlayerHUDLink {
    void ShowDamageDirection(vrk::Creature*, const vrk::Vector3&) override {}
    void ShowRevivePrompt(const game::RevivePrompt&) override {}
    void SetWeaponSlotState(int32_t, bool) override {}
    void ShowMessage(const vrk::Symbol&) override {}
    void PlayStrongEmpAnimation() override { ++pulses; }
    int pulses = 0;
  };
  console::test::RunOnEe([&] {
    for (const Case& c : cases) {
      PulseCounter hud;
      game::SetPlayerHUDLink(&hud);
      tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
      tune.words[T::kEmDisablesOnlyWhenEmptied] = c.onlyWhenEmptied;
      PlayerBehavior* p = SpawnWith(tune, {1, 2});
      PlayerBiomods& set = p->Data().biomods;
      set.energy = c.energy;
      set.Find(1)->SetActive(true, &p->Tune(), false, true);
      set.SetState(game::kChargeActive, &p->Tune());
      const float health = p->Data().health;
      EXPECT_TRUE(Hit(p, game::kDamageElectroMagnetic, c.amount).handled);
      EXPECT_EQ(set.energy, c.energyAfter);
      EXPECT_EQ(set.state, c.state);
      EXPECT_EQ(set.IsActive(1), c.stillOn);
      EXPECT_EQ(p->Data().health, health) << "electromagnetic damage never hurts";
      if (c.state == game::kChargeDisabled) {
        EXPECT_EQ(set.disableTime, 3.0f);
      }
      EXPECT_EQ(hud.pulses, c.hudPulses) << c.amount;
      game::SetPlayerHUDLink(nullptr);
      delete p->GetOwner();
    }
  });
}

TEST_F(BiomodPlayerTest, TheForceFieldAbsorbsHitsAndRipplesWhereTheyLand) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = SpawnWith(tools::DefaultPlayerTune(), {1});
    PlayerBiomods& set = p->Data().biomods;
    game::ShieldRipple* ripples = game::GetShieldRipples();
    for (int i = 0; i < game::kShieldRippleCount; ++i) ripples[i].alive = 0;
    const float health = p->Data().health;
    // Off: the hit goes to health.
    Hit(p, game::kDamagePierce, 1.0f);
    EXPECT_EQ(p->Data().health, health - 1.0f);
    game::Biomod* field = set.Find(1);
    field->SetActive(true, &p->Tune(), false, true);
    set.SetState(game::kChargeActive, &p->Tune());
    set.charge = 0.5f;
    game::SetBiomodPowerHooks({nullptr, &game::ForceField::StartRipple, nullptr});
    const game::DamageOutcome absorbed = Hit(p, game::kDamagePierce, 15.0f);
    EXPECT_EQ(absorbed.reply, game::DamageInfo::kReplyShieldAbsorbed);
    EXPECT_EQ(p->Data().health, health - 1.0f);
    EXPECT_FLOAT_EQ(set.charge, 0.125f);
    EXPECT_EQ(ripples[0].alive, 1);
    EXPECT_FLOAT_EQ(ripples[0].radius, 15.0f / 50.0f);
    // Lasers pass the shield.
    Hit(p, game::kDamageLaser, 1.0f);
    EXPECT_EQ(p->Data().health, health - 2.0f);
    // A hit above the capacity breaks through with what is left.
    set.charge = 0.5f;
    Hit(p, game::kDamagePierce, 25.0f);
    EXPECT_FLOAT_EQ(p->Data().health, health - 7.0f);
    EXPECT_EQ(set.state, game::kChargeRecharging);
    game::SetBiomodPowerHooks({});
  });
}

// The cloak and the ripples are drawn by the screen-grid pass through a
// draw callback of the world scene, there only while the power is on.
TEST_F(BiomodPlayerTest, DistortionsDrawThroughTheWorldSceneOnlyWhileOn) {
  console::test::RunOnEe([this] {
    game::InstallBiomodPowers();
    PlayerBehavior* p = SpawnWith(tools::DefaultPlayerTune(), {0, 1});
    const bool madeScene = vrk::Scene::Get() == nullptr;
    if (madeScene) vrk::CreateScene();
    vrk::Scene* scene = vrk::Scene::Get();
    PlayerBiomods& set = p->Data().biomods;
    game::ShieldRipple* ripples = game::GetShieldRipples();
    for (int type : {0, 1}) {
      game::Biomod* power = set.Find(type);
      auto slotOf = [&] {
        return type == 0 ? static_cast<game::Invisibility*>(power)->drawSlot
                         : static_cast<game::ForceField*>(power)->drawSlot;
      };
      const int32_t before = scene->GetCallbackCount();
      power->SetActive(true, &p->Tune(), false, true);
      const int32_t slot = slotOf();
      ASSERT_GE(slot, 0) << type;
      ASSERT_NE(scene->GetCallback(slot), nullptr);
      EXPECT_EQ(scene->GetCallbackCount(), before + 1);
      // The pass asks the grid, its activity and the grid point function.
      EXPECT_EQ(game::DistortionQuery(9, nullptr), 32u);
      EXPECT_EQ(game::DistortionQuery(20, nullptr), 1u);
      EXPECT_EQ(game::DistortionQuery(8, nullptr), static_cast<uintptr_t>(-1)) << "the scene's default";
      if (type == 1) {
        ripples[0] = game::ShieldRipple{};
        ripples[0].alive = 1;
        ripples[0].screenU = ripples[0].screenV = 0.5f;
        ripples[0].radius = 0.4f;
        ripples[0].radiusSquared = 0.16f;
        ripples[0].phase = 0.3f;
      }
      // The point function the pass is given is the power's own.
      const game::ScreenDistortion& own = type == 0 ? game::CloakDistortion() : game::RippleDistortion();
      auto* point = reinterpret_cast<vrk::ScreenGridVertexFn>(game::DistortionQuery(19, const_cast<game::ScreenDistortion*>(&own)));
      ASSERT_NE(point, nullptr);
      float u = 0, v = 0, extra = 0, rgba[4] = {};
      point(0.3f, 0.6f, 0.25f, &u, &v, &extra, rgba);
      float wantU = 0, wantV = 0;
      if (type == 0) {
        game::CloakGridPoint(game::GetCloakState(), 0.3f, 0.6f, 0.25f, wantU, wantV);
        EXPECT_EQ(extra, 1.0f);
      } else {
        game::RippleGridPoint(ripples, 0.3f, 0.6f, wantU, wantV);
        EXPECT_NE(wantU, 0.3f) << "the fixture's ripple reaches the point";
      }
      EXPECT_EQ(u, wantU);
      EXPECT_EQ(v, wantV);
      EXPECT_EQ(rgba[0], 1.0f);
      EXPECT_EQ(rgba[3], 1.0f);
      scene->Draw(vrk::NextDrawKey());  // outside a frame the pass files nothing
      power->SetActive(false, &p->Tune(), false, true);
      EXPECT_EQ(slotOf(), -1);
      EXPECT_EQ(scene->GetCallback(slot), nullptr);
      EXPECT_EQ(scene->GetCallbackCount(), before);
    }
    ripples[0].alive = 0;
    // A power destroyed while on leaves no callback behind.
    set.Find(0)->SetActive(true, &p->Tune(), false, true);
    EXPECT_EQ(scene->GetCallbackCount(), 1);
    delete p->GetOwner();
    EXPECT_EQ(scene->GetCallbackCount(), 0);
    if (madeScene) vrk::DestroyScene();
    game::SetBiomodPowerHooks({});
  });
}

// Vision carries a light of the tune's colour and range: lit at the player
// when switched on, then kept the range ahead of the view, out when off.
TEST_F(BiomodPlayerTest, VisionLightsTheWorldAheadOfTheViewWhileOn) {
  console::test::RunOnEe([this] {
    const bool madeCells = vrk::CellGroupManager::Get() == nullptr;
    if (madeCells) vrk::CellGroupManager::Create(false);
    game::InstallBiomodPowers();
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kVisionLightRange] = 200.0f;
    tune.floats[T::kVisionLightColour] = 0.25f;
    tune.floats[T::kVisionLightColour + 4] = 0.5f;
    tune.floats[T::kVisionLightColour + 8] = 1.0f;
    PlayerBehavior* p = SpawnWith(tune, {game::kBiomodVision});
    auto* vision = static_cast<game::Vision*>(p->Data().biomods.Find(game::kBiomodVision));
    ASSERT_NE(vision, nullptr);
    EXPECT_FALSE(vision->light.IsLit());
    p->GetOwner()->SetPosition(vrk::Vector4(10, 20, 0, 1));
    vision->SetActive(true, &p->Tune(), false, true);
    ASSERT_TRUE(vision->light.IsLit());
    const vrk::ScenePointLight* light = vision->light.GetLight();
    EXPECT_EQ(light->GetPosition().x, 10.0f);
    EXPECT_EQ(light->GetColour().y, 0.5f);
    EXPECT_EQ(light->GetColour().z, 1.0f);
    // The view looks along +y from (0, 0, 50): the light stands 200 ahead.
    vrk::Matrix view;
    vrk::Matrix::FromEuler(view, vrk::Vector3(0, 0, 1.5707964f));
    view.m[3][0] = 0.0f;
    view.m[3][1] = 0.0f;
    view.m[3][2] = 50.0f;
    p->Data().viewMatrix = view;
    vision->Update(&p->Tune(), &p->Data(), p->GetOwner(), 0.1f);
    EXPECT_NEAR(light->GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(light->GetPosition().y, 200.0f, 1e-3f);
    EXPECT_NEAR(light->GetPosition().z, 50.0f, 1e-3f);
    vision->SetActive(false, &p->Tune(), false, true);
    EXPECT_FALSE(vision->light.IsLit());
    delete p->GetOwner();
    game::SetBiomodPowerHooks({});
    if (madeCells) vrk::CellGroupManager::Destroy();
  });
}

TEST_F(BiomodPlayerTest, TheUseInputPaysOnlyThroughTheGestureAndShotsEndInvisibility) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = SpawnWith(tools::DefaultPlayerTune(), {0, 2});
    game::PlayerData& d = p->Data();
    PlayerBiomods& set = d.biomods;
    ASSERT_EQ(set.GetSelected()->type, 0) << "the first given is selected";
    // The cycle input: slow time, then invisibility again.
    for (int32_t expected : {2, 0}) {
      d.inventoryPressed[game::kInvCategoryLeft] = 1;
      game::ProcessBiomods(*p);
      d.inventoryPressed[game::kInvCategoryLeft] = 0;
      EXPECT_EQ(set.GetSelected()->type, expected);
    }
    // Too little energy: nothing starts.
    set.energy = 5.0f;
    d.inventoryPressed[game::kInvBiomodToggle] = 1;
    game::ProcessBiomods(*p);
    EXPECT_EQ(game::FirstLiveAction(d), nullptr);
    // Enough: the gesture starts; this body plays no animation, so it ends
    // at once without paying or switching anything on.
    set.energy = 50.0f;
    game::ProcessBiomods(*p);
    d.inventoryPressed[game::kInvBiomodToggle] = 0;
    EXPECT_EQ(set.energy, 50.0f);
    EXPECT_FALSE(set.IsActive(0));
    // An active one goes off with the use input and the charge recharges.
    game::Biomod* cloak = set.GetSelected();
    cloak->SetActive(true, &p->Tune(), false, true);
    set.SetState(game::kChargeActive, &p->Tune());
    game::ProcessBiomods(*p);
    EXPECT_TRUE(set.IsActive(0)) << "no input: it stays on while charged";
    d.inventoryPressed[game::kInvBiomodToggle] = 1;
    game::ProcessBiomods(*p);
    d.inventoryPressed[game::kInvBiomodToggle] = 0;
    EXPECT_FALSE(set.IsActive(0));
    EXPECT_EQ(set.state, game::kChargeRecharging);
    // A shot ends invisibility.
    cloak->SetActive(true, &p->Tune(), false, true);
    game::NotifyWeaponFired(d, &p->Tune());
    EXPECT_FALSE(set.IsActive(0));
  });
}

TEST_F(BiomodPlayerTest, TheGesturePaysAndSwitchesOnAtItsAnimationEvent) {
  console::test::RunOnEe([this] {
    game::InstallBiomodPowers();
    PlayerBehavior* p = SpawnWith(tools::DefaultPlayerTune(), {2});
    vrk::RefPtr<vrk::AnimClass> cls(new vrk::AnimClass);
    for (const char* name : {"idle", "melee_punch", "biomod_slow", "offscreen"}) cls->AddAnimation(vrk::Symbol(name), 1.0f);
    p->GetOwner()->SetComponent(vrk::kComponentRender,
                                new vrk::CreatureModel(new vrk::ModelSetInst, nullptr, new vrk::AnimController(cls.Get()), 1));
    game::PlayerData& d = p->Data();
    PlayerBiomods& set = d.biomods;
    d.inventoryPressed[game::kInvBiomodToggle] = 1;
    game::ProcessBiomods(*p);
    d.inventoryPressed[game::kInvBiomodToggle] = 0;
    // Unarmed, "gunover" is refused: the punch layer carries the gesture.
    game::WeaponAction* gesture = game::FirstLiveAction(d);
    ASSERT_NE(gesture, nullptr);
    EXPECT_EQ(gesture->type, game::kActionBiomod);
    EXPECT_EQ(game::GetPlayerAnimationName(*p->GetOwner(), 2).Compare("biomod_slow"), 0);
    EXPECT_TRUE(gesture->Allows(game::kActionReload));
    EXPECT_FALSE(gesture->Allows(game::kActionShot));
    EXPECT_EQ(set.energy, 100.0f) << "nothing is paid before the event";
    char text[] = "activate";
    p->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgTextEvent, vrk::CreatureMessage::kModeTargeted, text));
    EXPECT_EQ(set.energy, 80.0f);
    EXPECT_TRUE(set.IsActive(game::kBiomodSlowTime));
    EXPECT_EQ(set.state, game::kChargeActive);
    // The gesture's layer ends: the action is done.
    gesture->OnLayerFinished(vrk::Symbol("biomod_slow"), 2);
    gesture->Update();
    EXPECT_EQ(gesture->done, 1);
    set.DestroyAll(&p->Tune());
    game::SetBiomodPowerHooks({});
  });
}

// The gesture as the sample's data gives it: a class read with the game's
// functions, whose "activate" event is timed 0.3 s into the gesture.
TEST_F(BiomodPlayerTest, AGestureReadFromDataSwitchesOnAtItsTimedEvent) {
  console::test::RunOnEe([this] {
    game::InstallBiomodPowers();
    const bool ownStreams = GetStreamManager() == nullptr;
    if (ownStreams) CreateStreamManager();
    vrk::CreateAnimManager(new GameAnimFunctionRegistry());
    {
      const int32_t textEvent = GameAnimFunctionRegistry().IndexOfEventFunction(&vrk::SendNamedMessage);
      std::vector<std::string> locals;
      tools::ResourceWriter w;
      tools::AppendAnimClass(
          w, tools::ReelStatesClass({{"melee_punch", "r", 0.4f, 0.0f, ""}, {"biomod_slow", "r", 0.6f, 0.3f, "activate"}}, textEvent),
          locals);
      worldtest::Body body(w.Data(), locals);
      vrk::RefPtr<vrk::AnimClass> cls(static_cast<vrk::AnimClass*>(
          vrk::AnimManager::Get()->GetClassResource()->Read(body.input, vrk::Symbol("player_body"))));
      ASSERT_TRUE(cls);
      PlayerBehavior* p = SpawnWith(tools::DefaultPlayerTune(), {2});
      p->GetOwner()->SetComponent(vrk::kComponentModel,
                                  new vrk::CreatureModel(nullptr, nullptr, new vrk::AnimController(cls.Get()), 1));
      game::PlayerData& d = p->Data();
      PlayerBiomods& set = d.biomods;
      d.inventoryPressed[game::kInvBiomodToggle] = 1;
      game::ProcessBiomods(*p);
      d.inventoryPressed[game::kInvBiomodToggle] = 0;
      EXPECT_EQ(game::GetPlayerAnimationName(*p->GetOwner(), 2).Compare("biomod_slow"), 0);
      for (const auto& [seconds, energy] : {std::pair{0.2f, 100.0f}, std::pair{0.2f, 80.0f}}) {
        float step = seconds;
        p->GetOwner()->AdvanceAnimation(&step);
        EXPECT_EQ(set.energy, energy) << "the event is 0.3 s in";
      }
      EXPECT_TRUE(set.IsActive(game::kBiomodSlowTime));
      EXPECT_EQ(set.state, game::kChargeActive);
      set.DestroyAll(&p->Tune());
    }
    game::SetBiomodPowerHooks({});
    vrk::DestroyAnimManager();
    if (ownStreams) DestroyStreamManager();
  });
}

TEST_F(BiomodPlayerTest, SlowTimeGivesTheRunAndTakeOffSpeedsOfItsOwn) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = SpawnWith(tools::DefaultPlayerTune(), {2});
    game::PlayerData& d = p->Data();
    struct Case {
      bool slow, crouched;
      float run, jump;
    };
    const Case cases[] = {{false, false, 120.0f, 300.0f}, {false, true, 60.0f, 200.0f},
                          {true, false, 180.0f, 360.0f},  {true, true, 90.0f, 240.0f}};
    for (const Case& c : cases) {
      d.biomods.Find(game::kBiomodSlowTime)->active = c.slow ? 1 : 0;
      d.crouched = c.crouched ? 1 : 0;
      EXPECT_EQ(game::GetPlayerMoveSpeed(*p), c.run) << c.slow << c.crouched;
      EXPECT_EQ(game::GetPlayerJumpSpeed(*p), c.jump) << c.slow << c.crouched;
    }
  });
}

// ---- the powers ----

TEST(BiomodPowers, RipplesTakeTheFreeRecordOrTheOneWithLeastLife) {
  game::ShieldRipple* ripples = game::GetShieldRipples();
  for (int i = 0; i < game::kShieldRippleCount; ++i) ripples[i].alive = 0;
  game::ForceField::StartRipple(vrk::Vector3(1, 2, 3), 100.0f);
  EXPECT_EQ(ripples[0].radius, 1.0f);
  EXPECT_EQ(ripples[0].size, 2.0f);
  game::AgeRipple(ripples[0], 1.0f);
  EXPECT_FLOAT_EQ(ripples[0].radius, 0.5f);
  EXPECT_FLOAT_EQ(ripples[0].phase, 2.0f);
  // Five alive with different lives; the sixth replaces the one nearest
  // its end (the third).
  const float lives[] = {1.0f, 1.5f, 0.25f, 2.0f, 0.5f};
  ripples[0].alive = 0;
  for (int i = 0; i < game::kShieldRippleCount; ++i) {
    game::ForceField::StartRipple(vrk::Vector3(), 10.0f);
    ripples[i].life = lives[i];
  }
  game::ForceField::StartRipple(vrk::Vector3(7, 0, 0), 25.0f);
  EXPECT_EQ(ripples[2].position.x, 7.0f);
  EXPECT_EQ(ripples[2].life, 2.0f);
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(ripples[i].life, lives[i]) << i;
  // A ripple dies at the end of its life; the grid point function leaves
  // points outside every live ripple where they are.
  game::AgeRipple(ripples[2], 2.0f);
  EXPECT_EQ(ripples[2].alive, 0);
  float u = 0.0f, v = 0.0f;
  for (int i = 0; i < game::kShieldRippleCount; ++i) ripples[i].alive = 0;
  game::RippleGridPoint(ripples, 0.3f, 0.7f, u, v);
  EXPECT_EQ(u, 0.3f);
  EXPECT_EQ(v, 0.7f);
  // Strength that is no number makes the smallest ripple.
  game::ForceField::StartRipple(vrk::Vector3(), NAN);
  EXPECT_EQ(ripples[0].size, 0.5f);
}

TEST(BiomodPowers, TheCloakCentreStaysInsideItsLimits) {
  game::CloakState cloak;
  game::TrackCloak(cloak, vrk::Vector3(0, 0, 0), 0.0f);
  game::TrackCloak(cloak, vrk::Vector3(0, 0, 0), 0.0f);
  EXPECT_EQ(cloak.centreU, 0.5f);
  EXPECT_EQ(cloak.centreV, 0.5f);
  EXPECT_FLOAT_EQ(cloak.strength, 0.1f);
  // However fast the player moves, on every axis and both ways.
  const vrk::Vector3 moves[] = {{0, 1e6f, 1e6f}, {0, -1e6f, -1e6f}, {-1e6f, 0, 0}, {3, -4, 12}};
  for (const vrk::Vector3& m : moves) {
    game::TrackCloak(cloak, m, 0.7f);
    EXPECT_GE(cloak.centreU, 0.1f);
    EXPECT_LE(cloak.centreU, 0.9f);
    EXPECT_GE(cloak.centreV, 0.1f);
    EXPECT_LE(cloak.centreV, 0.9f);
    EXPECT_GE(cloak.holeScale, 0.5f);
    EXPECT_LE(cloak.holeScale, 1.5f);
    game::TrackCloak(cloak, vrk::Vector3(), 0.0f);
  }
  // Moving backwards gives a negative strength.
  game::TrackCloak(cloak, vrk::Vector3(0, 0, 0), 0.0f);
  game::TrackCloak(cloak, vrk::Vector3(-10, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(cloak.strength, -0.5f);
  float u = 0.0f, v = 0.0f;
  game::CloakGridPoint(cloak, 0.5f, 0.5f, 0.0f, u, v);
  EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));
}

TEST(BiomodPowers, DistortionParametersAndTuneReadersRefuseBadData) {
  float value = -1.0f;
  EXPECT_TRUE(game::DistortionParameter(9, value));
  EXPECT_EQ(value, 32.0f);
  EXPECT_TRUE(game::DistortionParameter(4, value));
  EXPECT_EQ(value, 1.0f);
  EXPECT_FALSE(game::DistortionParameter(19, value)) << "the grid point function is the scene's to ask";
  console::test::RunOnEe([] {
    tools::PlayerTuneDefinition def = tools::DefaultPlayerTune();
    def.slowTimeSounds = {{"music/level", 0.5f}, {"fx/loop", 0.25f}};
    tools::ScreenSequenceDefinition emp;
    emp.effectA = "emp_flash";
    emp.fadeIn = 0.1f;
    emp.fadeOut = 0.5f;
    emp.holdA = 1.0f;
    def.sequences[T::kStrongEmSequence] = emp;
    tools::TuneRecord record = tools::PlayerTuneRecord(def);
    vrk::RefPtr<vrk::TuneData> loaded = gametest::LoadRecord(record);
    game::PlayerTune tune = game::PlayerTune::Read(loaded.Get());
    ASSERT_TRUE(tune.IsValid());
    std::vector<game::SlowTimeEntry> entries = game::ReadSlowTimeEntries(tune);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].pitch, 0.25f);
    vrk::VisionFlashDef flash;
    ASSERT_TRUE(game::ReadScreenSequence(tune, T::kStrongEmSequence, flash));
    EXPECT_STREQ(flash.effectA.CStr(), "emp_flash");
    EXPECT_EQ(flash.fadeOut, 0.5f);
    EXPECT_FALSE(game::ReadScreenSequence(tune, T::kInvisSequence, flash)) << "no names: no sequence";
    // A count past the cap, a list outside the record, a number that is
    // none: refused.
    struct Bad {
      uint32_t offset, word;
    };
    const Bad bad[] = {{T::kSlowTimeEntryCount, 1000}, {T::kSlowTimeEntryCount, 0x80000000u}, {T::kSlowTimeEntryCount, 64}};
    for (const Bad& b : bad) {
      tools::PlayerTuneDefinition broken = def;
      broken.words[b.offset] = b.word;
      vrk::RefPtr<vrk::TuneData> r = gametest::LoadRecord(tools::PlayerTuneRecord(broken));
      EXPECT_TRUE(game::ReadSlowTimeEntries(game::PlayerTune::Read(r.Get())).empty()) << b.offset;
    }
    tools::PlayerTuneDefinition nan = def;
    nan.sequences[T::kStrongEmSequence].fadeIn = NAN;
    vrk::RefPtr<vrk::TuneData> r = gametest::LoadRecord(tools::PlayerTuneRecord(nan));
    EXPECT_FALSE(game::ReadScreenSequence(game::PlayerTune::Read(r.Get()), T::kStrongEmSequence, flash));
    // A duration that is not above 0 drains the charge in one step, never
    // a NaN.
    nan.floats[T::kVisionCost + 4] = 0.0f;
    nan.floats[T::kVisionCost] = -5.0f;
    vrk::RefPtr<vrk::TuneData> z = gametest::LoadRecord(tools::PlayerTuneRecord(nan));
    const game::PlayerTune zt = game::PlayerTune::Read(z.Get());
    game::Biomod plain(&zt, nullptr, nullptr, T::kVisionCost);
    EXPECT_EQ(plain.cost, 0.0f) << "a negative cost reads as 0";
    EXPECT_EQ(plain.drainRate * 0.0f, 0.0f);
  });
}

TEST(BiomodPowers, SlowTimePitchesItsSoundsOverTheFadeAndBack) {
  console::test::RunOnEe([] {
    vrk::CreateSoundManager();
    for (float fade : {0.0f, 0.5f}) {
      tools::PlayerTuneDefinition def = tools::DefaultPlayerTune();
      def.slowTimeSounds = {{"music/level", 0.5f}, {"fx/gone", 0.25f}};
      def.floats[T::kSlowTimeFade] = fade;
      vrk::RefPtr<vrk::TuneData> loaded = gametest::LoadRecord(tools::PlayerTuneRecord(def));
      const game::PlayerTune tune = game::PlayerTune::Read(loaded.Get());
      game::PlayerData data;
      data.frameTime = 0.25f;
      vrk::SoundGroup* music = vrk::GetSoundManager()->GetSound(vrk::Symbol("music/level"));
      {
        game::SlowTime slow(&tune, &data, nullptr);
        slow.SetActive(true, &tune, false, true);
        slow.Update(&tune, &data, nullptr, data.frameTime);
        // No fade: the target at once; a fade of 0.5: half way after 0.25 s.
        EXPECT_FLOAT_EQ(music->GetParams().pitch, fade == 0.0f ? 0.5f : 0.75f) << fade;
        slow.Update(&tune, &data, nullptr, data.frameTime);
        EXPECT_FLOAT_EQ(music->GetParams().pitch, 0.5f) << fade;
        EXPECT_TRUE(slow.slowedSounds.empty()) << "the fade is over";
        slow.SetActive(false, &tune, false, true);
        slow.Update(&tune, &data, nullptr, data.frameTime);
        EXPECT_FLOAT_EQ(music->GetParams().pitch, fade == 0.0f ? 1.0f : 0.75f) << fade;
      }
      // Destroyed half way back: the pitch returns to 1.
      EXPECT_EQ(music->GetParams().pitch, 1.0f) << fade;
    }
    vrk::DestroySoundManager();
  });
}

// ---- the storm ----

struct StormLog {
  int32_t allegiance = 0;
  std::vector<int32_t> damageTypes;
};

class StormTarget : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { log_ = static_cast<StormLog*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == game::AllegianceQuery::kId) {
      m.Payload<game::AllegianceQuery>()->allegiance = log_->allegiance;
      return true;
    }
    if (m.GetId() != game::DamageInfo::kId) return false;
    log_->damageTypes.push_back(m.Payload<game::DamageInfo>()->type);
    return true;
  }

 private:
  StormLog* log_ = nullptr;
};
vrk::Behavior* MakeStormTarget(vrk::Creature*) { return new StormTarget; }

class NetworkedSession : public game::StormSession {
 public:
  bool IsNetworked() const override { return true; }
  uint32_t GetCreatureHandle(vrk::Creature*) const override { return 7; }
};

class PulseRecorder : public game::DOPlayer {
 public:
  void WeaponsFire(uint16_t) override {}
  void StormPulse(uint32_t handle) override { pulses.push_back(handle); }
  void WeaponsFireWithSpang(const std::vector<game::SpangHit>&) override {}
  std::vector<uint32_t> pulses;
};

class StormTest : public gametest::ZapTest {
 protected:
  vrk::Creature* MakeStormTarget(StormLog* log, const vrk::Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("storm target");
    setup.mainBehavior = &::MakeStormTarget;
    setup.parameters = log;
    setup.position = at;
    vrk::Creature* c = Add(new vrk::Creature(setup));
    game::BroadcastGroups::Join(18, c);
    return c;
  }
  void Clear() override {
    game::SetStormSession(nullptr);
    ZapTest::Clear();
  }
};

TEST_F(StormTest, OnlyAVisibleHostileInFrontIsZappedAndOnlyInASession) {
  console::test::RunOnEe([this] {
    tools::TuneRecord record = tools::PlayerTuneRecord(tools::DefaultPlayerTune());
    const game::PlayerTune tune =
        game::PlayerTune::FromBlock(record.data.data(), static_cast<uint32_t>(record.data.size()));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("stormer");
    vrk::Creature* player = Add(new vrk::Creature(setup));
    // Friendly and neutral in front, a hostile behind the camera and one
    // behind the wall (x = 25): none is a target.
    StormLog friendly, neutral, behind, walled, hostile;
    friendly.allegiance = 1;
    neutral.allegiance = 3;
    MakeStormTarget(&friendly, vrk::Vector4(20, 0, 0, 1));
    MakeStormTarget(&neutral, vrk::Vector4(15, 5, 0, 1));
    MakeStormTarget(&behind, vrk::Vector4(-10, 0, 0, 1));
    MakeStormTarget(&walled, vrk::Vector4(40, 0, 0, 1));
    EXPECT_EQ(game::FindStormTarget(player, 600.0f), nullptr);
    vrk::Creature* target = MakeStormTarget(&hostile, vrk::Vector4(10, 2, 0, 1));
    EXPECT_EQ(game::FindStormTarget(player, 600.0f), target);
    EXPECT_EQ(game::FindStormTarget(player, 5.0f), nullptr) << "out of range";
    // With no session the storm finds it but zaps nobody.
    game::PlayerData data;
    PulseRecorder pulses;
    data.doPlayer = &pulses;
    game::ElectricalStorm storm(&tune, &data, player);
    storm.SetActive(true, &tune, false, true);
    storm.Update(&tune, &data, player, 0.1f);
    EXPECT_TRUE(hostile.damageTypes.empty());
    NetworkedSession session;
    game::SetStormSession(&session);
    storm.Update(&tune, &data, player, 0.1f);
    EXPECT_EQ(hostile.damageTypes, (std::vector<int32_t>{game::kDamageHazard, game::kDamageElectroMagnetic}));
    EXPECT_EQ(pulses.pulses, std::vector<uint32_t>{7});
    EXPECT_GE(storm.zapTimer, 0.5f);
    EXPECT_LT(storm.zapTimer, 1.5f);
    for (const StormLog* log : {&friendly, &neutral, &behind, &walled}) EXPECT_TRUE(log->damageTypes.empty());
    // Without the networked object the zap lands, and the failed lookup is
    // recorded.
    data.doPlayer = nullptr;
    storm.zapTimer = 0.0f;
    storm.Update(&tune, &data, player, 0.1f);
    EXPECT_EQ(session.lastError, game::StormSession::kErrNoObject);
    storm.SetActive(false, &tune, false, true);
  });
}

}  // namespace
