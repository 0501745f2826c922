// Models and the model manager: models built from cooked model chunks and
// found by name, their render data replaced and detached with their
// observers told, and their points, render simulations and use counts.
#include "world/models/ModelManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CellGroupStream.h"
#include "platform/StreamManager.h"
#include "render/textures/PixmapManager.h"
#include "render/textures/Texture.h"
#include "support/EeRunner.h"
#include "collision/CollisionModel.h"
#include "foundation/SymbolManager.h"
#include "tools/CollisionModelWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/TextureImageWriter.h"
#include "world/models/Model.h"
#include "world/models/ModelDataType.h"
#include "world/models/ModelSetStreamer.h"

namespace {

using console::test::RunOnEe;
using vrk::Model;
using vrk::RefPtr;
using vrk::Symbol;

// Records the render model each notification saw.
class RecordingObserver : public vrk::ModelObserver {
 public:
  RecordingObserver(std::vector<std::string>& log, const char* name) : log_(log), name_(name) {}
  void OnRenderModelChanged(Model& model) override {
    log_.push_back(name_ + (model.GetRenderModel() != nullptr ? ":model" : ":none"));
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

vrk::RenderModel* NewRenderModel() {
  const std::vector<uint8_t> image = tools::WriteRenderModel(tools::AnimatedRigidModel({{}}));
  return vrk::CreateRenderModel(image.data(), static_cast<uint32_t>(image.size()), nullptr, nullptr);
}

tools::CellGroupModel CookedRock() {
  tools::CellGroupModel cooked;
  cooked.flagB = true;
  cooked.valueC = 5;
  cooked.hasMesh = true;
  cooked.mesh = tools::WriteRenderModel(tools::AnimatedRigidModel({{}}));
  cooked.textures = {"rock", ""};
  cooked.renderSims = {{3, 0.5f}, {4, 1.0f}};
  cooked.points = {{{1, 2, 3}, {0, 0, 0}, 4, 0}, {{4, 5, 6}, {0, 0, 0}, 9, 2}};
  return cooked;
}

class ModelManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      CreateStreamManager();
      vrk::CreateTextureType();
      const std::vector<uint8_t> bytes = tools::SampleTextureImage(16);
      rock_ = vrk::CreatePixmap(bytes.data(), static_cast<uint32_t>(bytes.size()), 16, 16, Symbol("rock"),
                                vrk::PixmapManager::Get());
      vrk::ModelManager::Create();
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::ModelManager::Destroy();
      rock_ = nullptr;
      vrk::DestroyTextureType();
      DestroyStreamManager();
    });
  }

  // Reads a "model" body through the manager.
  static RefPtr<vrk::RefObject> Read(const tools::CellGroupModel& cooked, const char* name) {
    worldtest::Stream stream(tools::WriteModelStream(cooked));
    return RefPtr<vrk::RefObject>(vrk::ModelManager::Get()->Read(stream.input, Symbol(name)));
  }

  RefPtr<vrk::RefObject> rock_;
};

TEST_F(ModelManagerTest, ReadBuildsARegisteredModelFromItsCookedChunk) {
  RunOnEe([this] {
    RefPtr<vrk::RefObject> read = Read(CookedRock(), "boulder");
    auto* model = dynamic_cast<Model*>(read.Get());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->IsRegistered());
    EXPECT_TRUE(model->IsRenderable());  // from the mesh alone
    EXPECT_NE(model->GetFlags() & Model::kFlagB, 0u);
    EXPECT_EQ(model->GetPass(), 5);
    ASSERT_NE(model->GetRenderModel(), nullptr);
    ASSERT_EQ(model->GetTextureCount(), 2);
    EXPECT_EQ(model->GetTexture(0), rock_.Get());
    EXPECT_EQ(model->GetTexture(1), nullptr);  // empty name, empty entry
    // The render model draws with the pixmap's texture; the empty entry and
    // any beyond the list stay white.
    const vrk::RenderModel* render = model->GetRenderModel();
    ASSERT_GT(render->GetTextureCount(), 0);
    const auto* rock = static_cast<const vrk::Pixmap*>(rock_.Get());
    EXPECT_EQ(render->GetTextureHandle(0), console::ToAddr(rock->GetTexture()->GetHandle()));
    for (int32_t i = 1; i < render->GetTextureCount(); ++i) {
      EXPECT_EQ(render->GetTextureHandle(i), render->GetTextureHandle(-1)) << i;
    }
    ASSERT_EQ(model->GetRenderAnimTracks().GetCount(), 2);
    EXPECT_EQ(model->GetRenderAnimTracks()[1].word, 4u);
    ASSERT_NE(model->FindMarker(9), nullptr);
    EXPECT_EQ(model->FindMarker(9)->position.x, 4.0f);
    EXPECT_EQ(model->FindMarker(9)->bone, 2);

    // Found by name, and read again as the same model.
    EXPECT_EQ(vrk::ModelManager::GetModel(Symbol("boulder")), model);
    EXPECT_EQ(Read(CookedRock(), "boulder").Get(), model);
    EXPECT_EQ(vrk::ModelManager::Get()->GetCount(), 1);
  });
}

