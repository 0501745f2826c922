// The AI's pieces that need no world: the behaviour catalogue, the aim
// controller's spring-damped aim, the ranged fight's posture rules and its
// range data, and the choice a warned creature makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "sp/objects/AlertCues.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AITune.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AimController.h"
#include "sp/ai/CombatBases.h"
#include "sp/ai/GunReload.h"
#include "sp/ai/GunRunShoot.h"
#include "sp/ai/RangeCombat.h"
#include "sp/ai/RangeHunt.h"
#include "sp/ai/SharedRangeData.h"
#include "tools/AITuneWriter.h"
#include "sp/ai/ReactToVehicle.h"
#include "support/EeRunner.h"

namespace {

TEST(AICatalogue, EveryTypeNameFindsItsOwnFactoryAndAnUnknownNameFindsNone) {
  const sp::AIBehaviorEntry* rows = sp::AIBehaviorCatalogue();
  const int32_t count = sp::AIBehaviorCatalogueCount();
  ASSERT_GT(count, 0);
  std::set<vrk::BehaviorFactory> factories;
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].typeName);
    ASSERT_NE(rows[i].factory, nullptr);
    EXPECT_EQ(sp::FindAIBehavior(rows[i].typeName), rows[i].factory);
    EXPECT_STREQ(sp::AIBehaviorTypeName(rows[i].factory), rows[i].typeName);
    EXPECT_TRUE(factories.insert(rows[i].factory).second) << "two names share a class";
  }
  EXPECT_NE(sp::FindAIBehavior("toplevelai"), nullptr);
  // Names are exact: no case folding, no prefixes, nothing for null.
  for (const char* unknown : {"TopLevelAI", "toplevel", "toplevelai ", "", "nosuchbehaviour"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(sp::FindAIBehavior(unknown), nullptr);
  }
  EXPECT_EQ(sp::FindAIBehavior(nullptr), nullptr);
  EXPECT_EQ(sp::AIBehaviorTypeName(nullptr), nullptr);
}

// Every class of the AI, by the type name a parent, a script or level data
// knows it by: each is found, makes a behaviour of that name whose class
// is found again from it, and the catalogue holds no class besides these.
TEST(AICatalogue, EveryClassOfTheAIIsMadeByItsTypeName) {
  static constexpr const char* kNames[] = {
      "actorface", "ActorPlayanim", "ambleover", "ambush", "ambush_failsafe", "ballistic", "chase", "civilian_panic",
      "conversation", "death", "defaultidle", "disabled", "dormant", "draw_weapon", "follow", "gethit", "getpushed",
      "go_home", "gotoalarmpt", "gotocreature", "gotoemplacement", "gotopos", "gotopos_lowlevel", "gotosmartpt",
      "gotovehicle", "guard", "gun_reload_2", "gun_run_reload", "gun_run_shoot", "gun_shoot", "hide", "highvault",
      "hunt", "idle", "investigate_enemy", "investigatepos", "investigatepos_toplevel", "jump_on_grenade", "jumpdown",
      "lob", "look", "maneuver_to_line_of_fire", "maneuver_to_pos", "missile_shoot", "panic", "range_combat",
      "range_combat_ready", "rangecombat_retreat", "rangehunt", "react_to_grenade", "react_to_vehicle",
      "ReactToDeadBody", "ReactToNearMiss", "search", "service", "sheath_weapon", "stalk", "stunned", "tankwall",
      "throw_grenade_back", "toplevelai", "use_electrical_storm", "walkwaypoints", "walkwaypoints_with_shooting",
      "watch"};
  console::test::RunOnEe([] {
    std::set<std::string> known;
    for (const char* name : kNames) {
      SCOPED_TRACE(name);
      known.insert(name);
      const vrk::BehaviorFactory factory = sp::FindAIBehavior(name);
      ASSERT_NE(factory, nullptr);
      vrk::Behavior* made = factory(nullptr);
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->GetTypeName().Compare(name), 0) << made->GetTypeName().CStr();
      EXPECT_EQ(sp::AIClassOf(made), factory);
      delete made;
    }
    EXPECT_EQ(known.size(), std::size(kNames)) << "a name twice in the list";
    for (int32_t i = 0; i < sp::AIBehaviorCatalogueCount(); ++i)
      EXPECT_EQ(known.count(sp::AIBehaviorCatalogue()[i].typeName), 1u) << sp::AIBehaviorCatalogue()[i].typeName;
  });
}

sp::AimTune Tune(float frequency, float damping) {
  sp::AimTune tune{};
  tune.yawFrequency = tune.pitchFrequency = frequency;
  tune.yawDamping = tune.pitchDamping = damping;
  tune.pitchLimit = 1.5f;
  tune.yawLimit = 3.1f;
  return tune;
}

