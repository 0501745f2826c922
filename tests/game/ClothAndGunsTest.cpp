// Cloth in the wind and the clan-tinted gun models: the waving flag's
// halves and pushes, the flag animator's wind, the bone orientation test
// on a creature without a skeleton, and the avatar's and the local
// player's gun models following their clan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameFixture.h"
#include "anim/AnimClass.h"
#include "anim/AnimDriver.h"
#include "anim/AnimManager.h"
#include "anim/NodeAnimController.h"
#include "collision/CollisionSystem.h"
#include "game/objects/BoneTest.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GunModels.h"
#include "game/objects/TeamGame.h"
#include "game/objects/WavingFlag.h"
#include "render/effects/EffectManager.h"
#include "tools/AnimClassWriter.h"
#include "tools/AnimReelWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "game/core/RopeHandle.h"
#include <cmath>
#include "anim/AnimationInst.h"
#include "anim/AnimLayerDriver.h"
#include "tests/world/CellGroupStream.h"
#include "tools/CellGroupWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/models/ModelManager.h"

namespace {

using vrk::Vector3;

const char* const kShots[] = {"shot_left", "shot_right", "shot_both"};

// A class "flag_cloth" whose three states each loop a one-second clip of
// the reel "cloth".
void LoadFlagClass(worldtest::ClassLoader& loader) {
  tools::AnimReelImage reel;
  reel.frames = 31;
  reel.channels = {{1, 0, 2, tools::kReelUnc, tools::EncodeUncompressed(std::vector<float>(31, 0.0f))}};
  std::vector<std::string> reelLocals;
  worldtest::Body reelBody(tools::WriteAnimReelBody(reel, 4, "", reelLocals), reelLocals);
  loader.held.emplace_back(vrk::AnimManager::Get()->GetReelResource()->Read(reelBody.input, vrk::Symbol("cloth")));

  tools::AnimClassImage c;
  for (int32_t i = 0; i < 3; ++i) {
    tools::ClassState s;
    s.name = kShots[i];
    s.transitions = {{0, 0, {tools::ClassAction{1, i, 0, 0, 0}}}};
    c.states.push_back(s);
    c.sequences.push_back({tools::TaggedRef(2 * i), 0, kShots[i]});
    c.steps.push_back({i, 0});
    c.steps.push_back({-1, 0});
    tools::ClassClip clip;
    clip.out = 1.0f;
    clip.reel = tools::TaggedRef(0);
    clip.name = kShots[i];
    c.clips.push_back(clip);
    c.stateNames.push_back({kShots[i], i});
  }
  c.reels = {{"cloth", ""}};
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  tools::AppendAnimClass(w, c, locals);
  worldtest::Body body(w.Data(), locals);
  loader.held.emplace_back(vrk::AnimManager::Get()->GetClassResource()->Read(body.input, vrk::Symbol("flag_cloth")));
}

// A team game that reports a network game, the local team 1 in clan
// s_clan, and clan c's colour as (c, 0.5, 0.25, 1).
int32_t s_clan = 2;
const game::TeamGame kClans = [] {
  game::TeamGame g;
  g.networked = [] { return true; };
  g.localTeam = [] { return 1; };
  g.teamClan = [](int32_t) { return s_clan; };
  g.clanColour = [](int32_t clan) { return vrk::Vector4(static_cast<float>(clan), 0.5f, 0.25f, 1.0f); };
  return g;
}();

class ClothAndGuns : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      vrk::CollisionSystem::Create();
      vrk::CreateAnimManager(nullptr);
      LoadFlagClass(loader_);
    });
  }
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    game::SetTeamGame(nullptr);
    loader_.held.clear();
    records_.clear();
    if (vrk::ModelManager::Get() != nullptr) vrk::ModelManager::Destroy();
    vrk::DestroyAnimManager();
    vrk::CollisionSystem::Destroy();
  }

  vrk::Behavior* Place(vrk::BehaviorFactory factory, const tools::TuneRecord* parameters,
                       const tools::TuneRecord* classData = nullptr) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("placed");
    setup.position = vrk::Vector4(0, 0, 0, 1);
    setup.mainBehavior = factory;
    if (classData != nullptr) {
      records_.push_back(gametest::LoadRecord(*classData));
      setup.classData = records_.back()->GetData();
      setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    }
    if (parameters != nullptr) {
      records_.push_back(gametest::LoadRecord(*parameters));
      setup.parameters = records_.back()->GetData();
      setup.parametersExtent = vrk::RecordExtent(records_.back().Get());
    }
    return (new vrk::Creature(setup))->GetMainBehavior();
  }
  // The model "post": a skinned strip with three bones (nodes 0, 1 and 2)
  // standing along y, node 2 on top.
  void LoadPost() {
    vrk::ModelManager::Create();
    tools::CellGroupModel cooked;
    cooked.hasMesh = true;
    cooked.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(2.0f, 0.4f));
    cooked.bones = {tools::SkeletonBone("root", 0, -1, {0, 0, 0}), tools::SkeletonBone("arm", 1, 0, {0, 2, 0}),
                    tools::SkeletonBone("tip", 2, 1, {0, 4, 0})};
    worldtest::Stream model(tools::WriteModelStream(cooked));
    loader_.held.emplace_back(vrk::ModelManager::Get()->Read(model.input, vrk::Symbol("post")));
  }
  // A class of the post model with no behaviour of its own.
  vrk::CreatureFactory* PostClass() {
    LoadPost();
    tools::ClassTemplate t;
    t.modelSets = {{{"post", 0.0f, 0}}};
    return loader_.Class("post", t);
  }
  static bool Send(vrk::Behavior* b, uint32_t id, void* payload) {
    return b->GetOwner()->SendMessage(vrk::CreatureMessage(id, 0, payload));
  }
  static bool Shoot(vrk::Behavior* b, int32_t part) {
    game::DamageInfo hit;
    hit.hitPart = part;
    hit.hitPosition = vrk::Vector4(-2, 0, 0, 1);
    return Send(b, game::DamageInfo::kId, &hit);
  }
  void NodeOffsetsAfterTouch(game::WavingFlag* flag, vrk::Creature* toucher) {
    vrk::NodeAnimController* c = flag->GetController();
    const float before = c->GetNode(2)->offset.y;
    game::ContactRecord contacts[2];
    contacts[0].touching = nullptr;
    contacts[0].kind = 1;
    contacts[0].value = 100.0f;
    contacts[1].touching = toucher;
    contacts[1].kind = 1;
    contacts[1].value = 20.0f;
    contacts[1].point = vrk::Vector4(c->GetNodePosition(2).x, 0.0f, 0.0f, 1.0f);
    game::ContactReport report;
    report.count = 2;
    report.contacts = contacts;
    EXPECT_TRUE(Send(flag, game::WavingFlag::kContactsMessage, &report));
    // Node 2 stands 4 units above the point: pushed 0.05 x 20 = 1 along y.
    EXPECT_NEAR(c->GetNode(2)->offset.y - before, 1.0f, 1e-5f);
  }
  static int32_t Playing(const vrk::NodeAnimController* c) { return c->GetLayerAnimation(0); }
  static int32_t Index(const vrk::NodeAnimController* c, const char* name) {
    return c->GetClass()->FindAnimation(vrk::Symbol(name));
  }

  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(ClothAndGuns, AFlagPlaysEachHalfOnceAndTheThirdAnimationWhenBothAreHit) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord tune = tools::WavingFlagRecord({"flag_cloth", kShots[0], kShots[1], kShots[2], 0, 0, 1.0f});
    auto* flag = static_cast<game::WavingFlag*>(Place(&game::WavingFlagFactory, &tune));
    vrk::NodeAnimController* c = flag->GetController();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->GetClass(), nullptr);
    EXPECT_TRUE(game::BroadcastGroups::IsMember(0, flag->GetOwner()));
    EXPECT_EQ(Playing(c), -1);

    struct Shot {
      int32_t part;
      const char* playing;
      bool part1, part2;
    };
    const Shot shots[] = {
        {2, "shot_right", false, true},
        {2, "shot_right", false, true},  // the same half again plays nothing new
        {0, "shot_right", false, true},  // an unmarked part only pushes
        {1, "shot_both", true, true},    // the second half, then both
        {1, "shot_both", true, true},
    };
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.part);
      EXPECT_TRUE(Shoot(flag, s.part));
      EXPECT_EQ(Playing(c), Index(c, s.playing));
      EXPECT_EQ(flag->IsPartHit(1), s.part1);
      EXPECT_EQ(flag->IsPartHit(2), s.part2);
    }
    EXPECT_FALSE(Send(flag, 0x70001, nullptr)) << "other messages are not the flag's";
  });
}

