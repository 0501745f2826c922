// The player's feedback: the look springs, the body's contacts and the
// wedge test, the screen effects and HUD hit direction of damage, and the
// slow motion and revive offer of the Death state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "FloorFixture.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "PlayerFixture.h"
#include "foundation/Math.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageMessages.h"
#include "game/player/PlayerContacts.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerSprings.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerView.h"
#include "render/screen/FullScreenEffect.h"
#include "world/environment/TimeGroups.h"

namespace {

using game::PlayerBehavior;
namespace T = game::PlayerTuneOffset;

// A HUD that notes what the player tells it.
class NoteHUD : public game::PlayerHUDLink {
 public:
  void ShowDamageDirection(vrk::Creature* who, const vrk::Vector3& d) override {
    attacker = who;
    direction = d;
    ++hits;
  }
  void ShowRevivePrompt(const game::RevivePrompt& p) override {
    prompt = p;
    ++prompts;
  }
  void SetWeaponSlotState(int32_t slot, bool on) override { slots.push_back({slot, on}); }
  void ShowMessage(const vrk::Symbol& id) override { messages.push_back(id); }
  std::vector<vrk::Symbol> messages;

  vrk::Creature* attacker = nullptr;
  vrk::Vector3 direction;
  int hits = 0;
  game::RevivePrompt prompt;
  int prompts = 0;
  std::vector<std::pair<int32_t, bool>> slots;
};

class PlayerFeedbackTest : public gametest::PlayerTest {
 protected:
  void Clear() override {
    game::SetPlayerHUDLink(nullptr);
    vrk::ResetTimeGroupScales();
    PlayerTest::Clear();
  }
  // One process step and end of tick in a new frame.
  void Tick(PlayerBehavior* p, float dt) {
    ++frame_;
    Step(p, dt);
  }
  static bool Send(PlayerBehavior* p, uint32_t id, void* payload) {
    return p->GetOwner()->SendMessage(vrk::CreatureMessage(id, 0, payload));
  }
  static bool Hit(PlayerBehavior* p, game::DamageInfo& info) {
    return p->GetOwner()->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, game::DamageInfo::kMode, &info));
  }
  NoteHUD hud_;
};

// ---------------------------------------------------------------------------
// Springs

TEST_F(PlayerFeedbackTest, ALookSpringFrameOfASixtiethOfASecondRunsTwoSubSteps) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    game::PlayerData& d = p->Data();
    const game::PlayerTune& t = p->Tune();
    // Facing +x and moving along it: the forward spring is pushed by
    // v x scale / dt from rest.
    p->GetOwner()->SetOrientation(vrk::Vector4(0, 0, 0, 0));
    const float dt = 1.0f / 60.0f;
    d.frameTime = dt;
    d.velocity = d.previousVelocity = vrk::Vector3(1, 0, 0);
    d.viewForwardOffset = 0.0f;
    const float force = 1.0f * t.F(T::kForwardScaleX) / dt;
    const float k = t.F(T::kForwardSpring), c = t.F(T::kForwardSpring + 4);
    // Two semi-implicit steps of 1/120 s (a third step would move it on).
    const float h = dt / 2.0f;
    float v = force * h, x = v * h;
    v += (force - k * x - c * v) * h;
    x += v * h;
    game::UpdateLookSprings(*p);
    ASSERT_NE(x, 0.0f);
    EXPECT_FLOAT_EQ(d.viewForwardOffset, x);
    EXPECT_FLOAT_EQ(d.forwardSpring.velocity.x, v);
  });
}