// A critically damped aim follows e(t) = e0 (1 + w t) exp(-w t) without
// overshoot; a lightly damped one overshoots and still settles.
TEST(AIAim, TheSpringDampedAimConvergesAsItsDampingGives) {
  struct Case {
    float frequency, damping;
    bool overshoots;
  };
  for (const Case c : {Case{6.0f, 1.0f, false}, Case{6.0f, 0.3f, true}, Case{3.0f, 2.0f, false}}) {
    SCOPED_TRACE(c.damping);
    const sp::AimTune tune = Tune(c.frequency, c.damping);
    sp::AimController aim;
    aim.Init(nullptr, &tune);
    const float target = 1.0f;
    bool crossed = false;
    for (int i = 1; i <= 240; ++i) {
      aim.Step(target * 0.5f, target, sp::AimController::kSlice);
      if (aim.GetYaw() > target + 1e-3f) crossed = true;
      if (c.damping == 1.0f) {
        const float t = i * sp::AimController::kSlice;
        const float expected = target - target * (1.0f + c.frequency * t) * std::exp(-c.frequency * t);
        ASSERT_NEAR(aim.GetYaw(), expected, 0.02f) << "at " << t << " s";
      }
    }
    EXPECT_EQ(crossed, c.overshoots);
    EXPECT_NEAR(aim.GetYaw(), target, c.damping > 1.5f ? 0.05f : 0.005f);
    EXPECT_NEAR(aim.GetPitch(), target * 0.5f, c.damping > 1.5f ? 0.05f : 0.005f);
  }
}

TEST(AIAim, TheAimStaysWithinItsLimitsAndAnUntunedAimDoesNotMove) {
  sp::AimTune tune = Tune(8.0f, 1.0f);
  tune.pitchLimit = 0.2f;
  tune.yawLimit = 0.5f;
  sp::AimController aim;
  aim.Init(nullptr, &tune);
  for (int i = 0; i < 300; ++i) aim.Step(1.0f, -2.0f, sp::AimController::kSlice);
  EXPECT_NEAR(aim.GetPitch(), 0.2f, 1e-5f);
  EXPECT_NEAR(aim.GetYaw(), -0.5f, 1e-5f);

  sp::AimController untuned;
  untuned.Init(nullptr, nullptr);
  untuned.Step(1.0f, 1.0f, sp::AimController::kSlice);
  EXPECT_EQ(untuned.GetYaw(), 0.0f);
  EXPECT_EQ(untuned.GetPitch(), 0.0f);
}

// Tune values from data that are not numbers, endless or far too stiff
// leave the aim finite and within its limits.
TEST(AIAim, ADamagedTuneKeepsTheAimFiniteAndWithinItsLimits) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    const char* what;
    float frequency, damping, limit;
  };
  for (const Case c : {Case{"frequency not a number", nan, 1.0f, 1.0f}, Case{"damping not a number", 6.0f, nan, 1.0f},
                       Case{"endless frequency", inf, 1.0f, 1.0f}, Case{"frequency 1e6", 1e6f, 1.0f, 1.0f},
                       Case{"damping 1e6", 6.0f, 1e6f, 1.0f}, Case{"limit not a number", 6.0f, 1.0f, nan},
                       Case{"negative limit", 6.0f, 1.0f, -1.0f}}) {
    SCOPED_TRACE(c.what);
    sp::AimTune tune = Tune(c.frequency, c.damping);
    tune.pitchLimit = tune.yawLimit = c.limit;
    sp::AimController aim;
    aim.Init(nullptr, &tune);
    for (int i = 0; i < 600; ++i) aim.Step(0.5f, 1.0f, sp::AimController::kSlice);
    ASSERT_TRUE(std::isfinite(aim.GetYaw()) && std::isfinite(aim.GetPitch()));
    EXPECT_LE(std::fabs(aim.GetYaw()), 3.1416f);
    EXPECT_LE(std::fabs(aim.GetPitch()), 3.1416f);
  }
}

// The posture a cover class asks for, by wanted cover posture and the
// current posture: the whole rule table, with what it leaves unwritten.
TEST(AIRangeHunt, ThePostureForCoverFollowsItsRuleTable) {
  using namespace sp;
  constexpr int32_t S = kStand, K = kKneel, D = kDuck, R = kChangeRequired, O = kChangeOptional, N = kChangeNone;
  constexpr int32_t kUnwritten = -7;
  struct Case {
    int32_t wanted, coverClass, current, posture, kind;
  };
  const Case cases[] = {
      // Wanted kneel.
      {kWantKneel, 0, S, S, N}, {kWantKneel, 0, K, S, R}, {kWantKneel, 0, D, S, R},
      {kWantKneel, 1, S, D, R}, {kWantKneel, 1, K, D, R}, {kWantKneel, 1, D, D, N},
      {kWantKneel, 2, S, K, R}, {kWantKneel, 2, K, K, N}, {kWantKneel, 2, D, K, N},
      {kWantKneel, 3, S, kUnwritten, N}, {kWantKneel, 3, D, kUnwritten, N},
      // Wanted duck.
      {kWantDuck, 2, K, S, R}, {kWantDuck, 2, S, kUnwritten, N}, {kWantDuck, 2, D, kUnwritten, N},
      {kWantDuck, 0, K, S, O}, {kWantDuck, 1, K, S, O}, {kWantDuck, 0, S, K, O}, {kWantDuck, 1, S, K, O},
      {kWantDuck, 0, D, K, R}, {kWantDuck, 1, D, K, R}, {kWantDuck, 3, S, kUnwritten, N},
      // Open ground and anything else: nothing.
      {kWantOpen, 0, S, kUnwritten, N}, {kWantOpen, 3, K, kUnwritten, N}, {0, 1, S, kUnwritten, N},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("wanted " + std::to_string(c.wanted) + " class " + std::to_string(c.coverClass) + " from " +
                 std::to_string(c.current));
    int32_t posture = kUnwritten, kind = N;
    ChoosePostureForCover(c.current, posture, kind, c.wanted, c.coverClass);
    EXPECT_EQ(posture, c.posture);
    EXPECT_EQ(kind, c.kind);
  }
}

