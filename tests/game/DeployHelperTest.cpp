// The deploy helper (team colours, blocking volume, deploy and destroyed
// presentation) and the attachment follower (following a parent's node,
// staying put while the parent is away, a world placement once it is gone).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "GameFixture.h"
#include "game/objects/AttachmentFollower.h"
#include "game/objects/DeployHelper.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "game/objects/TriggerVolumes.h"
#include "game/planner/BlockingVolumeManager.h"
#include "foundation/ResourceInput.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectManager.h"
#include "render/textures/PixmapManager.h"
#include "tools/EffectWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/TextureImageWriter.h"
#include "world/creatures/Creature.h"

namespace {

struct Seen {
  std::vector<std::pair<int32_t, int32_t>> colours;  // item, team
  std::vector<float> flashes;                        // intensities
};
Seen g_seen;

void Colour(vrk::Creature*, int32_t item, int32_t team) { g_seen.colours.emplace_back(item, team); }
void Flash(const vrk::Vector3&, const vrk::Vector3&, const game::SquibFlash& block) {
  g_seen.flashes.push_back(block.intensity);
}
const game::DeployServices kServices{&Colour, &Flash};

tools::DeployFlashDef FlashOf(float intensity) {
  tools::DeployFlashDef f;
  f.values = {1.0f, 1.0f, 1.0f, intensity, 0.5f, 0.0f};
  return f;
}

class Deployables : public gametest::GameTest {
 protected:
  void SetUp() override {
    console::test::RunOnEe([] { vrk::InitCollision(); });
    gametest::GameTest::SetUp();
    g_seen = Seen();
    game::SetDeployServices(&kServices);
  }
  void TearDown() override {
    gametest::GameTest::TearDown();
    console::test::RunOnEe([] { vrk::ShutdownCollision(); });
  }
  void Clear() override {
    game::SetDeployServices(nullptr);
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
    vrk::DeleteCollisionModel(model_);
    model_ = nullptr;
  }
  const game::DeployParams* Params(const tools::DeployParamsDefinition& def) {
    tools::TuneBlockBuilder block;
    tools::PutDeployParams(block, block.Reserve(56), def);
    records_.push_back(gametest::LoadRecord(block.Record()));
    return game::CheckDeployParams(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test");
  }
  vrk::Creature* Make(const char* name, const vrk::Vector4& at, bool solid = false) {
    vrk::CreatureSetup setup;
    if (solid && model_ == nullptr) model_ = game::TriggerVolume::BuildSphereCollideable(8.0f);
    setup.collisionModel = solid ? model_ : nullptr;
    setup.name = vrk::Symbol(name);
    setup.position = at;
    vrk::Creature* c = new vrk::Creature(setup);
    creatures_.push_back(c);
    return c;
  }
  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  vrk::CollisionModel* model_ = nullptr;
};

TEST_F(Deployables, DeployingColoursBlocksAndPresentsInOrder) {
  console::test::RunOnEe([this] {
    auto* manager = new BlockingVolumeManager();
    SetBlockingVolumeManager(manager);
    tools::DeployParamsDefinition def;
    def.colourItems = {3, 0, 5};
    def.deployFlash = FlashOf(1.0f);
    def.deployedFlash = FlashOf(2.0f);
    def.destroyedFlash = FlashOf(3.0f);
    const game::DeployParams* p = Params(def);
    ASSERT_NE(p, nullptr);
    vrk::Creature* wall = Make("wall", vrk::Vector4(0, 0, 0, 1), true);
    const int32_t before = manager->CountEntries();
    {
      game::DeployHelper helper(*p, wall, 1);
      EXPECT_EQ(g_seen.colours, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {5, 1}})) << "0 items keep their colour";
      EXPECT_EQ(manager->CountEntries(), before + 1) << "travellers see the wall";
      uint32_t category = 0, mask = 0;
      vrk::GetObjectCollisionFlags(wall, category, mask);
      EXPECT_EQ(category & (0x4 | 0x8 | 0x20), 0u);
      EXPECT_EQ(category & (0x10 | 0x80 | 0x80000), 0x10u | 0x80u | 0x80000u);
      EXPECT_EQ(g_seen.flashes, std::vector<float>{1.0f});
      EXPECT_FALSE(helper.IsDeployed());
      helper.Update(1.0f / 30.0f);  // no animation: finished at once
      EXPECT_TRUE(helper.IsDeployed());
      helper.Update(1.0f / 30.0f);
      EXPECT_EQ(g_seen.flashes, (std::vector<float>{1.0f, 2.0f})) << "the deployed flash starts once";
      helper.Destroyed();
      EXPECT_EQ(g_seen.flashes, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    }
    EXPECT_EQ(manager->CountEntries(), before) << "the volume goes with the helper";
    SetBlockingVolumeManager(nullptr);
    delete manager;

    g_seen = Seen();
    const game::DeployParams* plain = Params({});
    ASSERT_NE(plain, nullptr);
    game::DeployHelper quiet(*plain, wall, 0);
    quiet.Update(0.1f);
    EXPECT_TRUE(g_seen.colours.empty()) << "a deployable without colour items keeps its own colours";
    EXPECT_TRUE(g_seen.flashes.empty()) << "no flash without a block";
  });
}

// With a spark effect type that runs until stopped.
class DeploySparks : public Deployables {
 protected:
  void SetUp() override {
    Deployables::SetUp();
    console::test::RunOnEe([this] {
      vrk::CreateTextureType();
      vrk::EffectManager::Create();
      const std::vector<uint8_t> image = tools::SampleTextureImage(16);
      texture_ = vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16, "fx/spark",
                                   vrk::PixmapManager::Get());
      tools::EffectDesc d;
      d.flags = 1 | (1u << 4);  // a sprite that runs until stopped
      d.textures = {"fx/spark"};
      const std::vector<uint8_t> body = tools::WriteEffectBody(d);
      vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
      input.PushLimit(static_cast<uint32_t>(body.size()));
      factory_ = vrk::EffectManager::Get()->ReadFactory(input, vrk::Symbol("wall_spark"));
    });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      vrk::EffectManager::KillAll();
      factory_.Reset();
      texture_.Reset();
      vrk::EffectManager::Destroy();
      vrk::DestroyTextureType();
    });
    Deployables::TearDown();
  }
  vrk::RefPtr<vrk::EffectFactory> factory_;
  vrk::RefPtr<vrk::Pixmap> texture_;
};