TEST_F(PlayerFeedbackTest, TheLookSpringsLeanAndPushTheEyeWithTheSpeedInThePlayersFrame) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));  // lean 0.03, forward 0.05
    game::PlayerData& d = p->Data();
    // Facing +y: a world velocity along +y is forward, along +x is to the right.
    p->GetOwner()->SetOrientation(vrk::Vector4(0, 0, vrk::kPi / 2.0f, 0));
    d.frameTime = 1.0f / 60.0f;
    d.velocity = d.previousVelocity = vrk::Vector3(0, 120, 0);
    for (int i = 0; i < 300; ++i) game::UpdateLookSprings(*p);
    EXPECT_GT(d.viewForwardOffset, 1.0f) << "moving forward pushes the eye forward";
    EXPECT_NEAR(d.viewRoll, 0.0f, 1e-3f) << "no sideways speed, no roll";
    d.velocity = d.previousVelocity = vrk::Vector3(120, 0, 0);
    for (int i = 0; i < 300; ++i) game::UpdateLookSprings(*p);
    EXPECT_NEAR(d.viewForwardOffset, 0.0f, 1e-2f) << "the eye comes back when only strafing";
    EXPECT_GT(std::fabs(d.viewRoll), 1.0f) << "strafing leans the view";
    EXPECT_LE(std::fabs(d.viewRoll), 3.0f + 1e-4f) << "within the lean's position limit";
    // The sway follows a change of speed and comes back when it stops.
    d.previousVelocity = vrk::Vector3(0, 0, 0);
    game::UpdateLookSprings(*p);
    EXPECT_NE(d.weaponSway[0].x * d.weaponSway[0].x + d.weaponSway[0].y * d.weaponSway[0].y, 0.0f);
    // Too short a frame changes nothing.
    const float roll = d.viewRoll;
    d.frameTime = 0.000001f;
    game::UpdateLookSprings(*p);
    EXPECT_EQ(d.viewRoll, roll);
  });
}

// The sway turns the tune's joint only with a first-person model, off its
// rest and with both divisors; a sway beyond a divisor turns a quarter at
// most instead of giving no number.
TEST_F(PlayerFeedbackTest, TheSwayTurnsItsJointWithinAQuarterTurn) {
  console::test::RunOnEe([this] {
    const vrk::Vector3 a = game::SwayJointAngles(vrk::Vector4(0, 2, -1, 1), 4, 2);
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_NEAR(a.y, std::asin(-0.5f), 1e-6f);
    EXPECT_NEAR(a.z, std::asin(0.5f), 1e-6f);
    const vrk::Vector3 far = game::SwayJointAngles(vrk::Vector4(0, 50, -50, 1), 4, 2);
    EXPECT_NEAR(far.y, -vrk::kPi / 2.0f, 1e-6f);
    EXPECT_NEAR(far.z, vrk::kPi / 2.0f, 1e-6f);
    const vrk::Vector3 none = game::SwayJointAngles(vrk::Vector4(0, std::nanf(""), 1, 1), 4, 0);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);

    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.ints[T::kSwayJoint] = 12;
    tune.ints[T::kSwayAngleDivisorY] = 4;
    tune.ints[T::kSwayAngleDivisorZ] = 0;
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    game::PlayerData& d = p->Data();
    d.weaponSway[0] = vrk::Vector4(0, 1, 1, 1);
    game::UpdateSwayJoint(*p);
    EXPECT_EQ(d.swayJoint, nullptr) << "no first-person model";
    d.viewModel = Spawn(vrk::Vector4(0, 0, 0, 1))->GetOwner();
    game::UpdateSwayJoint(*p);
    EXPECT_EQ(d.swayJoint, nullptr) << "a divisor of 0";
    PlayerBehavior* q = Spawn(vrk::Vector4(0, 0, 0, 1), [&] {
      tune.ints[T::kSwayAngleDivisorZ] = 2;
      return &tune;
    }());
    game::PlayerData& e = q->Data();
    e.viewModel = d.viewModel;
    e.weaponSway[0] = vrk::Vector4(0, 0.001f, 0.001f, 1);
    game::UpdateSwayJoint(*q);
    EXPECT_EQ(e.swayJoint, nullptr) << "at rest";
    e.weaponSway[0] = vrk::Vector4(0, 1, 1, 1);
    game::UpdateSwayJoint(*q);
    EXPECT_NE(e.swayJoint, nullptr);
    e.viewModel = d.viewModel = nullptr;
  });
}

// ---------------------------------------------------------------------------
// Contacts and the wedge test

