// The cinematic actor: its render set-up from the character record, the
// run-while-suspended mark, the actor commands and head tracking.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "anim/AnimLayerDriver.h"
#include "anim/AnimManager.h"
#include "anim/AnimationInst.h"
#include "cinematics/CinematicCommands.h"
#include "collision/CollisionSystem.h"
#include "tests/world/CellGroupStream.h"
#include "tools/CellGroupWriter.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureBirth.h"
#include "world/models/ModelManager.h"
#include "game/objects/CinematicActor.h"
#include "game/objects/ObjectBehaviors.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureShadow.h"
#include "world/creatures/StateStream.h"

namespace {

class CinematicActorTest : public gametest::GameTest {
 protected:
  vrk::Creature* Actor(const tools::CinActorDefinition& def, bool withRenderComponent = false) {
    records_.push_back(gametest::LoadRecord(tools::CinActorRecord(def)));
    return Place(records_.back().Get(), withRenderComponent);
  }
  vrk::Creature* Place(vrk::TuneData* record, bool withRenderComponent) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("actor");
    setup.mainBehavior = game::FindObjectBehaviorFactory("cintoplevel");
    setup.classData = record != nullptr ? record->GetData() : nullptr;
    setup.classDataExtent = vrk::RecordExtent(record);
    // A creature that already has a render component when the actor
    // starts: initialised after the component is in place.
    vrk::Creature::s_deferInitialisation = withRenderComponent;
    auto* c = new vrk::Creature(setup);
    vrk::Creature::s_deferInitialisation = false;
    if (withRenderComponent) {
      c->SetComponent(vrk::kComponentRender, new vrk::CreatureRenderComponent);
      c->Initialise(vrk::StateReader::Empty());
    }
    creatures_.push_back(c);
    return c;
  }
  static game::CinTopLevel* Of(vrk::Creature* c) { return static_cast<game::CinTopLevel*>(c->GetMainBehavior()); }
  static bool Send(vrk::Creature* c, uint32_t id, void* payload) {
    return c->SendMessage(vrk::CreatureMessage(id, vrk::CreatureMessage::kModeTargeted, payload));
  }
  void Clear() override {
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
    if (skinned_) {
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
      loader_.held.clear();
      vrk::ModelManager::Destroy();
      vrk::DestroyAnimManager();
      vrk::CollisionSystem::Destroy();
    }
  }
  // An actor of a class whose model has the bones root, neck and head (a
  // chain along y), its record def.
  vrk::Creature* SkinnedActor(const tools::CinActorDefinition& def) {
    skinned_ = true;
    vrk::CollisionSystem::Create();
    vrk::CreateAnimManager(nullptr);
    vrk::ModelManager::Create();
    tools::CellGroupModel cooked;
    cooked.hasMesh = true;
    cooked.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(2.0f, 0.4f));
    cooked.bones = {tools::SkeletonBone("root", 0, -1, {0, 0, 0}), tools::SkeletonBone("neck", 1, 0, {0, 2, 0}),
                    tools::SkeletonBone("head", 2, 1, {0, 4, 0})};
    worldtest::Stream model(tools::WriteModelStream(cooked));
    loader_.held.emplace_back(vrk::ModelManager::Get()->Read(model.input, vrk::Symbol("actor_body")));
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("cintoplevel"),
                                 game::FindObjectBehaviorFactory("cintoplevel"));
    loader_.held.emplace_back(gametest::ReadNamed("skinned_actor", tools::CinActorRecord(def)));
    tools::ClassTemplate t;
    t.modelSets = {{{"actor_body", 0.0f, 0}}};
    t.behaviorType = "cintoplevel";
    EXPECT_NE(loader_.Class("skinned_actor", t), nullptr);
    return vrk::CreateCreature("skinned_actor", vrk::Vector3(0, 0, 0), vrk::Vector3(0, 0, 0), vrk::Vector3::kOne,
                               nullptr, vrk::String("skinned_actor_1"), nullptr, nullptr);
  }
  // The local turn about z that the pose gives a node.
  static float Turn(vrk::Creature* c, uint16_t node) {
    vrk::AnimationInst* skeleton = c->GetSkeletonInstance();
    skeleton->PrepareFrame(nullptr);
    vrk::BoneTransform pose;
    skeleton->GetBoneTransform(skeleton->GetBoneRef(node), pose);
    return pose.rotation.z;
  }
  bool skinned_ = false;
  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(CinematicActorTest, TheRecordGivesTheFlagsAndTheRenderComponent) {
  console::test::RunOnEe([this] {
    tools::CinActorDefinition plain;
    plain.flagB = 1;
    vrk::Creature* a = Actor(plain, true);
    EXPECT_EQ(Of(a)->GetRecordFlags(), game::CinTopLevel::kFlagB);
    EXPECT_EQ(vrk::GetRenderComponent(*a), nullptr) << "no model list B: the component it had is gone";
    EXPECT_NE(a->GetStateWord() & vrk::Creature::kProcessWhilePaused, 0u) << "runs through a cinematic";
    EXPECT_STREQ(Of(a)->GetTypeName().CStr(), "cinTopLevel");

    tools::CinActorDefinition dressed;
    dressed.ownModel = 1;
    dressed.flagC = 1;
    dressed.listB = {{{"hat", 20.0f, 1}, {"hat_far", 40.0f, 1}}};
    vrk::Creature* b = Actor(dressed);
    EXPECT_EQ(Of(b)->GetRecordFlags(), game::CinTopLevel::kOwnModel | game::CinTopLevel::kFlagC);
    EXPECT_NE(vrk::GetRenderComponent(*b), nullptr);

    // Shadow modes 4 and 5 put texture shadows of those kinds in the
    // controller slot, mode 3 the standard blob; others none.
    for (int32_t mode : {0, 2, 3, 4, 5}) {
      tools::CinActorDefinition shadowed = dressed;
      shadowed.shadowMode = mode;
      vrk::Creature* s = Actor(shadowed);
      const auto* shadow = dynamic_cast<const vrk::ShadowController*>(s->GetController());
      EXPECT_EQ(shadow != nullptr ? static_cast<int32_t>(shadow->GetKind()) : 0, mode >= 3 ? mode : 0) << mode;
    }
    // With actor mode 3 the blob follows the actor.
    tools::CinActorDefinition blobbed = dressed;
    blobbed.shadowMode = blobbed.actorMode = 3;
    vrk::Creature* walker = Actor(blobbed);
    auto* blob = dynamic_cast<vrk::BlobShadowController*>(walker->GetController());
    ASSERT_NE(blob, nullptr);
    walker->SetPosition(vrk::Vector4(5.0f, 6.0f, 7.0f, 1.0f));
    Of(walker)->Update(0.1f);
    EXPECT_EQ(blob->GetAnchor().x, 5.0f);
    EXPECT_EQ(blob->GetAnchor().y, 6.0f);
    EXPECT_EQ(blob->GetAnchor().z, 7.0f);

    // A record whose model list runs past its end is refused whole.
    tools::TuneRecord cut = tools::CinActorRecord(dressed);
    cut.data[1356] = 9;
    records_.push_back(gametest::LoadRecord(cut));
    vrk::Creature* c = Place(records_.back().Get(), false);
    EXPECT_EQ(Of(c)->GetRecordFlags(), 0);
    EXPECT_EQ(vrk::GetRenderComponent(*c), nullptr);
    EXPECT_NE(c->GetStateWord() & vrk::Creature::kProcessWhilePaused, 0u);
  });
}

