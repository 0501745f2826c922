// The player's view: the tint records, the eye and its override hand-over,
// the view matrix, and the body animations the service and the states
// choose.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FloorFixture.h"
#include "anim/AnimController.h"
#include "anim/AnimationInst.h"
#include "anim/BlendFilter.h"
#include "anim/Skeleton.h"
#include "cinematics/CameraManager.h"
#include "game/objects/CameraBehaviors.h"
#include "game/objects/DamageMessages.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerTint.h"
#include "game/player/PlayerView.h"
#include "game/weapons/WeaponZoom.h"
#include "tools/ClassTemplateWriter.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureModel.h"
#include "world/models/ModelSetInst.h"
// ---- the first-person pass ----
#include <algorithm>
#include <vector>

#include "MuzzleFlashFixture.h"
#include "game/core/GameFrame.h"
#include "game/player/PlayerThirdPerson.h"
#include "game/player/PlayerViewPass.h"
#include "render/device/RenderDevice.h"
#include "render/device/View.h"
#include "render/effects/EffectInstance.h"
#include "render/models/RenderModel.h"
#include "tools/RenderModelWriter.h"
#include "world/cells/Cell.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureDraw.h"
#include "world/creatures/CreatureLists.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldView.h"
#include "world/models/Model.h"
// ---- end of the first-person pass ----

namespace {

using game::PlayerBehavior;
namespace T = game::PlayerTuneOffset;

constexpr float kDt = 1.0f / 60.0f;

std::string Layer(const vrk::Creature& c, int32_t layer) { return game::GetPlayerAnimationName(c, layer).CStr(); }

// Gives the creature a controller over the named animations (1 s each).
vrk::AnimController* Animate(vrk::Creature* c, std::initializer_list<const char*> names) {
  vrk::RefPtr<vrk::AnimClass> cls(new vrk::AnimClass);
  for (const char* name : names) cls->AddAnimation(vrk::Symbol(name), 1.0f);
  auto* controller = new vrk::AnimController(cls.Get());
  c->SetComponent(vrk::kComponentRender, new vrk::CreatureModel(new vrk::ModelSetInst, nullptr, controller, 1));
  return controller;
}

class PlayerViewTest : public gametest::PlayerOnFloorTest {
 protected:
  std::vector<gametest::FloorQuad> Quads() const override { return {{-5000, -5000, 5000, 5000, 0}}; }
  void Tick(PlayerBehavior* p, int count = 1) {
    for (int i = 0; i < count; ++i) {
      ++frame_;
      Step(p, kDt);
    }
  }
};

TEST(PlayerTint, PulsesFadeAndTheSumIsClamped) {
  const vrk::Vector4 red(1, 0, 0, 1);
  game::ColourPulse pulse;
  game::StartColourPulse(pulse, 2.0f, red);
  game::UpdateColourPulse(pulse, 0.5f);
  EXPECT_FLOAT_EQ(game::ColourPulseValue(pulse).x, 0.75f);
  game::UpdateColourPulse(pulse, 1.6f);
  EXPECT_EQ(pulse.active, 0);
  EXPECT_FLOAT_EQ(game::ColourPulseValue(pulse).x, 0.0f);
  game::StartColourPulse(pulse, -1.0f, red);
  EXPECT_FLOAT_EQ(pulse.duration, 0.0f) << "a negative duration counts as 0";
  EXPECT_FLOAT_EQ(game::ColourPulseValue(pulse).x, 0.0f);

  game::HoldFadeTint hold;
  game::HoldTint(hold, red);
  game::UpdateHoldFade(hold, 10.0f);
  EXPECT_FLOAT_EQ(game::HoldFadeValue(hold).x, 1.0f) << "held until told to fade";
  game::FadeTint(hold, 1.0f);
  game::UpdateHoldFade(hold, 0.25f);
  EXPECT_FLOAT_EQ(game::HoldFadeValue(hold).x, 0.75f);
  game::UpdateHoldFade(hold, 1.0f);
  EXPECT_EQ(hold.mode, game::HoldFadeTint::kOff);

  // Three full colours sum to 3 in red: clamped to 2; no change, no report.
  game::PlayerTintRecords tint;
  game::StartColourPulse(tint.shotPulse, 100.0f, red);
  game::StartColourPulse(tint.meleePulse, 100.0f, red);
  game::HoldTint(tint.biomodTint, vrk::Vector4(1, 0.5f, 0, 0));
  EXPECT_TRUE(game::UpdateTintRecords(tint, 0.0f));
  EXPECT_FLOAT_EQ(tint.tintColour.x, 2.0f);
  EXPECT_FLOAT_EQ(tint.tintColour.y, 0.5f);
  EXPECT_FALSE(game::UpdateTintRecords(tint, 0.0f));
}

TEST_F(PlayerViewTest, TheEyeOverrideHandsOverAndSwitchingBackKeepsTheMovingEye) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 1, 1));
    game::PlayerData& d = p->Data();
    const float eye = p->Tune().F(T::kStandEyeHeight);
    EXPECT_FLOAT_EQ(game::GetEyeMatrix(*p).m[3][2], eye) << "the default eye: up by the eye height";
    game::SetViewOverride(d, true);
    EXPECT_FLOAT_EQ(d.viewOverrideTime, game::kViewOverrideTime);
    EXPECT_FLOAT_EQ(d.viewOverrideMatrix.m[3][2], eye);
    d.viewOverrideMatrix.m[3][2] = 30.0f;  // the jump moves the eye
    game::SetViewOverride(d, false);
    EXPECT_FLOAT_EQ(d.viewOverrideTarget.m[3][2], eye) << "back to the default eye";
    game::UpdateViewOverride(d, 0.1f);
    game::SetViewOverride(d, true);  // on again within the hand-over
    EXPECT_FLOAT_EQ(d.viewOverrideMatrix.m[3][2], 30.0f) << "the moving eye is kept";
    d.eyeMatrixCached = 0;
    EXPECT_FLOAT_EQ(game::GetEyeMatrix(*p).m[3][2], 30.0f);
    d.anchorActive = 1;
    d.anchorOffset = vrk::Vector3(0, 0, 5);
    EXPECT_FLOAT_EQ(game::GetEyeMatrix(*p).m[3][2], 30.0f) << "cached for the step";
    d.eyeMatrixCached = 0;
    EXPECT_FLOAT_EQ(game::GetEyeMatrix(*p).m[3][2], 35.0f) << "the anchor's offset is added";
    d.viewOverrideMatrix.m[3][2] = 12.0f;
    game::UpdateViewOverride(d, 0.3f);
    EXPECT_FLOAT_EQ(d.viewOverrideMatrix.m[3][2], 30.0f) << "the target taken when the time runs out";
  });
}