// Every posture and strafe change has its animation and state; pairs
// without a row (no change, left to right) have none.
TEST(AIRangeHunt, PostureAndStrafeTransitionsPlayTheirAnimationIntoTheirState) {
  using namespace sp;
  struct Case {
    bool strafe;
    int32_t from, to;
    const char* animation;
    int32_t state;
  };
  const Case cases[] = {
      {false, kStand, kKneel, "kneel", RangeHunt::kKneeling},
      {false, kKneel, kStand, "stand_up_from_kneel", RangeHunt::kStandFromKneel},
      {false, kStand, kDuck, "duck", RangeHunt::kDucking},
      {false, kDuck, kStand, "stand_up_from_duck", RangeHunt::kStandFromDuck},
      {false, kDuck, kKneel, "kneel_from_duck", 17},
      {false, kKneel, kDuck, "duck_from_kneel", 18},
      {false, kStand, kStand, nullptr, -1},
      {true, kCentred, kLeft, "strafe_left", 19},
      {true, kCentred, kRight, "strafe_right", 20},
      {true, kLeft, kCentred, "strafe_right", 21},
      {true, kRight, kCentred, "strafe_left", 22},
      {true, kLeft, kRight, nullptr, -1},
      {true, kRight, kLeft, nullptr, -1},
      {true, kLeft, kLeft, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    const TransitionRow row = c.strafe ? StrafeTransition(c.from, c.to) : PostureTransition(c.from, c.to);
    if (c.animation == nullptr) {
      EXPECT_EQ(row.animation, nullptr);
      continue;
    }
    ASSERT_NE(row.animation, nullptr);
    EXPECT_STREQ(row.animation, c.animation);
    EXPECT_EQ(row.state, c.state);
  }
  // 27 states, each with its own name in the log.
  std::set<std::string> names;
  for (int32_t s = 0; s < RangeHunt::kStateCount; ++s) names.insert(RangeHunt::StateName(s));
  EXPECT_EQ(RangeHunt::kStateCount, 27);
  EXPECT_EQ(names.size(), 27u);
  EXPECT_STREQ(RangeHunt::StateName(27), "?");
  EXPECT_STREQ(RangeHunt::StateName(-1), "?");
}

// What each of the 27 states does when its child has finished.
TEST(AIRangeHunt, EachStatesHandlerTakesItsStepWhenTheChildHasFinished) {
  using sp::HandlerStep;
  using sp::RangeHunt;
  using S = HandlerStep;
  struct Row {
    int32_t state;
    S step;           // neither leaving nor in line
    S leaving;        // the leave request set
    S inLine;         // target visible, clear line of fire
  };
  const Row rows[] = {
      {RangeHunt::kStart, S::kNothing, S::kNothing, S::kNothing},
      {RangeHunt::kCombat, S::kShootFollowUp, S::kShootFollowUp, S::kShootFollowUp},
      {RangeHunt::kDraw, S::kAfterDraw, S::kAfterDraw, S::kAfterDraw},
      {RangeHunt::kRetreat, S::kDecision, S::kDecision, S::kDecision},
      {RangeHunt::kStalk, S::kStalkFollowUp, S::kStalkFollowUp, S::kStalkFollowUp},
      {RangeHunt::kSheathe, S::kFinish, S::kFinish, S::kFinish},
      {RangeHunt::kChase, S::kChaseFollowUp, S::kChaseFollowUp, S::kChaseFollowUp},
      {RangeHunt::kToPosition, S::kArriveAtPosition, S::kArriveAtPosition, S::kArriveAtPosition},
      {RangeHunt::kToCover, S::kArriveInCover, S::kArriveInCover, S::kArriveInCover},
      {RangeHunt::kLineOfFire, S::kLineOfFireEnd, S::kLineOfFireEnd, S::kLineOfFireEnd},
      {RangeHunt::kHold, S::kNothing, S::kNothing, S::kNothing},
      {RangeHunt::kHitReaction, S::kRecoverFromHit, S::kFinish, S::kRecoverFromHit},
      {RangeHunt::kReload, S::kDecision, S::kDecision, S::kDecision},
      {RangeHunt::kKneeling, S::kShootFromKneel, S::kShootFromKneel, S::kShootFromKneel},
      {RangeHunt::kStandFromKneel, S::kStandUpEnd, S::kStandUpEnd, S::kStandUpEnd},
      {RangeHunt::kDucking, S::kHoldDuck, S::kHoldDuck, S::kHoldDuck},
      {RangeHunt::kStandFromDuck, S::kStandUpEnd, S::kStandUpEnd, S::kStandUpEnd},
      {RangeHunt::kKneelFromDuck, S::kShootFromKneel, S::kShootFromKneel, S::kShootFromKneel},
      {RangeHunt::kDuckFromKneel, S::kHoldDuck, S::kHoldDuck, S::kHoldDuck},
      {RangeHunt::kStrafeLeft, S::kSeekCover, S::kSeekCover, S::kDecision},
      {RangeHunt::kStrafeRight, S::kSeekCover, S::kSeekCover, S::kDecision},
      {RangeHunt::kCentreFromLeft, S::kNothing, S::kNothing, S::kNothing},
      {RangeHunt::kCentreFromRight, S::kNothing, S::kNothing, S::kNothing},
      {RangeHunt::kWeaponSwitch, S::kDecision, S::kDecision, S::kDecision},
      {RangeHunt::kHide, S::kLeaveCombat, S::kLeaveCombat, S::kLeaveCombat},
      {RangeHunt::kReady, S::kNothing, S::kNothing, S::kNothing},
      {RangeHunt::kTurn, S::kNothing, S::kNothing, S::kNothing},
  };
  ASSERT_EQ(std::size(rows), static_cast<size_t>(RangeHunt::kStateCount));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    ASSERT_EQ(r.state, static_cast<int32_t>(i));
    const char* name = RangeHunt::StateName(r.state);
    EXPECT_EQ(sp::StateHandlerStep(r.state, false, false), r.step) << name;
    EXPECT_EQ(sp::StateHandlerStep(r.state, true, false), r.leaving) << name;
    EXPECT_EQ(sp::StateHandlerStep(r.state, false, true), r.inLine) << name;
  }
  EXPECT_EQ(sp::StateHandlerStep(-1, false, false), S::kNothing);
  EXPECT_EQ(sp::StateHandlerStep(RangeHunt::kStateCount, true, true), S::kNothing);
}