TEST_F(CinematicActorTest, CommandsAreAnsweredAndAimingChangesNothing) {
  console::test::RunOnEe([this] {
    vrk::Creature* a = Actor({});
    struct Case {
      int32_t selector;
      uint8_t reply;  // preset 1
    };
    for (const Case& k : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 1}}) {
      vrk::AugsPayload augs{1, 1, k.selector, 1};
      EXPECT_TRUE(Send(a, vrk::kMsgAugs, &augs));
      EXPECT_EQ(augs.handled, k.reply) << k.selector;
    }
    vrk::Creature* other = Actor({});
    EXPECT_TRUE(Send(a, vrk::kMsgAimWeapon, &other));
    EXPECT_EQ(Of(a)->GetHeadTracker(), nullptr);

    EXPECT_TRUE(Send(a, vrk::kMsgHeadTrack, &other));
    ASSERT_NE(Of(a)->GetHeadTracker(), nullptr);
    EXPECT_EQ(Of(a)->GetHeadTracker()->GetMode(), 2);
    EXPECT_EQ(Of(a)->GetHeadTracker()->GetAimTarget(), other);
    vrk::Creature* none = nullptr;
    EXPECT_TRUE(Send(a, vrk::kMsgHeadTrack, &none));
    EXPECT_EQ(Of(a)->GetHeadTracker(), nullptr) << "a null target stops head tracking";
  });
}

TEST_F(CinematicActorTest, HeadTrackingFollowsEverywhereButExactlyBehind) {
  console::test::RunOnEe([this] {
    vrk::Creature* a = Actor({});
    vrk::Creature* target = Actor({});
    a->SetPosition(vrk::Vector4(0, 0, 0, 1));
    a->SetOrientation(vrk::Vector4(0, 0, 0, 0));
    target->SetPosition(vrk::Vector4(10, 0, 0, 1));
    Of(a)->LookAt(3.4028235e38f, target);
    struct Case {
      float x, y;
      bool tracked;
    };
    for (const Case& k : {Case{10, 0, true}, Case{0, 10, true}, Case{-10, 0, false}, Case{-10, 0.5f, true},
                          Case{-10, -0.5f, true}, Case{0, -10, true}}) {
      target->SetPosition(vrk::Vector4(k.x, k.y, 0, 1));
      Of(a)->Update(0.1f);
      EXPECT_EQ(Of(a)->GetHeadTracker()->GetAimTarget() == target, k.tracked) << k.x << ", " << k.y;
    }
    // With a limited time the tracker stops once it has run out.
    Of(a)->LookAt(0.15f, target);
    Of(a)->Update(0.1f);
    Of(a)->Update(0.1f);
    EXPECT_EQ(Of(a)->GetHeadTracker()->GetMode(), 2) << "time ran out during this update";
    Of(a)->Update(0.1f);
    EXPECT_EQ(Of(a)->GetHeadTracker()->GetMode(), 0);
    EXPECT_EQ(Of(a)->GetHeadTracker()->GetRemaining(), 0.0f);
  });
}