TEST_F(PlayerViewTest, TheViewMatrixClampsTheForwardOffsetAndRolls) {
  console::test::RunOnEe([this] {
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kEyeOffset + 8] = 50.0f;
    PlayerBehavior* p = Spawn(vrk::Vector4(10, 20, 1, 1), &tune);
    game::PlayerData& d = p->Data();
    d.viewForwardOffset = 100.0f;  // the tune allows -8 ... 8
    d.viewRoll = 90.0f;
    game::UpdateViewMatrix(*p);
    EXPECT_NEAR(d.viewMatrix.m[3][0], 18.0f, 1e-4f);
    EXPECT_NEAR(d.viewMatrix.m[3][1], 20.0f, 1e-4f);
    EXPECT_NEAR(d.viewMatrix.m[3][2], 51.0f, 1e-4f);
    // Rolled a quarter turn about the forward axis: the side axis points up.
    EXPECT_NEAR(d.viewMatrix.m[1][2], 1.0f, 1e-5f);
    EXPECT_NEAR(d.viewMatrix.m[0][0], 1.0f, 1e-5f) << "forward stays";
  });
}

// The view looks from the stance's eye: the eye node and offset give the
// standing eye, and crouching (at once or over the blend), standing back
// and the eye of the dead move the view by the eye height's change.
TEST_F(PlayerViewTest, TheViewFollowsTheStancesEyeHeight) {
  console::test::RunOnEe([this] {
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kEyeOffset + 8] = 50.0f;
    PlayerBehavior* p = Spawn(vrk::Vector4(10, 20, 1, 1), &tune);
    game::PlayerData& d = p->Data();
    d.frameTime = kDt;
    const float stand = tune.floats[T::kStandEyeHeight], crouch = tune.floats[T::kCrouchEyeHeight];
    const float dead = tune.floats[T::kDeathEyeHeight];
    struct Case {
      const char* what;
      bool crouched;
      float blend;  // s; 0: at once
      float eye;    // the eye height the view settles at
    };
    const Case cases[] = {
        {"standing", false, 0.0f, stand},          {"crouching at once", true, 0.0f, crouch},
        {"standing up at once", false, 0.0f, stand}, {"crouching over the blend", true, 0.25f, crouch},
        {"standing up over the blend", false, 0.5f, stand},
    };
    for (const Case& c : cases) {
      if (c.blend == 0.0f) {
        d.eyeBlendTimeLeft = 0.0f;
        d.eyeHeight = c.crouched ? crouch : stand;
        d.crouched = c.crouched;
      } else {
        game::SetPlayerCrouch(*p, c.crouched, c.blend);
      }
      for (int i = 0; i < 60 && d.eyeBlendTimeLeft != 0.0f; ++i) game::UpdateEyeHeightBlend(d);
      game::UpdateViewMatrix(*p);
      EXPECT_NEAR(d.viewMatrix.m[3][2], 1.0f + 50.0f + (c.eye - stand), 1e-3f) << c.what;
    }
    d.eyeHeight = dead;
    game::UpdateViewMatrix(*p);
    EXPECT_NEAR(d.viewMatrix.m[3][2], 1.0f + 50.0f + (dead - stand), 1e-3f) << "the eye of the dead";
  });
}

