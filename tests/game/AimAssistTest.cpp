// Aim assist and the crosshair target: the correction's shape over the
// cone, when no correction is made, and the crosshair's notices.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FloorFixture.h"
#include "collision/CollisionRegistration.h"
#include "foundation/Math.h"
#include "game/player/PlayerMovement.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/objects/TriggerVolumes.h"
#include "game/player/PlayerAim.h"
#include "game/player/PlayerTune.h"
#include "game/weapons/WeaponFactory.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"

namespace {

using game::PlayerBehavior;
constexpr float kDt = 1.0f / 64.0f;  // exact in binary: 64 steps make a second

// A hostile creature that counts the crosshair notices it gets.
class Hostile : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() == game::AllegianceQuery::kId) {
      message.Payload<game::AllegianceQuery>()->allegiance = 0;
      return true;
    }
    if (message.GetId() != game::CrosshairNotice::kId) return false;
    seconds.push_back(message.Payload<game::CrosshairNotice>()->seconds);
    return true;
  }
  std::vector<float> seconds;
};
vrk::Behavior* HostileFactory(vrk::Creature*) { return new Hostile; }

// The correction over the cone (half-angle 0.2, inner 0.05, stickiness
// 0.5): all of the target's motion at or inside the inner angle, a third
// half way out, none at the edge or beyond.
TEST(AimAssist, TheCorrectionFadesToNothingAtTheConeEdge) {
  game::AimAssistCone cone;
  cone.halfAngle = 0.2f;
  cone.upper = 0.2f;
  cone.lower = 0.1f;
  cone.inner = 0.05f;
  cone.stickinessH = cone.stickinessV = 0.5f;
  const vrk::Vector3 delta(-0.01f, 0.02f, 0.0f);
  struct Case {
    float h, v;
    float x, y;
  };
  for (const Case& c : {Case{0.0f, 0.0f, 0.01f, -0.02f}, Case{0.05f, -0.05f, 0.01f, -0.02f},
                        Case{-0.125f, 0.125f, 0.01f / 3, -0.02f / 3}, Case{0.2f, 0.2f, 0.0f, 0.0f},
                        Case{-0.2f, -0.1f, 0.0f, 0.0f}, Case{0.5f, 0.0f, 0.0f, -0.02f}}) {
    const vrk::Vector3 out = game::AimAssistCorrection(cone, c.h, c.v, delta);
    EXPECT_NEAR(out.x, c.x, 1e-6f) << c.h;
    EXPECT_NEAR(out.y, c.y, 1e-6f) << c.v;
  }
}

class AimAssistPlayer : public gametest::PlayerOnFloorTest {
 protected:
  void TearDown() override {
    console::test::RunOnEe([this] {
      vrk::SetActiveCameraCreature(nullptr);
      vrk::DestroyAllCreatures();
      for (vrk::CollisionModel* m : models_) vrk::DeleteCollisionModel(m);
    });
    PlayerOnFloorTest::TearDown();
  }
  vrk::Creature* Make(const char* name, const vrk::Vector4& at, vrk::BehaviorFactory behaviour,
                      vrk::CollisionModel* model = nullptr) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.position = at;
    setup.mainBehavior = behaviour;
    setup.collisionModel = model;
    return new vrk::Creature(setup);
  }
  // A hostile creature in group 1, drawn in the last frame.
  vrk::Creature* Target(const vrk::Vector4& at) {
    vrk::Creature* c = Make("hostile", at, &HostileFactory);
    game::BroadcastGroups::Join(1, c);
    return c;
  }
  // The player at the origin facing +x, its camera the active one or not.
  PlayerBehavior* Player(bool cameraActive) {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    vrk::Creature* camera = Make("camera", vrk::Vector4(0, 0, 56, 1), nullptr);
    p->Data().playerCamera = game::CountedHandle(camera);
    vrk::SetActiveCameraCreature(cameraActive ? camera : nullptr);
    game::SetPlayerControls(&controls_);
    return p;
  }
  void Tick(PlayerBehavior* p, std::initializer_list<vrk::Creature*> drawn, int count = 1) {
    for (int i = 0; i < count; ++i) {
      for (vrk::Creature* c : drawn) c->SetLastDrawnFrame(frame_);
      ++frame_;
      Step(p, kDt);
    }
  }
  std::vector<vrk::CollisionModel*> models_;
  gametest::ScriptedControls controls_;
};

// With the first-person camera not the active one nothing is aimed at;
// with it active the hostile creature ahead is.
TEST_F(AimAssistPlayer, OnlyTheActiveFirstPersonCameraAims) {
  for (const bool active : {false, true}) {
    SCOPED_TRACE(active);
    console::test::RunOnEe([&] {
      vrk::Creature* target = Target(vrk::Vector4(1000, 0, 16, 1));
      PlayerBehavior* p = Player(active);
      controls_.frames = {game::PlayerInputFrame()};
      controls_.frames[0].strafe = 1.0f;
      Tick(p, {target}, 3);
      EXPECT_EQ(game::HandleCreature(p->Data().aimTarget), active ? target : nullptr);
      EXPECT_EQ(p->Data().aimOffsetValid, active ? 1 : 0);
      if (!active) {
        EXPECT_EQ(p->Data().aimCorrection.x, 0.0f);
      }
      vrk::DestroyAllCreatures();
    });
  }
}