TEST_F(ClothAndGuns, AFlagOnAModelIsPushedByShotsAndTouchesAndSwingsOnlyWhileDrawn) {
  console::test::RunOnEe([this] {
    vrk::CreatureFactory* post = PostClass();
    ASSERT_NE(post, nullptr);
    const tools::TuneRecord tune = tools::WavingFlagRecord({"flag_cloth", "", "", "", 0, 0, 1.0f});
    records_.push_back(gametest::LoadRecord(tune));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("banner");
    setup.mainBehavior = &game::WavingFlagFactory;
    setup.parameters = records_.back()->GetData();
    setup.parametersExtent = vrk::RecordExtent(records_.back().Get());
    setup.models.set = post->GetEntityModelSet();
    setup.models.skeleton = post->GetSkeleton();
    auto* flag = static_cast<game::WavingFlag*>((new vrk::Creature(setup))->GetMainBehavior());
    vrk::NodeAnimController* c = flag->GetController();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetNodeCount(), 3);
    EXPECT_FLOAT_EQ(c->GetNodePosition(2).y, 4.0f);

    // A shot on no marked half billows the whole cloth (group 0) away from
    // the hit, 3 units.
    EXPECT_TRUE(Shoot(flag, 0));
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c->GetNode(i)->offset.x, 3.0f) << i;
    // The drawn cloth shows it: the pushed joints stand where their nodes
    // are; the root, where the flag stands, stays.
    vrk::AnimationInst* model = flag->GetOwner()->GetSkeletonInstance();
    for (int i = 0; i < 3; ++i) {
      Vector3 joint;
      model->GetBonePosition(joint, model->GetBoneRef(c->GetNode(i)->nodeId));
      EXPECT_NEAR(joint.x, c->GetNode(i)->rest.x + (i == 0 ? 0.0f : 3.0f), 1e-4f) << i;
    }

    // Off screen the cloth holds still; drawn, it swings back.
    vrk::Creature* owner = flag->GetOwner();
    owner->SetLastDrawnFrame(0);
    frame_ = 20;
    float dt = 0.1f;
    EXPECT_TRUE(Send(flag, vrk::kMsgProcess, &dt));
    EXPECT_FLOAT_EQ(c->GetNode(2)->offset.x, 3.0f);
    owner->SetLastDrawnFrame(20);
    ++frame_;
    EXPECT_TRUE(Send(flag, vrk::kMsgProcess, &dt));
    EXPECT_LT(c->GetNode(2)->offset.x, 3.0f);

    // A creature's point contact pushes from the point with 0.05 x value;
    // a contact with something that is no creature pushes nothing.
    NodeOffsetsAfterTouch(flag, owner);
  });
}