// The player's camera is its view anchor: born from the tune's class where
// the player stands, placed at the eye by every view update, and the
// creature that takes the zoom's field of view; it goes with the player.
// Without a class name there is neither anchor nor camera.
TEST_F(PlayerViewTest, TheViewAnchorIsThePlayersCameraAndTakesTheZoom) {
  console::test::RunOnEe([this] {
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("firstpersoncamera"),
                                 &game::FirstPersonCameraFactory);
    tools::ClassTemplate eye;
    eye.behaviorType = "firstpersoncamera";
    ASSERT_NE(loader_.Class("playereye", eye), nullptr);
    EXPECT_EQ(Spawn(vrk::Vector4(0, 0, 1, 1))->Data().playerCamera.Get<vrk::Creature>(), nullptr);

    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kEyeOffset + 8] = 50.0f;
    tune.names[T::kViewAnchorClass] = "playereye";
    PlayerBehavior* p = Spawn(vrk::Vector4(10, 20, 1, 1), &tune);
    game::PlayerData& d = p->Data();
    vrk::Creature* anchor = d.playerCamera.Get<vrk::Creature>();
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor, d.viewAnchor.Get<vrk::Creature>());
    EXPECT_FLOAT_EQ(anchor->GetPosition().x, 10.0f) << "born where the player stands";
    game::UpdateViewMatrix(*p);
    EXPECT_NEAR(anchor->GetPosition().z, 51.0f, 1e-4f) << "placed at the eye";

    game::SetZoom(d, 30.0f, 0.0f);
    vrk::CameraFieldOfViewPayload reply;
    ASSERT_TRUE(anchor->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraGetFieldOfView, 0, &reply)));
    EXPECT_FLOAT_EQ(reply.degrees, 30.0f);

    delete p->GetOwner();
    EXPECT_NE(anchor->GetFlagWord() & (uint64_t{vrk::Creature::kQueuedForDeletion} << 32), 0u);
  });
}

TEST_F(PlayerViewTest, WithoutAWeaponOnlyTheBodyActionsPlayAndTheBodyStaysOffscreen) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 1, 1));
    vrk::Creature& c = *p->GetOwner();
    Animate(&c, {"idle", "run", "melee_punch", "reload", "offscreen"});
    EXPECT_TRUE(game::PlayPlayerAnimation(*p, vrk::Symbol("melee_punch"), 1));
    EXPECT_EQ(Layer(c, 1), "melee_punch");
    EXPECT_FALSE(game::PlayPlayerAnimation(*p, vrk::Symbol("reload"), 1));
    EXPECT_EQ(Layer(c, 1), "melee_punch") << "a refused animation leaves the layer";
    EXPECT_TRUE(game::PlayPlayerAnimation(*p, vrk::Symbol(), 1));
    EXPECT_EQ(Layer(c, 1), "") << "the empty symbol clears the layer";
    EXPECT_FALSE(game::PlayPlayerAnimation(*p, vrk::Symbol("run"), 0));
    EXPECT_EQ(Layer(c, 0), "offscreen");
    // A creature without a controller plays nothing.
    PlayerBehavior* bare = Spawn(vrk::Vector4(100, 0, 1, 1));
    EXPECT_FALSE(game::PlayPlayerAnimation(*bare, vrk::Symbol("melee_punch"), 1));
  });
}

