// A creature class with a skinned model and an animation class: the factory
// gives its creatures the model's set, skeleton and animation class, and the
// "dumbanimated" behaviour plays the class on the creature's skeleton
// instance, one process step at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/AnimClass.h"
#include "anim/AnimController.h"
#include "anim/AnimManager.h"
#include "anim/AnimReel.h"
#include "CellGroupStream.h"
#include "ClassFixtures.h"
#include "CreatureWorld.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tools/AnimClassWriter.h"
#include "tools/AnimReelWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/EngineBehaviors.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"

namespace {

using console::test::RunOnEe;
using vrk::Symbol;

constexpr float kArmLength = 2.0f;
// The reel's keys: the arm bone swings to 1 radian and back to -1 and 0
// over two seconds.
const std::vector<tools::ReelKey> kWave = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.5f, -1.0f}, {2.0f, 0.0f}};

class AnimatedCreatureTest : public testing::Test {
 protected:
  // The model "arm" (a skinned strip of a base and an arm bone), the reel
  // "arm_wave" (the arm bone's z rotation from kWave) and the class "wave"
  // that loops it, then the class of that template.
  static vrk::CreatureFactory* LoadWorld(worldtest::ClassLoader& loader, const tools::ClassTemplate& t) {
    CreateStreamManager();
    vrk::ModelManager::Create();
    vrk::CreateAnimManager(nullptr);
    worldtest::CreateClassTypes();
    vrk::RegisterEngineBehaviors();

    tools::CellGroupModel cooked;
    cooked.hasMesh = true;
    cooked.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(kArmLength, 0.4f));
    cooked.bones = {tools::SkeletonBone("arm_root", 0, -1, {0, 0, 0}),
                    tools::SkeletonBone("arm_tip", 1, 0, {0, kArmLength, 0})};
    worldtest::Stream model(tools::WriteModelStream(cooked));
    loader.held.emplace_back(vrk::ModelManager::Get()->Read(model.input, Symbol("arm")));

    tools::AnimReelImage reel;
    const std::vector<float> samples = tools::SampleKeys(kWave, 30.0f);
    reel.frames = static_cast<int32_t>(samples.size());
    reel.channels = {{1, 0, 2, tools::kReelUnc, tools::EncodeUncompressed(samples)}};
    std::vector<std::string> reelLocals;
    worldtest::Body reelBody(tools::WriteAnimReelBody(reel, 4, "", reelLocals), reelLocals);
    loader.held.emplace_back(vrk::AnimManager::Get()->GetReelResource()->Read(reelBody.input, Symbol("arm_wave")));

    std::vector<std::string> classLocals;
    tools::ResourceWriter w;
    tools::AppendAnimClass(w, tools::LoopingReelClass("wave", "arm_wave", 2.0f), classLocals);
    worldtest::Body classBody(w.Data(), classLocals);
    loader.held.emplace_back(vrk::AnimManager::Get()->GetClassResource()->Read(classBody.input, Symbol("wave")));

    return loader.Class("waver", t);
  }
  static void UnloadWorld(worldtest::ClassLoader& loader) {
    worldtest::LeaveCreatureWorld();
    loader.held.clear();
    worldtest::DestroyClassTypes();
    vrk::DestroyAnimManager();
    vrk::ModelManager::Destroy();
    DestroyStreamManager();
  }
  static tools::ClassTemplate Waver(const char* animClass) {
    tools::ClassTemplate t;
    t.modelSets = {{{"arm", 0.0f, 0}}};
    t.animClassNames = {animClass};
    t.behaviorType = "dumbanimated";
    return t;
  }
  static vrk::Creature* Born() {
    return vrk::CreateCreature("waver", vrk::Vector3(10, 28, 0), vrk::Vector3(1.5707964f, 0, 0), vrk::Vector3::kOne,
                               nullptr, vrk::String("waving_arm"), nullptr, nullptr);
  }
  // Sends the process message of the next frame with step seconds; true
  // when it was answered.
  bool Process(vrk::Creature& creature, float step) {
    ++frame_;
    return creature.SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, vrk::CreatureMessage::kModeAll, &step));
  }
  // The arm bone's z rotation as its layer poses it for the frame (as the
  // draw prepares it).
  static float ArmAngle(vrk::AnimationInst& skeleton) {
    skeleton.PrepareFrame(nullptr);
    vrk::BoneTransform pose;
    skeleton.GetBoneTransform(skeleton.GetBoneRef(1), pose);
    return pose.rotation.z;
  }

  uint32_t frame_ = 0;
};