TEST(PlayerWedge, OpposedWallsOrAnOverhangWithPushesBothWaysWedge) {
  const float s = std::sqrt(1.0f - 0.9999f * 0.9999f);
  struct Case {
    const char* what;
    std::vector<vrk::Vector3> normals;
    bool wedged;
  };
  const Case cases[] = {
      {"one wall", {vrk::Vector3(1, 0, 0)}, false},
      {"walls facing", {vrk::Vector3(1, 0, 0), vrk::Vector3(-1, 0, -0.3f)}, true},
      {"walls nearly facing", {vrk::Vector3(1, 0, 0), vrk::Vector3(-0.9999f, s, 0)}, false},
      {"a level one has no direction", {vrk::Vector3(1, 0, 0), vrk::Vector3(0.00005f, 0, -1)}, false},
      {"walls at right angles", {vrk::Vector3(1, 0, 0), vrk::Vector3(0, 1, 0)}, false},
      {"three around an overhang",
       {vrk::Vector3(1, 0, -0.5f), vrk::Vector3(-1, 0.2f, 0), vrk::Vector3(-1, -0.2f, 0), vrk::Vector3(1, 0.1f, 0)},
       true},
      {"three without an overhang", {vrk::Vector3(1, 0, 0), vrk::Vector3(-1, 0.2f, 0), vrk::Vector3(1, -0.2f, 0)}, false},
      {"three pushing one way", {vrk::Vector3(1, 0, -0.5f), vrk::Vector3(1, 0.2f, 0), vrk::Vector3(1, -0.2f, 0)}, false},
      // The last entry is the only overhang: the others are tested before it
      // is met.
      {"overhang last", {vrk::Vector3(1, 0, 0), vrk::Vector3(-1, 0, 0), vrk::Vector3(1, 0.1f, -0.5f)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game::PlayerData d;
    game::UpdateWedgedFlag(d, c.normals.data(), static_cast<int32_t>(c.normals.size()));
    EXPECT_EQ(d.wedged != 0, c.wedged);
  }
  game::PlayerData d;
  d.wedged = 1;
  const vrk::Vector3 one(1, 0, 0);
  game::UpdateWedgedFlag(d, &one, 1);
  EXPECT_EQ(d.wedged, 1) << "fewer than two entries leave the flag";
}

TEST_F(PlayerFeedbackTest, ContactReportsMarkWallsCeilingsAndObstaclesAndWedgeAStillPlayer) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 100, 1));  // step height 16
    game::PlayerData& d = p->Data();
    std::vector<game::ContactRecord> contacts(2);
    contacts[0].point = vrk::Vector4(10, 0, 110, 1);
    contacts[0].vector = vrk::Vector4(-1, 0, 0, 0);
    contacts[1].point = vrk::Vector4(-10, 0, 130, 1);
    contacts[1].vector = vrk::Vector4(2, 0, 0, 0);
    game::ContactReport report;
    report.count = 2;
    report.contacts = contacts.data();
    // The step's pose of the player: 5 along x from where it stood.
    vrk::Matrix::SetIdentity(report.pose);
    report.pose.m[3][0] = 5.0f;
    report.pose.m[3][2] = 100.0f;
    d.axisWalk = 0.5f;  // moving: contacts are not kept
    EXPECT_TRUE(Send(p, game::kContactMessageId, &report));
    EXPECT_EQ(d.wallContact, 1);
    EXPECT_EQ(d.ceilingContact, 0);
    EXPECT_EQ(d.obstacleContact, 1) << "the first lies within a step of the feet";
    EXPECT_FLOAT_EQ(d.obstacleNormal.x, -1.0f);
    EXPECT_EQ(d.wedged, 0);
    EXPECT_EQ(d.recentContactCount, 0);
    const vrk::Vector4 at = p->GetOwner()->GetPosition();
    EXPECT_EQ(at.x, 5.0f) << "the player takes the report's pose (not its head as a matrix)";
    EXPECT_EQ(at.z, 100.0f);
    EXPECT_EQ(d.contactReported, 1);
    // Standing still between the two walls wedges the player.
    d.axisWalk = 0.0f;
    EXPECT_TRUE(Send(p, game::kContactMessageId, &report));
    EXPECT_EQ(d.wedged, 1);
    EXPECT_EQ(d.recentContactCount, 2);
    // A ceiling.
    contacts[0].vector = vrk::Vector4(0, 0, -1, 0);
    report.count = 1;
    d.wallContact = 0;
    EXPECT_TRUE(Send(p, game::kContactMessageId, &report));
    EXPECT_EQ(d.ceilingContact, 1);
    EXPECT_EQ(d.wallContact, 0);
    // The recent contacts: the report's latest five, none older than the
    // window + 0.1 s.
    std::vector<game::ContactRecord> many(7, contacts[0]);
    many[6].vector = vrk::Vector4(0, 1, 0, 0);
    report.contacts = many.data();
    report.count = 7;
    Send(p, game::kContactMessageId, &report);
    ASSERT_EQ(d.recentContactCount, game::PlayerData::kRecentContactCount);
    EXPECT_FLOAT_EQ(d.recentContacts[4].normal.y, 1.0f) << "the latest kept";
    game::ExpireRecentContacts(d, 0.5f);
    EXPECT_EQ(d.recentContactCount, game::PlayerData::kRecentContactCount - 1);
    d.playerClock += 0.61f;
    game::ExpireRecentContacts(d, 0.5f);
    EXPECT_EQ(d.recentContactCount, 0);
  });
}