// A model's bone records become its skeleton: node ids, parents and bind
// positions; records that make no skeleton (a parent outside the list, a
// lone bone at the origin) leave the model rigid, the bad list reported.
TEST_F(ModelManagerTest, BoneRecordsBecomeTheModelsSkeleton) {
  struct Case {
    const char* what;
    std::vector<tools::CellGroupBone> bones;
    int32_t boneCount;  // 0: no skeleton
    bool reported;
  };
  const Case cases[] = {
      {"a base and an arm bone",
       {tools::SkeletonBone("base", 0, -1, {0, 0, 0}), tools::SkeletonBone("arm", 1, 0, {0, 2, 0})},
       2,
       false},
      {"a parent outside the list", {tools::SkeletonBone("base", 0, 5, {0, 1, 0})}, 0, true},
      {"a lone bone at the origin", {tools::SkeletonBone("base", 0, -1, {0, 0, 0})}, 0, false},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      tools::CellGroupModel cooked = CookedRock();
      cooked.bones = c.bones;
      testing::internal::CaptureStderr();
      RefPtr<vrk::RefObject> read = Read(cooked, c.what);
      const std::string err = testing::internal::GetCapturedStderr();
      auto* model = dynamic_cast<Model*>(read.Get());
      ASSERT_NE(model, nullptr);
      EXPECT_EQ(err.find("Skeleton:") != std::string::npos, c.reported) << err;
      const vrk::Skeleton* skeleton = model->GetSkeleton();
      ASSERT_EQ(skeleton != nullptr ? skeleton->GetBoneCount() : 0, c.boneCount);
      if (skeleton == nullptr) continue;
      const vrk::Skeleton::Bone* arm = skeleton->GetBone(1);
      ASSERT_NE(arm, nullptr);
      EXPECT_EQ(arm->bindPosition.y, 2.0f);
      EXPECT_EQ(arm->parent, skeleton->GetBoneAt(0));
    }
  });
}

TEST_F(ModelManagerTest, RefusedChunksAndEmptyNamesGiveNoModel) {
  RunOnEe([] {
    // Each refused chunk is reported once, by the model's name.
    tools::CellGroupModel other = CookedRock();
    other.version = 105;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Read(other, "old"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "model old: the chunk is cut short or corrupt; the model is dropped\n");
    std::vector<uint8_t> cut = tools::WriteModelStream(CookedRock());
    cut.resize(cut.size() - 40);
    worldtest::Stream stream(cut);
    testing::internal::CaptureStderr();
    EXPECT_EQ(vrk::ModelManager::Get()->Read(stream.input, Symbol("cut")), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "model cut: the chunk is cut short or corrupt; the model is dropped\n");
    EXPECT_EQ(vrk::ModelManager::Get()->GetCount(), 0);
    EXPECT_EQ(vrk::ModelManager::GetModel(Symbol()), nullptr);
    EXPECT_EQ(vrk::ModelManager::GetModel(Symbol("never")), nullptr);
  });
}

// The name remembered from the last request holds no symbol: once the
// caller lets go of it, the name's symbol is freed.
TEST_F(ModelManagerTest, TheLastNameAskedForKeepsNoSymbolAlive) {
  RunOnEe([] {
    uint16_t index = 0;
    {
      const Symbol name("a_model_nobody_else_names");
      index = name.GetIndex();
      EXPECT_EQ(vrk::ModelManager::GetModel(name), nullptr);
    }
    EXPECT_STREQ(vrk::ModelManager::GetLastName(), "a_model_nobody_else_names");
    ASSERT_NE(vrk::SymbolManager::s_instance, nullptr);
    EXPECT_EQ(vrk::SymbolManager::s_instance->GetEntry(index), nullptr) << "the symbol is still held";
  });
}