TEST_F(AnimatedCreatureTest, TheClassesCreaturesWaveTheArmBoneOfTheirModel) {
  RunOnEe([this] {
    worldtest::ClassLoader loader;
    worldtest::EnterCreatureWorld(&frame_);
    vrk::CreatureFactory* factory = LoadWorld(loader, Waver("wave"));
    ASSERT_NE(factory, nullptr);
    vrk::Model* arm = vrk::ModelManager::GetModel(Symbol("arm"));
    ASSERT_NE(arm, nullptr);
    ASSERT_NE(factory->GetEntityModelSet(), nullptr);
    EXPECT_EQ(factory->GetEntityModelSet()->GetModel(0)->parts[0].Get(), arm);
    EXPECT_EQ(factory->GetSkeleton(), arm->GetSkeleton());
    EXPECT_EQ(factory->GetAnimClass(), vrk::AnimManager::Get()->GetAnimation(Symbol("wave")));

    vrk::Creature* creature = Born();
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(creature->ModelSetInst::GetPart(0), arm);
    vrk::AnimationInst* skeleton = creature->GetSkeletonInstance();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->GetClass(), factory->GetAnimClass());
    EXPECT_EQ(skeleton->GetLayerAnimationName(0), Symbol("wave"));

    // The arm turns about its joint, which stays where the base holds it:
    // two units up from the creature's feet (the model stands upright).
    vrk::Vector3 joint;
    struct Step {
      float step;
      float angle;  // after the step
    } steps[] = {{0.25f, 0.5f}, {0.25f, 1.0f}, {0.5f, 0.0f}, {0.5f, -1.0f}};
    for (const Step& s : steps) {
      SCOPED_TRACE(s.angle);
      EXPECT_TRUE(Process(*creature, s.step));
      EXPECT_NEAR(ArmAngle(*skeleton), s.angle, 1e-3f);
      skeleton->GetBonePosition(joint, skeleton->GetBoneRef(1));
      EXPECT_NEAR(joint.x, 10.0f, 1e-4f);
      EXPECT_NEAR(joint.y, 28.0f, 1e-4f);
      EXPECT_NEAR(joint.z, kArmLength, 1e-4f);
    }
    // The tip, two units along the arm, has swung to the side (-1 radian).
    const vrk::Matrix& armMatrix = skeleton->GetBoneMatrix(skeleton->GetBoneRef(1));
    vrk::Vector3 tip;
    vrk::Matrix::TransformPoint(tip, armMatrix, vrk::Vector3(0, 2 * kArmLength, 0));
    EXPECT_NEAR(tip.x - joint.x, kArmLength * std::sin(1.0f), 1e-3f);
    EXPECT_NEAR(tip.z - joint.z, kArmLength * std::cos(1.0f), 1e-3f);

    // At the end of the reel the state enters itself again: the wave goes on.
    float left = 0.5f;
    EXPECT_NE(creature->AdvanceAnimation(&left) & vrk::AnimController::kEventEnded, 0u);
    EXPECT_NEAR(ArmAngle(*skeleton), 0.0f, 1e-3f);
    EXPECT_TRUE(Process(*creature, 0.25f));
    EXPECT_NEAR(ArmAngle(*skeleton), 0.5f, 1e-3f);
    UnloadWorld(loader);
  });
}

// Clearing a creature's animation lets go of a bone pinned to another
// creature: the pinned bone goes back to its own pose.
TEST_F(AnimatedCreatureTest, ClearingTheAnimationDropsABoneConstraint) {
  RunOnEe([this] {
    worldtest::ClassLoader loader;
    worldtest::EnterCreatureWorld(&frame_);
    ASSERT_NE(LoadWorld(loader, Waver("wave")), nullptr);
    vrk::Creature* holder = Born();
    vrk::Creature* held = vrk::CreateCreature("waver", vrk::Vector3(-5, 0, 0), vrk::Vector3(0, 0, 0),
                                              vrk::Vector3::kOne, nullptr, vrk::String("held"), nullptr, nullptr);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(held, nullptr);
    vrk::AnimationInst* skeleton = held->GetSkeletonInstance();
    ASSERT_NE(skeleton, nullptr);
    // The held creature's root follows the holder's arm tip bone.
    skeleton->SetBoneConstraint(holder->GetSkeletonInstance(), 1, 0, nullptr, nullptr);
    ASSERT_TRUE(skeleton->HasBoneConstraint());
    vrk::Vector3 root;
    skeleton->GetBonePosition(root, skeleton->GetBoneRef(0));
    EXPECT_NEAR(root.x, 10.0f, 1e-3f) << "pinned to the holder";

    held->ClearAnimation();
    EXPECT_FALSE(skeleton->HasBoneConstraint());
    // The holder moves on; the bones read afterwards no longer pull the
    // held creature's root along.
    vrk::Matrix moved = vrk::Matrix::kIdentity;
    moved.m[3][0] = 30.0f;
    holder->GetSkeletonInstance()->SetRootMatrix(moved, false);
    skeleton->InvalidateBones(-1);
    skeleton->GetBonePosition(root, skeleton->GetBoneRef(1));
    EXPECT_NEAR(skeleton->GetRootMatrix().m[3][0], 10.0f, 1e-3f) << "left where it was, not pinned again";
    UnloadWorld(loader);
  });
}

TEST_F(AnimatedCreatureTest, AnAnimationClassThatIsNotLoadedIsReportedAndTheModelStandsStill) {
  RunOnEe([this] {
    worldtest::ClassLoader loader;
    worldtest::EnterCreatureWorld(&frame_);
    testing::internal::CaptureStderr();
    vrk::CreatureFactory* factory = LoadWorld(loader, Waver("nowhere"));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(factory, nullptr);
    EXPECT_NE(err.find("creature class waver: animation class nowhere is not loaded"), std::string::npos) << err;
    EXPECT_EQ(factory->GetAnimClass(), nullptr);
    ASSERT_NE(factory->GetEntityModelSet(), nullptr) << "the model is still drawn";

    vrk::Creature* creature = Born();
    ASSERT_NE(creature, nullptr);
    vrk::AnimationInst* skeleton = creature->GetSkeletonInstance();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->GetClass(), nullptr);
    EXPECT_TRUE(Process(*creature, 0.5f));
    EXPECT_EQ(ArmAngle(*skeleton), 0.0f);
    UnloadWorld(loader);
  });
}

}  // namespace