// ---------------------------------------------------------------------------
// Damage

game::DamageInfo Damage(int32_t type, float amount, const vrk::Vector4& from) {
  game::DamageInfo info;
  info.type = type;
  info.amount = amount;
  info.hitPosition = from;
  return info;
}

TEST_F(PlayerFeedbackTest, GasAndBlastsShowTheirScreenEffectsWeightedByTheAmount) {
  tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
  tune.names = {{T::kGasEffectName, "fx/gas"}, {T::kBlastEffectName, "fx/blast"}};
  tune.floats[T::kBlastEffectLow] = 10.0f;
  tune.floats[T::kBlastEffectHigh] = 30.0f;
  tune.floats[T::kDamageEffectTime] = 0.5f;
  struct Case {
    int32_t type;
    float amount;
    float low, high;
    float gas, blast;  // the weights requested at the next end of tick
  };
  const Case cases[] = {
      {game::kDamageGasHazard, 1.0f, 10, 30, 1.0f, 0.0f},  {game::kDamageFrag, 20.0f, 10, 30, 0.0f, 0.5f},
      {game::kDamageFrag, 10.0f, 10, 30, 0.0f, 0.0f},      {game::kDamageFrag, 90.0f, 10, 30, 0.0f, 1.0f},
      {game::kDamageFrag, 11.0f, 10, 10, 0.0f, 1.0f},      {game::kDamagePierce, 20.0f, 10, 30, 0.0f, 0.0f},
  };
  console::test::RunOnEe([&] {
    vrk::FullScreenEffectManager::Create();
    {
      vrk::RefPtr<vrk::FullScreenEffect> gas(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol("fx/gas")));
      vrk::RefPtr<vrk::FullScreenEffect> blast(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol("fx/blast")));
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.amount);
        tune.floats[T::kBlastEffectLow] = c.low;
        tune.floats[T::kBlastEffectHigh] = c.high;
        PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
        p->Data().health = 100.0f;
        game::DamageInfo info = Damage(c.type, c.amount, vrk::Vector4(0, -10, 0, 1));
        Hit(p, info);
        vrk::FullScreenEffectManager::ClearActive();
        Tick(p, 0.3f);
        EXPECT_FLOAT_EQ(vrk::FullScreenEffectManager::Get()->GetActiveWeight(gas.Get()), c.gas);
        EXPECT_FLOAT_EQ(vrk::FullScreenEffectManager::Get()->GetActiveWeight(blast.Get()), c.blast);
        // Shown for its time only.
        Tick(p, 0.3f);
        vrk::FullScreenEffectManager::ClearActive();
        Tick(p, 0.3f);
        EXPECT_EQ(vrk::FullScreenEffectManager::Get()->GetActiveWeight(gas.Get()), 0.0f);
        EXPECT_EQ(vrk::FullScreenEffectManager::Get()->GetActiveWeight(blast.Get()), 0.0f);
        vrk::DestroyAllCreatures();
        vrk::DeletePendingCreatures();
      }
    }
    vrk::FullScreenEffectManager::ClearActive();
    vrk::FullScreenEffectManager::Destroy();
  });
}

