// Effects and sounds started on creatures: refused types, region ownership,
// placement in the creature's frame, attachments that follow a marker or a
// node as the creature moves, and what is left when the creature, the effect
// or the list goes away (nothing dangling, nothing running untracked).
#include "world/creatures/CreatureEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CreatureWorld.h"
#include "anim/Skeleton.h"
#include "foundation/ResourceInput.h"
#include "platform/StreamManager.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "render/textures/PixmapManager.h"
#include "render/models/RenderModel.h"
#include "support/EeRunner.h"
#include "support/EngineBlock.h"
#include "tools/EffectWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TextureImageWriter.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/models/Model.h"
#include "world/regions/Region.h"
#include "world/environment/WorldEffectsService.h"

namespace {

using console::test::RunOnEe;
using vrk::AttachmentList;
using vrk::Creature;
using vrk::EffectInstance;
using vrk::EffectManager;
using vrk::Matrix;
using vrk::RefPtr;
using vrk::Symbol;
using vrk::Vector3;
using vrk::Vector4;
using vrk::WeakRef;

constexpr float kQuarter = 1.5707964f;

// A sound instance that plays until told otherwise and says when it ends.
class FakeSoundInst : public vrk::SoundInst {
 public:
  explicit FakeSoundInst(bool* released) : released_(released) {}
  void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
  void Release() override {
    *released_ = true;
    delete this;
  }
  vrk::Sound* GetSound() override { return nullptr; }
  void Start() override {}
  void StopNow() override { playing = false; }
  bool IsPlaying() override { return playing; }
  bool playing = true;

 private:
  bool* released_;
};

// Sprite types drawn with the texture "fx/spark": flags bit 4 lets one run
// forever; without it the type is made finite.
constexpr uint32_t kForever = 1u << 4;
tools::EffectDesc Sprite(uint32_t flags) {
  tools::EffectDesc d;
  d.flags = 1 | flags;
  d.textures = {"fx/spark"};
  return d;
}

class CreatureEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      CreateStreamManager();
      vrk::CreateTextureType();
      EffectManager::Create();
      const std::vector<uint8_t> image = tools::SampleTextureImage(16);
      spark_ = vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16, "fx/spark",
                                 vrk::PixmapManager::Get());
      worldtest::EnterCreatureWorld(&frame_);
      AttachmentList::Create();
      Read("fx/burst", Sprite(0));
      Read("fx/loop", Sprite(kForever));
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      AttachmentList::Destroy();
      worldtest::LeaveCreatureWorld();
      sets_.clear();
      models_.clear();
      EffectManager::KillAll();
      factories_.clear();
      spark_.Reset();
      EffectManager::Destroy();
      vrk::DestroyTextureType();
      DestroyStreamManager();
    });
  }
  static EffectManager& M() { return *EffectManager::Get(); }
  // Reads a type as the loader hands its body over; it stays referenced.
  void Read(const char* name, const tools::EffectDesc& desc) {
    const std::vector<uint8_t> body = tools::WriteEffectBody(desc);
    vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    input.PushLimit(static_cast<uint32_t>(body.size()));
    vrk::EffectFactory* f = M().ReadFactory(input, Symbol(name));
    ASSERT_NE(f, nullptr) << name;
    factories_.emplace_back(f);
  }
  template <class F>
  void Ee(F body) {
    RunOnEe([&] { body(); });
  }
  static Creature* Spawn(const Vector4& at, const Vector4& orientation = Vector4(0, 0, 0, 0),
                         vrk::Region* region = nullptr) {
    vrk::CreatureSetup setup;
    setup.name = Symbol("walker");
    setup.position = at;
    setup.orientation = orientation;
    setup.region = region;
    return new Creature(setup);
  }
  // Gives the creature a one-part model with marker 7 one unit along x and
  // turned a quarter about z, and with a skeleton of two nodes when asked.
  void GiveMarkedModel(Creature* c, bool skeleton = false) {
    auto* model = new (vrk::kMemModel) vrk::Model(Symbol("body"));
    model->AddPoint({Vector3(1, 0, 0), Vector3(0, 0, kQuarter), 7, 0});
    if (skeleton) {
      const vrk::SkeletonNode nodes[] = {{Vector3(0, 0, 0), 0, 0, -1}, {Vector3(0, 0, 1), 1, 1, 0}};
      model->SetSkeleton(vrk::Skeleton::Build(nodes, 2));
    }
    models_.emplace_back(model);
    sets_.emplace_back(new (vrk::kMemModel) vrk::ModelSet);
    EXPECT_TRUE(sets_.back()->AddModel({model}));
    const Matrix at = c->GetMatrixOrDefault();  // a copy: Init frees the old transform
    c->Init(at, sets_.back().Get(), nullptr, nullptr, nullptr);
  }
  static AttachmentList& List() { return *AttachmentList::Get(); }
  static void ExpectAt(const EffectInstance* e, float x, float y, float z) {
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->GetPosition().x, x, 1e-4f);
    EXPECT_NEAR(e->GetPosition().y, y, 1e-4f);
    EXPECT_NEAR(e->GetPosition().z, z, 1e-4f);
  }

  uint32_t frame_ = 1;
  std::vector<RefPtr<vrk::EffectFactory>> factories_;
  RefPtr<vrk::Pixmap> spark_;
  std::vector<RefPtr<vrk::Model>> models_;
  std::vector<RefPtr<vrk::ModelSet>> sets_;
};

