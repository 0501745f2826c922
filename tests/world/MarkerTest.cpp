// What a cell group builds from its placement records: marker instances
// (their model slots, names, data blocks, the cells that list them and when
// they are shown), origin points and map planes, each found by name, and
// the occluders of cells.
#include "world/regions/MarkerInstance.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ResourceType.h"
#include "platform/StreamManager.h"
#include "render/textures/PixmapManager.h"
#include "tools/TextureImageWriter.h"
#include "support/EeRunner.h"
#include "tools/CellGroupWriter.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupBuild.h"
#include "world/cells/CellGroupManager.h"
#include "world/models/ModelRenderSource.h"

#include "CellFixtures.h"
#include "CellGroupStream.h"

namespace {

using console::test::RunOnEe;
using tools::CellGroupBody;
using vrk::CellGroup;
using vrk::MarkerInstance;
using vrk::Model;
using vrk::RefPtr;
using vrk::Symbol;
using worldtest::Build;

// Models by name, as the world's model type holds them once loaded.
class NamedModels : public ::ResourceType {
 public:
  NamedModels() : ::ResourceType("model") {}
  vrk::RefObject* Find(const Symbol& name) override {
    auto it = models_.find(name.GetText());
    return it == models_.end() ? nullptr : it->second.Get();
  }
  Model* Add(const std::string& name, bool renderable) {
    auto* model = new Model(Symbol(name.c_str()));
    model->SetFlags(renderable ? Model::kRenderable : 0);
    models_[name] = model;
    return model;
  }

 private:
  std::map<std::string, RefPtr<Model>> models_;
};

// Records what the world was asked to attach.
class RecordingSource : public vrk::ModelRenderSource {
 public:
  struct Call {
    Model* model;
    std::string key;
    std::string instance;  // named attachments only
    int32_t index;
  };
  bool AttachIndexedModel(Model& model, const Symbol& key, int32_t index) override {
    indexed.push_back({&model, key.GetText(), "", index});
    return true;
  }
  vrk::RenderObject* AttachNamedModel(Model& model, const Symbol& key, const Symbol& instance, int32_t a,
                                      int32_t b) override {
    named.push_back({&model, key.GetText(), instance.GetText(), a + b});
    return new vrk::RenderObject();
  }
  std::vector<Call> indexed;
  std::vector<Call> named;
};

class CountingObserver : public vrk::MarkerObserver {
 public:
  void OnMarkerShown(MarkerInstance&) override { ++shown; }
  void OnMarkerGone(MarkerInstance&) override { ++gone; }
  int shown = 0;
  int gone = 0;
};

tools::CellGroupMarker Marker(const std::string& name, std::vector<int32_t> models) {
  tools::CellGroupMarker m;
  m.name = name;
  m.modelIndices = std::move(models);
  return m;
}

// Cooked model 0 is renderable, model 1 is not; "Gate" uses model 0 and an
// index past the list, "ghost" only indexes that name no model, "flag"
// finds its models by name; the hall lists the gate.
CellGroupBody Placed() {
  CellGroupBody body;
  body.models.resize(2);
  body.models[0].flagA = true;
  body.markers = {Marker("Gate", {0, 5}), Marker("ghost", {7, -1}), Marker("flag", {})};
  body.markers[0].secondName = "Doors";
  body.markers[0].flags = 3;
  body.markers[0].position = {1.0f, 2.0f, 3.0f};
  body.markers[2].modelNames = {"banner", "missing"};
  body.markers[2].dataBlocks = {{1, 2, 3, 4}, {}};
  body.cells = {worldtest::BoxCell("hall", 0.0f, 10.0f), worldtest::BoxCell("yard", 10.0f, 20.0f)};
  body.cells[0].markers = {0};
  body.cells[0].occluders.resize(1);
  body.cells[0].occluders[0].name = "pillar";
  body.cells[0].occluders[0].corners[6] = {6.0f, 6.5f, 7.0f};
  return body;
}

class MarkerTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      CreateStreamManager();
      vrk::CellGroupManager::Create(false);
      models_ = new NamedModels();
      vrk::ModelRenderSource::SetWorld(&source_);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::ModelRenderSource::SetWorld(nullptr);
      delete models_;
      vrk::CellGroupManager::Destroy();
      DestroyStreamManager();
      vrk::CellManager::RemoveAllLoadedCells();
      vrk::SetHoldActivation(false);
    });
  }
  NamedModels* models_ = nullptr;
  RecordingSource source_;
};