// How the fight takes a hit that does not kill, by state, class, kind of
// hit and whether gethit would react to it.
TEST(AIRangeHunt, AHitIsFlinchedAtReeledFromOrOnlyTakenByItsRules) {
  using sp::HitPlan;
  using sp::RangeHunt;
  struct Row {
    int32_t state;
    bool onTheRun, emp, wouldReact;
    HitPlan plan;  // flinch on the move, call back, reel
  };
  const Row rows[] = {
      // On the move: a flinch beside the move, whatever gethit would do.
      {RangeHunt::kRetreat, false, false, true, {true, false, false}},
      {RangeHunt::kChase, false, false, false, {true, false, false}},
      {RangeHunt::kToPosition, false, true, true, {true, false, false}},
      {RangeHunt::kToCover, true, false, true, {true, false, false}},
      // An EMP hit of a class that fights on the run is not flinched at; on
      // the way to a spot it calls the fighter back, and still reels when
      // gethit would react.
      {RangeHunt::kToPosition, true, true, true, {false, true, true}},
      {RangeHunt::kToPosition, true, true, false, {false, true, false}},
      {RangeHunt::kToCover, true, true, true, {false, false, true}},
      {RangeHunt::kChase, true, true, false, {false, false, false}},
      // Elsewhere: reeled from (state 11), or only taken.
      {RangeHunt::kCombat, false, false, true, {false, false, true}},
      {RangeHunt::kCombat, false, false, false, {false, false, false}},
      {RangeHunt::kHold, true, true, true, {false, false, true}},
      {RangeHunt::kReload, false, false, true, {false, false, true}},
      {RangeHunt::kHitReaction, false, false, true, {false, false, true}},
      {RangeHunt::kKneeling, false, true, false, {false, false, false}},
  };
  for (const Row& r : rows) {
    const HitPlan got = sp::PlanHit(r.state, r.onTheRun, r.emp, r.wouldReact);
    EXPECT_EQ(got.flinchOnTheMove, r.plan.flinchOnTheMove) << RangeHunt::StateName(r.state) << " " << r.emp;
    EXPECT_EQ(got.callBack, r.plan.callBack) << RangeHunt::StateName(r.state) << " " << r.emp;
    EXPECT_EQ(got.reel, r.plan.reel) << RangeHunt::StateName(r.state) << " " << r.emp;
  }
}