TEST_F(PlayerFeedbackTest, TheHUDIsToldTheHitsDirectionInThePlayersFrame) {
  console::test::RunOnEe([this] {
    game::SetPlayerHUDLink(&hud_);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    p->Data().health = 100.0f;
    p->GetOwner()->SetOrientation(vrk::Vector4(0, 0, vrk::kPi / 2.0f, 0));  // facing +y
    // From behind (-y): the hit travels along the player's forward axis.
    game::DamageInfo info = Damage(game::kDamagePierce, 1.0f, vrk::Vector4(0, -10, 0, 1));
    Hit(p, info);
    ASSERT_EQ(hud_.hits, 1);
    EXPECT_NEAR(hud_.direction.x, 1.0f, 1e-5f);
    EXPECT_NEAR(hud_.direction.y, 0.0f, 1e-5f);
    // From the player's right (+x) the hit travels to its left (+y local).
    game::DamageInfo right = Damage(game::kDamagePierce, 1.0f, vrk::Vector4(10, 0, 0, 1));
    Hit(p, right);
    EXPECT_NEAR(hud_.direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(hud_.direction.y, 1.0f, 1e-5f);
    // An ignored hit tells the HUD nothing.
    p->Data().invulnerableTime = 1.0f;
    Hit(p, info);
    EXPECT_EQ(hud_.hits, 2);
  });
}

// ---------------------------------------------------------------------------
// Dying

TEST_F(PlayerFeedbackTest, DyingSlowsTheGameUntilTheDeathEnds) {
  tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
  tune.floats[T::kDeathTimeScale] = 0.75f;
  console::test::RunOnEe([&] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    vrk::SetTimeGroupScale(0, 1.0f);
    p->Data().health = 0.0f;
    Step(p, 1.0f / 60.0f);
    ASSERT_EQ(p->GetStateFactory(), &game::CreateDeathState);
    EXPECT_FLOAT_EQ(vrk::GetTimeGroupScale(0), 0.25f);
    p->Data().health = 10.0f;
    p->EnterState(&game::CreateIdleState);
    EXPECT_FLOAT_EQ(vrk::GetTimeGroupScale(0), 1.0f);
  });
  // Without slow motion a death leaves another's time scale alone.
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    vrk::SetTimeGroupScale(0, 0.5f);
    p->Data().health = 0.0f;
    Step(p, 1.0f / 60.0f);
    p->EnterState(&game::CreateIdleState);
    EXPECT_FLOAT_EQ(vrk::GetTimeGroupScale(0), 0.5f);
  });
}