TEST_F(MarkerTest, MarkersTakeTheirModelsNamesAndBlocksAndAreFoundByLowerCaseName) {
  RunOnEe([this] {
    Model* banner = models_->Add("banner", true);
    RefPtr<CellGroup> group = Build(Placed());
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetMarkerCount(), 3);

    MarkerInstance* gate = group->FindMarker(Symbol("gate"));
    ASSERT_EQ(gate, group->GetMarker(0));
    EXPECT_EQ(group->FindMarker(Symbol("Gate")), nullptr) << "names are kept in lower case";
    EXPECT_STREQ(gate->GetSecondName().GetText(), "doors");
    EXPECT_EQ(gate->GetPosition().z, 3.0f);
    EXPECT_EQ(gate->GetGroup(), group.Get());
    ASSERT_EQ(gate->GetSlotCount(), 2);
    ASSERT_NE(gate->GetModel(0, 0), nullptr);
    EXPECT_TRUE(gate->GetModel(0, 0)->IsRenderable());
    EXPECT_EQ(gate->GetModel(0, 1), nullptr) << "an index past the cooked models names none";
    EXPECT_EQ(gate->GetModel(1, 0), nullptr);
    EXPECT_EQ(gate->GetModel(0, 2), nullptr);
    EXPECT_EQ(gate->GetFlags(), MarkerInstance::kMarkerFlag | MarkerInstance::kInCell)
        << "flag bit 0 only, and the hall lists it";
    EXPECT_FALSE(gate->KeepsModelNames());

    MarkerInstance* ghost = group->FindMarker(Symbol("ghost"));
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->GetSlotCount(), 2);
    EXPECT_FALSE(ghost->IsRenderable()) << "every index is out of range";
    EXPECT_EQ(ghost->GetUserCount(), 0) << "never shown";

    MarkerInstance* flag = group->FindMarker(Symbol("flag"));
    ASSERT_NE(flag, nullptr);
    ASSERT_EQ(flag->GetSlotCount(), 2);
    EXPECT_EQ(flag->GetModel(0, 0), banner);
    EXPECT_EQ(flag->GetModel(0, 1), nullptr) << "the unknown name leaves its slot empty";
    EXPECT_TRUE(flag->KeepsModelNames());
    ASSERT_EQ(flag->GetDataBlocks().GetCount(), 2);
    EXPECT_EQ(flag->GetDataBlocks()[0].block.GetSize(), 4u);
    EXPECT_EQ(flag->GetDataBlocks()[0].block.Data()[3], 4);
    EXPECT_FALSE(flag->GetDataBlocks()[1].block.HasBlock()) << "an empty block stays empty";
    EXPECT_EQ(flag->GetFlags(), MarkerInstance::kFromDataBlocks);

    const vrk::Cell* hall = group->FindCell(Symbol("hall"));
    ASSERT_EQ(hall->GetMarkers().GetCount(), 1);
    EXPECT_EQ(hall->GetMarkers()[0], gate);
    EXPECT_EQ(group->FindCell(Symbol("yard"))->GetMarkers().GetCount(), 0);
    // The hall's occluder: active, with no screen region drawn yet.
    ASSERT_EQ(hall->GetOccluders().GetCount(), 1);
    const vrk::Occluder& pillar = hall->GetOccluders()[0];
    EXPECT_STREQ(pillar.name.GetText(), "pillar");
    EXPECT_EQ(pillar.corners[6].y, 6.5f);
    EXPECT_EQ(pillar.active, 1);
    EXPECT_EQ(pillar.drawKey, -1);
    group = nullptr;
  });
}

TEST_F(MarkerTest, RenderableMarkersAreShownAtLoadThroughTheWorldsSource) {
  RunOnEe([this] {
    models_->Add("banner", true);
    RefPtr<CellGroup> group = Build(Placed());
    ASSERT_TRUE(group);
    MarkerInstance* gate = group->FindMarker(Symbol("gate"));
    MarkerInstance* flag = group->FindMarker(Symbol("flag"));
    EXPECT_EQ(gate->GetUserCount(), 1);
    EXPECT_EQ(flag->GetUserCount(), 1);
    EXPECT_EQ(group->FindMarker(Symbol("ghost"))->GetUserCount(), 0);

    ASSERT_EQ(source_.indexed.size(), 1u) << "only the gate's model slot holds a model";
    EXPECT_EQ(source_.indexed[0].model, gate->GetModel(0, 0));
    EXPECT_EQ(source_.indexed[0].key, "yard");
    EXPECT_EQ(source_.indexed[0].index, 0);
    ASSERT_EQ(source_.named.size(), 1u);
    EXPECT_EQ(source_.named[0].key, "yard");
    EXPECT_EQ(source_.named[0].instance, "flag");
    ASSERT_EQ(flag->GetRenderObjects().GetCount(), 2);
    EXPECT_NE(flag->GetRenderObjects()[0].Get(), nullptr);
    EXPECT_EQ(flag->GetShownObject(), flag->GetRenderObjects()[0].Get())
        << "a marker with data blocks shows its own render object";
    EXPECT_EQ(gate->GetShownObject(), nullptr) << "the cooked model has no render model";

    // The observer hears of a shown object and of the marker going away.
    auto* observer = new CountingObserver;
    RefPtr<CountingObserver> hold(observer);
    flag->SetObserver(observer);
    EXPECT_EQ(flag->RemoveUser(), 0);
    EXPECT_EQ(observer->gone, 1);
    EXPECT_EQ(flag->GetRenderObjects().GetCount(), 0);
    EXPECT_EQ(flag->AddUser(), 1);
    EXPECT_EQ(observer->shown, 1);
    EXPECT_EQ(flag->AddUser(), 2);
    EXPECT_EQ(source_.named.size(), 2u) << "only the first user shows it";
    gate->SetObserver(observer);
    gate->RemoveUser();
    gate->AddUser();
    EXPECT_EQ(observer->shown, 1) << "nothing found, nothing told";
    group = nullptr;
  });
}