// Who an attack turns the fight on, and when the fighter heads home.
TEST(AIRangeHunt, AnAttackerTakesOverAndTheLeashCallsHomeByTheirRules) {
  using sp::AttackerTakesOver;
  struct Attack {
    float since, hold;
    bool player, sameSide;
    float distance, weaponRange;
    bool takes;
  };
  const Attack attacks[] = {
      {3.0f, 2.0f, false, false, 100.0f, 500.0f, true},   // past the hold, in reach
      {1.0f, 2.0f, false, false, 100.0f, 500.0f, false},  // within the hold
      {1.0f, 2.0f, true, false, 100.0f, 500.0f, true},    // the player is turned on at once
      {3.0f, 2.0f, false, true, 100.0f, 500.0f, false},   // one of its own side
      {3.0f, 2.0f, true, true, 100.0f, 500.0f, false},
      {3.0f, 2.0f, false, false, 400.0f, 500.0f, true},   // 0.8 x 500 exactly
      {3.0f, 2.0f, false, false, 401.0f, 500.0f, false},  // beyond it
  };
  for (const Attack& a : attacks)
    EXPECT_EQ(AttackerTakesOver(a.since, a.hold, a.player, a.sameSide, a.distance * a.distance, a.weaponRange),
              a.takes)
        << a.since << " " << a.player << " " << a.sameSide << " " << a.distance;

  using sp::LeashReturnWanted;
  struct Leash {
    float radius, owner, target, range;
    bool home;
  };
  const Leash leashes[] = {
      {-1.0f, 900.0f, 900.0f, 100.0f, false},  // no leash
      {200.0f, 205.0f, 900.0f, 100.0f, false}, // within the margin of 5
      {200.0f, 206.0f, 900.0f, 100.0f, true},
      {200.0f, 300.0f, 119.0f, 100.0f, false}, // the target is near home: it is fought there
      {200.0f, 300.0f, 121.0f, 100.0f, true},
  };
  for (const Leash& l : leashes)
    EXPECT_EQ(LeashReturnWanted(l.radius, l.owner * l.owner, l.target * l.target, l.range), l.home)
        << l.radius << " " << l.owner << " " << l.target;
}

// The range data as a class's tune gives it; values that are not numbers
// or out of bounds are kept within them; no tune gives all zero.
TEST(AIRangeHunt, TheRangeDataIsReadWithinItsBounds) {
  using namespace sp;
  const uint32_t base = AITuneOffset::kSections[2];
  tools::AITuneDefinition definition;
  definition.floats = {{base + RangeDataOffset::kMinRange, 150.0f},
                       {base + RangeDataOffset::kPreferredRange, 300.0f},
                       {base + RangeDataOffset::kMaxRange, std::nanf("")},
                       {base + RangeDataOffset::kSeekChance, 7.0f},
                       {base + RangeDataOffset::kMinCoverTime, -3.0f},
                       {base + RangeDataOffset::kNodeScore + 7 * 4, 400.0f},  // cover value of class 3
                       {base + RangeDataOffset::kSightBlocks + 8, 100.0f},
                       {base + RangeDataOffset::kFlank + 16, 0.5f}};
  definition.ints = {{base + RangeDataOffset::kCoverPostureSwitch, 1},
                     {base + RangeDataOffset::kNodeScore + 32 * 4, 99}};  // neighbourhood depth
  const tools::TuneRecord record = tools::AITuneRecord(definition);
  const AITune tune = AITune::FromBlock(record.data.data());
  const SharedRangeData d = SharedRangeData::Read(tune);
  EXPECT_EQ(d.minRange, 150.0f);
  EXPECT_EQ(d.preferredRange, 300.0f);
  EXPECT_EQ(d.maxRange, 0.0f) << "not a number reads as the lower bound";
  EXPECT_EQ(d.seekChance, 1.0f);
  EXPECT_EQ(d.minCoverTime, 0.0f);
  EXPECT_EQ(d.coverPostureSwitch, 1);
  EXPECT_EQ(d.score.coverByClass[0], 400.0f);
  EXPECT_EQ(d.score.neighbourDepth, 8);
  EXPECT_EQ(d.sight[0].radius, 100.0f);
  EXPECT_EQ(d.flank[4], 0.5f);
  const SharedRangeData none = SharedRangeData::Read(AITune());
  EXPECT_EQ(none.coverPostureSwitch, 0);
  EXPECT_EQ(none.preferredRange, 0.0f);
}

// A car d away at speed v: the squared time to impact (d / v)^2 decides.
TEST(AIVehicleReaction, TheTimeLeftChoosesDiveRunOrWalkAndTheSideOfTheLineIsTheCreatures) {
  using sp::ReactToVehicle;
  struct Case {
    float distance, speed;
    int32_t state, move;
  };
  const Case cases[] = {
      {10, 30, ReactToVehicle::kNone, ReactToVehicle::kDiving},
      {25, 30, ReactToVehicle::kNone, ReactToVehicle::kRunning},
      {100, 30, ReactToVehicle::kNone, ReactToVehicle::kWalking},
      {100, 30, ReactToVehicle::kRunning, ReactToVehicle::kRunning},  // a runner keeps running
      {10, 30, ReactToVehicle::kWalking, ReactToVehicle::kDiving},
      {15, 30, ReactToVehicle::kNone, ReactToVehicle::kRunning},  // exactly half a second: no dive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.distance) + " at " + std::to_string(c.speed));
    const float r = (c.distance / c.speed) * (c.distance / c.speed);
    EXPECT_EQ(ReactToVehicle::MoveFor(r, c.state), c.move);
  }
  const vrk::Vector3 p(0, 0, 0), north(0, 1, 0);
  EXPECT_EQ(ReactToVehicle::SideOf(p, north, vrk::Vector3(-5, 10, 0)), 1);
  EXPECT_EQ(ReactToVehicle::SideOf(p, north, vrk::Vector3(5, 10, 0)), -1);
  EXPECT_EQ(ReactToVehicle::SideOf(p, north, vrk::Vector3(0, 10, 0)), 0);
  // Without a vehicle nobody is warned.
  EXPECT_EQ(sp::WarnCreaturesOfVehicle(nullptr, north, 0.7f, 0, 0.0f), 0);
}

}  // namespace