// A cooked model's "collmodc" sub-chunk carries its collision models after
// the attribute sets: the model takes them. Damaged records are reported and
// the model is built without collision.
TEST_F(ModelManagerTest, ACookedModelTakesTheCollisionModelsOfItsChunk) {
  RunOnEe([] {
    const int16_t min[3] = {-2, -3, -1}, max[3] = {2, 3, 1};
    struct Case {
      const char* name;
      uint32_t faceBytes;  // 0: as written
      bool collides;
    };
    const Case kCases[] = {{"crate", 0, true}, {"broken", 7, false}};
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      tools::CellGroupModel cooked = CookedRock();
      cooked.hasCollision = true;
      cooked.collisionModels = {tools::CollisionModelRecord::SolidBox(min, max)};
      if (c.faceBytes != 0) cooked.collisionModels[0].faceBytes = c.faceBytes;
      testing::internal::CaptureStderr();
      RefPtr<vrk::RefObject> read = Read(cooked, c.name);
      const std::string err = testing::internal::GetCapturedStderr();
      auto* model = dynamic_cast<Model*>(read.Get());
      ASSERT_NE(model, nullptr) << err;
      EXPECT_NE(model->GetRenderModel(), nullptr);
      if (!c.collides) {
        EXPECT_EQ(model->GetCollisionModel(), nullptr);
        EXPECT_NE(err.find("Collision model"), std::string::npos) << err;
        continue;
      }
      EXPECT_EQ(err, "");
      const vrk::CollisionModel* collision = model->GetCollisionModel();
      ASSERT_NE(collision, nullptr);
      vrk::Vector3 lo, hi;
      vrk::GetCollisionModelExtents(lo, hi, collision);
      EXPECT_EQ(lo.y, -3.0f);
      EXPECT_EQ(hi.x, 2.0f);
    }
  });
}

// The box writer's faces point out of the box (or into it when asked), and
// the sides left out stay open.
TEST(CollisionBoxTest, SolidBoxFacesPointOutOrInAndOpenSidesHaveNone) {
  const int16_t min[3] = {0, 0, 0}, max[3] = {4, 6, 2};
  for (const bool inward : {false, true}) {
    SCOPED_TRACE(inward);
    const uint32_t sides = 0x1F & ~(1u << 2);  // no ceiling, no -y side
    const tools::CollisionModelRecord box = tools::CollisionModelRecord::SolidBox(min, max, sides, inward);
    ASSERT_EQ(box.faces.size(), 8u);
    for (const tools::CollisionFaceRecord& f : box.faces) {
      float e1[3], e2[3], centre[3];
      for (int a = 0; a < 3; ++a) {
        e1[a] = static_cast<float>(f.corner[1][a] - f.corner[0][a]);
        e2[a] = static_cast<float>(f.corner[2][a] - f.corner[0][a]);
        centre[a] = (f.corner[0][a] + f.corner[1][a] + f.corner[2][a]) / 3.0f - (min[a] + max[a]) / 2.0f;
      }
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const float out = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
      EXPECT_EQ(out > 0.0f, !inward);
      EXPECT_FALSE(f.corner[0][2] == max[2] && f.corner[1][2] == max[2] && f.corner[2][2] == max[2]) << "no ceiling";
      EXPECT_FALSE(f.corner[0][1] == min[1] && f.corner[1][1] == min[1] && f.corner[2][1] == min[1]) << "-y open";
    }
  }
}

TEST_F(ModelManagerTest, AModelThatDiesLeavesTheMapAndOnlyItsOwnEntryIsRemoved) {
  RunOnEe([] {
    vrk::ModelManager* manager = vrk::ModelManager::Get();
    RefPtr<vrk::RefObject> first = Read(CookedRock(), "boulder");
    RefPtr<Model> impostor(new Model(Symbol("boulder")));
    manager->AddModel(impostor.Get());  // the name is taken: not entered
    EXPECT_FALSE(impostor->IsRegistered());
    manager->RemoveModel(impostor.Get());
    EXPECT_EQ(manager->FindModel(Symbol("boulder")), first.Get());
    first = nullptr;
    EXPECT_EQ(manager->FindModel(Symbol("boulder")), nullptr);
  });
}