TEST_F(ClothAndGuns, AFlagWithoutAClassOrWithABadTuneHandlesEverythingAndNeverMoves) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord still = tools::WavingFlagRecord({"", kShots[0], "", "", 0, 2, 1.0f});
    const tools::TuneRecord shortTune = tools::FlagAnimatorRecord("flag_cloth", 0, 0, 1.0f);
    for (const tools::TuneRecord* t : {&still, &shortTune}) {
      auto* flag = static_cast<game::WavingFlag*>(Place(&game::WavingFlagFactory, t));
      EXPECT_EQ(flag->GetController(), nullptr);
      float dt = 0.5f;
      EXPECT_TRUE(Send(flag, vrk::kMsgProcess, &dt));
      EXPECT_TRUE(Shoot(flag, 1));
      EXPECT_FALSE(flag->IsPartHit(1));
      game::ContactReport report;
      EXPECT_TRUE(Send(flag, game::WavingFlag::kContactsMessage, &report));
    }
  });
}

TEST_F(ClothAndGuns, RandomGroupsStayInTheirRangeAndABackwardRangeGivesItsFirst) {
  console::test::RunOnEe([] {
    for (int i = 0; i < 200; ++i) {
      const int32_t g = game::RandomInRange(2, 5);
      EXPECT_GE(g, 2);
      EXPECT_LE(g, 5);
    }
    EXPECT_EQ(game::RandomInRange(7, 3), 7);
    EXPECT_EQ(game::RandomInRange(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
    const int32_t wide = game::RandomInRange(-0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_GE(wide, -0x7FFFFFFF) << "a span wider than 31 bits does not overflow";
  });
}

TEST_F(ClothAndGuns, TheFlagAnimatorPushesAWaveBoneWithTheWindOnlyWhileDrawn) {
  console::test::RunOnEe([this] {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("ctf_flag");
    auto* creature = new vrk::Creature(setup);
    const tools::TuneRecord record = tools::FlagAnimatorRecord("wave", 3, 3, 2.0f);
    vrk::RefPtr<vrk::TuneData> data = gametest::LoadRecord(record);
    {
      game::FlagAnimator animator(creature, data->GetData(), vrk::RecordExtent(data.Get()));
      ASSERT_NE(animator.GetPlayer(), nullptr);
      EXPECT_TRUE(animator.GetPlayer()->IsStarted());
      EXPECT_TRUE(game::BroadcastGroups::IsMember(game::FlagAnimator::kGroup, creature));
      creature->SetLastDrawnFrame(0);
      frame_ = 10;
      animator.Update();
      EXPECT_EQ(animator.GetPlayer()->GetEntries().GetCount(), 0) << "not drawn lately: no wave";
      creature->SetLastDrawnFrame(9);
      animator.Update();
      ASSERT_EQ(animator.GetPlayer()->GetEntries().GetCount(), 1);
      EXPECT_EQ(animator.GetPlayer()->GetEntries()[0].bone, 3);
    }
    EXPECT_FALSE(game::BroadcastGroups::IsMember(game::FlagAnimator::kGroup, creature)) << "it leaves on deletion";

    const tools::TuneRecord shortRecord = tools::GunNodeIndexRecord(1);
    vrk::RefPtr<vrk::TuneData> shortData = gametest::LoadRecord(shortRecord);
    game::FlagAnimator refused(creature, shortData->GetData(), vrk::RecordExtent(shortData.Get()));
    EXPECT_EQ(refused.GetPlayer(), nullptr) << "a record shorter than the animator reads";
    refused.Update();
  });
}

TEST_F(ClothAndGuns, TheBoneTestWithoutASkeletonHasNoDriverAndSpendsItsStep) {
  console::test::RunOnEe([this] {
    auto* test = static_cast<game::BoneTest*>(Place(&game::BoneTestFactory, nullptr));
    EXPECT_EQ(test->GetDriver(), nullptr);
    float dt = 0.25f;
    EXPECT_TRUE(Send(test, vrk::kMsgProcess, &dt));
    EXPECT_FALSE(Send(test, game::DamageInfo::kId, nullptr)) << "only the process step is its own";
  });
}

TEST_F(ClothAndGuns, TheBoneTestTurnsNodeTwoOfItsModelAQuarterTurnAtItsRate) {
  console::test::RunOnEe([this] {
    LoadPost();
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("bohtest"), &game::BoneTestFactory);
    tools::ClassTemplate t;
    t.modelSets = {{{"post", 0.0f, 0}}};
    t.behaviorType = "bohtest";
    ASSERT_NE(loader_.Class("bonetest", t), nullptr);
    vrk::Creature* creature = vrk::CreateCreature("bonetest", Vector3(0, 0, 0), Vector3(0, 0, 0), vrk::Vector3::kOne,
                                                  nullptr, vrk::String("bone_test"), nullptr, nullptr);
    ASSERT_NE(creature, nullptr);
    vrk::AnimationInst* skeleton = creature->GetSkeletonInstance();
    ASSERT_NE(skeleton, nullptr);
    auto* test = static_cast<game::BoneTest*>(creature->GetMainBehavior());
    ASSERT_NE(test->GetDriver(), nullptr);
    EXPECT_EQ(skeleton->GetFilterTable().GetFilter(game::BoneTest::kLayer), test->GetDriver());

    auto turn = [&](uint16_t node) {
      skeleton->PrepareFrame(nullptr);
      vrk::BoneTransform pose;
      skeleton->GetBoneTransform(skeleton->GetBoneRef(node), pose);
      return pose.rotation.z;
    };
    float dt = 5.0f;
    ++frame_;
    EXPECT_TRUE(creature->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt)));
    EXPECT_FLOAT_EQ(test->GetDriver()->GetBlend(), 0.5f) << "rate 0.1 over five seconds";
    EXPECT_NEAR(turn(2), -0.7853982f, 1e-4f);
    EXPECT_FLOAT_EQ(turn(1), 0.0f) << "only node 2 is driven";
    dt = 20.0f;
    ++frame_;
    creature->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
    EXPECT_NEAR(turn(2), -1.5707964f, 1e-4f) << "a quarter turn, inside the 120-degree limits";
  });
}