namespace {

// A burst's size stays within its range; a new burst is cut to what the
// clip holds; every pull takes a round, so a pull on an empty clip leaves
// it below 0 (a dry fire, never a free shot).
TEST(AIGunRules, BurstsDrawWithinTheirRangeAndCountAgainstTheClip) {
  std::set<int32_t> sizes;
  for (uint32_t r = 0; r < 64; ++r) sizes.insert(sp::DrawBurstSize(2, 4, r * 2654435761u));
  EXPECT_EQ(sizes, (std::set<int32_t>{2, 3, 4}));
  EXPECT_EQ(sp::DrawBurstSize(3, 3, 12345u), 3);
  EXPECT_EQ(sp::DrawBurstSize(100, 200, 100u), static_cast<int8_t>(200)) << "a signed byte";

  struct Case {
    int32_t burstLeft, rounds, clipLimit;
    uint32_t random;
    int32_t burstAfter, roundsAfter;
  };
  const sp::BurstRecord record{2, 4, 0.5f, 1.0f};
  for (const Case c : {Case{0, 30, 0, 1u, 2, 29},   // new burst of 3: one pull taken
                       Case{0, 1, 0, 2u, 0, 0},     // cut to the one round left
                       Case{0, 0, 0, 0u, -1, -1},   // empty clip: dry
                       Case{0, 1, -1, 2u, 3, 0},    // not cut: a burst of 4
                       Case{2, 5, 0, 0u, 1, 4},     // within a burst
                       Case{0, sp::CombatActorStateData::kNoClip, 0, 0u, 1, sp::CombatActorStateData::kNoClip - 1}}) {
    SCOPED_TRACE(c.burstLeft * 1000 + c.rounds);
    sp::CombatActorStateData state;
    state.burstLeft = c.burstLeft;
    state.rounds = c.rounds;
    sp::CountTriggerPull(state, record, c.clipLimit, c.random);
    EXPECT_EQ(state.burstLeft, c.burstAfter);
    EXPECT_EQ(state.rounds, c.roundsAfter);
  }
}

// The counts of the weapon and range records are bounded as they are read:
// a clip of 2^31 (negative as a signed word) is no clip, a huge one the most
// rounds, and the arithmetic on them stays in range (a warning shot's clip
// less one, a burst cut to the clip plus its limit).
TEST(AIGunRules, TheRecordsCountsAreBoundedAsTheyAreRead) {
  using namespace sp;
  std::vector<uint8_t> weapon(AIWeaponDataOffset::kSize, 0);
  const auto clipOf = [&](uint32_t word) {
    for (int i = 0; i < 4; ++i) weapon[AIWeaponDataOffset::kClipSize + i] = static_cast<uint8_t>(word >> (8 * i));
    return ClipSize(weapon.data());
  };
  EXPECT_EQ(clipOf(30), 30);
  EXPECT_EQ(clipOf(0x80000000u), -1);
  EXPECT_EQ(clipOf(0x7FFFFFFFu), kMostRounds);
  EXPECT_EQ(clipOf(0xFFFFFFFFu), -1);
  EXPECT_TRUE(IsWarningShot(1, 0, CombatActorStateData::kNoClip, clipOf(0x80000000u), 0));
  EXPECT_TRUE(IsWarningShot(1, 0, kMostRounds - 1, clipOf(0x7FFFFFFFu), 0));

  const uint32_t base = AITuneOffset::kSections[2];
  tools::AITuneDefinition definition;
  definition.ints = {{base + RangeDataOffset::kBurstClipLimit, 0x7FFFFFFF},
                     {base + RangeDataOffset::kDryFireAllowance, static_cast<int32_t>(0x80000000u)}};
  const tools::TuneRecord record = tools::AITuneRecord(definition);
  const SharedRangeData d = SharedRangeData::Read(AITune::FromBlock(record.data.data()));
  EXPECT_EQ(d.burstClipLimit, kMostRounds);
  EXPECT_EQ(d.dryFireAllowance, -1);
  CombatActorStateData state;
  state.rounds = kMostRounds;
  CountTriggerPull(state, BurstRecord{2, 4, 0.5f, 1.0f}, d.burstClipLimit, 0u);
  EXPECT_EQ(state.burstLeft, 1);
  EXPECT_EQ(state.rounds, kMostRounds - 1);
  std::vector<uint8_t> pattern(AttackPatternOffset::kMaxBursts + 4, 0xFF);
  EXPECT_EQ(MaxBursts(pattern.data()), -1);
  pattern[AttackPatternOffset::kMaxBursts + 3] = 0x7F;
  EXPECT_EQ(MaxBursts(pattern.data()), kMostBursts);
}

// Hits are rationed out of the accumulated seconds: one hit interval
// (1 / hit rate) a hit; a large credit is spent by one hit; below 0 the
// shot must miss. A hit rate not below the fire rate is not rationed.
TEST(AIGunRules, TheHitRationSpendsOneIntervalAHitAndForcesMissesInDebt) {
  struct Case {
    float accumulator, hitRate, fireRate;
    bool miss;
    float after;
  };
  for (const Case c : {Case{3.0f, 0.5f, 2.0f, false, 0.0f}, Case{1.5f, 0.5f, 2.0f, false, -0.5f},
                       Case{-0.5f, 0.5f, 2.0f, true, -0.5f}, Case{0.0f, 0.5f, 2.0f, false, -2.0f},
                       Case{-4.0f, 2.0f, 2.0f, false, -4.0f}, Case{-1.0f, 0.0f, 5.0f, true, -1.0f}}) {
    SCOPED_TRACE(c.accumulator);
    float a = c.accumulator;
    EXPECT_EQ(sp::RationHit(a, c.hitRate, c.fireRate), c.miss);
    EXPECT_FLOAT_EQ(a, c.after);
  }
  // Over a minute at 5 pulls a second, 0.5 hits a second: 30 hits or one
  // more for the first credit.
  float a = 0.0f;
  int hits = 0;
  for (int pull = 0; pull < 300; ++pull) {
    a += 0.2f;
    hits += sp::RationHit(a, 0.5f, 5.0f) ? 0 : 1;
  }
  EXPECT_GE(hits, 29);
  EXPECT_LE(hits, 31);
}

TEST(AIGunRules, OnlyTheFirstPullOfAFullClipAtSideZeroIsAWarning) {
  EXPECT_TRUE(sp::IsWarningShot(1, 0, 29, 30, 0));
  EXPECT_FALSE(sp::IsWarningShot(0, 0, 29, 30, 0)) << "mode off";
  EXPECT_FALSE(sp::IsWarningShot(1, 1, 29, 30, 0)) << "a burst was fired";
  EXPECT_FALSE(sp::IsWarningShot(1, 0, 28, 30, 0)) << "not the first pull";
  EXPECT_FALSE(sp::IsWarningShot(1, 0, 29, 30, 3)) << "an enemy side";
}

// The fight's range checks: its own range binds only a creature without a
// leash, the weapon's always; the close range is scaled against a target
// whose weapon is of class 2.
TEST(AIGunRules, TheFightsRangeVerdictsAndTheReadyStatesSightRule) {
  sp::SharedRangeData s;
  s.maxRange = 500.0f;
  s.closeRange = 150.0f;
  s.closeScaleClass2 = 2.0f;
  struct Row {
    float distance;
    bool leashed;
    float weaponRange;
    int32_t weaponClass;
    int32_t verdict;
  };
  constexpr int32_t kFight = sp::RangeCombat::kRunning, kFar = sp::RangeCombat::kOutOfRange,
                    kNear = sp::RangeCombat::kTooClose;
  const Row rows[] = {
      {300, false, 1500, 1, kFight}, {600, false, 1500, 1, kFar}, {600, true, 1500, 1, kFight},
      {600, true, 550, 1, kFar},     {140, false, 1500, 1, kNear}, {200, false, 1500, 1, kFight},
      {200, false, 1500, 2, kNear},  {310, false, 1500, 2, kFight},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.distance);
    EXPECT_EQ(sp::RangeVerdict(r.distance * r.distance, s, r.leashed, r.weaponRange, r.weaponClass), r.verdict);
  }
  // Seen and clear now or within the tolerance; a lob needs neither.
  EXPECT_TRUE(sp::SightAllowsFire(true, 5.0f, true, 5.0f, 1.0f, 0));
  EXPECT_TRUE(sp::SightAllowsFire(false, 0.5f, false, 0.5f, 1.0f, 0));
  EXPECT_FALSE(sp::SightAllowsFire(false, 1.5f, true, 0.0f, 1.0f, 0));
  EXPECT_FALSE(sp::SightAllowsFire(true, 0.0f, false, 1.5f, 1.0f, 0)) << "never through a wall";
  EXPECT_TRUE(sp::SightAllowsFire(false, 9.0f, false, 9.0f, 1.0f, 3));
}