TEST_F(CreatureEffectTest, CheckedStartsRefuseUnknownAndEndlessTypes) {
  Ee([] {
    auto* region = new vrk::Region(Symbol("dock"));
    RefPtr<vrk::Region> keep(region);
    Creature* c = Spawn(Vector4(1, 2, 3, 1), Vector4(0, 0, 0, 0), region);
    ASSERT_EQ(c->GetPlacementRegion(), region);

    EXPECT_EQ(vrk::StartEffectAt(Symbol("fx/loop"), Vector3(0, 0, 0), c), nullptr) << "never ends by itself";
    EXPECT_EQ(vrk::StartEffectAt(Symbol("fx/none"), Vector3(0, 0, 0), c), nullptr);
    EXPECT_EQ(vrk::StartEffectWithMatrix(Symbol(), Matrix::kIdentity, c), nullptr);
    EXPECT_EQ(region->GetOwnedEffectCount(), 0) << "nothing refused is adopted";
    vrk::StartCreatureEffect(Symbol("fx/loop"), c, 0);
    EXPECT_EQ(List().GetCount(), 0);

    // The plain and handle starts take an endless type: their caller ends it.
    EffectInstance* plain = vrk::StartEffect(Symbol("fx/loop"), nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->IsHeld()) << "fire-and-forget";
    WeakRef handle = vrk::StartCreatureEffectHandle(Symbol("fx/loop"), c, 0);
    EXPECT_NE(handle.Get<EffectInstance>(), nullptr);
    vrk::EffectHandle::Reset(&handle);
    EXPECT_TRUE(handle.IsNull());
    List().Update();
    EXPECT_EQ(List().GetCount(), 0) << "the tracker of a deleted effect leaves";
    vrk::RefObject::Delete(plain);
  });
}

TEST_F(CreatureEffectTest, RegionDeletesAdoptedEffectsAtItsDumpPassingOverEndedOnes) {
  Ee([] {
    auto* region = new vrk::Region(Symbol("dock"));
    RefPtr<vrk::Region> keep(region);
    Creature* c = Spawn(Vector4(0, 0, 0, 1), Vector4(0, 0, 0, 0), region);
    EffectInstance* kept = vrk::StartEffectAt(Symbol("fx/burst"), Vector3(5, 0, 0), c);
    EffectInstance* ended = vrk::StartEffectAt(Symbol("fx/burst"), Vector3(6, 0, 0), c);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(region->GetOwnedEffectCount(), 2);
    WeakRef watch(kept);
    vrk::RefObject::Delete(ended);  // the effect system deleted it when it ended
    region->DeleteOwnedObjects();
    EXPECT_EQ(watch.Get<EffectInstance>(), nullptr);
    EXPECT_EQ(region->GetOwnedEffectCount(), 0);
    EXPECT_EQ(M().GetFiledCount(EffectManager::kGlobalKey), 0);
  });
}