TEST_F(ClothAndGuns, TheAvatarGunTintsItsClanAndReTintsOnlyWhenTheClanChanges) {
  console::test::RunOnEe([this] {
    game::SetTeamGame(&kClans);
    const tools::TuneRecord index = tools::GunNodeIndexRecord(6);
    const tools::TuneRecord nodes = tools::GunNodeListRecord({3, -1, 5});
    auto* gun = static_cast<game::GunForAvatar*>(Place(&game::GunForAvatarFactory, &index, &nodes));
    EXPECT_EQ(gun->GetTintCount(), 1) << "the default tint at start-up";
    EXPECT_EQ(gun->GetClan(), -1);
    game::MuzzleNodeQuery node;
    EXPECT_TRUE(Send(gun, game::MuzzleNodeQuery::kId, &node));
    EXPECT_EQ(node.node, 6);
    for (int32_t clan : {1, 1, 3}) {
      game::Clan message;
      message.clan = clan;
      EXPECT_TRUE(Send(gun, game::Clan::kId, &message));
    }
    EXPECT_EQ(gun->GetClan(), 3);
    EXPECT_EQ(gun->GetTintCount(), 3) << "the repeated clan changes nothing";
    game::Tint tint;
    tint.colour[3] = 0.5f;
    EXPECT_TRUE(Send(gun, game::Tint::kId, &tint));
    EXPECT_EQ(gun->GetClanTint().x, 3.0f);
    EXPECT_EQ(gun->GetClanTint().w, 0.5f) << "the clan colour takes the tint's alpha";
  });
}