TEST_F(MarkerTest, HeldActivationAndStreamingLeaveMarkersHidden) {
  RunOnEe([this] {
    CellGroupBody body = Placed();
    body.holdActivation = true;
    RefPtr<CellGroup> group = Build(body);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->FindMarker(Symbol("gate"))->GetUserCount(), 0);
    EXPECT_TRUE(source_.indexed.empty());
    group = nullptr;

    // With streaming, only the renderable markers no cell lists get their
    // render data when the group is finished.
    vrk::SetHoldActivation(false);
    vrk::CellGroupManager::Destroy();
    vrk::CellGroupManager::Create(true);
    body = Placed();
    body.markers.push_back(Marker("lamp", {1, 0}));
    body.markers.push_back(Marker("post", {0}));
    body.markers.back().modelIndices = {0, 1};
    body.cells[1].markers = {4};
    group = Build(body);
    ASSERT_TRUE(group);
    for (int i = 0; i < group->GetMarkerCount(); ++i) EXPECT_EQ(group->GetMarker(i)->GetUserCount(), 0) << i;
    EXPECT_TRUE(source_.named.empty());
    ASSERT_EQ(source_.indexed.size(), 0u) << "lamp's first model is not renderable; gate and post lie in cells";
    group = nullptr;

    body.cells[1].markers.clear();
    group = Build(body);
    ASSERT_TRUE(group);
    ASSERT_EQ(source_.indexed.size(), 1u);
    EXPECT_EQ(source_.indexed[0].model, group->FindMarker(Symbol("post"))->GetModel(0, 0));
    EXPECT_EQ(source_.indexed[0].index, 0);
    group = nullptr;
  });
}

TEST_F(MarkerTest, OriginsAndMapPlanesAreBuiltAndFoundByName) {
  RunOnEe([] {
    vrk::CreateTextureType();
    const std::vector<uint8_t> bytes = tools::SampleTextureImage(16);
    RefPtr<vrk::RefObject> image(vrk::CreatePixmap(bytes.data(), static_cast<uint32_t>(bytes.size()), 16, 16,
                                                   Symbol("maps/yard"), vrk::PixmapManager::Get()));
    ASSERT_TRUE(image);

    CellGroupBody body;
    tools::CellGroupOrigin start;
    start.name = "Start";
    start.position = {5.0f, 6.0f, 7.0f};
    start.rotation = {0.0f, 0.0f, 1.5707964f};
    start.second = {1.0f, 2.0f, 3.0f};
    tools::CellGroupOrigin odd;
    odd.version = 2;
    odd.name = "odd";
    body.origins = {start, odd, start};
    tools::CellGroupMapPlane yard;
    yard.centre = {10.0f, 20.0f, 0.0f};
    yard.width = 4.0f;
    yard.depth = 2.0f;
    yard.name = "yard";
    yard.texture = "maps/yard";
    tools::CellGroupMapPlane bare = yard;
    bare.name = "bare";
    bare.texture = "";
    body.mapPlanes = {yard, bare};
    RefPtr<CellGroup> group = Build(body);
    ASSERT_TRUE(group);

    ASSERT_EQ(group->GetOrigins().GetCount(), 2) << "a record of another version keeps its defaults and ends the list";
    const vrk::OriginPoint* origin = group->FindOrigin("start");
    ASSERT_EQ(origin, group->GetOrigins()[0].Get());
    vrk::Matrix rotation;
    vrk::Matrix::FromEuler(rotation, vrk::Vector3(0.0f, 0.0f, 1.5707964f));
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(origin->GetMatrix().m[r][c], rotation.m[r][c]);
    EXPECT_EQ(origin->GetMatrix().m[3][0], 5.0f);
    EXPECT_EQ(origin->GetMatrix().m[3][2], 7.0f);
    EXPECT_EQ(origin->GetSecond().y, 2.0f);
    EXPECT_EQ(group->GetOrigins()[1]->GetName().Length(), 0);
    EXPECT_EQ(group->GetOrigins()[1]->GetMatrix().m[3][0], 0.0f);
    EXPECT_EQ(group->FindOrigin("odd"), nullptr);

    const vrk::MapPlane* plane = group->FindMapPlane(Symbol("yard"));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetMinX(), 8.0f);
    EXPECT_EQ(plane->GetMaxX(), 12.0f);
    EXPECT_EQ(plane->GetMinY(), 19.0f);
    EXPECT_EQ(plane->GetMaxY(), 21.0f);
    EXPECT_EQ(plane->GetImage(), image.Get());
    EXPECT_EQ(group->FindMapPlane(Symbol("bare"))->GetImage(), nullptr);
    group = nullptr;
    vrk::DestroyTextureType();
  });
}

}  // namespace