TEST_F(CreatureEffectTest, StartsInTheCreaturesFrameKeepTheirAngles) {
  Ee([] {
    // Turned a quarter about z: the creature's x axis points along world y.
    Creature* c = Spawn(Vector4(10, 0, 0, 1), Vector4(0, 0, kQuarter, 0));
    EffectInstance* framed = vrk::StartEffectInCreatureFrame(Symbol("fx/burst"), Vector3(2, 0, 0),
                                                             Vector3(0.25f, 0, 0), c);
    ExpectAt(framed, 10, 2, 0);
    EXPECT_NEAR(framed->GetAngles().x, 0.25f, 1e-5f);
    EXPECT_NEAR(framed->GetAngles().z, kQuarter, 1e-5f);

    EffectInstance* relative =
        vrk::StartEffectRelative(Symbol("fx/burst"), Vector3(2, 0, 0), Vector3(0, 0, 0), c, true);
    ExpectAt(relative, 10, 2, 0);
    EXPECT_NEAR(relative->GetAngles().z, kQuarter, 1e-5f);
    ExpectAt(vrk::StartEffectRelative(Symbol("fx/burst"), Vector3(2, 0, 0), Vector3(0, 0, 0), c, false), 2, 0, 0);

    Matrix at;
    Matrix::FromEuler(at, Vector3(0, 0, 0.5f));
    at.m[3][0] = 4;
    EffectInstance* placed = vrk::StartEffectWithMatrix(Symbol("fx/burst"), at, nullptr);
    ExpectAt(placed, 4, 0, 0);
    EXPECT_NEAR(placed->GetAngles().z, 0.5f, 1e-5f);

    // Table records: only named ones without a pending delay start. The
    // names lie in EE memory, as a loaded table's do.
    console::test::EngineBlock text(16);
    std::strcpy(reinterpret_cast<char*>(text.p), "fx/burst");
    const console::Ptr32<const char> name(reinterpret_cast<const char*>(text.p));
    const vrk::EffectRecord table[] = {
        {0.0f, name, {1, 0, 0}, {}, 0},
        {0.5f, name, {3, 0, 0}, {}, 0},
        {-1.0f, console::Ptr32<const char>(), {4, 0, 0}, {}, 0},
    };
    const int before = M().GetFiledCount(EffectManager::kGlobalKey);
    vrk::StartEffectsFromTable(table, 3, c);
    EXPECT_EQ(M().GetFiledCount(EffectManager::kGlobalKey), before + 1);
  });
}

TEST_F(CreatureEffectTest, AMarkerEffectFollowsTheCreatureAsItMoves) {
  Ee([this] {
    Creature* c = Spawn(Vector4(10, 0, 0, 1));
    GiveMarkedModel(c);
    vrk::StartEffectAtMarker(Symbol("fx/burst"), c, 7);
    ASSERT_EQ(List().GetCount(), 1);
    WeakRef handle = vrk::StartMarkerEffectHandle(Symbol("fx/loop"), c, 7);
    auto* effect = handle.Get<EffectInstance>();
    ExpectAt(effect, 11, 0, 0);
    // The marker's quarter turn about z after a quarter turn about y.
    Matrix expected, turn, quarterY;
    Matrix::FromEuler(turn, Vector3(0, 0, kQuarter));
    Matrix::FromEuler(quarterY, Vector3(0, kQuarter, 0));
    Matrix::Multiply(expected, turn, quarterY);
    Matrix got;
    Matrix::FromEuler(got, effect->GetAngles());
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.m[r][k], expected.m[r][k], 1e-5f) << r << k;

    c->SetPosition(Vector4(20, 5, 0, 1));
    List().Update();
    ExpectAt(effect, 21, 5, 0);
    EXPECT_EQ(List().GetCount(), 2);

    // Without the marker the effect stays with the creature itself.
    WeakRef lost = vrk::StartMarkerEffectHandle(Symbol("fx/loop"), c, 99);
    ExpectAt(lost.Get<EffectInstance>(), 20, 5, 0);
  });
}