TEST_F(ClothAndGuns, ThePlayerGunFollowsTheLocalClanAndKeepsItsLayers) {
  console::test::RunOnEe([this] {
    s_clan = 2;
    const tools::TuneRecord record = tools::GunForPlayerRecord({{4, 7}, 2, "flag_cloth"});
    auto* gun = static_cast<game::GunForPlayer*>(Place(&game::GunForPlayerFactory, &record));
    EXPECT_NE(gun->GetController(), nullptr);
    EXPECT_EQ(gun->GetLayerCount(), 2);
    EXPECT_NE(gun->GetRopes(), nullptr) << "its entries are rope definitions";
    EXPECT_EQ(gun->GetTintCount(), 1);
    EXPECT_EQ(gun->GetClan(), 0);
    float dt = 0.1f;
    EXPECT_TRUE(Send(gun, vrk::kMsgProcess, &dt));
    EXPECT_EQ(gun->GetTintCount(), 1) << "no network game: clan 0, unchanged";
    game::SetTeamGame(&kClans);
    for (int i = 0; i < 2; ++i) {
      ++frame_;  // one process step a frame
      EXPECT_TRUE(Send(gun, vrk::kMsgProcess, &dt));
    }
    EXPECT_EQ(gun->GetClan(), 2);
    EXPECT_EQ(gun->GetTintCount(), 2) << "re-tinted once, when the clan changed";
    EXPECT_EQ(gun->GetClanTint().x, 2.0f);
    EXPECT_TRUE(Send(gun, vrk::kMsgDraw, nullptr));

    // Tables outside the record refuse the descriptor: no controller, no
    // layers, white tint still given.
    const tools::TuneRecord shortRecord = tools::GunNodeListRecord({1, 2});
    auto* refused = static_cast<game::GunForPlayer*>(Place(&game::GunForPlayerFactory, &shortRecord));
    EXPECT_EQ(refused->GetController(), nullptr);
    EXPECT_EQ(refused->GetLayerCount(), 0);
    EXPECT_EQ(refused->GetTintCount(), 1);
  });
}