TEST(AIGunRules, MayFireNeedsTheAimTheRoundsAndAnOpenBurst) {
  sp::MayFireInputs base;
  base.targetAlive = base.aimPoint = true;
  base.aimError = 0.2f;
  base.targetDistance = 400.0f;
  base.closeRange = 150.0f;
  base.farAimTolerance = 0.3f;
  base.rounds = 10;
  EXPECT_TRUE(sp::MayFire(base));
  auto with = [&base](auto change) {
    sp::MayFireInputs in = base;
    change(in);
    return sp::MayFire(in);
  };
  EXPECT_FALSE(with([](sp::MayFireInputs& in) { in.targetAlive = false; }));
  EXPECT_FALSE(with([](sp::MayFireInputs& in) { in.aimPoint = false; }));
  EXPECT_FALSE(with([](sp::MayFireInputs& in) { in.aimError = 0.5f; })) << "far: its own tolerance";
  EXPECT_TRUE(with([](sp::MayFireInputs& in) {
    in.aimError = 0.5f;
    in.targetDistance = 200.0f;
  })) << "near: within 45 degrees";
  EXPECT_FALSE(with([](sp::MayFireInputs& in) { in.rounds = 0; }));
  EXPECT_TRUE(with([](sp::MayFireInputs& in) {
    in.rounds = -1;
    in.dryFireAllowance = 2;
  }));
  EXPECT_TRUE(with([](sp::MayFireInputs& in) {
    in.rounds = -5;
    in.dryFireAllowance = -1;
  }));
  EXPECT_FALSE(with([](sp::MayFireInputs& in) { in.holdFire = true; }));
  EXPECT_TRUE(with([](sp::MayFireInputs& in) {
    in.holdFire = true;
    in.maxBursts = 2;
    in.burstsFired = 2;
  })) << "the sequence's bursts are used up";
}