TEST_F(DeploySparks, SparksJumpEverySixthOrSeventhUpdateAndRideOnTheWall) {
  console::test::RunOnEe([this] {
    ASSERT_NE(factory_.Get(), nullptr);
    tools::DeployParamsDefinition def;
    def.sparkEffect = "wall_spark";
    const game::DeployParams* p = Params(def);
    ASSERT_NE(p, nullptr);
    vrk::Creature* wall = Make("wall", vrk::Vector4(0, 0, 0, 1));
    game::DeployHelper helper(*p, wall, 0);
    ASSERT_TRUE(helper.HasSpark());
    std::vector<int> jumps;
    vrk::Vector3 last = helper.GetSparkPointA();
    for (int update = 1; update <= 40; ++update) {
      const float x = static_cast<float>(update);
      wall->SetPosition(vrk::Vector4(x, 0, 0, 1));
      helper.Update(1.0f / 30.0f);
      const vrk::Vector3 a = helper.GetSparkPointA();
      if (a.x != last.x || a.y != last.y || a.z != last.z) jumps.push_back(update);
      last = a;
      // The ends stand on the wall's face: (0, -90, z) and (0, 90, z) in its frame.
      EXPECT_FLOAT_EQ(helper.GetSparkStart().x, x);
      EXPECT_FLOAT_EQ(helper.GetSparkStart().y, -90.0f);
      EXPECT_FLOAT_EQ(helper.GetSparkEnd().y, 90.0f);
    }
    ASSERT_GE(jumps.size(), 5u);
    EXPECT_EQ(jumps[0], 1) << "the first update places the sparks";
    for (size_t i = 1; i < jumps.size(); ++i) {
      const int gap = jumps[i] - jumps[i - 1];
      EXPECT_TRUE(gap == 6 || gap == 7) << gap;
    }
    helper.Destroyed();
    EXPECT_FALSE(helper.HasSpark()) << "the destroyed wall's spark stops";
  });
}