TEST_F(PlayerFeedbackTest, AReviveChargeOffersTheReviveItemAndTheHUDPromptsOnce) {
  tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
  tune.names = {{T::kRevivePromptText, "revive_text"},
                {T::kRevivePromptTitle, "revive_title"},
                {T::kRevivePromptBody, "revive_body"},
                {T::kRevivePromptIcon, "revive_icon"}};
  struct Case {
    const char* what;
    int32_t charges;
    bool seated;
    bool offered;
  };
  const Case cases[] = {{"a charge", 1, false, true}, {"no charge", 0, false, false}, {"seated", 1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::test::RunOnEe([&] {
      hud_ = NoteHUD();
      game::SetPlayerHUDLink(&hud_);
      PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
      game::PlayerData& d = p->Data();
      d.inventory.ammo.push_back(game::AmmoEntry{game::kReviveChargeType, 5, c.charges, 1});
      d.inventory.items.selected = 302;
      d.seated = c.seated ? 1 : 0;
      d.health = 0.0f;
      for (int i = 0; i < 3; ++i) Tick(p, 1.0f / 60.0f);
      ASSERT_EQ(p->GetStateFactory(), &game::CreateDeathState);
      EXPECT_EQ(d.inventory.items.selected, c.offered ? game::kReviveItemId : 302);
      EXPECT_EQ(hud_.prompts, c.offered ? 1 : 0) << "on the first frame only";
      if (c.offered) {
        EXPECT_EQ(hud_.prompt.text, vrk::Symbol("revive_text"));
        EXPECT_EQ(hud_.prompt.title, vrk::Symbol("revive_title"));
        EXPECT_EQ(hud_.prompt.body, vrk::Symbol("revive_body"));
        EXPECT_EQ(hud_.prompt.icon, vrk::Symbol("revive_icon"));
      }
      // Leaving the death gives back the item selected before.
      d.health = 10.0f;
      p->EnterState(&game::CreateIdleState);
      EXPECT_EQ(d.inventory.items.selected, 302);
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
    });
  }
}

TEST_F(PlayerFeedbackTest, CrouchingTellsTheHUDsStanceSlot) {
  console::test::RunOnEe([this] {
    game::SetPlayerHUDLink(&hud_);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    game::SetPlayerCrouch(*p, true, 0.0f);
    game::SetPlayerCrouch(*p, false, 0.0f);
    const std::vector<std::pair<int32_t, bool>> expected = {{2, true}, {2, false}};
    EXPECT_EQ(hud_.slots, expected);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// The touch sweep

namespace {

// Notes the touch contacts its creature is sent.
class TouchNote : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override { return vrk::String("touchnote"); }
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() != vrk::kMsgValuePost) return false;
    contacts.push_back(*message.Payload<game::ContactRecord>());
    return true;
  }
  std::vector<game::ContactRecord> contacts;
};
vrk::Behavior* TouchNoteFactory(vrk::Creature*) { return new TouchNote; }

class PlayerTouchTest : public gametest::PlayerOnFloorTest {};

TEST_F(PlayerTouchTest, TheBodysPathThisFrameTouchesTheCreatureItCrossesUnlessSkipped) {
  console::test::RunOnEe([this] {
    vrk::CollisionMeshDesc desc;
    vrk::CollisionContact ball;
    ball.radius = 10.0f;
    ball.flags = 1;
    desc.spheres.Add(ball);
    vrk::CollisionModel* model = vrk::BuildCollisionModel(desc);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("post");
    setup.position = vrk::Vector4(100, 0, 40, 1);
    setup.collisionModel = model;
    setup.mainBehavior = &TouchNoteFactory;
    auto* post = new vrk::Creature(setup);
    vrk::SetObjectCollisionFlags(post, game::kTouchSweepMask, game::kTouchSweepMask, -1);
    auto* note = static_cast<TouchNote*>(post->GetMainBehavior());
    PlayerBehavior* p = Spawn(vrk::Vector4(200, 0, 0, 1));
    game::PlayerData& d = p->Data();
    struct Case {
      const char* what;
      float fromX, toX;
      bool skip;
      size_t touches;
    };
    const Case cases[] = {{"across the post", 200, 0, false, 1},
                          {"short of it", 200, 150, false, 0},
                          {"skipped once", 200, 0, true, 0},
                          {"then swept again", 200, 0, false, 1}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      note->contacts.clear();
      d.skipTouchSweep = c.skip ? 1 : 0;
      d.frameStartPosition = vrk::Vector4(c.fromX, 0, 0, 1);
      p->GetOwner()->SetPosition(vrk::Vector4(c.toX, 0, 0, 1));
      game::SweepTouch(*p);
      EXPECT_EQ(d.skipTouchSweep, 0);
      ASSERT_EQ(note->contacts.size(), c.touches);
      if (c.touches == 0) continue;
      const game::ContactRecord& contact = note->contacts[0];
      EXPECT_EQ(contact.kind, game::kTouchContactKind);
      EXPECT_EQ(contact.touching.get(), p->GetOwner());
      EXPECT_NEAR(contact.vector.x, -1.0f, 1e-3f) << "the hit normal reversed: into the post";
    }
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    vrk::DeleteCollisionModel(model);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// The crouch body

namespace {

class PlayerBodyTest : public gametest::PlayerOnFloorTest {};

// The highest point of the model's spheres.
float Top(const vrk::CollisionModel* model) {
  float top = 0.0f;
  for (int32_t i = 0; i < model->GetSphereCount(); ++i) {
    const vrk::CollisionContact& s = model->GetSpheres()[i];
    top = std::max(top, s.centre.z + s.radius);
  }
  return top;
}

TEST_F(PlayerBodyTest, CrouchingSwapsTheBodyForTheLowerOneAndStandingBack) {
  console::test::RunOnEe([this] {
    vrk::CollisionMeshDesc desc;
    vrk::CollisionContact ball;
    ball.radius = 30.0f;
    ball.flags = 1;
    desc.spheres.Add(ball);
    vrk::CollisionModel* classBody = vrk::BuildCollisionModel(desc);
    tunes_.push_back(gametest::LoadRecord(tools::PlayerTuneRecord(tools::DefaultPlayerTune())));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("player");
    setup.position = vrk::Vector4(0, 0, 0, 1);
    setup.mainBehavior = &game::PlayerBehaviorFactory;
    setup.classData = tunes_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(tunes_.back().Get());
    setup.collisionModel = classBody;
    auto* creature = new vrk::Creature(setup);
    auto* p = static_cast<PlayerBehavior*>(creature->GetMainBehavior());
    const game::PlayerData& d = p->Data();
    // Body sphere r 12 at 24, head r 8 at 48; crouched the top is 40.
    ASSERT_NE(d.standCollision, nullptr);
    EXPECT_EQ(vrk::GetObjectCollisionModel(creature), d.standCollision);
    EXPECT_FLOAT_EQ(Top(d.standCollision), 56.0f);
    EXPECT_FLOAT_EQ(Top(d.crouchCollision), 40.0f);
    game::SetPlayerCrouch(*p, true, 0.0f);
    EXPECT_EQ(vrk::GetObjectCollisionModel(creature), d.crouchCollision);
    game::SetPlayerCrouch(*p, false, 0.0f);
    EXPECT_EQ(vrk::GetObjectCollisionModel(creature), d.standCollision);
    // Gone with the player: the creature's collision does not outlive them.
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    vrk::DeleteCollisionModel(classBody);
    // A player without collision gets no bodies and crouches all the same.
    PlayerBehavior* bare = Spawn(vrk::Vector4(0, 0, 0, 1));
    EXPECT_EQ(bare->Data().standCollision, nullptr);
    game::SetPlayerCrouch(*bare, true, 0.0f);
    EXPECT_EQ(bare->Data().crouched, 1);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// Wedged in the air

namespace {

// Reports of two facing walls arrive between the process step and the end
// of tick, as the collision step delivers them: a still player held off the
// ground that long may jump; without the walls a falling player may not.
TEST_F(PlayerFeedbackTest, APlayerWedgedBetweenWallsLongEnoughCanJump) {
  console::test::RunOnEe([this] {
    for (bool walls : {true, false}) {
      SCOPED_TRACE(walls ? "between walls" : "falling freely");
      PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 5000, 1));  // wedged jump after 0.5 s
      game::PlayerData& d = p->Data();
      std::vector<game::ContactRecord> contacts(2);
      contacts[0].vector = vrk::Vector4(1, 0, 0, 0);
      contacts[1].vector = vrk::Vector4(-1, 0, 0, 0);
      game::ContactReport report;
      report.count = 2;
      report.contacts = contacts.data();
      float step = 1.0f / 60.0f;
      for (int i = 0; i < 40; ++i) {
        ++frame_;
        d.timeSincePressed[game::kButtonJump] = 1.0f;
        p->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &step));
        for (game::ContactRecord& c : contacts) c.point = p->GetOwner()->GetPosition();
        if (walls) Send(p, game::kContactMessageId, &report);
        p->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &step));
      }
      ASSERT_EQ(p->GetStateFactory(), &game::CreateFallState);
      EXPECT_EQ(d.wedgedTime > 0.5f, walls);
      d.timeSincePressed[game::kButtonJump] = 0.0f;
      Tick(p, step);
      EXPECT_EQ(p->GetStateFactory() == &game::CreateJumpState, walls);
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
    }
  });
}

}  // namespace