TEST(AIGunRules, AReloadStretchesItsClipToTheDrawnTime) {
  EXPECT_FLOAT_EQ(sp::StretchedRate(3.0f, 1.0f, 1.5f), 2.0f);
  EXPECT_FLOAT_EQ(sp::StretchedRate(3.0f, -1.0f, 1.5f), -2.0f);
  EXPECT_FLOAT_EQ(sp::StretchedRate(3.0f, 0.7f, 0.0f), 0.7f) << "no reload time: as it plays";
  EXPECT_STREQ(sp::TriggerBehaviour(0), "gun_shoot");
  EXPECT_EQ(sp::TriggerBehaviour(1), nullptr);
}

// A forced miss passes beside the target, level with it; an aimed shot
// goes at the target point; a warning shot keeps its own direction.
TEST(AIGunRules, ShotDirectionsOfMissesAimedAndWarningShots) {
  sp::AIShotRequest shot;
  vrk::Creature* target = reinterpret_cast<vrk::Creature*>(uintptr_t{16});  // only compared with null
  shot.target = target;
  shot.muzzle = vrk::Vector3(0, 0, 50);
  shot.targetPoint = vrk::Vector3(400, 0, 50);
  shot.direction = vrk::Vector3(0.6f, 0.8f, 0);
  shot.spread = -1.0f;
  vrk::Vector3 d = sp::ShotDirection(shot, 1.0f);
  EXPECT_NEAR(d.x, 1.0f, 1e-5f);
  shot.flags = sp::kShotByAI | sp::kShotForcedMiss;
  for (const float side : {1.0f, -1.0f}) {
    d = sp::ShotDirection(shot, side);
    const float passes = 400.0f * d.y / d.x;  // sideways at the target's range
    EXPECT_NEAR(std::fabs(passes), sp::kMissOffset, 0.01f);
    EXPECT_NEAR(d.z, 0.0f, 1e-5f);
  }
  shot.flags = sp::kShotByAI;
  shot.spread = 0.0f;
  d = sp::ShotDirection(shot, 1.0f);
  EXPECT_NEAR(d.x, 0.6f, 1e-5f);
  EXPECT_NEAR(d.y, 0.8f, 1e-5f);
}

}  // namespace

// A cue level tried again comes on (and says so) only once its cooldown has
// run out; the hunt hands its fight the return order on that answer.
TEST(AIAlertCues, TryingALevelSucceedsOnlyOnceItsCooldownHasRunOut) {
  const char* const sounds[sp::AlertCues::kLevels] = {};
  sp::AlertCues cues(nullptr, nullptr, sounds);
  EXPECT_TRUE(cues.TryLevel(2, 1.0f));
  EXPECT_TRUE(cues.IsOn(2));
  EXPECT_FALSE(cues.TryLevel(2, 1.0f)) << "within its cooldown";
  cues.Update(0.6f);
  EXPECT_FALSE(cues.TryLevel(2, 1.0f));
  cues.Update(0.5f);
  EXPECT_TRUE(cues.TryLevel(2, 1.0f)) << "cooldown over";
  // Without a cooldown it comes on at every try; out-of-range levels never.
  EXPECT_TRUE(cues.TryLevel(1, 0.0f));
  EXPECT_TRUE(cues.TryLevel(1, 0.0f));
  EXPECT_FALSE(cues.TryLevel(0, 1.0f));
  EXPECT_FALSE(cues.TryLevel(4, 1.0f));
}