TEST_F(CreatureEffectTest, ANodeEffectTakesItsOffsetAndAnglesInTheNodesFrame) {
  Ee([this] {
    tools::EffectDesc beam = Sprite(kForever);
    beam.flags = 6 | kForever;
    Read("fx/beam", beam);
    // Turned a quarter about z: the node's x axis points along world y.
    Creature* skinned = Spawn(Vector4(10, 0, 0, 1), Vector4(0, 0, kQuarter, 0));
    GiveMarkedModel(skinned, true);
    Creature* rigid = Spawn(Vector4(-5, 0, 0, 1), Vector4(0, 0, kQuarter, 0));
    GiveMarkedModel(rigid, false);
    const Vector3 offset(2, 0, 0), angles(0.25f, 0, 0);
    WeakRef onNode = vrk::StartCreatureEffectHandle(Symbol("fx/loop"), skinned, 1, &offset, &angles);
    WeakRef unskinned = vrk::StartCreatureEffectHandle(Symbol("fx/loop"), rigid, 1, &offset, &angles);

    const auto* e = onNode.Get<EffectInstance>();
    ExpectAt(e, 10, 2, 0);
    Matrix expected, turn, node;
    Matrix::FromEuler(turn, angles);
    Matrix::FromEuler(node, Vector3(0, 0, kQuarter));
    Matrix::Multiply(expected, node, turn);
    Matrix got;
    Matrix::FromEuler(got, e->GetAngles());
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.m[r][k], expected.m[r][k], 1e-5f) << r << k;
    // Without a skeleton: the creature's own place and orientation.
    ExpectAt(unskinned.Get<EffectInstance>(), -5, 0, 0);
    EXPECT_NEAR(unskinned.Get<EffectInstance>()->GetAngles().z, kQuarter, 1e-6f);

    // The extra vector reaches the effect every frame (a beam aims at it).
    auto* ray = static_cast<vrk::BeamEmitter*>(vrk::StartEffect(Symbol("fx/beam"), nullptr));
    ASSERT_NE(ray, nullptr);
    const Vector3 target(10, 0, 7);
    vrk::AttachEffectToNode(&List(), skinned, ray, 0, Vector3(), Vector3(), &target);
    EXPECT_NEAR(ray->GetEndPoint().z, 7.0f, 1e-5f);
    skinned->SetPosition(Vector4(10, 0, 3, 1));
    List().Update();
    EXPECT_NEAR(ray->GetEndPoint().z, 4.0f, 1e-5f) << "the end stays on the target as the beam moves";
  });
}

TEST_F(CreatureEffectTest, TheCreaturesDeathEndsItsAttachmentsCleanly) {
  Ee([] {
    Creature* c = Spawn(Vector4(1, 0, 0, 1));
    vrk::StartCreatureEffect(Symbol("fx/burst"), c, 0);
    WeakRef node = vrk::StartCreatureEffectHandle(Symbol("fx/loop"), c, 0);
    bool released = false;
    auto* sound = new FakeSoundInst(&released);
    WeakRef tracker = vrk::AttachSoundToNode(&List(), c, sound, 0);
    ASSERT_EQ(List().GetCount(), 3);
    EXPECT_EQ(sound->GetPosition().x, 1.0f) << "placed at once";
    c->SetPosition(Vector4(3, 0, 0, 1));
    List().Update();
    EXPECT_EQ(sound->GetPosition().x, 3.0f);
    ExpectAt(node.Get<EffectInstance>(), 3, 0, 0);

    delete c;
    List().Update();
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_TRUE(node.Get<EffectInstance>() == nullptr) << "the tracker deleted its effect";
    EXPECT_TRUE(released) << "and ended its sound";
    EXPECT_EQ(tracker.Get<vrk::AttachmentTracker>(), nullptr);
    EXPECT_EQ(M().GetFiledCount(EffectManager::kGlobalKey), 0);
  });
}

TEST_F(CreatureEffectTest, FinishedTargetsLeaveTheListAndClearDeletesTheRest) {
  Ee([] {
    Creature* c = Spawn(Vector4(0, 0, 0, 1));
    WeakRef a = vrk::StartCreatureEffectHandle(Symbol("fx/loop"), c, 0);
    WeakRef b = vrk::StartCreatureEffectHandle(Symbol("fx/loop"), c, 0);
    bool released = false;
    auto* sound = new FakeSoundInst(&released);
    vrk::AttachSoundToNode(&List(), c, sound, 0);
    ASSERT_EQ(List().GetCount(), 3);

    vrk::RefObject::Delete(a.Get<vrk::RefObject>());  // ended and deleted by the effect system
    sound->playing = false;
    List().Update();
    EXPECT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(released) << "a sound that stopped is released with its tracker";

    // Releasing a handle whose effect is gone only clears it.
    vrk::EffectHandle::Release(&a);
    EXPECT_TRUE(a.IsNull());
    List().Clear();
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(b.Get<EffectInstance>(), nullptr);

    // Without a list nothing runs untracked.
    EffectInstance* effect = vrk::StartEffect(Symbol("fx/loop"), nullptr);
    WeakRef watch(effect);
    EXPECT_TRUE(vrk::AttachEffectToNode(nullptr, c, effect, 0, Vector3(), Vector3()).IsNull());
    EXPECT_EQ(watch.Get<EffectInstance>(), nullptr);
  });
}