// A gun for the player on the post whose one rope is the post's bones 1
// and 2, both ends carried by the root: its process steps swing the rope
// (its points fall) and the rope layer moves the drawn bones.
TEST_F(ClothAndGuns, ThePlayerGunsRopeSwingsAsItsStepsRun) {
  console::test::RunOnEe([this] {
    vrk::CreatureFactory* post = PostClass();
    ASSERT_NE(post, nullptr);
    tools::RopeDefinitionDesc rope;
    rope.firstBone = 1;
    rope.lastBone = 2;
    rope.stiffness = 1.0f;
    tools::GunForPlayerDefinition def;
    def.ropes = {rope};
    records_.push_back(gametest::LoadRecord(tools::GunForPlayerRecord(def)));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("roped");
    setup.mainBehavior = &game::GunForPlayerFactory;
    setup.parameters = records_.back()->GetData();
    setup.parametersExtent = vrk::RecordExtent(records_.back().Get());
    setup.models.set = post->GetEntityModelSet();
    setup.models.skeleton = post->GetSkeleton();
    auto* gun = static_cast<game::GunForPlayer*>((new vrk::Creature(setup))->GetMainBehavior());
    ASSERT_NE(gun->GetRopes(), nullptr);
    ASSERT_EQ(gun->GetRopes()->GetRopeCount(), 1);
    const game::RopeChain* chain = gun->GetRopes()->GetChain(0);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->GetPointCount(), 2);
    const Vector3 start = chain->GetPoint(1).position;
    for (int i = 0; i < 6; ++i) {
      ++frame_;
      float dt = 1.0f / 30.0f;
      EXPECT_TRUE(Send(gun, vrk::kMsgProcess, &dt));
    }
    const Vector3 moved = chain->GetPoint(1).position;
    EXPECT_GT(std::fabs(moved.x - start.x) + std::fabs(moved.y - start.y) + std::fabs(moved.z - start.z), 0.01f)
        << "the rope swings";
  });
}

}  // namespace