// The record names its head bones; the tracker finds them in the actor's
// skeleton by name and turns them toward the target on layer 7 at the blend
// rate, each within its own limits and its weight's share.
TEST_F(CinematicActorTest, TheHeadTurnsItsNamedBonesTowardTheTargetWithinTheirLimits) {
  console::test::RunOnEe([this] {
    tools::CinActorDefinition def;
    def.headBones = {{"neck", 0.5f, {0, 0, -90}, {0, 0, 90}}, {"jaw", 1.0f, {}, {}}, {"head", 1.0f, {0, 0, -45}, {0, 0, 45}}};
    testing::internal::CaptureStderr();
    vrk::Creature* actor = SkinnedActor(def);
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(actor->GetSkeletonInstance(), nullptr);
    vrk::Creature* target = Actor({});
    target->SetPosition(vrk::Vector4(0, 10, 0, 1));
    ASSERT_TRUE(Send(actor, vrk::kMsgHeadTrack, &target));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no head bone \"jaw\""), std::string::npos) << log;
    const game::HeadTracker* tracker = Of(actor)->GetHeadTracker();
    ASSERT_NE(tracker, nullptr);
    vrk::AnimLayerDriver* driver = tracker->GetDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(actor->GetSkeletonInstance()->GetFilterTable().GetFilter(game::HeadTracker::kLayer), driver);
    EXPECT_EQ(driver->GetKind(), 0x41);
    EXPECT_NE(driver->FindBone(1), nullptr);
    EXPECT_NE(driver->FindBone(2), nullptr);
    EXPECT_EQ(driver->FindBone(0), nullptr) << "only the named bones";

    auto step = [&](float seconds) {
      Of(actor)->Update(seconds);
      float dt = seconds;
      actor->AdvanceAnimation(&dt);
    };
    step(2.0f);
    EXPECT_NEAR(driver->GetBlend(), 0.5f, 1e-5f) << "rate 0.25 a second";
    step(2.0f);
    // A quarter turn to the left: the head stops at its 45 degrees, the
    // neck takes half of the turn.
    EXPECT_NEAR(Turn(actor, 2), 0.7853982f, 1e-3f);
    EXPECT_NEAR(Turn(actor, 1), 0.7853982f, 1e-3f);
    EXPECT_NEAR(Turn(actor, 0), 0.0f, 1e-6f);
    // The head follows the target round to the right.
    target->SetPosition(vrk::Vector4(10, -5, 0, 1));
    step(0.0f);
    EXPECT_NEAR(Turn(actor, 2), std::atan2(-5.0f, 10.0f), 1e-3f);
    // Exactly behind it is released and the head turns back.
    target->SetPosition(vrk::Vector4(-10, 0, 0, 1));
    step(2.0f);
    EXPECT_EQ(tracker->GetAimTarget(), nullptr);
    EXPECT_FALSE(driver->IsActive());
    EXPECT_NEAR(driver->GetBlend(), 0.5f, 1e-5f);
    // A null target ends tracking and takes the layer away.
    vrk::Creature* none = nullptr;
    ASSERT_TRUE(Send(actor, vrk::kMsgHeadTrack, &none));
    EXPECT_EQ(actor->GetSkeletonInstance()->GetFilterTable().GetFilter(game::HeadTracker::kLayer), nullptr);
  });
}

TEST_F(CinematicActorTest, YawIsWrappedIntoTheHalfOpenCircle) {
  console::test::RunOnEe([this] {
    vrk::Creature* a = Actor({});
    vrk::Creature* b = Actor({});
    a->SetPosition(vrk::Vector4(0, 0, 0, 1));
    b->SetPosition(vrk::Vector4(0, 10, 0, 1));
    struct Case {
      float facing, expected;
    };
    const float quarter = 1.5707964f, turn = 6.2831855f;
    for (const Case& k : {Case{0.0f, quarter}, Case{3.0f, quarter - 3.0f}, Case{-3.0f, quarter + 3.0f - turn},
                          Case{turn, quarter}}) {
      a->SetOrientation(vrk::Vector4(0, 0, k.facing, 0));
      EXPECT_NEAR(game::WrappedYawTo(*a, *b), k.expected, 1e-5f) << k.facing;
    }
  });
}

}  // namespace