TEST_F(PlayerViewTest, WithAWeaponTheViewModelsVariantPlaysOnTheBody) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 1, 1));
    p->Data().inventory.primary.selected = 101;
    vrk::Creature& c = *p->GetOwner();
    Animate(&c, {"idle", "fire", "streamedidle", "reload_loop:x"});
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("viewmodel");
    auto* viewModel = new vrk::Creature(setup);
    Animate(viewModel, {"fire::fpweapon"});
    p->Data().viewModel = viewModel;
    EXPECT_TRUE(game::PlayPlayerAnimation(*p, vrk::Symbol("fire"), 1));
    const vrk::AnimationRef* ref = vrk::GetAnimController(&c)->GetLayerRef(1);
    ASSERT_NE(ref, nullptr) << "the ::fpweapon variant plays";
    EXPECT_EQ(ref->GetClass(), vrk::GetAnimController(viewModel)->GetClass());
    EXPECT_EQ(Layer(c, 1), "fire") << "names are cut at the first ':'";
    EXPECT_TRUE(game::PlayPlayerAnimation(*p, vrk::Symbol("streamedidle"), 0));
    EXPECT_EQ(Layer(c, 0), "idle");
    EXPECT_TRUE(game::PlayPlayerAnimation(*p, vrk::Symbol("reload_loop:x"), 2));
    EXPECT_EQ(Layer(c, 2), "reload_loop");
    EXPECT_FALSE(game::PlayPlayerAnimation(*p, vrk::Symbol("missing"), 2));
    // The end of tick advances the view model by the body's step time.
    vrk::GetAnimController(viewModel)->PlayAnimation(vrk::Symbol("fire::fpweapon"), viewModel, 1);
    Tick(p);
    EXPECT_NEAR(vrk::GetAnimController(viewModel)->GetLayerTime(1), kDt, 1e-6f);
    EXPECT_EQ(p->Data().animationStepTime, 0.0f);
    p->Data().viewModel = nullptr;
    delete viewModel;
  });
}

TEST_F(PlayerViewTest, TheStatesChooseTheirBodyAnimations) {
  console::test::RunOnEe([this] {
    gametest::ScriptedControls controls;
    game::PlayerInputFrame forward;
    forward.walk = -1.0f;
    game::PlayerInputFrame jump;
    jump.buttons[game::kButtonJump] = true;
    controls.frames = {game::PlayerInputFrame()};
    for (int i = 0; i < 30; ++i) controls.frames.push_back(forward);
    controls.frames.push_back(jump);
    for (int i = 0; i < 60; ++i) controls.frames.push_back(game::PlayerInputFrame());
    game::SetPlayerControls(&controls);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 1, 1));
    p->Data().inventory.primary.selected = 101;
    vrk::Creature& c = *p->GetOwner();
    Animate(&c, {"idle", "run", "walk", "runjump", "fall", "death_falling", "death_ground"});
    p->EnterState(&game::CreateIdleState);
    std::vector<std::string> seen{Layer(c, 0)};
    for (int i = 0; i < 80; ++i) {
      Tick(p);
      if (seen.back() != Layer(c, 0)) seen.push_back(Layer(c, 0));
    }
    // From standing the run starts slow enough to walk.
    EXPECT_EQ(seen, (std::vector<std::string>{"idle", "run", "walk", "run", "runjump", "fall", "idle"}));
    p->Data().health = 0.0f;
    Tick(p);
    EXPECT_EQ(Layer(c, 0), "death_falling");
  });
}

// The destruction of the carried object brings the hands back; other
// creatures' destruction changes nothing.
TEST_F(PlayerViewTest, TheCarriedObjectsDestructionBringsTheHandsBack) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 1, 1));
    vrk::Creature& c = *p->GetOwner();
    Animate(&c, {"idle", "bringback", "offscreen"});
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("crate");
    auto* crate = new vrk::Creature(setup);
    auto* other = new vrk::Creature(setup);
    p->Data().inventory.primary.selected = 101;
    p->Data().heldObject = crate->GetWeakRef();
    for (vrk::Creature* destroyed : {other, crate}) {
      game::GameEvent event(destroyed, game::GameEvent::kCategoryDestroyed, game::GameEvent::kKindDestroyed);
      EXPECT_TRUE(c.SendMessage(vrk::CreatureMessage(game::GameEvent::kId, game::GameEvent::kMode, &event)));
      EXPECT_EQ(p->Data().heldObject.GetRaw() != nullptr, destroyed == other);
    }
    EXPECT_EQ(Layer(c, 1), "bringback");
    EXPECT_EQ(Layer(c, 0), "idle");
  });
}