TEST_F(CreatureEffectTest, EffectSlotsStopOrDeleteAndClear) {
  Ee([] {
    EffectInstance* slot = vrk::StartEffect(Symbol("fx/loop"), nullptr);
    EffectManager::HoldInstance(slot);
    WeakRef watch(slot);
    vrk::EffectHandle::Stop(&slot);
    EXPECT_EQ(slot, nullptr);
    ASSERT_NE(watch.Get<EffectInstance>(), nullptr) << "stopping lets it end by itself";
    EXPECT_FALSE(watch.Get<EffectInstance>()->IsHeld());
    EXPECT_TRUE(watch.Get<EffectInstance>()->IsEmissionFinished());

    EffectInstance* doomed = vrk::StartEffect(Symbol("fx/loop"), nullptr);
    WeakRef seen(doomed);
    vrk::EffectHandle::Destroy(&doomed);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(seen.Get<EffectInstance>(), nullptr);
    vrk::EffectHandle::Destroy(&doomed);  // an empty slot is left alone

    WeakRef live(vrk::StartEffect(Symbol("fx/loop"), nullptr));
    EffectInstance* stopped = live.Get<EffectInstance>();
    WeakRef check(stopped);
    vrk::EffectHandle::Release(&live);
    EXPECT_TRUE(live.IsNull());
    ASSERT_NE(check.Get<EffectInstance>(), nullptr);
    EXPECT_TRUE(check.Get<EffectInstance>()->IsEmissionFinished()) << "released: asked to stop";
  });
}

TEST_F(CreatureEffectTest, AnimationEventsPlayAttachedEffectsThatTheirSlotsEnd) {
  Ee([this] {
    Creature* c = Spawn(Vector4(10, 0, 0, 1));
    GiveMarkedModel(c);
    vrk::EffectFactory* loop = factories_.back().Get();
    EXPECT_EQ(vrk::PlayAttachedEffect(c, nullptr, 0, Vector3(), Vector3(), -1), 0);
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(vrk::PlayAttachedEffect(c, loop, 0, Vector3(), Vector3(), 7), 1);

    vrk::AttachmentTracker* tracker = vrk::PlayAttachedEffectTracker(c, loop, 0, Vector3(), Vector3(), 7);
    ASSERT_NE(tracker, nullptr);
    ASSERT_TRUE(tracker->IsStarted());
    auto* effect = static_cast<vrk::EffectTracker*>(tracker)->GetEffect();
    ExpectAt(effect, 11, 0, 0);
    WeakRef watch(effect);

    vrk::AnimEventSlotTable* slots = vrk::GetAnimEventSlots(*c, true);
    ASSERT_NE(slots, nullptr);
    slots->SetEffect(3, tracker);
    EXPECT_TRUE(slots->RemoveEffect(3));
    EXPECT_EQ(watch.Get<EffectInstance>(), nullptr) << "the slot deleted the tracker and with it the effect";
    List().Update();
    EXPECT_EQ(List().GetCount(), 1) << "the deleted tracker's entry is dropped";
  });
}

TEST_F(CreatureEffectTest, TheServiceBringsTheListAndTheModelHookAndTakesThemAway) {
  Ee([this] {
    AttachmentList::Destroy();
    vrk::CreateWorldEffectsService();
    ASSERT_NE(AttachmentList::Get(), nullptr);

    // Model particles find the render model of a world model, and of
    // nothing else.
    tools::RenderModelImage image;
    image.meshes = {tools::CountedMesh(1)};
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
    RefPtr<vrk::Model> model(new (vrk::kMemModel) vrk::Model(Symbol("crate")));
    model->SetRenderModel(vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
    ASSERT_NE(model->GetRenderModel(), nullptr);
    EXPECT_EQ(EffectManager::RenderModelOf(model.Get()), model->GetRenderModel());
    EXPECT_EQ(EffectManager::RenderModelOf(factories_.front().Get()), nullptr);

    Creature* c = Spawn(Vector4(0, 0, 0, 1));
    WeakRef attached = vrk::StartCreatureEffectHandle(Symbol("fx/loop"), c, 0);
    ASSERT_NE(attached.Get<EffectInstance>(), nullptr);
    vrk::DestroyWorldEffectsService();
    EXPECT_EQ(AttachmentList::Get(), nullptr);
    EXPECT_EQ(attached.Get<EffectInstance>(), nullptr) << "shutdown ends what was attached";
  });
}

}  // namespace
