// View effect slots: descriptors read from the weapon list, the slot's
// on/off rules (forced or not, on and off colours and parameters, the type
// mapping), the charge blend, and the weapons that switch the light.
#include <gtest/gtest.h>

#include "WeaponFixture.h"
#include "game/player/PlayerViewEffects.h"
#include "game/weapons/ChargedShotAction.h"
#include "render/effects/EffectManager.h"
#include "render/effects/GlowEffect.h"
#include "tools/WeaponListWriter.h"

namespace {

namespace R = game::WeaponRecordOffset;
using game::ViewEffectDescriptor;
using game::ViewEffectSlot;
using vrk::Vector4;

constexpr int32_t kLightId = 60;

void ExpectColour(const Vector4& c, float r, float g, float b, float a) {
  EXPECT_NEAR(c.x, r, 1e-5f);
  EXPECT_NEAR(c.y, g, 1e-5f);
  EXPECT_NEAR(c.z, b, 1e-5f);
  EXPECT_NEAR(c.w, a, 1e-5f);
}

// On colour red, off colour dark blue; on parameters {colour, pulse
// colour, rate, depth}.
tools::ViewEffectDescriptorDef Light(int32_t type) {
  tools::ViewEffectDescriptorDef d;
  d.word = 3;
  d.type = type;
  d.onColour = std::array<float, 3>{1.0f, 0.0f, 0.0f};
  d.offColour = std::array<float, 3>{0.0f, 0.0f, 0.25f};
  d.onParameters = std::array<float, 10>{0.9f, 0.1f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.25f, 2.0f, 0.75f};
  d.offParameters = std::array<float, 10>{0.1f, 0.1f, 0.1f, 0.2f, 0.3f, 0.3f, 0.3f, 0.4f, 0.0f, 0.5f};
  return d;
}

class ViewEffectSlots : public gametest::WeaponTest {
 protected:
  void SetUp() override {
    WeaponTest::SetUp();
    console::test::RunOnEe([] { vrk::EffectManager::Create(); });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      game::DestroyEffectSlot(slot_);
      vrk::EffectManager::Destroy();
    });
    WeaponTest::TearDown();
  }
  // Weapon 60 with the light at record 300 (and, for the charged shot,
  // green as its full-charge colour at 304).
  game::WeaponRecord Load(const tools::ViewEffectDescriptorDef& light) {
    tools::WeaponDefinition w = gametest::ClipWeapon(kLightId, 0);
    tools::PutViewEffectDescriptor(w, R::kLockEffectBlock, light);
    tools::PutViewEffectColour(w, R::kChargeLightColour, {0.0f, 1.0f, 0.0f});
    LoadWeapons({w});
    return game::GetWeaponData(kLightId);
  }
  ViewEffectSlot slot_;
};

TEST_F(ViewEffectSlots, ADescriptorIsReadWithEveryPartItPointsAt) {
  console::test::RunOnEe([this] {
    tools::ViewEffectDescriptorDef def = Light(2);
    def.offParameters.reset();
    const game::WeaponRecord rec = Load(def);
    ViewEffectDescriptor d;
    ASSERT_TRUE(game::ReadViewEffectDescriptor(rec, R::kLockEffectBlock, d));
    EXPECT_EQ(d.word, 3);
    EXPECT_EQ(d.type, 2);
    ASSERT_TRUE(d.hasColour[1] && d.hasColour[0]);
    ExpectColour(d.colour[1], 1, 0, 0, 1);
    ExpectColour(d.colour[0], 0, 0, 0.25f, 1);
    ASSERT_TRUE(d.hasParameters[1]);
    EXPECT_FALSE(d.hasParameters[0]);
    EXPECT_FLOAT_EQ(d.parameters[1][8], 2.0f);
    EXPECT_FLOAT_EQ(d.parameters[1][9], 0.75f);
    EXPECT_FALSE(game::ReadViewEffectDescriptor(rec, R::kAltChargeLight, d)) << "no descriptor at 308";
    Vector4 full;
    ASSERT_TRUE(game::ReadViewEffectColour(rec, R::kChargeLightColour, full));
    ExpectColour(full, 0, 1, 0, 1);
  });
}