// The body lies down ("death_ground") once it is on the ground with the eye
// sunk; with no hold time a body in the air goes down at once without it.
TEST_F(PlayerViewTest, TheDeadBodyLiesDownOnTheGroundOrAtOnceWithoutAHoldTime) {
  console::test::RunOnEe([this] {
    tools::PlayerTuneDefinition noHold = tools::DefaultPlayerTune();
    noHold.floats[T::kDeathHoldTime] = 0.0f;
    struct Case {
      const tools::PlayerTuneDefinition* tune;
      float height;
      int frames;
      const char* animation;
    };
    const tools::PlayerTuneDefinition standard = tools::DefaultPlayerTune();  // hold 1 s, eye sinks in 0.5 s
    const Case cases[] = {{&noHold, 3000.0f, 2, "death_falling"}, {&standard, 1.0f, 29, "death_falling"},
                          {&standard, 1.0f, 32, "death_ground"}};
    for (const Case& k : cases) {
      PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, k.height, 1), k.tune);
      p->Data().inventory.primary.selected = 101;
      vrk::Creature& c = *p->GetOwner();
      Animate(&c, {"idle", "fall", "death_falling", "death_ground"});
      if (k.height < 2.0f) Tick(p, 5);  // stand on the floor
      p->Data().health = 0.0f;
      Tick(p, k.frames);
      const auto* death = static_cast<const game::DeathState*>(p->GetState());
      EXPECT_EQ(Layer(c, 0), k.animation) << k.frames;
      EXPECT_EQ(death->GetPhase() != game::DeathState::kFalling, k.frames != 29) << k.frames;
    }
  });
}

}  // namespace

namespace {

// The weapons play through the view's link: the player creature under the
// body-animation rules of the inventory's selection, the first-person model
// by plain name; layers report their full name and finish at their end.
TEST_F(PlayerViewTest, TheWeaponsAnimationLinkPlaysThroughTheView) {
  console::test::RunOnEe([this] {
    game::PlayerAnimationLink& link = game::GetViewAnimationLink();
    game::SetPlayerAnimationLink(&link);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 1, 1));
    vrk::Creature& c = *p->GetOwner();
    vrk::AnimController* body = Animate(&c, {"idle", "offscreen", "reload", "melee_punch"});
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("viewmodel");
    auto* viewModel = new vrk::Creature(setup);
    Animate(viewModel, {"reload_loop::fpweapon", "idle"});
    EXPECT_TRUE(link.HasAnimation(&c));
    EXPECT_FALSE(link.Play(&c, vrk::Symbol("reload"), 1)) << "unarmed, the body refuses a reload";
    EXPECT_TRUE(link.Play(&c, vrk::Symbol("melee_punch"), 1));
    p->Data().inventory.primary.selected = 3;
    EXPECT_TRUE(link.Play(&c, vrk::Symbol("reload"), 1)) << "the inventory's selection arms the body";
    EXPECT_TRUE(link.Play(viewModel, vrk::Symbol("reload_loop::fpweapon"), 1)) << "the model plays its own names";
    EXPECT_EQ(link.LayerName(viewModel, 1), vrk::Symbol("reload_loop::fpweapon")) << "the full name";
    EXPECT_EQ(game::PlayerLayerBaseName(viewModel, 1), vrk::Symbol("reload_loop"));
    EXPECT_FALSE(link.LayerFinished(&c, 1));
    float step = 1.5f;
    body->Update(&step);
    EXPECT_TRUE(link.LayerFinished(&c, 1)) << "a layer past its end has finished";
    link.ReturnToIdle(&c, 1);
    EXPECT_TRUE(link.LayerName(&c, 1).IsEmpty());
    EXPECT_FALSE(link.LayerFinished(&c, 1));
    link.ReturnToIdle(&c, 0);
    EXPECT_EQ(Layer(c, 0), "idle");
    game::SetPlayerAnimationLink(nullptr);
    delete viewModel;
  });
}

}  // namespace