TEST(ModelTest, RenderModelChangesTellObserversNewestFirstAndDetachEmptiesTheTextures) {
  RunOnEe([] {
    std::vector<std::string> log;
    RefPtr<Model> model(new Model(Symbol("crate")));
    model->AddObserver(new RecordingObserver(log, "a"));
    model->AddObserver(new RecordingObserver(log, "b"));
    RefPtr<vrk::Pixmap> textures[2];
    model->SetRenderModel(NewRenderModel(), textures, 2);
    EXPECT_EQ(model->GetTextureCount(), 2);
    model->SetRenderModel(NewRenderModel());  // the first is released
    EXPECT_EQ(model->GetTextureCount(), 0);
    model->DetachRenderModel();  // told before the model goes
    EXPECT_EQ(model->GetRenderModel(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"b:model", "a:model", "b:model", "a:model", "b:model", "a:model"}));
  });
}

TEST(ModelTest, MarkersRenderSimsAndUseCount) {
  RunOnEe([] {
    RefPtr<Model> model(new Model(Symbol("crate")));
    EXPECT_EQ(model->FindMarker(4), nullptr);
    model->AddPoint({vrk::Vector3(1, 0, 0), vrk::Vector3(), 4, 0});
    model->AddPoint({vrk::Vector3(2, 0, 0), vrk::Vector3(), 9, 0});
    model->AddPoint({vrk::Vector3(3, 0, 0), vrk::Vector3(), 9, 0});
    ASSERT_NE(model->FindMarker(9), nullptr);
    EXPECT_EQ(model->FindMarker(9)->position.x, 2.0f);

    EXPECT_TRUE(model->AddRenderSim({7, 0.5f}));
    EXPECT_TRUE(model->AddRenderSim({7, 0.5f}));
    EXPECT_TRUE(model->AddRenderSim({7, 0.25f}));
    EXPECT_EQ(model->GetRenderAnimTracks().GetCount(), 2);

    model->RemoveUse();  // stays at 0
    for (int i = 0; i < 1030; ++i) model->AddUse();
    EXPECT_EQ(model->GetUseCount(), 1023);  // ten bits
    model->RemoveUse();
    EXPECT_EQ(model->GetUseCount(), 1022);
    model->SetFlags(Model::kRenderable);  // cooked bits only
    EXPECT_EQ(model->GetUseCount(), 1022);
    EXPECT_TRUE(model->IsRenderable());
  });
}

// ---- streamed model data ----

class ModelSetStreamerTest : public ModelManagerTest {
 protected:
  void SetUp() override {
    ModelManagerTest::SetUp();
    RunOnEe([this] {
      vrk::CreateModelDataType(false);
      crate_ = dynamic_cast<Model*>(Read(tools::CellGroupModel{}, "crate").Get());
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      crate_ = nullptr;
      vrk::DestroyModelDataType();
    });
    ModelManagerTest::TearDown();
  }

  static tools::ModelDataBody Body(const char* model) {
    tools::ModelDataBody body;
    body.model = model;
    body.mesh = tools::WriteRenderModel(tools::AnimatedRigidModel({{}}));
    body.textures = {"rock"};
    return body;
  }
  static RefPtr<vrk::RefObject> ReadData(const tools::ModelDataBody& body) {
    worldtest::Stream stream(tools::WriteModelDataStream(body));
    return RefPtr<vrk::RefObject>(vrk::ModelSetStreamer::Get()->Read(stream.input, Symbol()));
  }

  RefPtr<Model> crate_;
};

