// Models and the model manager: models built from cooked model chunks and
// found by name, their render data replaced and detached with their
// observers told, and their points, render simulations and use counts.
#include "world/ModelManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CellGroupStream.h"
#include "platform/StreamManager.h"
#include "render/PixmapManager.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/TextureImageWriter.h"
#include "world/Model.h"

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
  return vrk::CreateRenderModel(image.data(), static_cast<uint32_t>(image.size()), nullptr);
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

TEST_F(ModelManagerTest, RefusedChunksAndEmptyNamesGiveNoModel) {
  RunOnEe([] {
    tools::CellGroupModel other = CookedRock();
    other.version = 105;
    EXPECT_FALSE(Read(other, "old"));
    std::vector<uint8_t> cut = tools::WriteModelStream(CookedRock());
    cut.resize(cut.size() - 40);
    worldtest::Stream stream(cut);
    EXPECT_EQ(vrk::ModelManager::Get()->Read(stream.input, Symbol("cut")), nullptr);
    EXPECT_EQ(vrk::ModelManager::Get()->GetCount(), 0);
    EXPECT_EQ(vrk::ModelManager::GetModel(Symbol()), nullptr);
    EXPECT_EQ(vrk::ModelManager::GetModel(Symbol("never")), nullptr);
  });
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

}  // namespace