// A target that moves while the player steers pulls the view after it; the
// same target in front of a player who does not steer pulls nothing.
TEST_F(AimAssistPlayer, OnlyASteeringPlayerIsCorrected) {
  for (const bool steering : {false, true}) {
    SCOPED_TRACE(steering);
    console::test::RunOnEe([&] {
      vrk::Creature* target = Target(vrk::Vector4(1000, 0, 16, 1));
      PlayerBehavior* p = Player(true);
      // Steering here is the pitch stick: it leaves the yaw to the assist.
      controls_.frames = {game::PlayerInputFrame()};
      controls_.frames[0].pitch = steering ? 0.05f : 0.0f;
      Tick(p, {target}, 2);
      ASSERT_EQ(game::HandleCreature(p->Data().aimTarget), target);
      const float yaw = p->GetOwner()->GetOrientation().z;
      float steps = 0.0f;
      for (int i = 0; i < 4; ++i) {
        vrk::Vector4 at = target->GetPosition();
        at.y += 10.0f;  // to the player's left
        target->SetPosition(at);
        Tick(p, {target});
        steps += p->Data().aimCorrection.x;
      }
      const float turned = game::AngleDelta(yaw, p->GetOwner()->GetOrientation().z);
      if (steering) {
        // Four steps of 0.01 radians each, followed but for the first.
        EXPECT_GT(steps, 0.025f) << "the view follows the target to the left";
        EXPECT_NEAR(turned, steps, 1e-4f);
      } else {
        EXPECT_EQ(steps, 0.0f);
        EXPECT_EQ(turned, 0.0f);
      }
      vrk::DestroyAllCreatures();
    });
  }
}

// A weapon that sees every creature as kind 7.
class Sorting : public game::Weapon {
 public:
  using Weapon::Weapon;
  bool ClassifyTarget(vrk::Creature*, int32_t& kind) override {
    kind = 7;
    return true;
  }
};

// The selected weapon classifies what lies under the crosshair; without
// its word the creature's allegiance counts.
TEST_F(AimAssistPlayer, TheSelectedWeaponClassifiesTheCrosshairTarget) {
  console::test::RunOnEe([this] {
    game::InstallWeaponFamily();
    models_.push_back(game::TriggerVolume::BuildBoxCollideable(vrk::Vector3(20, 20, 200)));
    vrk::Creature* target = Make("hostile", vrk::Vector4(100, 0, 0, 1), &HostileFactory, models_.back());
    vrk::SetObjectCollisionFlags(target, 0x400, 0, -1);
    PlayerBehavior* p = Player(false);
    controls_.frames = {game::PlayerInputFrame()};
    game::PlayerData& d = p->Data();
    auto weapon = std::make_unique<Sorting>(game::WeaponRecord(), &d, &p->Tune(), p->GetOwner());
    weapon->id = 3;
    d.inventory.primary.weapons.push_back(std::move(weapon));
    d.inventory.primary.selected = 3;
    Tick(p, {}, 1);
    EXPECT_EQ(d.crosshairKind, 7);
    d.inventory.primary.selected = 0;
    Tick(p, {}, 1);
    EXPECT_EQ(d.crosshairKind, 0) << "hostile";
    game::SetWeaponFamilyHooks(game::WeaponFamilyHooks());
    game::SetCrosshairClassifier(nullptr);
  });
}

// A crosshair kept on a creature for one second sends it four notices,
// each with the time so far; moving off it starts again.
TEST_F(AimAssistPlayer, ACrosshairKeptOnACreatureForASecondSendsFourNotices) {
  console::test::RunOnEe([this] {
    models_.push_back(game::TriggerVolume::BuildBoxCollideable(vrk::Vector3(20, 20, 200)));
    vrk::Creature* target = Make("hostile", vrk::Vector4(100, 0, 0, 1), &HostileFactory, models_.back());
    vrk::SetObjectCollisionFlags(target, 0x400, 0, -1);
    PlayerBehavior* p = Player(false);
    controls_.frames = {game::PlayerInputFrame()};
    Tick(p, {}, 1);
    auto* hostile = static_cast<Hostile*>(target->GetMainBehavior());
    hostile->seconds.clear();
    p->Data().crosshairTime = 0.0f;
    p->Data().crosshairCreature.Reset();
    Tick(p, {}, 64);
    EXPECT_EQ(game::HandleCreature(p->Data().crosshairCreature), target);
    EXPECT_EQ(p->Data().crosshairKind, 0) << "its allegiance: hostile";
    EXPECT_EQ(hostile->seconds, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    p->GetOwner()->SetOrientation(vrk::Vector4(0, 0, vrk::kPi, 0));
    Tick(p, {}, 1);
    EXPECT_EQ(p->Data().crosshairCreature.GetRaw(), nullptr);
    EXPECT_EQ(p->Data().crosshairTime, 0.0f);
  });
}

}  // namespace