namespace {

// Finished body layers go to the current weapon action first; what it does
// not take is restarted unless it must stay, and a finished first-person
// animation goes back to idle.
TEST_F(PlayerViewTest, FinishedLayersGoToTheWeaponActionOrRestart) {
  console::test::RunOnEe([this] {
    game::SetPlayerAnimationLink(&game::GetViewAnimationLink());
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 1, 1));
    game::PlayerData& d = p->Data();
    d.inventory.primary.selected = 3;
    vrk::Creature& c = *p->GetOwner();
    vrk::AnimController* body = Animate(&c, {"idle", "offscreen", "reload", "fire", "gunback", "putaway", "aim"});
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("viewmodel");
    auto* viewModel = new vrk::Creature(setup);
    vrk::AnimController* model = Animate(viewModel, {"idle", "idle2", "switch_in"});
    d.viewModel = viewModel;
    auto finish = [&](vrk::AnimController* controller) {
      float step = 1.5f;
      controller->Update(&step);
    };
    struct Case {
      const char* name;
      int32_t layer;
      const char* after;
    };
    for (const Case& k : {Case{"reload", 1, "reload"}, Case{"fire", 1, ""}, Case{"aim", 2, ""}}) {
      SCOPED_TRACE(k.name);
      game::PlayPlayerAnimation(*p, vrk::Symbol(k.name), k.layer);
      finish(body);
      Tick(p);
      EXPECT_EQ(Layer(c, k.layer), k.after);
    }
    // The ladder's action waits for "gunback" and is told when it finished.
    auto* ladder = new game::LadderWeaponAction(&c, &d, &p->Tune());
    game::AppendAction(d, ladder);
    ladder->OnAnimationEvent(vrk::CreatureMessage(vrk::kMsgTextEvent, 0, nullptr));
    ASSERT_EQ(ladder->waitingForGunback, 1);
    finish(body);
    Tick(p);
    // The list owns the action: read it only while it is still listed.
    ASSERT_TRUE(std::any_of(d.actions.begin(), d.actions.end(), [&](const auto& a) { return a.get() == ladder; }))
        << "no weapon family runs the actions here";
    EXPECT_EQ(ladder->waitingForGunback, 0);
    // The model's finished animation goes back to its idle: the empty one,
    // as no weapon object stands behind the selected id.
    model->PlayAnimation(vrk::Symbol("switch_in"), viewModel, 0);
    finish(model);
    Tick(p);
    EXPECT_EQ(game::GetPlayerAnimationName(*viewModel, 0).CStr(), std::string("idle2"));
    game::SetPlayerAnimationLink(nullptr);
    game::CancelActions(d, game::kActionAny);
    d.viewModel = nullptr;
    delete viewModel;
  });
}

// The charging arm pose: the view model's ready and charged animations
// blended on the arm layer by the charge fraction; a second start only
// reweighs; a blend the layer has replaced is left alone; without both
// animations nothing is made.
TEST_F(PlayerViewTest, TheChargingArmPoseBlendsTheReadyAndChargedAnimationsByTheFraction) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 1, 1));
    game::PlayerData& d = p->Data();
    vrk::Creature& c = *p->GetOwner();
    Animate(&c, {"idle"});
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("viewmodel");
    auto* viewModel = new vrk::Creature(setup);
    vrk::AnimController* view = Animate(viewModel, {"shoot_prep::fpweapon"});
    d.viewModel = viewModel;
    const vrk::SkeletonNode nodes[] = {{vrk::Vector3(0, 0, 0), 1, 0, -1}, {vrk::Vector3(0, 0, 1), 2, 1, 0}};
    std::unique_ptr<vrk::Skeleton> skeleton(vrk::Skeleton::Build(nodes, 2));
    std::unique_ptr<vrk::AnimationInst> arms(vrk::AnimationInst::Create(skeleton.get(), nullptr));
    ASSERT_NE(arms, nullptr);
    uint16_t slot = 0;
    EXPECT_FALSE(game::StartChargeArmBlend(d, arms.get(), slot, 0.5f)) << "no charged animation";
    EXPECT_EQ(slot, 0);
    view->GetClass()->AddAnimation(vrk::Symbol("shoot_secondary::fpweapon"), 1.0f);
    ASSERT_TRUE(game::StartChargeArmBlend(d, arms.get(), slot, 0.25f));
    auto* blend = dynamic_cast<vrk::BlendFilter*>(arms->GetFilterTable().GetFilter(game::kArmBlendLayer));
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->GetHandle(), slot);
    EXPECT_FLOAT_EQ(blend->weight[0], 0.75f) << "the ready pose";
    EXPECT_FLOAT_EQ(blend->weight[1], 0.25f) << "the charged pose";
    EXPECT_EQ(blend->rate[1], 0.0f);
    game::UpdateChargeArmBlend(arms.get(), slot, 0.6f);
    EXPECT_FLOAT_EQ(blend->target[0], 0.4f);
    EXPECT_FLOAT_EQ(blend->weight[1], 0.6f);
    EXPECT_FALSE(game::StartChargeArmBlend(d, arms.get(), slot, 1.0f)) << "the slot's blend is reweighed";
    EXPECT_EQ(arms->GetFilterTable().GetFilter(game::kArmBlendLayer), blend);
    EXPECT_FLOAT_EQ(blend->weight[1], 1.0f);
    // Another animation on the layer replaces the blend: the slot no longer
    // reaches it.
    arms->PlayAnimationIndex(-1, nullptr, game::kArmBlendLayer);
    EXPECT_EQ(arms->GetFilterTable().GetFilter(game::kArmBlendLayer), nullptr);
    game::UpdateChargeArmBlend(arms.get(), slot, 0.1f);
    game::StopChargeArmBlend(c, d, slot);
    EXPECT_EQ(slot, 0);
    d.viewModel = nullptr;
    delete viewModel;
  });
}

}  // namespace