TEST_F(ViewEffectSlots, ADescriptorPointingOutsideTheListReadsAsNone) {
  console::test::RunOnEe([this] {
    tools::WeaponDefinition w = gametest::ClipWeapon(kLightId, 0);
    w.ints[R::kLockEffectBlock] = 0x40;  // nowhere near the list
    LoadWeapons({w});
    ViewEffectDescriptor d;
    EXPECT_FALSE(game::ReadViewEffectDescriptor(game::GetWeaponData(kLightId), R::kLockEffectBlock, d));
  });
}

TEST_F(ViewEffectSlots, TheSlotSwitchesByItsDescriptorOnlyWhenItChangesUnlessForced) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = SpawnArmed();
    ViewEffectDescriptor d;
    ASSERT_TRUE(game::ReadViewEffectDescriptor(Load(Light(1)), R::kLockEffectBlock, d));
    // Without a descriptor: no glow.
    game::CreateEffectSlot(slot_, p->GetOwner(), nullptr);
    EXPECT_EQ(slot_.instance, nullptr);
    game::SetEffectSlot(slot_, &d, true, true);
    EXPECT_EQ(slot_.on, 0) << "nothing without a glow";
    // Created off, forced: the off parameters, alphas made 1.
    game::CreateEffectSlot(slot_, p->GetOwner(), &d);
    ASSERT_NE(slot_.instance, nullptr);
    EXPECT_EQ(slot_.on, 0);
    vrk::GlowEffect& glow = *slot_.instance;
    ExpectColour(glow.GetColour(), 0.1f, 0.1f, 0.1f, 1.0f);
    ExpectColour(glow.GetPulseColour(), 0.3f, 0.3f, 0.3f, 1.0f);
    EXPECT_EQ(glow.GetAnim(), 3);
    EXPECT_EQ(glow.GetType(), 0) << "type 1 maps to 0";
    EXPECT_FLOAT_EQ(glow.GetDepth(), 0.5f);
    // On: the on parameters as they stand.
    game::SetEffectSlot(slot_, &d, true, false);
    EXPECT_EQ(slot_.on, 1);
    ExpectColour(glow.GetColour(), 0.9f, 0.1f, 0.0f, 0.5f);
    ExpectColour(glow.GetPulseColour(), 0.0f, 1.0f, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ(glow.GetRate(), 2.0f);
    // Unforced and already on: nothing; forced: applied again.
    glow.SetColour(Vector4(0, 0, 0, 1), 3, 0);
    game::SetEffectSlot(slot_, &d, true, false);
    ExpectColour(glow.GetColour(), 0, 0, 0, 1);
    game::SetEffectSlot(slot_, &d, true, true);
    ExpectColour(glow.GetColour(), 0.9f, 0.1f, 0.0f, 0.5f);
    // Creating again ends the old glow and starts off.
    game::SetEffectSlot(slot_, nullptr, false, true);
    EXPECT_EQ(slot_.on, 1) << "nothing without a descriptor";
    game::CreateEffectSlot(slot_, p->GetOwner(), &d);
    EXPECT_EQ(slot_.on, 0);
    EXPECT_EQ(vrk::EffectManager::Get()->GetGlowCount(), 1);
  });
}

TEST_F(ViewEffectSlots, ColoursWithoutParametersMapTheTypeAndNoColourIsTheDefault) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = SpawnArmed();
    ViewEffectDescriptor d;
    d.word = 7;
    d.hasColour[1] = true;
    d.colour[1] = Vector4(0.5f, 0.5f, 0.0f, 1.0f);
    game::CreateEffectSlot(slot_, p->GetOwner(), &d);
    ExpectColour(slot_.instance->GetColour(), 1, 1, 1, 1);  // no off colour: the default
    // {descriptor type, glow type}
    const int32_t types[][2] = {{1, 0}, {2, 1}, {3, 3}, {0, 0}, {5, 5}};
    for (const auto& t : types) {
      d.type = t[0];
      game::SetEffectSlot(slot_, &d, true, true);
      EXPECT_EQ(slot_.instance->GetType(), t[1]) << t[0];
      EXPECT_EQ(slot_.instance->GetAnim(), 7);
      ExpectColour(slot_.instance->GetColour(), 0.5f, 0.5f, 0.0f, 1.0f);
    }
    EXPECT_EQ(game::MapViewEffectType(1), 0);
  });
}