TEST_F(ModelSetStreamerTest, ASetsDataShowsOnItsModelsUntilTheSetIsUnloaded) {
  RunOnEe([this] {
    vrk::ModelSetStreamer* streamer = vrk::ModelSetStreamer::Get();
    ASSERT_NE(crate_, nullptr);
    EXPECT_EQ(crate_->GetRenderModel(), nullptr);
    EXPECT_FALSE(streamer->IsModelAvailable(*crate_));
    streamer->StreamModelSet("dock");  // no such file: the request stays
    EXPECT_FALSE(streamer->IsStreaming());
    EXPECT_EQ(streamer->Update(), 0);
    {
      RefPtr<vrk::RefObject> data = ReadData(Body("crate"));
      ASSERT_TRUE(data);
    }
    ASSERT_NE(crate_->GetRenderModel(), nullptr);
    EXPECT_EQ(crate_->GetTexture(0), rock_.Get());
    const auto* rock = static_cast<const vrk::Pixmap*>(rock_.Get());
    EXPECT_EQ(crate_->GetRenderModel()->GetTextureHandle(0), console::ToAddr(rock->GetTexture()->GetHandle()))
        << "the streamed render model draws with the pixmap's texture";
    EXPECT_EQ(crate_->GetUseCount(), 1);
    EXPECT_TRUE(streamer->IsModelAvailable(*crate_));
    EXPECT_EQ(streamer->GetRequest("dock")->GetModelData().size(), 1u);

    EXPECT_EQ(streamer->UnloadModelSet("dock"), 0);
    EXPECT_EQ(crate_->GetRenderModel(), nullptr);
    EXPECT_EQ(crate_->GetTextureCount(), 0);
    EXPECT_EQ(crate_->GetUseCount(), 0);
    EXPECT_FALSE(streamer->IsModelAvailable(*crate_));
    EXPECT_EQ(streamer->UnloadModelSet("never"), 0);
  });
}

TEST_F(ModelSetStreamerTest, NewerDataForAModelIsNotUndoneWhenTheOlderGoes) {
  RunOnEe([this] {
    vrk::ModelSetStreamer* streamer = vrk::ModelSetStreamer::Get();
    streamer->StreamModelSet("dock");
    vrk::ModelSetRequest* first = streamer->GetCurrentRequest();
    ReadData(Body("crate"));
    streamer->StreamModelSet("yard");
    ReadData(Body("crate"));
    const vrk::RenderModel* newer = crate_->GetRenderModel();
    streamer->UnloadModelSet("dock");
    EXPECT_EQ(crate_->GetRenderModel(), newer);
    EXPECT_EQ(crate_->GetUseCount(), 1);

    // Streaming a set again makes a new current request; the map keeps
    // the first.
    streamer->StreamModelSet("yard");
    EXPECT_NE(streamer->GetCurrentRequest(), streamer->GetRequest("yard"));
    EXPECT_EQ(streamer->GetRequestCount(), 1);
    EXPECT_NE(first, nullptr);
  });
}

TEST_F(ModelSetStreamerTest, BodiesThatBuildNothing) {
  RunOnEe([this] {
    tools::ModelDataBody empty = Body("crate");
    empty.mesh.clear();
    tools::ModelDataBody lying = Body("crate");
    lying.meshLengthOverride = 0x10000000;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadData(empty));
    EXPECT_FALSE(ReadData(Body("unknown")));
    EXPECT_FALSE(ReadData(lying));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("mesh length of 268435456 runs past its chunk"), std::string::npos) << err;
    EXPECT_EQ(crate_->GetRenderModel(), nullptr);
    EXPECT_EQ(crate_->GetUseCount(), 0);
  });
}

TEST_F(ModelSetStreamerTest, ADisabledStreamerStreamsNothingAndHasEveryModel) {
  RunOnEe([this] {
    vrk::DestroyModelDataType();
    vrk::CreateModelDataType(true);
    vrk::ModelSetStreamer* streamer = vrk::ModelSetStreamer::Get();
    streamer->StreamModelSet("dock");
    EXPECT_EQ(streamer->GetRequestCount(), 0);
    EXPECT_TRUE(streamer->IsModelAvailable(*crate_));
    EXPECT_EQ(streamer->UnloadModelSet("dock"), 1);
  });
}

TEST(ModelSetFileNameTest, TheExtensionGivesWayToTheModelSuffix) {
  const struct {
    const char* set;
    const char* file;
  } cases[] = {{"levels/dock.rgn", "levels/dock_mdl.bg2"}, {"a.b/dock", "a.b/dock_mdl.bg2"}, {"dock", "dock_mdl.bg2"}};
  RunOnEe([&] {
    for (const auto& c : cases) EXPECT_STREQ(vrk::ModelSetStreamer::ModelSetFileName(c.set).CStr(), c.file) << c.set;
  });
}

}  // namespace