// ---- the first-person pass ----
namespace {

// The order in which creatures finished drawing their models.
std::vector<vrk::Creature*>* g_drawOrder = nullptr;
class DrawOrderController : public vrk::CreatureController {
 public:
  void OnProcess(vrk::Creature*, float) override {}
  void OnDraw(vrk::Creature* c) override {
    if (g_drawOrder != nullptr) g_drawOrder->push_back(c);
  }
};

class PlayerViewPassTest : public PlayerViewTest {
 protected:
  // A one-part box model that draws, and a controller that logs the draw.
  void GiveDrawnModel(vrk::Creature* c) {
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(tools::TexturedBoxModel(1, 1, 1));
    sets_.emplace_back(new (vrk::kMemModel) vrk::ModelSet);
    models_.emplace_back(new (vrk::kMemModel) vrk::Model(vrk::Symbol("box")));
    models_.back()->SetRenderModel(
        vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
    EXPECT_TRUE(sets_.back()->AddModel({models_.back().Get()}));
    c->Init(c->GetMatrixOrDefault(), sets_.back().Get(), nullptr, nullptr, nullptr);
    c->SetController(new DrawOrderController);
    c->CreateCellProxy();
  }
  vrk::Creature* Plain(const char* name, const vrk::Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.position = at;
    return new vrk::Creature(setup);
  }
  std::vector<vrk::RefPtr<vrk::Model>> models_;
  std::vector<vrk::RefPtr<vrk::ModelSet>> sets_;
};

// Seen through its own camera, the player's creature and its first-person
// weapon stay out of the cells' pass; the player's pass draws them after
// it (the creature, then the weapon) over a depth-only clear. Scoped, or
// seen through another camera, the pass draws nothing and the world shows
// the player.
TEST_F(PlayerViewPassTest, ThePlayersModelsDrawInTheirOwnPassAfterTheWorldOnlyInFirstPerson) {
  console::test::RunOnEe([this] {
    const bool ownDevice = GetRenderDevice() == nullptr;
    PS2RenderDevice* device = ownDevice ? CreateRenderDevice(false, 0x4000) : GetRenderDevice();
    ASSERT_EQ(device->BeginFrame(1.0f / 30), 1);
    vrk::CreateCameraManager();
    vrk::RefPtr<vrk::Cell> room(new vrk::Cell(vrk::Symbol("room"), vrk::Vector3(-50, -50, -50), vrk::Vector3(50, 50, 50)));
    vrk::CellManager::AddLoadedCell(room.Get());
    std::vector<vrk::Creature*> order;
    g_drawOrder = &order;
    game::InstallPlayerViewPass();

    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    game::PlayerData& d = p->Data();
    vrk::Creature* player = p->GetOwner();
    GiveDrawnModel(player);
    vrk::Creature* weapon = Plain("weapon", vrk::Vector4(2, 0, 0, 1));
    GiveDrawnModel(weapon);
    d.viewModel = weapon;
    vrk::Creature* wall = Plain("wall", vrk::Vector4(5, 0, 0, 1));
    GiveDrawnModel(wall);
    vrk::Creature* anchor = Plain("eye", vrk::Vector4(0, 0, 50, 1));
    vrk::Creature* gate = Plain("gate", vrk::Vector4(0, -40, 50, 1));
    d.viewAnchor = anchor->GetWeakRef();
    // A close-up effect (the first-person tier) waits for the pass.
    gametest::MuzzleFlashEffects effects;
    effects.Create();
    ASSERT_TRUE(effects.Loaded());
    tools::EffectDesc glow;
    glow.flags = 1u | 1u << 4 | 1u << 16;  // a sprite that runs on, in the close-up tier
    glow.textures = {"fx/flash"};
    glow.countPerEmission = 1;
    glow.intervalMin = glow.intervalMax = 100;
    glow.maxParticles = 1;
    glow.lifeMin = glow.lifeMax = 100;
    const std::vector<uint8_t> body = tools::WriteEffectBody(glow);
    vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    input.PushLimit(static_cast<uint32_t>(body.size()));
    vrk::RefPtr<vrk::EffectFactory> glowType(vrk::EffectManager::Get()->ReadFactory(input, vrk::Symbol("fp_glow")));
    ASSERT_TRUE(glowType);
    vrk::EffectInstance* close = vrk::EffectManager::StartEffect(vrk::Symbol("fp_glow"), vrk::Vector3(), vrk::Vector3());
    ASSERT_NE(close, nullptr);
    vrk::EffectManager::HoldInstance(close);
    // A world view first: later ones clear as their records ask.
    vrk::DrawWorldView(nullptr, vrk::CameraManager::Get()->GetMainView(), vrk::Scene::Get(), nullptr, nullptr, nullptr);

    uint32_t pass = 100;
    // Seats: 0 none, 1 enclosed, 2 exposed, 3 exposed with its second flag.
    struct Case {
      const char* what;
      vrk::Creature* camera;
      bool scoped, weaponAway;
      int seat;
      std::vector<vrk::Creature*> world, own;
    };
    const Case cases[] = {
        {"first person", anchor, false, false, 0, {wall}, {player, weapon}},
        {"weapon out of the world", anchor, false, true, 0, {wall}, {player}},
        {"scoped", anchor, true, false, 0, {wall}, {}},
        {"another camera", gate, false, false, 0, {wall, weapon, player}, {}},
        {"enclosed seat", gate, false, false, 1, {wall}, {player, weapon}},
        {"exposed seat", anchor, false, false, 2, {wall, weapon, player}, {}},
        {"exposed seat, second flag, own camera", anchor, false, false, 3, {wall}, {player, weapon}},
        {"exposed seat, second flag, another camera", gate, false, false, 3, {wall, weapon, player}, {}},
    };
    for (const Case& k : cases) {
      vrk::SetActiveCameraCreature(k.camera);
      d.scoped = k.scoped ? 1 : 0;
      weapon->SetOutOfWorld(k.weaponAway);
      d.vehicleSeat = k.seat != 0 ? gate->GetWeakRef() : vrk::WeakRef();
      d.seatExposed = k.seat >= 2 ? 1 : 0;
      d.seatSecondFlag = k.seat == 3 ? 1 : 0;
      const bool worldShowsPlayer = std::find(k.world.begin(), k.world.end(), player) != k.world.end();
      EXPECT_EQ(game::IsPuppetVisible(*p), worldShowsPlayer) << k.what << ": the third-person body shows with it";
      order.clear();
      vrk::DrawCellCreatures(room.Get(), ++pass);
      std::vector<vrk::Creature*> world(order.begin(), order.end());
      std::sort(world.begin(), world.end());
      std::vector<vrk::Creature*> want = k.world;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(world, want) << k.what;
      order.clear();
      vrk::EffectManager::Update(0.05f);
      vrk::EffectManager::Draw(device);  // the world's effects: not the close-up tier
      ASSERT_GT(close->GetPendingTime(), 0.0f);
      ::DrawPlayerView(device);
      EXPECT_EQ(order, k.own) << k.what;
      EXPECT_EQ(close->GetPendingTime() == 0.0f, !worldShowsPlayer) << k.what << ": the close-up effects draw with the pass";
      if (!k.own.empty()) {
        EXPECT_EQ(device->GetViewState().GetView().clearKind, vrk::kClearDepth) << k.what;
      }
    }

    d.vehicleSeat = vrk::WeakRef();
    game::InstallPlayerViewPass(false);
    vrk::SetActiveCameraCreature(anchor);
    d.scoped = 0;
    order.clear();
    ::DrawPlayerView(device);
    EXPECT_TRUE(order.empty()) << "no pass installed";
    vrk::DrawCellCreatures(room.Get(), ++pass);
    EXPECT_EQ(order.size(), 3u) << "and the cells draw the player and its weapon again";

    vrk::EffectManager::SetFireAndForget(close);
    vrk::EffectManager::KillAll();
    glowType.Reset();
    effects.Destroy();
    vrk::SetActiveCameraCreature(nullptr);
    g_drawOrder = nullptr;
    d.viewModel = nullptr;
    for (vrk::Creature* c : {weapon, wall, anchor, gate}) delete c;
    delete player;
    vrk::CellManager::RemoveLoadedCell(room.Get());
    vrk::DestroyCameraManager();
    device->EndFrame();
    if (ownDevice) DestroyRenderDevice();
  });
}

}  // namespace