TEST_F(ViewEffectSlots, TheBlendRunsFromTheOnColourTowardsTheGivenOne) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = SpawnArmed();
    ViewEffectDescriptor d;
    ASSERT_TRUE(game::ReadViewEffectDescriptor(Load(Light(3)), R::kLockEffectBlock, d));
    game::CreateEffectSlot(slot_, p->GetOwner(), &d);
    const Vector4 green(0, 1, 0, 1);
    game::BlendEffectSlot(slot_, &d, &green, 0.25f);
    ExpectColour(slot_.instance->GetColour(), 0.75f, 0.25f, 0.0f, 1.0f);
    EXPECT_EQ(slot_.instance->GetType(), 0) << "blends use mode 0";
    EXPECT_EQ(slot_.instance->GetAnim(), 3);
    // Without a colour nothing; without an on colour the default.
    game::BlendEffectSlot(slot_, &d, nullptr, 1.0f);
    ExpectColour(slot_.instance->GetColour(), 0.75f, 0.25f, 0.0f, 1.0f);
    d.hasColour[1] = false;
    game::BlendEffectSlot(slot_, &d, &green, 0.5f);
    ExpectColour(slot_.instance->GetColour(), 1, 1, 1, 1);
  });
}

TEST_F(ViewEffectSlots, AChargeSwitchesTheLightOnBlendsItAndSwitchesItOffAtItsEnd) {
  console::test::RunOnEe([this] {
    tools::WeaponDefinition w = gametest::ClipWeapon(kLightId, 0);
    tools::ViewEffectDescriptorDef def = Light(1);
    def.onParameters.reset();
    def.offParameters.reset();
    tools::PutViewEffectDescriptor(w, R::kLockEffectBlock, def);
    tools::PutViewEffectColour(w, R::kChargeLightColour, {0.0f, 1.0f, 0.0f});
    tools::ChargeParameters c;
    c.rate = 2.0f;
    c.maxRate = 100.0f;
    c.initial = 1.0f;
    c.maxCharge = 10.0f;
    w.subRecords[R::kChargeRecord] = tools::ChargeRecord(c);
    LoadWeapons({w});
    game::PlayerBehavior* p = SpawnArmed();
    Give(p, kLightId);
    game::PlayerData& pd = p->Data();
    pd.inventory.primary.selected = kLightId;
    SetReserve(p, kLightId, 20);
    const game::WeaponRecord rec = game::GetWeaponData(kLightId);
    ViewEffectDescriptor d;
    ASSERT_TRUE(game::ReadViewEffectDescriptor(rec, R::kLockEffectBlock, d));
    game::CreateEffectSlot(pd.weaponEffectSlot, p->GetOwner(), &d);
    ExpectColour(pd.weaponEffectSlot.instance->GetColour(), 0, 0, 0.25f, 1);
    pd.buttonDown[game::kButtonAttack] = 1;
    auto* weapon = dynamic_cast<game::Weapon*>(game::GetSelectedPrimary(pd.inventory));
    game::AppendAction(pd, game::CreateChargedShotAction(nullptr, weapon, rec, p->GetOwner(), &pd, &p->Tune()));
    EXPECT_EQ(pd.weaponEffectSlot.on, 1);
    ExpectColour(pd.weaponEffectSlot.instance->GetColour(), 1, 0, 0, 1);
    // 1 + 2 x 2 s = 5 of 10: half-way to green.
    pd.frameTime = 2.0f;
    game::UpdateCurrentAction(pd);
    ExpectColour(pd.weaponEffectSlot.instance->GetColour(), 0.5f, 0.5f, 0, 1);
    game::CancelActions(pd, game::kActionAny);
    EXPECT_EQ(pd.weaponEffectSlot.on, 0);
    ExpectColour(pd.weaponEffectSlot.instance->GetColour(), 0, 0, 0.25f, 1);
  });
}

}  // namespace