TEST_F(Deployables, ParametersThatDoNotFitAreRefused) {
  console::test::RunOnEe([this] {
    tools::DeployParamsDefinition def;
    def.colourItems = {1, 2};
    tools::TuneBlockBuilder block;
    const uint32_t at = block.Reserve(56);
    tools::PutDeployParams(block, at, def);
    block.PutI32(at + 4, 4000);  // more items than the record holds
    records_.push_back(gametest::LoadRecord(block.Record()));
    EXPECT_EQ(game::CheckDeployParams(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test"),
              nullptr);
  });
}

TEST_F(Deployables, AFollowerRidesOnItsParentUntilItIsGone) {
  console::test::RunOnEe([this] {
    vrk::Creature* parent = Make("parent", vrk::Vector4(10, 0, 0, 1));
    vrk::Creature* mine = Make("mine", vrk::Vector4(0, 0, 0, 1));
    game::AttachmentRecord record;
    record.position = vrk::Vector4(1, 2, 3, 1);
    record.parent = parent;
    record.kind = game::AttachmentRecord::kParentNode;
    game::AttachmentFollower follower;
    follower.Init(mine, record);
    EXPECT_FLOAT_EQ(mine->GetPosition().x, 11.0f);
    EXPECT_FLOAT_EQ(mine->GetPosition().z, 3.0f);

    parent->SetPosition(vrk::Vector4(20, 0, 0, 1));
    parent->UpdateTransform();
    follower.Follow();
    EXPECT_FLOAT_EQ(mine->GetPosition().x, 21.0f);

    parent->Suspend();
    EXPECT_EQ(follower.GetParent(), nullptr);
    follower.Follow();
    EXPECT_FLOAT_EQ(mine->GetPosition().x, 21.0f) << "a suspended parent leaves the object in place";
    parent->Resume();
    EXPECT_EQ(follower.GetParent(), parent);

    game::AttachmentRecord out;
    follower.GetAttachment(out, mine);
    EXPECT_EQ(out.kind, game::AttachmentRecord::kParentNode);
    std::erase(creatures_, parent);
    delete parent;
    follower.Follow();
    follower.GetAttachment(out, mine);
    EXPECT_EQ(out.kind, game::AttachmentRecord::kWorld) << "a lost parent reads as a world placement";
    EXPECT_EQ(out.parent.get(), nullptr);
    EXPECT_EQ(out.node, -1);
    EXPECT_FLOAT_EQ(out.position.x, 21.0f);
  });
}

TEST_F(Deployables, AWorldPlacementIsPlacedOnceAndNeverMoves) {
  console::test::RunOnEe([this] {
    vrk::Creature* parent = Make("parent", vrk::Vector4(10, 0, 0, 1));
    vrk::Creature* mine = Make("mine", vrk::Vector4(0, 0, 0, 1));
    game::AttachmentRecord record;
    record.position = vrk::Vector4(5, 6, 7, 1);
    record.parent = parent;
    record.kind = game::AttachmentRecord::kWorld;
    game::AttachmentFollower follower;
    follower.Init(mine, record);
    EXPECT_FLOAT_EQ(mine->GetPosition().x, 5.0f);
    parent->SetPosition(vrk::Vector4(50, 0, 0, 1));
    parent->UpdateTransform();
    follower.Follow();
    // Follow re-places relative kinds only.
    EXPECT_FLOAT_EQ(mine->GetPosition().x, 5.0f);
  });
}

}  // namespace
